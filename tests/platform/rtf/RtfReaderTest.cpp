#include "platform/rtf/RtfReader.h"

#include "platform/rtf/RtfWriter.h"

#include "RtfTestUtil.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace rtftest;

namespace {

TEST(RtfReader, CharacterFormatsOfHandWrittenSample) {
    QTextDocument doc;
    const auto result = rtf::ReadRtf(fixture("char-formats.rtf"), doc);
    EXPECT_TRUE(result.rtf);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(doc.toPlainText(), "Plain bold italic underline strike red blue Times sixteen end");

    const QTextCharFormat plain = formatOf(doc, "Plain");
    EXPECT_EQ(family(plain), "Arial");
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 9.0);
    EXPECT_LT(plain.fontWeight(), QFont::DemiBold);
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    EXPECT_FALSE(plain.fontStrikeOut());
    EXPECT_EQ(plain.foreground().style(), Qt::NoBrush);

    EXPECT_GE(formatOf(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "italic").fontItalic());
    EXPECT_TRUE(formatOf(doc, "underline").fontUnderline());
    EXPECT_TRUE(formatOf(doc, "strike").fontStrikeOut());
    EXPECT_EQ(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatOf(doc, "blue").foreground().color(), QColor(0, 0, 255));
    const QTextCharFormat times = formatOf(doc, "Times");
    EXPECT_EQ(family(times), "Times New Roman");
    EXPECT_DOUBLE_EQ(times.fontPointSize(), 16.0);
    // The group ends: the text after it is back to the outer state.
    const QTextCharFormat end = formatOf(doc, "end");
    EXPECT_EQ(family(end), "Arial");
    EXPECT_DOUBLE_EQ(end.fontPointSize(), 9.0);
    // Toggles switch off again.
    EXPECT_LT(formatOf(doc, "italic").fontWeight(), QFont::DemiBold);
    EXPECT_FALSE(formatOf(doc, "strike").fontUnderline());
}

