/*
 * Loads each job as a report, writes it as a PDF and keeps a record of the run.
 */
#include "platform/reports/PdfReportEngine.h"

#include <QDir>

#include "platform/reports/Report.h"

namespace klv {

PdfReportEngine::PdfReportEngine(QString folder, bool printerInstalled)
    : folder_(std::move(folder)), printerInstalled_(printerInstalled) {}

void PdfReportEngine::Run(const ReportJob& job) {
    Written written;
    written.job = job;
    written.job.Database.reset();
    // Appended before loading, so the first run counts as 1 and writes report-1.pdf.
    runs_.append(written);
    const Report report = Report::Load(job);
    const QString file = QDir(folder_).filePath(QStringLiteral("report-%1.pdf").arg(runs_.size()));
    runs_.last().pages = WriteReportPdf(report, file, job.PageLayout);
    runs_.last().file = file;
}

}  // namespace klv
