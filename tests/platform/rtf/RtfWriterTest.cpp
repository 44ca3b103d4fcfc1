#include "platform/rtf/RtfWriter.h"

#include "platform/rtf/RtfPlainText.h"
#include "platform/rtf/RtfReader.h"

#include "RtfTestUtil.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>

using namespace rtftest;

namespace {

QTextDocument* roundTrip(const QTextDocument& doc, QTextDocument& out) {
    const QByteArray rtf = rtf::WriteRtf(doc);
    const auto result = rtf::ReadRtf(rtf, out);
    EXPECT_TRUE(result.rtf);
    EXPECT_TRUE(result.complete);
    return &out;
}

// A document of three paragraphs whose middle one holds "before WORD after",
// with the word's characters set by `charFormat`.
void makeDocument(QTextDocument& doc, const std::function<void(QTextCharFormat&)>& charFormat) {
    doc.setDefaultFont(QFont("Arial", 9));
    QTextCursor c(&doc);
    c.insertText("First paragraph");
    c.insertBlock();
    c.insertText("before ");
    QTextCharFormat f;
    charFormat(f);
    c.insertText("WORD", f);
    c.insertText(" after", QTextCharFormat());
    c.insertBlock();
    c.insertText("Last paragraph");
}

struct CharCase {
    const char* name;
    std::function<void(QTextCharFormat&)> set;
    std::function<void(const QTextCharFormat&)> check;
};

// Every character format the editor can set survives document -> RTF -> document,
// on the word it was set on and only there.
TEST(RtfWriter, RoundTripKeepsCharacterFormats) {
    const CharCase cases[] = {
        {"bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); },
         [](const QTextCharFormat& f) { EXPECT_GE(f.fontWeight(), QFont::Bold); }},
        {"italic", [](QTextCharFormat& f) { f.setFontItalic(true); },
         [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontItalic()); }},
        {"underline", [](QTextCharFormat& f) { f.setFontUnderline(true); },
         [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontUnderline()); }},
        {"strike-out", [](QTextCharFormat& f) { f.setFontStrikeOut(true); },
         [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontStrikeOut()); }},
        {"colour", [](QTextCharFormat& f) { f.setForeground(QColor(12, 200, 99)); },
         [](const QTextCharFormat& f) { EXPECT_EQ(f.foreground().color(), QColor(12, 200, 99)); }},
        {"font family", [](QTextCharFormat& f) { f.setFontFamilies({"Courier New"}); },
         [](const QTextCharFormat& f) { EXPECT_EQ(family(f), "Courier New"); }},
        {"font family with the table's terminator",
         [](QTextCharFormat& f) { f.setFontFamilies({"Semi;colon"}); },
         [](const QTextCharFormat& f) { EXPECT_EQ(family(f), "Semicolon"); }},
        {"font family beyond ASCII",
         [](QTextCharFormat& f) { f.setFontFamilies({QString::fromUtf8("Schrift Ä")}); },
         [](const QTextCharFormat& f) { EXPECT_EQ(family(f), QString::fromUtf8("Schrift Ä")); }},
        {"font size", [](QTextCharFormat& f) { f.setFontPointSize(72); },
         [](const QTextCharFormat& f) { EXPECT_DOUBLE_EQ(f.fontPointSize(), 72.0); }},
        {"half-point size", [](QTextCharFormat& f) { f.setFontPointSize(10.5); },
         [](const QTextCharFormat& f) { EXPECT_DOUBLE_EQ(f.fontPointSize(), 10.5); }},
        {"all at once",
         [](QTextCharFormat& f) {
             f.setFontWeight(QFont::Bold);
             f.setFontItalic(true);
             f.setFontUnderline(true);
             f.setFontStrikeOut(true);
             f.setForeground(QColor(Qt::red));
             f.setFontFamilies({"Times New Roman"});
             f.setFontPointSize(20);
         },
         [](const QTextCharFormat& f) {
             EXPECT_GE(f.fontWeight(), QFont::Bold);
             EXPECT_TRUE(f.fontItalic());
             EXPECT_TRUE(f.fontUnderline());
             EXPECT_TRUE(f.fontStrikeOut());
             EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
             EXPECT_EQ(family(f), "Times New Roman");
             EXPECT_DOUBLE_EQ(f.fontPointSize(), 20.0);
         }},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc, back;
        makeDocument(doc, c.set);
        roundTrip(doc, back);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        c.check(formatOf(back, "WORD"));
        // The text around keeps the document's default look.
        for (const char* other : {"before", "after", "First", "Last"}) {
            SCOPED_TRACE(other);
            const QTextCharFormat f = formatOf(back, other);
            EXPECT_EQ(family(f), "Arial");
            EXPECT_DOUBLE_EQ(f.fontPointSize(), 9.0);
            EXPECT_LT(f.fontWeight(), QFont::DemiBold);
            EXPECT_FALSE(f.fontItalic());
            EXPECT_FALSE(f.fontUnderline());
            EXPECT_FALSE(f.fontStrikeOut());
            EXPECT_EQ(f.foreground().style(), Qt::NoBrush);
        }
    }
}