TEST(RtfReader, ParagraphFormatsOfHandWrittenSample) {
    QTextDocument doc;
    rtf::ReadRtf(fixture("paragraphs.rtf"), doc);
    EXPECT_EQ(doc.blockCount(), 6);
    struct Case {
        const char* word;
        Qt::Alignment align;
        double left, right, first;
    } cases[] = {
        {"Centred", Qt::AlignHCenter, 0, 0, 0},   {"Right", Qt::AlignRight, 0, 0, 0},
        {"Justified", Qt::AlignJustify, 0, 0, 0}, {"Indented", Qt::AlignLeft, 20, 0, 0},
        {"Hanging", Qt::AlignLeft, 40, 20, -20},  {"Left", Qt::AlignLeft, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const QTextBlockFormat bf = blockWith(doc, c.word).blockFormat();
        EXPECT_EQ(bf.alignment() & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_DOUBLE_EQ(bf.leftMargin(), c.left);
        EXPECT_DOUBLE_EQ(bf.rightMargin(), c.right);
        EXPECT_DOUBLE_EQ(bf.textIndent(), c.first);
    }
    // \tab and \line stay inside their paragraph.
    EXPECT_EQ(blockWith(doc, "Left").text(),
              QString("Left\tafter tab") + QChar::LineSeparator + "second line");
    // The trailing \par closes the last paragraph; it opens no empty one.
    EXPECT_EQ(doc.lastBlock().text(), QString("Left\tafter tab") + QChar::LineSeparator + "second line");
}

TEST(RtfReader, LegacyBulletsAndNumbering) {
    QTextDocument doc;
    rtf::ReadRtf(fixture("bullets-pn.rtf"), doc);
    EXPECT_EQ(doc.toPlainText(), "Before\nFirst item\nSecond item\nNumbered\nAfter");
    EXPECT_EQ(blockWith(doc, "Before").textList(), nullptr);
    QTextList* bullets = blockWith(doc, "First").textList();
    ASSERT_NE(bullets, nullptr);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
    // The second item has only its \pntext: the \pn of the paragraph before still holds.
    EXPECT_EQ(blockWith(doc, "Second").textList(), bullets);
    EXPECT_EQ(bullets->count(), 2);
    QTextList* numbers = blockWith(doc, "Numbered").textList();
    ASSERT_NE(numbers, nullptr);
    EXPECT_NE(numbers, bullets);
    EXPECT_EQ(numbers->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(blockWith(doc, "After").textList(), nullptr);
    // The bullet character itself is list format, not text.
    EXPECT_FALSE(doc.toPlainText().contains(QChar(0xB7)));
}

// A word processor's lists: levels nest, a level's numbers continue across deeper
// levels and unnumbered paragraphs and restart under a new item of a higher level,
// styles, prefixes, suffixes and starts come from the list table and its overrides.
TEST(RtfReader, WordProcessorListsKeepTheirLabels) {
    QTextDocument doc;
    rtf::ReadRtf(fixture("wordprocessor-lists.rtf"), doc);
    struct Row {
        const char* text;
        const char* label;
        int level;    // the list's indent; 0 outside lists
        double left;  // margin plus the list's indent, in pixels
    } rows[] = {
        {"Intro", "-", 0, 0},
        {"One", "1.", 1, 48},
        {"Two", "2.", 1, 48},
        {"Two a", "a.", 2, 96},
        {"Two b", "b.", 2, 96},
        {"Two b i", "i.", 3, 144},
        {"Two b ii", "ii.", 3, 144},
        {"Two c", "c.", 2, 96},
        {"Three", "3.", 1, 48},
        {"A paragraph without a number inside the list", "-", 0, 48},
        {"Four", "4.", 1, 48},
        {"Four a", "a.", 2, 96},
        {"Between", "-", 0, 0},
        {"Disc", "disc", 1, 48},
        {"Circle", "circle", 2, 96},
        {"Square", "square", 3, 144},
        {"Upper from four", "(D)", 1, 48},
        {"Upper five", "(E)", 1, 48},
        {"Seven", "7.", 1, 48},
        {"Eight", "8.", 1, 48},
        {"Roman one", "I.", 1, 48},
        {"Roman two", "II.", 1, 48},
        {"End", "-", 0, 0},
    };
    ASSERT_EQ(doc.blockCount(), static_cast<int>(std::size(rows)));
    QTextBlock b = doc.begin();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(b.text(), QString(row.text));
        EXPECT_EQ(b.textList() ? label(b) : "-", QString(row.label));
        const int level = b.textList() ? b.textList()->format().indent() : 0;
        EXPECT_EQ(level, row.level);
        EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin() + level * doc.indentWidth(), row.left);
        b = b.next();
    }
    // One list for each run of numbers, however far apart its items lie.
    EXPECT_EQ(blockWith(doc, "Four").textList(), blockWith(doc, "One").textList());
    EXPECT_EQ(blockWith(doc, "Two c").textList(), blockWith(doc, "Two a").textList());
    EXPECT_NE(blockWith(doc, "Four a").textList(), blockWith(doc, "Two a").textList());
}

// A long list is read whole as list items, and writing it keeps every bullet.
TEST(RtfReader, LongListKeepsEveryItem) {
    QByteArray rtf = "{\\rtf1 \\pard{\\*\\pn\\pnlvlblt}\\li600 ";
    const int items = 1500;
    for (int i = 0; i < items; ++i) rtf += "{\\pntext \\'b7\\tab}item " + QByteArray::number(i) + "\\par\n";
    rtf += "\\pard after\\par}";
    QTextDocument doc;
    rtf::ReadRtf(rtf, doc);
    ASSERT_EQ(doc.blockCount(), items + 1);
    for (QTextBlock b = doc.begin(); b != doc.lastBlock(); b = b.next()) {
        ASSERT_NE(b.textList(), nullptr) << b.text().toStdString();
        EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
    }
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    QTextDocument back;
    rtf::ReadRtf(rtf::WriteRtf(doc), back);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    int listed = 0;
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next()) listed += b.textList() != nullptr;
    EXPECT_EQ(listed, items);
}

