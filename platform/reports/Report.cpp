#include "platform/reports/Report.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/error/NumberedError.h"
#include "platform/rtf/RtfPlainText.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("ReportEngine");
constexpr double kBodyPoints = 9;
constexpr double kHeadingPoints = 10.5;
constexpr double kTitlePoints = 12;
constexpr double kColumnGapMm = 2;
constexpr double kLabelWidthMm = 38;
constexpr double kSectionIndentMm = 8;

[[noreturn]] void outputFailed(const QString& why) {
    throw NumberedError(reporterror::OutputFailed, why, kSource);
}

QFont sized(double points, bool bold = false) {
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Writes stored values as the template's fields show them.
class Formatter {
public:
    Formatter(const QLocale& locale, const QString& dateFormat, const QString& timeFormat,
              const std::function<QString(const QString&)>& shownPath)
        : locale_(locale), date_(dateFormat), time_(timeFormat), shownPath_(shownPath) {}

    QString date(const QDateTime& when, bool withTime) const {
        if (!when.isValid()) return QString();
        QString text = locale_.toString(when.date(), date_);
        if (withTime && when.time() != QTime(0, 0))
            text += QLatin1Char(' ') + locale_.toString(when.time(), time_);
        return text;
    }

    // The field of row r of rows.
    QString operator()(const ReportRows& rows, int r, const TemplateField& f) const {
        const QVariant v = rows.value(r, f.field);
        if (!v.isValid() || v.isNull()) return QString();
        if (!f.values.isEmpty()) {
            const auto mapped = f.values.constFind(v.toString());
            if (mapped != f.values.constEnd()) return *mapped;
        }
        for (auto it = f.when.constBegin(); it != f.when.constEnd(); ++it)
            if (rows.value(r, it.key()).toString().compare(*it, Qt::CaseInsensitive) != 0)
                return v.toString();
        switch (f.format) {
            case FieldFormat::Date:
            case FieldFormat::DateTime:
                if (v.typeId() == QMetaType::QDateTime)
                    return date(v.toDateTime(), f.format == FieldFormat::DateTime);
                return v.toString();
            case FieldFormat::PlainText:
                return rtf::RtfToPlainText(v.toString()).trimmed();
            case FieldFormat::Path: {
                QString path = withFile(v.toString(), rows, r, f.fileFrom);
                if (f.suffixBit && (rows.value(r, f.suffixColumn).toLongLong() & f.suffixBit))
                    path += f.suffixText;
                return shownPath_ ? shownPath_(path) : path;
            }
            case FieldFormat::Text:
                break;
        }
        return v.toString();
    }

private:
    // The folder with the file that the first of the columns with a value names (its last path
    // element, "/" or "\\" ending a stored folder); the folder alone when none has one.
    static QString withFile(const QString& folder, const ReportRows& rows, int r,
                            const QStringList& columns) {
        for (const QString& c : columns) {
            const QString named = rows.value(r, c).toString();
            if (named.isEmpty()) continue;
            const QString name = named.mid(std::max(named.lastIndexOf(u'/'), named.lastIndexOf(u'\\')) + 1);
            if (name.isEmpty()) continue;
            const bool ends = folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\');
            return ends ? folder + name : folder + u'/' + name;
        }
        return folder;
    }

    QLocale locale_;
    QString date_;
    QString time_;
    std::function<QString(const QString&)> shownPath_;
};

QString oneLine(QString text) {
    for (QChar& c : text)
        if (c < QChar(0x20)) c = QChar(0x20);
    return text;
}

// Line breaks inside a block, so a wrapped value keeps its indent.
QString keptLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

// Column positions of a row of fields across width, by their width shares.
QList<double> columnStarts(const QList<TemplateField>& fields, double width) {
    if (fields.isEmpty()) return {0, width};
    double total = 0;
    for (const TemplateField& f : fields) total += f.width;
    QList<double> starts;
    double x = 0;
    for (const TemplateField& f : fields) {
        starts.append(x);
        x += width * f.width / total;
    }
    starts.append(width);
    return starts;
}

// One line of cells at their columns: each cut to its column, tabs between them.
QString tabbedLine(const QStringList& cells, const QList<double>& starts, const QFontMetricsF& fm,
                   double gap) {
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i) line += QLatin1Char('\t');
        line += fm.elidedText(oneLine(cells.at(i)), Qt::ElideRight, starts.at(i + 1) - starts.at(i) - gap);
    }
    return line;
}