struct BlockCase {
    const char* name;
    std::function<void(QTextCursor&)> set;  // cursor in the middle paragraph
    std::function<void(const QTextBlock&)> check;
};

TEST(RtfWriter, RoundTripKeepsParagraphFormats) {
    auto setAlign = [](Qt::Alignment a) {
        return [a](QTextCursor& c) {
            QTextBlockFormat bf = c.blockFormat();
            bf.setAlignment(a);
            c.setBlockFormat(bf);
        };
    };
    auto checkAlign = [](Qt::Alignment a) {
        return [a](const QTextBlock& b) {
            EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, a);
        };
    };
    const BlockCase cases[] = {
        {"centre", setAlign(Qt::AlignHCenter), checkAlign(Qt::AlignHCenter)},
        {"right", setAlign(Qt::AlignRight), checkAlign(Qt::AlignRight)},
        {"justify", setAlign(Qt::AlignJustify), checkAlign(Qt::AlignJustify)},
        {"indent 300 twips",
         [](QTextCursor& c) {
             QTextBlockFormat bf = c.blockFormat();
             bf.setLeftMargin(20);
             c.setBlockFormat(bf);
         },
         [](const QTextBlock& b) { EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), 20.0); }},
        {"right and first-line indents",
         [](QTextCursor& c) {
             QTextBlockFormat bf = c.blockFormat();
             bf.setRightMargin(30);
             bf.setTextIndent(-10);
             c.setBlockFormat(bf);
         },
         [](const QTextBlock& b) {
             EXPECT_DOUBLE_EQ(b.blockFormat().rightMargin(), 30.0);
             EXPECT_DOUBLE_EQ(b.blockFormat().textIndent(), -10.0);
         }},
        {"bullet", [](QTextCursor& c) { c.createList(QTextListFormat::ListDisc); },
         [](const QTextBlock& b) {
             ASSERT_NE(b.textList(), nullptr);
             EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
             EXPECT_EQ(b.textList()->count(), 1);
             EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), 0.0);
         }},
        {"numbered", [](QTextCursor& c) { c.createList(QTextListFormat::ListDecimal); },
         [](const QTextBlock& b) {
             ASSERT_NE(b.textList(), nullptr);
             EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDecimal);
         }},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc, back;
        makeDocument(doc, [](QTextCharFormat&) {});
        QTextCursor cursor(doc.findBlockByNumber(1));
        c.set(cursor);
        roundTrip(doc, back);
        ASSERT_EQ(back.blockCount(), 3);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        c.check(back.findBlockByNumber(1));
        for (int n : {0, 2}) {
            const QTextBlock other = back.findBlockByNumber(n);
            EXPECT_EQ(other.textList(), nullptr);
            EXPECT_EQ(other.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            EXPECT_DOUBLE_EQ(other.blockFormat().leftMargin(), 0.0);
        }
    }
}

