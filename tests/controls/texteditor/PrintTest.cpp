// Printing the whole text page by page inside one-inch margins, and the line width that
// the WYSIWYG layout takes from the printer's sheet.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include "EditorFixture.h"

namespace edtest {
namespace {

using vetext::Margins;

QString Paragraphs(int count, const QString& words = QStringLiteral("A line of the note to print")) {
    QStringList lines;
    for (int i = 0; i < count; ++i) lines << words;
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<QPrinter> PdfPrinter(const QString& file, QPageSize::PageSizeId size = QPageSize::Letter) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(size));
    printer->setOutputFileName(file);
    return printer;
}

// The smallest rectangle holding every pixel that is not white.
QRect Ink(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    return ink;
}

class PrintTest : public EditorTest {};

TEST_F(PrintTest, PagesFollowTheText) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {20, 1}, {200, 4}};
    for (const auto& [paragraphs, atLeast] : cases) {
        SCOPED_TRACE(paragraphs);
        QTextDocument doc;
        doc.setPlainText(paragraphs ? Paragraphs(paragraphs) : QString());
        const QString file = path(QStringLiteral("pages-%1.pdf").arg(paragraphs));
        auto printer = PdfPrinter(file);
        const int pages = vetext::PrintRichText(doc, *printer, 1440, 1440, 1440, 1440);
        EXPECT_EQ(PdfPageCount(file), pages);
        if (atLeast == 1)
            EXPECT_EQ(pages, 1);  // an empty text prints one blank page
        else
            EXPECT_GE(pages, atLeast);
    }
}

TEST_F(PrintTest, TextLiesInsideTheMarginsOfEveryPage) {
    // A Letter sheet at 72 dots per inch: one inch is 72 dots.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    doc.setPlainText(
        Paragraphs(60, QStringLiteral("words that run on and on beyond the width of one line of the "
                                      "sheet so that the line has to break somewhere")));
    QList<QImage> pages;
    pages.reserve(64);  // the layout keeps the first sheet as its device
    pages.append(QImage(612, 792, QImage::Format_RGB32));
    pages.back().fill(Qt::white);
    pages.back().setDotsPerMeterX(2835);
    pages.back().setDotsPerMeterY(2835);
    QPainter painter(&pages.back());
    const int count =
        vetext::PaintPages(doc, painter, QSizeF(612, 792), 72, 72, Margins{1440, 1440, 1440, 1440}, [&] {
            painter.end();
            QImage next(612, 792, QImage::Format_RGB32);
            next.fill(Qt::white);
            next.setDotsPerMeterX(2835);
            next.setDotsPerMeterY(2835);
            pages.append(next);
            return painter.begin(&pages.back());
        });
    painter.end();
    ASSERT_GE(count, 2);
    ASSERT_EQ(pages.size(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const QRect ink = Ink(pages[i]);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 72);
        EXPECT_LE(ink.left(), 76);
        EXPECT_GE(ink.top(), 72);
        EXPECT_LE(ink.top(), 84);
        EXPECT_LE(ink.right(), 612 - 72);
        EXPECT_GE(ink.right(), 612 - 72 - 40);  // the lines do reach across
        EXPECT_LE(ink.bottom(), 792 - 72);
    }
}

TEST_F(PrintTest, LinesTallerThanThePageStillEnd) {
    // Half an inch of room for lines of 100 points: no page can hold a whole line, and
    // printing must still come to an end.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 100));
    doc.setPlainText(Paragraphs(3, QStringLiteral("Big")));
    const QString file = path(QStringLiteral("tall.pdf"));
    auto printer = PdfPrinter(file);
    const int pages = vetext::PrintRichText(doc, *printer, 1440, 7560, 1440, 7560);
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 30);
    EXPECT_EQ(PdfPageCount(file), pages);
}

TEST_F(PrintTest, MarginsThatLeaveNoRoomPrintNothing) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("text"));
    auto printer = PdfPrinter(path(QStringLiteral("none.pdf")));
    EXPECT_EQ(vetext::PrintRichText(doc, *printer, 7000, 1440, 7000, 1440), 0);
    EXPECT_EQ(vetext::PrintRichText(doc, *printer, 1440, 8000, 1440, 8000), 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.pdf"))));
}

TEST_F(PrintTest, ThePrintButtonPrintsTheWholeTextNotTheSelection) {
    ctrl().setText(Paragraphs(200));
    select(0, 4);
    click(QStringLiteral("print"));
    ASSERT_EQ(printers_.files().size(), 1);
    QTextDocument whole;
    whole.setPlainText(Paragraphs(200));
    whole.setDefaultFont(box().document()->defaultFont());
    auto reference = PdfPrinter(path(QStringLiteral("reference.pdf")));
    EXPECT_EQ(PdfPageCount(printers_.files().front()),
              vetext::PrintRichText(whole, *reference, 1440, 1440, 1440, 1440));
    EXPECT_GE(PdfPageCount(printers_.files().front()), 3);
}

TEST_F(PrintTest, WysiwygLineWidthIsTheSheetLessBothMargins) {
    const std::pair<QPageSize::PageSizeId, int> sheets[] = {
        {QPageSize::Letter, 12240 - 2880},  // 8.5 inches
        {QPageSize::A4, 11906 - 2880},      // 595.3 points
    };
    for (const auto& [size, twips] : sheets) {
        SCOPED_TRACE(twips);
        auto printer = PdfPrinter(path(QStringLiteral("unused.pdf")), size);
        EXPECT_EQ(vetext::SetupWysiwygDisplay(box(), *printer, 1440, 1440), twips);
        EXPECT_EQ(box().lineWrapMode(), QTextEdit::FixedPixelWidth);
        EXPECT_EQ(box().lineWrapColumnOrWidth(), qRound(twips / 15.0));
    }
    // Margins wider than the sheet leave the layout as it was.
    auto printer = PdfPrinter(path(QStringLiteral("unused.pdf")));
    box().setLineWrapMode(QTextEdit::WidgetWidth);
    EXPECT_EQ(vetext::SetupWysiwygDisplay(box(), *printer, 7000, 7000), 0);
    EXPECT_EQ(box().lineWrapMode(), QTextEdit::WidgetWidth);
}

}  // namespace
}  // namespace edtest
