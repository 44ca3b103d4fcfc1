#include "app/shell/ui/PrinterSetup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

std::function<PrinterList()>& printerSource() {
    static std::function<PrinterList()> source;
    return source;
}

PrinterList systemPrinters() {
    return {QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
}

}  // namespace

void PrinterSetup::SetPrinterSource(std::function<PrinterList()> source) {
    printerSource() = std::move(source);
}

PrinterSetup::PrinterSetup(const PrinterList& printers, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrinterSetup"));
    setWindowTitle(QStringLiteral("Printer Setup"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    cboPrinter->addItems(printers.names);
    cboPrinter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const ChosenPrinter& before = chosenPrinter();
    const QString selected = printers.names.contains(before.name) ? before.name : printers.defaultName;
    cboPrinter->setCurrentIndex(qMax(0, cboPrinter->findText(selected, Qt::MatchExactly)));
    if (before.name == cboPrinter->currentText()) {
        layout_ = before.layout;
        layoutFor_ = before.name;
    }

    cmdPageSetup = new QPushButton(QStringLiteral("Page &Setup..."), this);
    cmdPageSetup->setObjectName(QStringLiteral("cmdPageSetup"));
    const OkCancelRow buttons = MakeOkCancelRow(this, {.autoDefault = true});
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Printer:"), cboPrinter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(cmdPageSetup, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(360);

    connect(cmdPageSetup, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("PrinterSetup.PageSetup"), [this] { pageSetup(); }); });
}

ChosenPrinter PrinterSetup::choice() const {
    ChosenPrinter c;
    c.name = cboPrinter->currentText();
    // A page set up for another printer than the one chosen in the end is not kept.
    if (layoutFor_ == c.name) c.layout = layout_;
    return c;
}

void PrinterSetup::pageSetup() {
    QPrinter printer;
    printer.setPrinterName(cboPrinter->currentText());
    if (layoutFor_ == cboPrinter->currentText() && layout_.isValid()) printer.setPageLayout(layout_);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    layout_ = printer.pageLayout();
    layoutFor_ = cboPrinter->currentText();
}

bool PrinterSetup::Run(QWidget* owner) {
    const PrinterList printers = printerSource() ? printerSource()() : systemPrinters();
    if (printers.names.isEmpty()) {
        MsgBox(QStringLiteral("No printers attached, need a default printer."), MsgButtons::OK,
               MsgIcon::Information, QString(), owner);
        return false;
    }
    PrinterSetup window(printers, owner);
    if (window.exec() != QDialog::Accepted) return false;
    SetChosenPrinter(window.choice());
    return true;
}

}  // namespace klv