// Whether cell i of a line is cut to its column (tabbedLine).
bool cutToColumn(const QString& cell, int i, const QList<double>& starts, const QFontMetricsF& fm,
                 double gap) {
    const QString text = oneLine(cell);
    return fm.elidedText(text, Qt::ElideRight, starts.at(i + 1) - starts.at(i) - gap) != text;
}

// Tab stops at the starts of the columns after the first, in lengths of scale device pixels.
QList<QTextOption::Tab> tabsAt(const QList<double>& starts, double scale) {
    QList<QTextOption::Tab> tabs;
    for (int i = 1; i + 1 < starts.size(); ++i)
        tabs.append(QTextOption::Tab(starts.at(i) / scale, QTextOption::LeftTab));
    return tabs;
}

// How many device pixels one unit of a text format's lengths takes in a document laid out for
// device. Qt scales tab stops (and, in some versions, margins) from the resolution it assumes
// for the screen, so both are measured once on a probe of known lengths.
struct FormatScale {
    double margins = 1;  // left margins and indents
    double spacing = 1;  // top margins
    double tabs = 1;

    explicit FormatScale(QPaintDevice& device) {
        QTextDocument probe;
        probe.setDocumentMargin(0);
        QTextBlockFormat format;
        format.setLeftMargin(100);
        format.setTabPositions({QTextOption::Tab(100, QTextOption::LeftTab)});
        QTextCursor cursor(&probe);
        cursor.setBlockFormat(format);
        cursor.insertText(QStringLiteral("a\tb"));
        QTextBlockFormat spaced;
        spaced.setTopMargin(100);
        cursor.insertBlock(spaced);
        cursor.insertText(QStringLiteral("c"));
        probe.documentLayout()->setPaintDevice(&device);
        probe.setTextWidth(1e6);
        const QTextLine line = probe.begin().layout()->lineAt(0);
        const double margin = line.x();
        const double tab = line.cursorToX(2) - margin;
        const QRectF first = probe.documentLayout()->blockBoundingRect(probe.begin());
        const double top =
            probe.documentLayout()->blockBoundingRect(probe.begin().next()).top() - first.bottom();
        if (margin > 0) margins = margin / 100;
        if (top > 0) spacing = top / 100;
        if (tab > 0) tabs = tab / 100;
    }
};

// Lays a report's body out in a text document for one device. Lengths in device pixels are
// turned into format lengths by dividing by the format scale.
class BodyBuilder {
public:
    BodyBuilder(QTextDocument& doc, const ReportTemplate& t, const ReportData& data, const Formatter& format,
                QPaintDevice& device, double width, const FormatScale& formatScale)
        : t_(t),
          data_(data),
          format_(format),
          cursor_(&doc),
          width_(width),
          mm_(device.logicalDpiX() / 25.4),
          scale_(formatScale),
          body_(sized(kBodyPoints)),
          bold_(sized(kBodyPoints, true)),
          fm_(body_, &device),
          boldFm_(bold_, &device) {
        doc.setDefaultFont(body_);
    }

    // An empty paragraph that stands for what came before: the first row's top margin is laid out
    // after it as after the rows of the piece before.
    void spacer() { block(QTextBlockFormat(), QString(), body_); }