TEST(RtfWriter, ListOfSeveralItemsStaysOneList) {
    QTextDocument doc, back;
    QTextCursor c(&doc);
    c.insertText("intro");
    c.insertBlock();
    QTextList* list = c.createList(QTextListFormat::ListDisc);
    c.insertText("one");
    c.insertBlock();
    c.insertText("two");
    c.insertBlock();
    c.insertText("three");
    ASSERT_EQ(list->count(), 3);
    roundTrip(doc, back);
    EXPECT_EQ(back.toPlainText(), "intro\none\ntwo\nthree");
    QTextList* read = blockWith(back, "one").textList();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->count(), 3);
    EXPECT_EQ(blockWith(back, "three").textList(), read);
    // Writing what was read gives the same RTF again: nothing drifts on each save.
    EXPECT_EQ(rtf::WriteRtf(back), rtf::WriteRtf(doc));
}

QTextListFormat listFormat(QTextListFormat::Style style, int indent, int start = 1,
                           const char* prefix = nullptr, const char* suffix = nullptr) {
    QTextListFormat f;
    f.setStyle(style);
    f.setIndent(indent);
    if (start != 1) f.setProperty(rtf::kListStartProperty, start);
    if (prefix) f.setNumberPrefix(QString::fromUtf8(prefix));
    if (suffix) f.setNumberSuffix(QString::fromUtf8(suffix));
    return f;
}

struct ListItem {
    const char* text;
    int list;  // index into the case's lists; -1: a paragraph outside lists
};

struct ListCase {
    const char* name;
    std::vector<QTextListFormat> lists;
    std::vector<ListItem> items;
    const char* labels;
};

// One paragraph per item; items of one list index belong to one QTextList, as
// the editor makes them.
void buildLists(QTextDocument& doc, const ListCase& c) {
    QTextCursor cursor(&doc);
    std::vector<QTextList*> made(c.lists.size(), nullptr);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(c.items[i].text);
        const int l = c.items[i].list;
        if (l < 0) continue;
        if (made[l])
            made[l]->add(cursor.block());
        else
            made[l] = cursor.createList(c.lists[l]);
    }
}

// The labels a reader without list support shows, from the {\listtext} groups.
QStringList fallbackLabels(const QByteArray& rtf) {
    QStringList out;
    for (qsizetype at = rtf.indexOf("{\\listtext "); at >= 0; at = rtf.indexOf("{\\listtext ", at + 1)) {
        const qsizetype start = at + 11, end = rtf.indexOf("\\tab}", start);
        out.append(rtf::RtfToPlainText("{\\rtf1 " + rtf.mid(start, end - start) + "}"));
    }
    return out;
}

