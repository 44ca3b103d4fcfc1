// The printer the user chose with Printer Setup, and the page set up for it: what printing asks
// for before it prints. Kept for the run only.
#pragma once

#include <QPageLayout>
#include <QString>

namespace klv {

struct ChosenPrinter {
    QString name;        // empty: the system's default printer
    QPageLayout layout;  // not valid: the printer's own paper and orientation
};

const ChosenPrinter& chosenPrinter();
void SetChosenPrinter(const ChosenPrinter& choice);
// Back to the system's default printer (a new run, a test).
void ResetChosenPrinter();

}  // namespace klv
