/*
 * Offers a choice of reports for the items selected in a list and starts the chosen one. A press
 * of Print or Preview goes through DoPrint, which takes the template of the checked radio button,
 * asks the selection source for the IDs at that moment and passes both, with the sub folder
 * choice, to PrintObjects.
 */
#include "app/shell/reports/ui/frmPrintReport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/AppState.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/shell/reports/ReportSelections.h"
#include "app/shell/reports/ui/ReportDialogs.h"

namespace klv {

frmPrintReport::frmPrintReport(QWidget* owner, SelectionSource selection)
    : QDialog(owner), selection_(std::move(selection)) {
    setObjectName(QStringLiteral("frmPrintReport"));
    setWindowTitle(QStringLiteral("Print Report"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Frame1 = Named(new QGroupBox(QStringLiteral("Report Type"), this), "Frame1");
    Frame1->setToolTip(QStringLiteral("Select report type."));
    auto* options = new QVBoxLayout(Frame1);
    auto* group = new QButtonGroup(this);
    auto option = [&](const char* name, const char* caption) {
        auto* b = Named(new QRadioButton(QString::fromLatin1(caption), Frame1), name);
        options->addWidget(b);
        group->addButton(b);
        return b;
    };
    Option1_summary = option("Option1_summary", "Summary");
    Option2_details = option("Option2_details", "Details");
    OptButObjectDetails = option("OptButObjectDetails", "Item Details");
    OptButtonAnnotation = option("OptButtonAnnotation", "Annotations");
    OptButtonArchMig = option("OptButtonArchMig", "Archive/Migration");
    // One option is checked from the start and the exclusive group keeps it that way, so the last
    // return of chosenTemplate is just a fallback.
    Option1_summary->setChecked(true);
    Recurse = Named(new QCheckBox(QStringLiteral("Print sub folders also."), this), "Recurse");

    cmdprint = CommandButton(this, "cmdprint", "&Print", kPrintTip);
    cmdPreview = CommandButton(this, "cmdPreview", "Pre&view", kPreviewTip);
    cmdCancel = CommandButton(this, "cmdCancel", "&Cancel", kCancelTip);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdprint, cmdPreview, cmdCancel}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Recurse);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdprint, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmPrintReport.cmdprint"), [&] { DoPrint(ReportDestination::Printer); });
    });
    connect(cmdPreview, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("frmPrintReport.cmdPreview"), [&] { DoPrint(ReportDestination::Preview); });
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString frmPrintReport::chosenTemplate() const {
    // The first three names differ in case from the reporttemplate constants, Sum1.rpt against
    // sum1.rpt, and so depend on a lookup that ignores case.
    const std::pair<QRadioButton*, const char*> order[] = {
        {Option1_summary, "Sum1.rpt"},
        {Option2_details, "Detail.rpt"},
        {OptButObjectDetails, "Object.rpt"},
        {OptButtonArchMig, reporttemplate::ArchMig},
        {OptButtonAnnotation, reporttemplate::Annotation},
    };
    for (const auto& [button, name] : order)
        if (button->isChecked()) return QString::fromLatin1(name);
    return QString::fromLatin1(reporttemplate::Summary);
}

void frmPrintReport::DoPrint(ReportDestination destination) {
    const QString templateName = chosenTemplate();
    // Calling an empty std::function throws std::bad_function_call, so a dialog built without a
    // source goes on with no IDs instead.
    const QList<qint32> ids = selection_ ? selection_() : QList<qint32>();
    appstate().SelectedObjectIds = ids;
    // One run covers the whole press: PrepareReportJob shows the printer dialog only while
    // run.printer is empty.
    ReportRun run;
    PrintObjects(destination, templateName, ids, Recurse->isChecked(), run, this);
}

void frmPrintReport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts with the keyboard on Preview rather than on Print.
    cmdPreview->setFocus();
}

// The owner is raised after the base call, when the dialog is already hidden.
void frmPrintReport::done(int result) {
    QDialog::done(result);
    BringOwnerToFront(this);
}

}  // namespace klv