// Lists as the editor makes them are written so that a reader that follows the
// list table (ours, and a word processor's, whose numbering rules our reader
// follows) shows the same labels at the same levels and indents.
TEST(RtfWriter, ListsKeepTheirLabels) {
    using S = QTextListFormat;
    const auto dec = [](int indent) { return listFormat(S::ListDecimal, indent); };
    const ListCase cases[] = {
        {"nested levels",
         {dec(1), listFormat(S::ListLowerAlpha, 2), listFormat(S::ListLowerRoman, 3)},
         {{"One", 0},
          {"Two", 0},
          {"a", 1},
          {"b", 1},
          {"i", 2},
          {"ii", 2},
          {"c", 1},
          {"Three", 0},
          {"Four", 0}},
         "1. 2. a. b. i. ii. c. 3. 4."},
        {"a sublist continued across an item of its parent",
         {dec(1), listFormat(S::ListLowerAlpha, 2)},
         {{"One", 0}, {"a", 1}, {"Two", 0}, {"b", 1}},
         "1. a. 2. b."},
        {"a new sublist under each item",
         {dec(1), listFormat(S::ListLowerAlpha, 2), listFormat(S::ListLowerAlpha, 2)},
         {{"One", 0}, {"a", 1}, {"b", 1}, {"Two", 0}, {"a", 2}},
         "1. a. b. 2. a."},
        {"a paragraph outside the list between items",
         {dec(1)},
         {{"One", 0}, {"plain", -1}, {"Two", 0}},
         "1. - 2."},
        {"two lists of one style",
         {dec(1), dec(1)},
         {{"A", 0}, {"B", 0}, {"plain", -1}, {"C", 1}, {"D", 1}},
         "1. 2. - 1. 2."},
        {"two lists of one style without a gap",
         {dec(1), dec(1)},
         {{"A", 0}, {"B", 0}, {"C", 1}},
         "1. 2. 1."},
        {"another style under the next item",
         {dec(1), listFormat(S::ListLowerAlpha, 2), listFormat(S::ListLowerRoman, 2)},
         {{"One", 0}, {"a", 1}, {"Two", 0}, {"i", 2}},
         "1. a. 2. i."},
        {"another suffix under the next item",
         {dec(1), listFormat(S::ListLowerAlpha, 2), listFormat(S::ListLowerAlpha, 2, 1, nullptr, ")")},
         {{"One", 0}, {"a", 1}, {"Two", 0}, {"a", 2}},
         "1. a. 2. a)"},
        {"another style on a level in use",
         {dec(1), listFormat(S::ListLowerAlpha, 2), listFormat(S::ListLowerRoman, 2)},
         {{"One", 0}, {"a", 1}, {"b", 1}, {"i", 2}},
         "1. a. b. i."},
        {"bullets",
         {listFormat(S::ListDisc, 1), listFormat(S::ListCircle, 2), listFormat(S::ListSquare, 3)},
         {{"disc", 0}, {"circle", 1}, {"square", 2}, {"disc again", 0}},
         "disc circle square disc"},
        {"starts, prefixes and suffixes",
         {listFormat(S::ListUpperAlpha, 1, 4, "(", ")"), listFormat(S::ListLowerRoman, 2, 3),
          listFormat(S::ListDecimal, 1, 1, nullptr, ")"), listFormat(S::ListUpperRoman, 1, 1, "\u00a7", "")},
         {{"D", 0}, {"iii", 1}, {"iv", 1}, {"E", 0}, {"plain", -1}, {"one", 2}, {"two", 2}, {"I", 3}},
         "(D) iii. iv. (E) - 1) 2) \u00a7I"},
        {"deeper than nine levels",
         {listFormat(S::ListDecimal, 12), dec(1)},
         {{"deep", 0}, {"top", 1}},
         "1. 1."},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc, back;
        buildLists(doc, c);
        ASSERT_EQ(labels(doc), QString::fromUtf8(c.labels));  // the case says what it means
        const QByteArray written = rtf::WriteRtf(doc);
        roundTrip(doc, back);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        EXPECT_EQ(labels(back), QString::fromUtf8(c.labels));
        for (QTextBlock a = doc.begin(), b = back.begin(); a.isValid(); a = a.next(), b = b.next()) {
            SCOPED_TRACE(a.text().toStdString());
            const int la = a.textList() ? qMin(a.textList()->format().indent(), 9) : 0;
            const int lb = b.textList() ? b.textList()->format().indent() : 0;
            EXPECT_EQ(lb, la);
            const double left = [](const QTextBlock& x) {
                const int indent = x.textList() ? x.textList()->format().indent() : 0;
                return x.blockFormat().leftMargin() + indent * x.document()->indentWidth();
            }(a);
            EXPECT_NEAR(b.blockFormat().leftMargin() + lb * back.indentWidth(), left, 0.05);
        }
        QStringList numbered;
        for (const QString& l : QString::fromUtf8(c.labels).split(u' '))
            if (l != "-") numbered.append(l);
        QStringList fallback = fallbackLabels(written);
        for (QString& l : fallback) {
            if (l == u"\u2022") l = "disc";
            if (l == u"\u25e6") l = "circle";
            if (l == u"\u25aa") l = "square";
        }
        EXPECT_EQ(fallback, numbered);
        EXPECT_EQ(rtf::WriteRtf(back), written);  // nothing drifts on each save
    }
    // A word processor finds the number in the level text where \levelnumbers says.
    QTextDocument doc;
    QTextCursor(&doc).createList(listFormat(S::ListDecimal, 1, 1, "(", ")"));
    EXPECT_TRUE(rtf::WriteRtf(doc).contains("{\\leveltext\\'03(\\'00);}{\\levelnumbers\\'02;}"));
}

