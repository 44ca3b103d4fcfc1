#include "platform/reports/ui/WidgetReportEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <exception>
#include <vector>

#include "platform/error/NumberedError.h"
#include "platform/reports/Report.h"

namespace klv {

namespace {

QWidget* ownerWidget(QObject* owner) {
    if (auto* w = qobject_cast<QWidget*>(owner)) return w;
    return QApplication::activeWindow();
}

void preview(const Report& report, const ReportJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    if (!job.PrinterName.isEmpty()) printer.setPrinterName(job.PrinterName);
    if (job.PageLayout.isValid()) printer.setPageLayout(job.PageLayout);
    printer.setDocName(report.title());
    QPrintPreviewDialog dialog(&printer, ownerWidget(job.Owner));
    dialog.setWindowTitle(job.WindowTitle);
    if (const QScreen* screen = dialog.screen()) dialog.resize(screen->availableSize() * 0.8);
    // The preview asks for its pages from inside its own event handling: nothing may be thrown
    // through it, so a failure closes the window and is reported once it is gone.
    std::exception_ptr failure;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        if (failure) return;
        try {
            report.Paint(*target);
        } catch (...) {
            failure = std::current_exception();
            dialog.reject();
        }
    });
    dialog.exec();
    if (failure) std::rethrow_exception(failure);
}

// The reports of one run as one job: into the chosen file (written beside it and put in its
// place only once whole), or on the chosen printer.
void print(const QList<const Report*>& reports, const ReportJob& job) {
    if (!job.OutputFile.isEmpty()) {
        WriteReportsPdf(reports, job.OutputFile, job.PageLayout);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!job.PrinterName.isEmpty()) {
        printer.setPrinterName(job.PrinterName);
        if (printer.printerName() != job.PrinterName)
            throw NumberedError(
                reporterror::OutputFailed,
                QStringLiteral("The printer ") + job.PrinterName + QStringLiteral(" is not available."),
                QStringLiteral("ReportEngine"));
    }
    if (job.PageLayout.isValid()) printer.setPageLayout(job.PageLayout);
    printer.setDocName(reports.first()->title());
    const int copies = qMax(1, job.CopiesToPrinter);
    // A printer that makes copies itself gets them as one job.
    int painted = 1;
    printer.setCopyCount(copies);
    if (!printer.supportsMultipleCopies() || printer.copyCount() != copies) {
        printer.setCopyCount(1);
        painted = copies;
    }
    PaintReports(reports, printer, painted);
}

}  // namespace

bool WidgetReportEngine::PrinterInstalled() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

void WidgetReportEngine::Run(const ReportJob& job) { RunAll({job}); }

void WidgetReportEngine::RunAll(const QList<ReportJob>& jobs) {
    if (jobs.isEmpty()) return;
    if (jobs.first().Destination == ReportDestination::Preview) {
        for (const ReportJob& job : jobs) preview(Report::Load(job), job);
        return;
    }
    // Every report read before the first page goes out.
    std::vector<Report> reports;
    reports.reserve(jobs.size());
    for (const ReportJob& job : jobs) reports.push_back(Report::Load(job));
    QList<const Report*> run;
    for (const Report& r : reports) run.append(&r);
    print(run, jobs.first());
}

void InstallWidgetReportEngine() {
    static WidgetReportEngine engine;
    ReportEngine::install(&engine);
}

}  // namespace klv