    // Rows from `from` on until at least `paragraphs` paragraphs are written (always one row),
    // then after the last row the totals. Returns the row after the last one written.
    int build(int from, int paragraphs) {
        const int rows = data_.records.size();
        if (from == 0 && rows == 0 && !t_.emptyText.isEmpty()) block({}, t_.emptyText, body_);
        int r = from;
        if (t_.layout == ReportLayout::Table) {
            const QList<double> starts = columnStarts(t_.fields, width_);
            QTextBlockFormat line;
            line.setTabPositions(tabsAt(starts, scale_.tabs));
            for (; r < rows && (r == from || blocks_ < paragraphs); ++r) {
                QStringList cells;
                for (const TemplateField& f : t_.fields) cells << format_(data_.records, r, f);
                block(line, tabbedLine(cells, starts, fm_, kColumnGapMm * mm_), body_);
            }
        } else {
            for (; r < rows && (r == from || blocks_ < paragraphs); ++r) record(r);
        }
        if (r == rows) totals();
        return r;
    }

private:
    void block(const QTextBlockFormat& format, const QString& text, const QFont& font) {
        QTextCharFormat chars;
        chars.setFont(font);
        if (first_) {
            cursor_.setBlockFormat(format);
            cursor_.setBlockCharFormat(chars);
            first_ = false;
        } else {
            cursor_.insertBlock(format, chars);
        }
        cursor_.insertText(text, chars);
        ++blocks_;
    }

    void record(int r) {
        QTextBlockFormat heading;
        heading.setTopMargin(3 * mm_ / scale_.spacing);
        const QString title =
            t_.heading.isEmpty() ? QString() : data_.records.value(r, t_.heading).toString();
        block(heading, keptLines(title), sized(kHeadingPoints, true));
        const double label = kLabelWidthMm * mm_;
        QTextBlockFormat line;
        line.setLeftMargin(label / scale_.margins);
        line.setTextIndent(-label / scale_.margins);
        line.setTabPositions({QTextOption::Tab(label / scale_.tabs, QTextOption::LeftTab)});
        for (const TemplateField& f : t_.fields) {
            const QString value = format_(data_.records, r, f);
            if (value.isEmpty()) continue;
            block(line,
                  boldFm_.elidedText(f.label, Qt::ElideRight, label - kColumnGapMm * mm_) +
                      QLatin1Char('\t') + keptLines(value),
                  body_);
        }
        const qint32 key = data_.records.row(r).at(0).toInt();
        for (int s = 0; s < t_.sections.size(); ++s) section(s, key);
    }

    void section(int s, qint32 key) {
        const TemplateSection& sec = t_.sections.at(s);
        QList<TemplateField> columns, paragraphs;
        for (const TemplateField& f : sec.fields) (f.wrap ? paragraphs : columns).append(f);
        const double indent = kSectionIndentMm * mm_;
        const QList<double> starts = columnStarts(columns, width_ - indent);
        QTextBlockFormat title;
        title.setTopMargin(1.5 * mm_ / scale_.spacing);
        title.setLeftMargin(indent / scale_.margins);
        block(title, sec.title, bold_);
        const QVector<int> rows = data_.sectionRowsOf.at(s).value(key);
        QTextBlockFormat line;
        line.setLeftMargin(indent / scale_.margins);
        line.setTabPositions(tabsAt(starts, scale_.tabs));
        QTextBlockFormat paragraph;
        paragraph.setLeftMargin(2 * indent / scale_.margins);
        if (rows.isEmpty()) {
            if (!sec.emptyText.isEmpty()) block(line, sec.emptyText, body_);
            return;
        }
        QStringList heads;
        for (const TemplateField& f : columns) heads << f.label;
        if (!columns.isEmpty()) block(line, tabbedLine(heads, starts, boldFm_, kColumnGapMm * mm_), bold_);
        const ReportRows& table = data_.sections.at(s);
        for (int row : rows) {
            QStringList cells;
            for (const TemplateField& f : columns) cells << format_(table, row, f);
            if (!columns.isEmpty()) block(line, tabbedLine(cells, starts, fm_, kColumnGapMm * mm_), body_);
            // A value cut to its column comes whole under the row: paper keeps no place halved.
            for (int i = 0; i < columns.size(); ++i)
                if (cutToColumn(cells.at(i), i, starts, fm_, kColumnGapMm * mm_))
                    block(paragraph, columns.at(i).label + QStringLiteral(": ") + keptLines(cells.at(i)),
                          body_);
            for (const TemplateField& f : paragraphs) {
                const QString value = format_(table, row, f);
                if (!value.isEmpty()) block(paragraph, keptLines(value), body_);
            }
        }
    }

