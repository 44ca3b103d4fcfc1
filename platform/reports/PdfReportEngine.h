// A report engine that writes every report it runs into a PDF file of one folder, whatever the
// destination, on the job's page: for tests and benchmarks, which read the pages back as text or
// pictures.
#pragma once

#include <QList>
#include <QString>

#include "platform/reports/ReportEngine.h"

namespace klv {

class PdfReportEngine : public ReportEngine {
public:
    // Reports go to folder/report-1.pdf, report-2.pdf, ... in the order they run.
    explicit PdfReportEngine(QString folder, bool printerInstalled = true);

    bool PrinterInstalled() const override { return printerInstalled_; }
    void setPrinterInstalled(bool installed) { printerInstalled_ = installed; }
    // Writes the report; the job is recorded, without its connection, before anything can fail.
    void Run(const ReportJob& job) override;

    struct Written {
        ReportJob job;
        QString file;  // empty when the run failed
        int pages = 0;
    };
    const QList<Written>& runs() const { return runs_; }

private:
    QString folder_;
    bool printerInstalled_;
    QList<Written> runs_;
};

}  // namespace klv
