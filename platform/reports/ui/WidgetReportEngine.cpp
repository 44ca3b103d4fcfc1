#include "platform/reports/ui/WidgetReportEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <exception>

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

void print(const Report& report, const ReportJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    if (!job.OutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(job.OutputFile);
    } else if (!job.PrinterName.isEmpty()) {
        printer.setPrinterName(job.PrinterName);
        if (printer.printerName() != job.PrinterName)
            throw NumberedError(
                reporterror::OutputFailed,
                QStringLiteral("The printer ") + job.PrinterName + QStringLiteral(" is not available."),
                QStringLiteral("ReportEngine"));
    }
    if (job.PageLayout.isValid()) printer.setPageLayout(job.PageLayout);
    printer.setDocName(report.title());
    const int copies = qMax(1, job.CopiesToPrinter);
    // A file holds one copy; a printer that makes copies itself gets them as one job.
    int painted = 1;
    if (job.OutputFile.isEmpty()) {
        printer.setCopyCount(copies);
        if (!printer.supportsMultipleCopies() || printer.copyCount() != copies) {
            printer.setCopyCount(1);
            painted = copies;
        }
    }
    report.Paint(printer, painted);
}

}  // namespace

bool WidgetReportEngine::PrinterInstalled() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

void WidgetReportEngine::Run(const ReportJob& job) {
    const Report report = Report::Load(job);
    if (job.Destination == ReportDestination::Preview)
        preview(report, job);
    else
        print(report, job);
}

void InstallWidgetReportEngine() {
    static WidgetReportEngine engine;
    ReportEngine::install(&engine);
}

}  // namespace klv