    void totals() {
        QTextBlockFormat first;
        first.setTopMargin(5 * mm_ / scale_.spacing);
        bool top = true;
        auto line = [&](const QString& text, const QFont& font) {
            block(top ? first : QTextBlockFormat(), text, font);
            top = false;
        };
        if (!t_.totalLabel.isEmpty())
            line(t_.totalLabel + QLatin1Char(' ') + QString::number(data_.records.size()), bold_);
        if (!t_.countBy.isEmpty()) {
            // Each value once, in the order of its text.
            std::map<QString, std::pair<QString, int>> counts;
            for (int r = 0; r < data_.records.size(); ++r) {
                const QString value = data_.records.value(r, t_.countBy).toString();
                auto& entry = counts[value.toCaseFolded()];
                if (entry.first.isEmpty()) entry.first = value;
                ++entry.second;
            }
            for (const auto& [folded, entry] : counts)
                line(QStringLiteral("    ") + (entry.first.isEmpty() ? QStringLiteral("-") : entry.first) +
                         QStringLiteral(": ") + QString::number(entry.second),
                     body_);
        }
        for (int s = 0; s < t_.sections.size(); ++s) {
            const TemplateSection& sec = t_.sections.at(s);
            if (sec.totalLabel.isEmpty()) continue;
            line(sec.totalLabel + QLatin1Char(' ') + QString::number(data_.sections.at(s).size()), bold_);
        }
    }

    const ReportTemplate& t_;
    const ReportData& data_;
    const Formatter& format_;
    QTextCursor cursor_;
    double width_;
    double mm_;
    FormatScale scale_;
    QFont body_;
    QFont bold_;
    QFontMetricsF fm_;
    QFontMetricsF boldFm_;
    bool first_ = true;
    int blocks_ = 0;
};

}  // namespace

Report Report::Load(const ReportJob& job) {
    Report report;
    if (!job.GroupSelectionFormula.trimmed().isEmpty())
        throw NumberedError(
            reporterror::BadFormula,
            QStringLiteral("Group selection formulas are not supported: ") + job.GroupSelectionFormula,
            kSource);
    report.template_ = LoadReportTemplate(job.ReportFileName);
    const ParsedSelection selection = ParseSelectionFormula(job.SelectionFormula);
    SortOrder sort;
    if (!job.SortField.trimmed().isEmpty())
        sort = ParseSortField(job.SortField);
    else
        sort.field = selection.key;
    if (selection.values.isEmpty()) {
        report.data_.key = selection.key;
    } else {
        if (!job.Database)
            throw NumberedError(reporterror::OutputFailed,
                                QStringLiteral("The report has no catalogue to read."), kSource);
        report.data_ = ReadReportData(job.Database, report.template_, selection, sort);
    }
    report.catalogue_ = QFileInfo(job.DataFile).completeBaseName();
    report.printedAt_ = job.PrintedAt;
    report.locale_ = job.Locale;
    report.dateFormat_ =
        job.DateFormat.isEmpty() ? job.Locale.dateFormat(QLocale::ShortFormat) : job.DateFormat;
    report.timeFormat_ =
        job.TimeFormat.isEmpty() ? job.Locale.timeFormat(QLocale::ShortFormat) : job.TimeFormat;
    if (job.ShownPaths) {
        // The paths the pages will show, gathered by the very formatting that shows them.
        QStringList stored;
        const Formatter gather(job.Locale, QString(), QString(), [&stored](const QString& path) {
            stored << path;
            return path;
        });
        const auto collect = [&](const ReportRows& rows, const QList<TemplateField>& fields) {
            for (const TemplateField& f : fields)
                if (f.format == FieldFormat::Path)
                    for (int r = 0; r < rows.size(); ++r) gather(rows, r, f);
        };
        collect(report.data_.records, report.template_.fields);
        for (qsizetype s = 0; s < report.template_.sections.size() && s < report.data_.sections.size(); ++s)
            collect(report.data_.sections.at(s), report.template_.sections.at(s).fields);
        stored.removeDuplicates();
        report.shownPath_ = [shown = job.ShownPaths(stored)](const QString& path) {
            return shown.value(path, path);
        };
    }
    return report;
}

QString Report::title() const { return template_.title; }

