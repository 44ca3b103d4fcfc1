// The Printer Setup window: the user chooses the printer (and, with Page Setup, its paper and
// orientation) that printing uses for the rest of the run.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "app/common/ChosenPrinter.h"

class QComboBox;
class QPushButton;

namespace klv {

// The printers the system lists, and which of them is its default.
struct PrinterList {
    QStringList names;
    QString defaultName;
};

class PrinterSetup : public QDialog {
    Q_OBJECT
public:
    // Lists the printers, the one chosen before (else the system's default) selected.
    PrinterSetup(const PrinterList& printers, QWidget* parent = nullptr);

    // The choice as it stands in the window.
    ChosenPrinter choice() const;

    // Shows the window modally when the system lists a printer, else says there is none; OK keeps
    // the choice for printing. Returns whether it was kept.
    static bool Run(QWidget* owner);

    // Where the list of printers comes from (tests); an empty function restores the system's.
    static void SetPrinterSource(std::function<PrinterList()> source);

private:
    void pageSetup();

    QComboBox* cboPrinter = nullptr;
    QPushButton* cmdPageSetup = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPageLayout layout_;
    QString layoutFor_;  // the printer layout_ was set up for
};

}  // namespace klv