// The labels for readers without lists are the ones Qt draws, past "z" and "xx" too.
TEST(RtfWriter, FallbackLabelsAreQtsOwn) {
    QTextDocument doc;
    QTextCursor c(&doc);
    for (const auto& f :
         {listFormat(QTextListFormat::ListLowerAlpha, 1), listFormat(QTextListFormat::ListUpperRoman, 2),
          listFormat(QTextListFormat::ListDecimal, 1, 1, "[", "]")}) {
        QTextList* list = nullptr;
        for (int i = 0; i < 30; ++i) {
            if (!doc.isEmpty()) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            c.insertText("item");
            if (list)
                list->add(c.block());
            else
                list = c.createList(f);
        }
    }
    QStringList qt;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) qt.append(b.textList()->itemText(b));
    ASSERT_EQ(qt.size(), 90);
    EXPECT_EQ(qt[27], "ab.");  // what Qt does past "z"
    EXPECT_EQ(fallbackLabels(rtf::WriteRtf(doc)), qt);
}

// RTF from another program, read and saved again, reads back the same: every
// paragraph's format and every run's character format.
TEST(RtfWriter, ResavedForeignRtfKeepsItsFormats) {
    for (const char* file : {"wordprocessor-note.rtf", "char-formats.rtf", "paragraphs.rtf", "bullets-pn.rtf",
                             "wordprocessor-lists.rtf"}) {
        SCOPED_TRACE(file);
        QTextDocument first, second;
        rtf::ReadRtf(fixture(file), first);
        roundTrip(first, second);
        ASSERT_EQ(second.blockCount(), first.blockCount());
        for (QTextBlock a = first.begin(), b = second.begin(); a.isValid(); a = a.next(), b = b.next()) {
            SCOPED_TRACE(a.text().toStdString());
            EXPECT_EQ(b.text(), a.text());
            EXPECT_EQ(b.blockFormat().alignment(), a.blockFormat().alignment());
            EXPECT_NEAR(b.blockFormat().leftMargin(), a.blockFormat().leftMargin(), 0.05);
            EXPECT_NEAR(b.blockFormat().rightMargin(), a.blockFormat().rightMargin(), 0.05);
            EXPECT_NEAR(b.blockFormat().textIndent(), a.blockFormat().textIndent(), 0.05);
            EXPECT_EQ(b.textList() != nullptr, a.textList() != nullptr);
            if (a.textList() && b.textList()) {
                EXPECT_EQ(b.textList()->format().style(), a.textList()->format().style());
                EXPECT_EQ(b.textList()->format().indent(), a.textList()->format().indent());
                EXPECT_EQ(label(b), label(a));
            }
            for (int pos = 0; pos < a.length() - 1; ++pos) {
                QTextCursor ca(a), cb(b);
                ca.setPosition(a.position() + pos + 1);
                cb.setPosition(b.position() + pos + 1);
                const QTextCharFormat fa = ca.charFormat(), fb = cb.charFormat();
                ASSERT_EQ(family(fb), family(fa)) << pos;
                ASSERT_EQ(fb.fontPointSize(), fa.fontPointSize()) << pos;
                ASSERT_EQ(fb.fontWeight(), fa.fontWeight()) << pos;
                ASSERT_EQ(fb.fontItalic(), fa.fontItalic()) << pos;
                ASSERT_EQ(fb.fontUnderline(), fa.fontUnderline()) << pos;
                ASSERT_EQ(fb.fontStrikeOut(), fa.fontStrikeOut()) << pos;
                ASSERT_EQ(fb.foreground(), fa.foreground()) << pos;
            }
        }
    }
}

TEST(RtfWriter, TextSurvivesExactly) {
    const QString texts[] = {
        QString::fromUtf8("Tabs\tand braces {} and \\backslashes\\ and \\par words"),
        QString::fromUtf8("Ünïcödé: Straße, Ελληνικά, Русский, 日本語, emoji 😀, euro €"),
        QString("line one") + QChar::LineSeparator + "line two",
        QString::fromUtf8("  leading and trailing blanks  "),
        QString(),
        QString("a\n\nb\n"),  // empty paragraphs, also the last one
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument doc, back;
        QTextCursor(&doc).insertText(text);
        roundTrip(doc, back);
        EXPECT_EQ(back.toRawText(), doc.toRawText());
        EXPECT_EQ(back.blockCount(), doc.blockCount());
        EXPECT_EQ(rtf::WriteRtf(back), rtf::WriteRtf(doc));
    }
    // Control characters have no place in RTF text; tabs and line breaks do.
    QTextDocument doc, back;
    QTextCursor(&doc).insertText(
        QString("a\x7f"
                "b\x01"
                "c\td"));
    roundTrip(doc, back);
    EXPECT_EQ(back.toPlainText(), "abc\td");
}