int Report::Paint(QPagedPaintDevice& device, int copies) const {
    return PaintReports({this}, device, copies);
}

namespace {

// A report's body as pages. It is laid out a piece at a time, a run of rows in a text document
// of its own, so only the pieces of the pages being painted are held: painting a document's
// lines keeps their text shaped, as much memory again as the document. The pieces are laid out
// as one column and cut into pages here, by the rule the text layout pages a document with (a
// line that does not fit goes to the next page's top, margins before it kept), so the pages are
// those of one document whatever the pieces.
class PagedBody {
public:
    PagedBody(const ReportTemplate& t, const ReportData& data, Formatter format, QPaintDevice& device,
              double width, double pageHeight, const FormatScale& scale, int pieceParagraphs)
        : t_(t),
          data_(data),
          format_(std::move(format)),
          device_(device),
          width_(width),
          pageHeight_(units(pageHeight)),
          scale_(scale),
          pieceParagraphs_(qMax(1, pieceParagraphs)) {}

    // Lays every piece out once, to know the pages.
    void layOut() {
        pieces_.clear();
        Flow flow{0, pageHeight_};
        int row = 0;
        do {
            Piece& piece = pieces_.emplace_back();
            piece.firstRow = row;
            piece.start = flow;
            flow = layOut(piece);
            row = piece.endRow;
        } while (row < data_.records.size());
        pages_ = 1;
        for (const Piece& p : pieces_) pages_ = qMax(pages_, p.firstPage + int(p.linesOf.size()));
    }

    int pages() const { return pages_; }

    // Paints the lines of page (from 0) with the page's body at the painter's origin, laying out
    // again a piece that was let go.
    void paint(QPainter& painter, int page) {
        for (Piece& piece : pieces_) {
            const int at = page - piece.firstPage;
            if (at < 0 || at >= piece.pages) continue;
            if (!piece.doc) layOut(piece);
            if (at >= piece.linesOf.size()) continue;
            for (const Line& l : piece.linesOf.at(at)) {
                const QTextLine line = l.layout->lineAt(l.line);
                line.draw(&painter, QPointF(l.layout->position().x(), l.top - line.y()));
            }
        }
    }

    // Lets go of the pieces with nothing after page.
    void release(int page) {
        for (Piece& piece : pieces_)
            if (piece.doc && piece.firstPage + piece.pages - 1 <= page) {
                piece.linesOf.clear();
                piece.doc.reset();
            }
    }

private:
    // Lengths in 64ths of a device pixel, the text layout's own unit, so pages add up exactly.
    static qint64 units(double pixels) { return qint64(pixels * 64); }

    // Where the column stands: how far down it has come and where the current page ends.
    struct Flow {
        qint64 y = 0;
        qint64 pageBottom = 0;
    };
    struct Line {
        QTextLayout* layout = nullptr;
        int line = 0;
        double top = 0;  // from the top of its page's body
    };
    struct Piece {
        int firstRow = 0;
        int endRow = 0;
        Flow start;
        int firstPage = 0;  // the page of its first line
        int pages = 0;
        std::unique_ptr<QTextDocument> doc;
        QList<QList<Line>> linesOf;  // by page from firstPage
    };

