// A report ready to be painted: its template and the rows it shows, read once, laid out as
// pages for whatever device paints them (a printer, the preview, a PDF file).
#pragma once

// Each page carries a header (the catalogue's name, the report's title, "Page n of m", and
// for a table layout the column headings) and a footer (when it was printed). The body is a
// text document laid out for the device's resolution, so a printer and a PDF file get the
// same pages.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "platform/reports/ReportData.h"
#include "platform/reports/ReportEngine.h"
#include "platform/reports/ReportTemplate.h"

class QPagedPaintDevice;

namespace klv {

class Report;

// How much of a report is laid out at a time: a piece ends with the first row that reaches this
// many paragraphs. A long report is never held whole; its pages are the same whatever the size.
inline constexpr int kReportPieceParagraphs = 2000;

// Paints reports one after another on device, each with its own pages and page numbers, the
// whole run copies times; returns the number of pages of one copy. Throws as Report::Paint does.
int PaintReports(const QList<const Report*>& reports, QPagedPaintDevice& device, int copies = 1,
                 int pieceParagraphs = kReportPieceParagraphs);

class Report {
public:
    // Loads the job's template and reads its rows from the job's connection. Throws
    // NumberedError (the engine's numbers, or the database layer's for the rows).
    static Report Load(const ReportJob& job);

    const ReportTemplate& reportTemplate() const { return template_; }
    const ReportData& data() const { return data_; }
    QString title() const;

    // Lays the report out for device and paints every page, copies times; returns the number
    // of pages of one copy. A device that cannot be painted on throws NumberedError
    // reporterror::OutputFailed.
    int Paint(QPagedPaintDevice& device, int copies = 1) const;

private:
    friend int PaintReports(const QList<const Report*>&, QPagedPaintDevice&, int, int);

    ReportTemplate template_;
    ReportData data_;
    QString catalogue_;
    QDateTime printedAt_;
    QLocale locale_;
    QString dateFormat_;
    QString timeFormat_;
    std::function<QString(const QString&)> shownPath_;
};

// Writes the report into a PDF file of the layout's pages (not valid: A4 upright); returns the
// number of pages. A file that cannot be written throws NumberedError
// reporterror::OutputFailed, and no partial file is left at path.
int WriteReportPdf(const Report& report, const QString& path, const QPageLayout& layout = QPageLayout());
// The same for several reports in one file, in order.
int WriteReportsPdf(const QList<const Report*>& reports, const QString& path,
                    const QPageLayout& layout = QPageLayout());

}  // namespace klv