// A list level of the list table gives the style, start and text around the
// number; a paragraph that names no indent of its own takes the level's.
TEST(RtfReader, ListLevelsOfTheListTable) {
    struct Case {
        int format;  // \levelnfc
        int start;
        const char* text;  // \leveltext
        const char* labels;
    } cases[] = {
        {0, 1, "\\'02\\'00.", "1. 2."},
        {1, 1, "\\'02\\'00.", "I. II."},
        {2, 1, "\\'02\\'00.", "i. ii."},
        {3, 1, "\\'02\\'00.", "A. B."},
        {4, 1, "\\'02\\'00.", "a. b."},
        {22, 9, "\\'02\\'00.", "9. 10."},  // numberings Qt lacks count in decimals
        {0, 0, "\\'02\\'00.", "0. 1."},
        {0, 1, "\\'03(\\'00)", "(1) (2)"},
        {0, 1, "\\'01\\'00", "1 2"},
        {0, 1, "\\'09\\'00)", "1) 2)"},  // a length beyond the text
        {23, 1, "\\'01\\u-3913 ?", "disc disc"},
        {23, 1, "\\'01\\u8226 ?", "disc disc"},
        {23, 1, "\\'01-", "disc disc"},
        {23, 1, "", "disc disc"},
        {23, 1, "\\'01o", "circle circle"},
        {23, 1, "\\'01\\u9702 ?", "circle circle"},
        {23, 1, "\\'01\\u9675 ?", "circle circle"},
        {23, 1, "\\'01\\u-3929 ?", "square square"},
        {23, 1, "\\'01\\u9642 ?", "square square"},
        {23, 1, "\\'01\\u9632 ?", "square square"},
        {255, 1, "\\'00", "- -"},  // no number: not a list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray rtf =
            "{\\rtf1{\\*\\listtable{\\list\\listsimple{\\listlevel\\levelnfc" + QByteArray::number(c.format) +
            "\\levelstartat" + QByteArray::number(c.start) + "{\\leveltext " + c.text +
            ";}\\fi-360\\li1440}\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls2}}"
            "\\pard\\ls2 one\\par\\pard\\ls2 two\\par}";
        QTextDocument doc;
        rtf::ReadRtf(rtf, doc);
        EXPECT_EQ(labels(doc), QString(c.labels));
        const QTextBlock b = doc.begin();
        const int indent = b.textList() ? b.textList()->format().indent() : 0;
        EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin() + indent * doc.indentWidth(), 1440 / 15.0);
    }
}

// How numbers run: per list override and level, starting again after an item
// of a higher level unless the level says not to, from the override's start.
TEST(RtfReader, ListNumbersRunAsInAWordProcessor) {
    const QByteArray table =
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\li720}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01.;}\\li1440}\\listid1}"
        "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\li720}"
        "{\\listlevel\\levelnfc4\\levelnorestart{\\leveltext\\'02\\'01.;}\\li1440}\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}"
        "{\\listoverride\\listid1\\listoverridecount2{\\lfolevel}{"
        "\\lfolevel\\listoverridestartat\\levelstartat3}"
        "\\ls3}"
        "{\\listoverride\\listid1\\listoverridecount1{\\lfolevel\\levelstartat5}\\ls4}}";
    struct Case {
        const char* name;
        const char* body;
        const char* labels;
    } cases[] = {
        {"a level starts again under the next item",
         "\\pard\\ls1 A\\par\\pard\\ls1\\ilvl1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1 B\\par"
         "\\pard\\ls1\\ilvl1 a\\par",
         "1. a. b. 2. a."},
        {"unless it says not to",
         "\\pard\\ls2 A\\par\\pard\\ls2\\ilvl1 a\\par\\pard\\ls2\\ilvl1 b\\par\\pard\\ls2 B\\par"
         "\\pard\\ls2\\ilvl1 c\\par",
         "1. a. b. 2. c."},
        {"another override counts for itself", "\\pard\\ls1 A\\par\\pard\\ls2 A\\par\\pard\\ls1 B\\par",
         "1. 1. 2."},
        {"an override's start for its second level", "\\pard\\ls3 A\\par\\pard\\ls3\\ilvl1 c\\par", "1. c."},
        {"a start without \\listoverridestartat is not one", "\\pard\\ls4 A\\par", "1."},
        {"a level beyond the ninth is the ninth", "\\pard\\ls1\\ilvl12 a\\par", "a."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        rtf::ReadRtf("{\\rtf1" + table + c.body + "}", doc);
        EXPECT_EQ(labels(doc), QString(c.labels));
    }
    QTextDocument deep;
    rtf::ReadRtf("{\\rtf1" + table + "\\pard\\ls1\\ilvl12 a\\par}", deep);
    ASSERT_NE(deep.begin().textList(), nullptr);
    EXPECT_EQ(deep.begin().textList()->format().indent(), 9);
}