    // Builds the piece and lays it out as one column going on from where its start says, then
    // cuts that into pages; returns where the column stands after it.
    Flow layOut(Piece& piece) {
        piece.doc = std::make_unique<QTextDocument>();
        QTextDocument& doc = *piece.doc;
        doc.setUndoRedoEnabled(false);
        doc.setDocumentMargin(0);
        QTextOption wrap = doc.defaultTextOption();
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc.setDefaultTextOption(wrap);
        const bool spaced = piece.firstRow > 0;
        {
            BodyBuilder builder(doc, t_, data_, format_, device_, width_, scale_);
            if (spaced) builder.spacer();
            // Filled before it is laid out: laying out while filling costs many times more.
            piece.endRow = builder.build(piece.firstRow, pieceParagraphs_);
        }
        doc.documentLayout()->setPaintDevice(&device_);
        doc.setTextWidth(width_);
        doc.documentLayout()->documentSize();

        piece.linesOf.clear();
        Flow flow = piece.start;
        piece.firstPage = -1;
        // Where the column laid out by the document ended with the block before: the gap to the
        // next block's top is that block's top margin.
        qint64 laidEnd = 0;
        bool after = false;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QTextLayout* layout = b.layout();
            const qint64 top = units(layout->position().y());
            if (after) flow.y += top - laidEnd;
            qint64 advance = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                advance = 64 * qint64(std::ceil(line.ascent() + line.descent() + line.leading()));
                if (spaced && !after) continue;
                const qint64 height = units(line.height());
                while (flow.y + height > flow.pageBottom && pageHeight_ >= height) {
                    flow.pageBottom += pageHeight_;
                    flow.y = qMax(flow.y, flow.pageBottom - pageHeight_);
                }
                const int page = int(flow.pageBottom / pageHeight_) - 1;
                if (piece.firstPage < 0) piece.firstPage = page;
                while (piece.linesOf.size() <= page - piece.firstPage) piece.linesOf.append(QList<Line>());
                piece.linesOf[page - piece.firstPage].append(
                    {layout, i, double(flow.y - (flow.pageBottom - pageHeight_)) / 64});
                flow.y += advance;
            }
            const int lines = layout->lineCount();
            laidEnd = top + (lines ? units(layout->lineAt(lines - 1).y()) + advance : 0);
            after = true;
        }
        if (piece.firstPage < 0) piece.firstPage = int(flow.pageBottom / pageHeight_) - 1;
        piece.pages = qMax(1, int(piece.linesOf.size()));
        return flow;
    }

    const ReportTemplate& t_;
    const ReportData& data_;
    const Formatter format_;
    QPaintDevice& device_;
    double width_;
    qint64 pageHeight_;
    const FormatScale& scale_;
    int pieceParagraphs_;
    std::vector<Piece> pieces_;
    int pages_ = 1;
};

// A PDF page is compressed through buffers of several MiB taken and dropped again for each page.
// With glibc's adaptive limits the top of the heap then goes back to the system after every page
// and is faulted in anew for the next, which costs more than painting the page: such buffers
// are kept in the heap instead, as glibc itself keeps them once it has seen one freed.
void keepPageBuffersInHeap() {
#ifdef __GLIBC__
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    Q_UNUSED(kept);
#endif
}

}  // namespace