TEST(RtfWriter, OutputIsSevenBitWithTables) {
    QTextDocument doc;
    makeDocument(doc, [](QTextCharFormat& f) {
        f.setForeground(QColor(Qt::blue));
        f.setFontFamilies({"Courier New"});
    });
    QTextCursor(&doc).insertText(QString::fromUtf8("Grüße "));
    const QByteArray rtf = rtf::WriteRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"));
    EXPECT_TRUE(
        rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Courier New;}}"));
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red0\\green0\\blue255;}"));
    for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // Sizes stay within what readers take: 1638 points at most.
    QTextDocument huge;
    QTextCharFormat big;
    big.setFontPointSize(5000);
    QTextCursor(&huge).insertText("big", big);
    EXPECT_TRUE(rtf::WriteRtf(huge).contains("\\fs3276 big"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
}

// Words the user typed stand contiguous in the stored RTF, so a LIKE over it finds
// them: ASCII words as typed, others in the writer's escaped form.
TEST(RtfWriter, TypedWordsStayContiguous) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"archive", "archive"},
        {"Quarterly", "Quarterly"},
        {"caf\u00e9", "caf\\u233\\'e9"},
        {"na\u00efve", "na\\u239\\'efve"},
        {"Stra\u00dfe", "Stra\\u223\\'dfe"},
        {"\u20acuro", "\\u8364\\'80uro"},
        {"\u0416\u0443\u043a", "\\u1046\\'3f\\u1091\\'3f\\u1082\\'3f"},
        {"\u65e5\u672c", "\\u26085\\'3f\\u26412\\'3f"},
        {"\u7fff\u8000\uffe5", "\\u32767\\'3f\\u-32768\\'3f\\u-27\\'3f"},  // \uN is a signed 16-bit number
        {"\u20b9250", "\\u8377\\'3f250"},
        {"non\u00a0breaking non\u2011breaking", "non\\~breaking non\\_breaking"},
        {"a{b}c\\d", "a\\{b\\}c\\\\d"},
    };
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 9));
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat coloured;
    coloured.setForeground(QColor(Qt::red));
    int i = 0;
    for (const Case& w : cases) {
        // Alternate formats so that control words stand right before and after words.
        c.insertText(QString::fromUtf8(w.typed), i % 3 == 0   ? bold
                                                 : i % 3 == 1 ? coloured
                                                              : QTextCharFormat());
        c.insertText(i % 2 ? " " : "\t", QTextCharFormat());
        if (i % 4 == 3) c.insertBlock();
        ++i;
    }
    const QByteArray rtf = rtf::WriteRtf(doc);
    for (const Case& w : cases) {
        SCOPED_TRACE(w.typed);
        EXPECT_EQ(rtf::EscapeRtfText(QString::fromUtf8(w.typed)), QByteArray(w.stored));
        EXPECT_TRUE(rtf.contains(w.stored)) << rtf.toStdString();
        EXPECT_TRUE(rtf::RtfToPlainText(rtf).contains(QString::fromUtf8(w.typed)));
    }
    // An escaped character is followed directly by the rest of its word, also
    // when the rest begins with a digit or a letter of the fallback's hex.
    QTextDocument tricky;
    QTextCursor(&tricky).insertText(QString::fromUtf8("é1 éa ж2"));
    const QByteArray t = rtf::WriteRtf(tricky);
    EXPECT_TRUE(t.contains("\\u233\\'e91 \\u233\\'e9a \\u1078\\'3f2"));
    EXPECT_EQ(rtf::RtfToPlainText(t), QString::fromUtf8("é1 éa ж2"));
}

}  // namespace
