// The report engine in its widget form: a preview window titled as the job says, or the
// printer the user chose with the number of copies. The program installs it at start-up.
#pragma once

#include "platform/reports/ReportEngine.h"

namespace klv {

class WidgetReportEngine : public ReportEngine {
public:
    // Whether the print system lists a printer.
    bool PrinterInstalled() const override;
    // Preview: a modal preview window over the job's owner, until the user closes it. Printer:
    // the pages on the chosen printer (or into the chosen file), the copies made by the printer
    // when it can, else printed as often. Throws NumberedError.
    void Run(const ReportJob& job) override;
    // Printer: the reports one after another as one job on the first job's printer, or in one
    // file. Preview: each in its own preview window, in turn.
    void RunAll(const QList<ReportJob>& jobs) override;
};

// Installs one process-wide WidgetReportEngine as the report engine.
void InstallWidgetReportEngine();

}  // namespace klv