int PaintReports(const QList<const Report*>& reports, QPagedPaintDevice& device, int copies,
                 int pieceParagraphs) {
    keepPageBuffersInHeap();
    QPainter painter;
    if (!painter.begin(&device))
        outputFailed(QStringLiteral("The report could not be printed: the printer or file did not start."));
    const double mm = device.logicalDpiX() / 25.4;
    const double width = device.width();
    const QFont titleFont = sized(kTitlePoints, true);
    const QFont bodyFont = sized(kBodyPoints);
    const QFont boldFont = sized(kBodyPoints, true);
    const QFontMetricsF titleFm(titleFont, &device), bodyFm(bodyFont, &device), boldFm(boldFont, &device);
    const double titleHeight = titleFm.lineSpacing();
    const double footer = bodyFm.lineSpacing() + 3 * mm;
    const FormatScale scale(device);

    // Every report's page checked before the first page is painted; each is laid out when its
    // turn comes and let go once painted.
    struct Sheet {
        const Report* report = nullptr;
        bool table = false;
        QList<double> starts;
        double header = 0;
        double bodyHeight = 0;
        QString printed;
        std::unique_ptr<PagedBody> body;
    };
    std::vector<Sheet> sheets;
    for (const Report* r : reports) {
        Sheet l;
        l.report = r;
        l.table = r->template_.layout == ReportLayout::Table;
        l.starts = columnStarts(r->template_.fields, width);
        const double headingsHeight = l.table ? boldFm.lineSpacing() + 1.5 * mm : 0;
        l.header = titleHeight + 2 * mm + headingsHeight + 2 * mm;
        // In whole 64ths, as the layout counts: pages further on start where the layout put them.
        l.bodyHeight = std::floor((device.height() - l.header - footer) * 64) / 64;
        if (l.bodyHeight < 20 * mm)
            outputFailed(QStringLiteral("The report could not be printed: the page is too small."));
        const Formatter format(r->locale_, r->dateFormat_, r->timeFormat_, r->shownPath_);
        l.printed = QStringLiteral("Printed ") + format.date(r->printedAt_, true);
        l.body = std::make_unique<PagedBody>(r->template_, r->data_, format, device, width, l.bodyHeight,
                                             scale, pieceParagraphs);
        sheets.push_back(std::move(l));
    }

    int pagesOfOneCopy = 0;
    bool firstPage = true;
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
        for (Sheet& l : sheets) {
            if (copy == 0) {
                l.body->layOut();
                pagesOfOneCopy += l.body->pages();
            }
            const int pages = l.body->pages();
            const ReportTemplate& t = l.report->template_;
            QStringList headings;
            for (const TemplateField& f : t.fields) headings << f.label;
            for (int page = 0; page < pages; ++page) {
                if (!firstPage && !device.newPage())
                    outputFailed(QStringLiteral("The report could not be printed: a new page was refused."));
                firstPage = false;
                painter.save();
                painter.setFont(titleFont);
                const QRectF top(0, 0, width, titleHeight);
                // The title has the middle two fifths, the catalogue and the page number the sides.
                painter.drawText(
                    top, Qt::AlignLeft | Qt::AlignVCenter,
                    titleFm.elidedText(l.report->catalogue_, Qt::ElideRight, width * 0.3 - 2 * mm));
                painter.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter,
                                 titleFm.elidedText(t.title, Qt::ElideRight, width * 0.4));
                painter.setFont(bodyFont);
                painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter,
                                 QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
                double y = titleHeight + 2 * mm;
                if (l.table) {
                    painter.setFont(boldFont);
                    for (int i = 0; i < headings.size(); ++i)
                        painter.drawText(
                            QRectF(l.starts.at(i), y, l.starts.at(i + 1) - l.starts.at(i),
                                   boldFm.lineSpacing()),
                            Qt::AlignLeft | Qt::AlignVCenter,
                            boldFm.elidedText(headings.at(i), Qt::ElideRight,
                                              l.starts.at(i + 1) - l.starts.at(i) - kColumnGapMm * mm));
                    y += boldFm.lineSpacing() + 0.5 * mm;
                }
                painter.setPen(QPen(Qt::black, 0.25 * mm));
                painter.drawLine(QPointF(0, y), QPointF(width, y));
                painter.restore();

                painter.save();
                painter.translate(0, l.header);
                l.body->paint(painter, page);
                painter.restore();
                l.body->release(page);

                painter.save();
                painter.setFont(bodyFont);
                const double bottom = device.height() - footer + 1.5 * mm;
                painter.setPen(QPen(Qt::black, 0.25 * mm));
                painter.drawLine(QPointF(0, bottom), QPointF(width, bottom));
                painter.drawText(QRectF(0, bottom + 0.5 * mm, width, bodyFm.lineSpacing()),
                                 Qt::AlignLeft | Qt::AlignVCenter, l.printed);
                painter.restore();
            }
        }
    }
    if (!painter.end())
        outputFailed(QStringLiteral("The report could not be printed: the output was not finished."));
    return pagesOfOneCopy;
}

int WriteReportPdf(const Report& report, const QString& path, const QPageLayout& layout) {
    return WriteReportsPdf({&report}, path, layout);
}

int WriteReportsPdf(const QList<const Report*>& reports, const QString& path, const QPageLayout& layout) {
    // Written beside the file and put in its place only once whole: a failure leaves what was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        outputFailed(QStringLiteral("The report could not be written to ") + path + QStringLiteral(": ") +
                     file.errorString());
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        if (layout.isValid()) {
            pdf.setPageLayout(layout);
        } else {
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        }
        pdf.setResolution(300);
        if (!reports.isEmpty()) pdf.setTitle(reports.first()->title());
        pdf.setCreator(QStringLiteral("Klv"));
        pages = PaintReports(reports, pdf);
    }
    if (!file.commit())
        outputFailed(QStringLiteral("The report could not be written to ") + path + QStringLiteral(": ") +
                     file.errorString());
    return pages;
}

}  // namespace klv