// Lists without a list table are told by their list text, as older writers
// give it.
TEST(RtfReader, ListStyleFromItsText) {
    using S = QTextListFormat::Style;
    struct Case {
        const char* marker;
        S style;
    } cases[] = {
        {"1.", QTextListFormat::ListDecimal},    {"12)", QTextListFormat::ListDecimal},
        {"a.", QTextListFormat::ListLowerAlpha}, {"c.", QTextListFormat::ListLowerAlpha},
        {"x)", QTextListFormat::ListLowerAlpha}, {"B)", QTextListFormat::ListUpperAlpha},
        {"i.", QTextListFormat::ListLowerRoman}, {"iv.", QTextListFormat::ListLowerRoman},
        {"I.", QTextListFormat::ListUpperRoman}, {"XII.", QTextListFormat::ListUpperRoman},
        {"\\'b7", QTextListFormat::ListDisc},    {"", QTextListFormat::ListDisc},
        {"ab", QTextListFormat::ListDisc},       {"one.", QTextListFormat::ListDisc},
        {"o", QTextListFormat::ListDisc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        QTextDocument doc;
        rtf::ReadRtf("{\\rtf1 {\\listtext " + QByteArray(c.marker) + "\\tab}item\\par}", doc);
        ASSERT_NE(doc.begin().textList(), nullptr);
        EXPECT_EQ(doc.begin().textList()->format().style(), c.style);
    }
    // A paragraph without a list text ends the list: the next numbers start again.
    QTextDocument doc;
    rtf::ReadRtf(QByteArrayView("{\\rtf1\\pard{\\*\\pn\\pnlvlbody\\pndec}one\\par\\pard plain\\par"
                                "\\pard{\\*\\pn\\pnlvlbody\\pndec}two\\par}"),
                 doc);
    EXPECT_EQ(labels(doc), "1. - 1.");
}

// Past the length at which a list continues in a second QTextList, the numbers
// go on, in the document read and in the RTF written from it.
TEST(RtfReader, LongNumberedListKeepsCounting) {
    QByteArray rtf =
        "{\\rtf1{\\*\\listtable{\\list\\listsimple{\\listlevel\\levelnfc0\\levelstartat1"
        "{\\leveltext\\'02\\'00.;}\\li720}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}";
    const int items = 600;
    for (int i = 1; i <= items; ++i) rtf += "\\pard\\ls1 item " + QByteArray::number(i) + "\\par\n";
    rtf += "}";
    QTextDocument doc;
    rtf::ReadRtf(rtf, doc);
    ASSERT_EQ(doc.blockCount(), items);
    QTextDocument back;
    rtf::ReadRtf(rtf::WriteRtf(doc), back);
    ASSERT_EQ(back.blockCount(), items);
    int n = 1;
    for (QTextBlock a = doc.begin(), b = back.begin(); a.isValid(); a = a.next(), b = b.next(), ++n) {
        ASSERT_EQ(label(a), QString::number(n) + ".");
        ASSERT_EQ(label(b), QString::number(n) + ".");
    }
}

TEST(RtfReader, WordProcessorOutputKeepsTextAndMainFormats) {
    QTextDocument doc;
    const auto result = rtf::ReadRtf(fixture("wordprocessor-note.rtf"), doc);
    EXPECT_TRUE(result.rtf);
    EXPECT_TRUE(result.complete);
    const QString text = doc.toPlainText();
    for (const char* line : {"Meeting notes for the quarterly review of the archive.",
                             "Italic words, underlined words and struck words.", "Red centred line",
                             "Right aligned line", "First bullet ", "Second bullet "})
        EXPECT_TRUE(text.contains(QLatin1StringView(line))) << line;
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("Indented paragraph with café, naïve, Straße and Ελληνικά.")));
    EXPECT_TRUE(text.contains("Line one\nLine two after a break"));
    // Nothing of the style sheet, info or font table leaks into the text.
    for (const char* noise : {"Normal", "Heading", "Times New Roman", "OpenSymbol", "Footnote"})
        EXPECT_FALSE(text.contains(QLatin1StringView(noise))) << noise;

    EXPECT_GE(formatOf(doc, "quarterly").fontWeight(), QFont::Bold);
    EXPECT_LT(formatOf(doc, "Meeting").fontWeight(), QFont::DemiBold);
    EXPECT_EQ(family(formatOf(doc, "Meeting")), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(formatOf(doc, "Meeting").fontPointSize(), 12.0);
    EXPECT_TRUE(formatOf(doc, "Italic").fontItalic());
    EXPECT_EQ(family(formatOf(doc, "Italic")), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(formatOf(doc, "Italic").fontPointSize(), 14.0);
    EXPECT_TRUE(formatOf(doc, "underlined").fontUnderline());
    EXPECT_TRUE(formatOf(doc, "struck").fontStrikeOut());
    EXPECT_EQ(formatOf(doc, "Red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(blockWith(doc, "Red").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(blockWith(doc, "Right aligned").blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_DOUBLE_EQ(blockWith(doc, "Indented").blockFormat().leftMargin(), 1440 / 15.0);
    QTextList* list = blockWith(doc, "First bullet").textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(blockWith(doc, "Second bullet").textList(), list);
    EXPECT_EQ(blockWith(doc, "Line one").textList(), nullptr);
}

// Font names in double-byte code pages are read with their own font's code page.
TEST(RtfReader, DoubleByteNamesAndTables) {
    QTextDocument doc;
    rtf::ReadRtf(fixture("codepage-dbcs.rtf"), doc);
    struct Case {
        const char* word;
        const char* family;
    } cases[] = {
        {"\u65e5\u672c", "\uff2d\uff33 \u660e\u671d"},
        {"\u7b80\u4f53", "\u5b8b\u4f53"},
        {"\ud55c\uad6d", "\uad74\ub9bc"},
        {"\u7e41\u9ad4", "\u65b0\u7d30\u660e\u9ad4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(family(formatOf(doc, QString::fromUtf8(c.word))), QString::fromUtf8(c.family));
    }
    // A lead byte whose trail is missing leaves the colour table's separator alone.
    QTextDocument colours;
    rtf::ReadRtf(QByteArrayView("{\\rtf1\\ansicpg932{\\colortbl;\\red255\\green0\\blue0\\'82;}\\cf1 x}"),
                 colours);
    EXPECT_EQ(formatOf(colours, "x").foreground().color(), QColor(255, 0, 0));
}

TEST(RtfReader, DefaultFontAndPlainReset) {
    QTextDocument doc;
    rtf::ReadRtf(QByteArrayView("{\\rtf1\\deff1{\\fonttbl{\\f0 Alpha;}{\\f1 Beta;}}"
                                "\\fs30\\b\\cf1 xx {\\f0 yy} \\plain zz}"),
                 doc);
    EXPECT_EQ(doc.toPlainText(), "xx yy zz");
    const QTextCharFormat x = formatOf(doc, "xx");
    EXPECT_EQ(family(x), "Beta");  // no \f yet: the \deff font
    EXPECT_DOUBLE_EQ(x.fontPointSize(), 15.0);
    EXPECT_GE(x.fontWeight(), QFont::Bold);
    EXPECT_EQ(x.foreground().style(), Qt::NoBrush);  // no colour table: automatic
    EXPECT_EQ(family(formatOf(doc, "yy")), "Alpha");
    const QTextCharFormat z = formatOf(doc, "zz");
    EXPECT_EQ(family(z), "Beta");
    EXPECT_DOUBLE_EQ(z.fontPointSize(), 12.0);
    EXPECT_LT(z.fontWeight(), QFont::DemiBold);
}

// RTF held in a string may carry characters beyond ASCII unescaped.
TEST(RtfReader, StringWithUnescapedCharacters) {
    QTextDocument doc;
    const auto result =
        rtf::ReadRtf(QString::fromUtf8("{\\rtf1\\ansi caf\u00e9 \\'e9 \u65e5\u672c \U0001F600}"), doc);
    EXPECT_TRUE(result.rtf);
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("café é 日本 😀"));
}

TEST(RtfReader, SkipsDestinationsThatAreNotText) {
    QTextDocument doc;
    rtf::ReadRtf(fixture("destinations.rtf"), doc);
    EXPECT_EQ(doc.toPlainText(),
              "Visible text\nObject result\nLink text\nBinary  after binary\nHidden shown\n"
              "Unknown words are ignored");
}

// Plain text handed over as rich text is shown as it is.
TEST(RtfReader, PlainTextStaysPlain) {
    const QString cases[] = {
        "Just text",
        "Braces {\\b not rtf} and a backslash \\par",
        " {\\rtf1 with a blank in front}",
        "{\\RTF1 upper case is not the marker}",
        QString::fromUtf8("Accented café\nsecond line"),
        "",
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument doc;
        const auto result = rtf::ReadRtf(text, doc);
        EXPECT_FALSE(result.rtf);
        EXPECT_EQ(doc.toPlainText(), text);
        QTextDocument fromBytes;
        EXPECT_FALSE(rtf::ReadRtf(QByteArrayView(text.toUtf8()), fromBytes).rtf);
        EXPECT_EQ(fromBytes.toPlainText(), text);
    }
    QTextDocument crlf;
    rtf::ReadRtf(QString("one\r\ntwo\rthree"), crlf);
    EXPECT_EQ(crlf.blockCount(), 3);
    EXPECT_EQ(crlf.toPlainText(), "one\ntwo\nthree");
}

TEST(RtfReader, ReplacesWhatTheDocumentHeld) {
    QTextDocument doc;
    doc.setPlainText("old content\nmore");
    rtf::ReadRtf(QByteArrayView("{\\rtf1 new}"), doc);
    EXPECT_EQ(doc.toPlainText(), "new");
    EXPECT_EQ(doc.blockCount(), 1);
}

TEST(RtfReader, BrokenInputYieldsWhatCouldBeRead) {
    struct Case {
        const char* file;
        const char* text;
        bool complete;
    } cases[] = {
        {"broken-unbalanced.rtf", "Bold never closed\nitalic nested", false},
        // A "}" too many ends the document early: what follows is not read, and the load says so.
        {"broken-extra-close.rtf", "First", false},
        {"broken-truncated.rtf", "Cut short caf", false},
        {"broken-huge-numbers.rtf", "Huge\nvisible\ny\n\u00e9", false},
        {"broken-deep-nesting.rtf", "Start  End", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        const auto result = rtf::ReadRtf(fixture(c.file), doc);
        EXPECT_TRUE(result.rtf);
        EXPECT_EQ(result.complete, c.complete);
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text));
    }
    // Blanks, line ends and braces after the end lose nothing.
    for (const QByteArray& tail :
         {QByteArray(), QByteArray("\r\n"), QByteArray("}\r\n} "), QByteArray("\0\0", 2)}) {
        QTextDocument doc;
        EXPECT_TRUE(rtf::ReadRtf(QByteArray("{\\rtf1 \\pard x\\par}") + tail, doc).complete)
            << tail.toHex().toStdString();
    }
    // Text after a "}" too many is told however the file goes on.
    QTextDocument early;
    EXPECT_FALSE(rtf::ReadRtf(QByteArrayView("{\\rtf1 \\pard x\\par} y}"), early).complete);
    // Absurd sizes and indents are clamped, not taken.
    QTextDocument doc;
    rtf::ReadRtf(fixture("broken-huge-numbers.rtf"), doc);
    const QTextCharFormat huge = formatOf(doc, "Huge");
    EXPECT_LE(huge.fontPointSize(), 1638.0);
    EXPECT_GT(huge.fontPointSize(), 0.0);
    EXPECT_EQ(huge.foreground().style(), Qt::NoBrush);
    const QTextBlockFormat bf = blockWith(doc, "Huge").blockFormat();
    EXPECT_GT(bf.leftMargin(), 0.0);
    EXPECT_LE(bf.leftMargin(), 31680 / 15.0);
    EXPECT_EQ(bf.rightMargin(), 0.0);  // negative: none
    EXPECT_LE(bf.textIndent(), 31680 / 15.0);
    // A number past the clamp is not taken modulo 2^32: 4294967320 is not 24.
    QTextDocument wrapped;
    rtf::ReadRtf(QByteArrayView("{\\rtf1 \\fs4294967320 x}"), wrapped);
    EXPECT_DOUBLE_EQ(formatOf(wrapped, "x").fontPointSize(), 1638.0);
}

}  // namespace

TEST(RtfReader, RunsKeepTheStyleStrategyOfTheDocumentsDefaultFont) {
    // A font family sets a style hint; the document's strategy (here: no shaping where none is
    // needed, as the editor control asks) must still reach every run.
    QTextDocument doc;
    QFont base(QStringLiteral("Arial"), 9);
    base.setStyleStrategy(QFont::PreferNoShaping);
    doc.setDefaultFont(base);
    rtf::ReadRtf(
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}{\\f2 Plain;}}"
                   "\\pard\\f0 sans {\\f1 serif} {\\f2 plain}\\par}"),
        doc);
    int runs = 0;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it, ++runs)
        EXPECT_EQ(it.fragment().charFormat().font().styleStrategy(), QFont::PreferNoShaping)
            << it.fragment().text().toStdString();
    EXPECT_EQ(runs, 4);
}
