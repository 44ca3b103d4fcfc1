#include "platform/rtf/RtfPlainText.h"

#include "platform/rtf/RtfReader.h"

#include "RtfTestUtil.h"

#include <QDir>
#include <QTextDocument>

using namespace rtftest;

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// What a list row shows: the samples' text with paragraphs as "\r\n", nothing of
// tables, pictures, list bullets or hidden text.
TEST(RtfPlainText, PreviewsOfTheSamples) {
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"char-formats.rtf", "Plain bold italic underline strike red blue Times sixteen end"},
        {"paragraphs.rtf",
         "Centred\r\nRight\r\nJustified\r\nIndented\r\nHanging\r\nLeft\tafter tab\r\nsecond line"},
        {"bullets-pn.rtf", "Before\r\nFirst item\r\nSecond item\r\nNumbered\r\nAfter"},
        {"destinations.rtf",
         "Visible text\r\nObject result\r\nLink text\r\nBinary  after binary\r\nHidden shown\r\n"
         "Unknown words are ignored"},
        {"unicode.rtf",
         "caf\u00e9 na\u00efve\r\n\u20aceuro\r\n\u0416 zhe\r\n\uf0b7\U0001F600 wide\r\n\u00e9-as-fallback\r\n"
         "\u221e infinity"},
        {"codepage-1251.rtf", "\u041f\u0440\u0438\u0432\u0435\u0442 caf\u00e9"},
        {"codepage-fcharset.rtf", "Caf\u00e9 \u0160es\u010d \u03b1\u03b2\u03b3"},
        {"codepage-dbcs.rtf",
         "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001\u30bd\u30d5\u30c8\u8868\u793a\uff71\uff72"
         "\uff73\r\n"
         "\u7b80\u4f53\u4e2d\u6587\u4f60\u597d\r\n\ud55c\uad6d\uc5b4 \uc548\ub155\ud558\uc138\uc694\r\n"
         "\u7e41\u9ad4\u4e2d\u6587\u6e2c\u8a66\r\ncaf\u00e9 \u3042 \u7d42\u308f\u308a"},
        {"columns-nested-table.rtf",
         "Left column ends\r\nRight column starts\r\nBefore the table\r\nOuter A\tIn 1\tIn 2\t\r\n"
         "In 3\tIn 4\t\r\n\tOuter C\t\r\nAfter the table"},
        {"broken-unbalanced.rtf", "Bold never closed\r\nitalic nested"},
        {"broken-extra-close.rtf", "First"},
        {"broken-truncated.rtf", "Cut short caf"},
        {"broken-huge-numbers.rtf", "Huge\r\nvisible\r\ny\r\n\u00e9"},
        {"broken-deep-nesting.rtf", "Start  End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(rtf::RtfToPlainText(fixture(c.file)), u8(c.text));
    }
    const QString note = rtf::RtfToPlainText(fixture("wordprocessor-note.rtf"));
    EXPECT_TRUE(
        note.startsWith("Meeting notes for the quarterly review of the archive.\r\n"
                        "Italic words, underlined words and struck words.\r\nRed centred line\r\n"));
    EXPECT_TRUE(
        note.contains(u8("with café, naïve, Straße and Ελληνικά.\r\nFirst bullet \r\nSecond bullet ")));
    EXPECT_TRUE(note.endsWith("Line one\r\nLine two after a break"));
}

// The extractor and the reader agree on the text of every fixture.
TEST(RtfPlainText, AgreesWithTheReader) {
    const QStringList files = QDir(klvtest::dataDir() + "/rtf").entryList({"*.rtf"}, QDir::Files);
    ASSERT_GE(files.size(), 10);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray data = fixture(file.toLatin1().constData());
        QTextDocument doc;
        rtf::ReadRtf(data, doc);
        EXPECT_EQ(rtf::RtfToPlainText(data), rtf::DocumentText(doc));
    }
}

TEST(RtfPlainText, CharactersAndCodePages) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi caf\\'e9}", "café"},  // Windows-1252 when none is named
        {"{\\rtf1 \\'80\\'85\\'9f}", "€…Ÿ"},  // 1252 beyond Latin-1
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'e0}", "Па"},
        {"{\\rtf1\\ansi\\ansicpg1253 \\'e1}", "α"},
        {"{\\rtf1\\ansi\\ansicpg1250 \\'9a}", "š"},
        {"{\\rtf1\\ansi\\ansicpg4242 \\'e9}", "é"},  // unknown code page: 1252
        {"{\\rtf1\\mac \\'8e}", "é"},
        {"{\\rtf1\\pc \\'82}", "é"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset204 X;}}\\f0 \\'cf}", "П"},  // the font's charset wins
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 X;}}\\f0 \\'e9}", "é"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset0 X;}{\\f1\\fcharset238 Y;}}\\f1 \\'8a{\\f0 \\'8a}\\'8a}", "ŠŠŠ"},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset0 X;}{\\f2\\fcharset161 Y;}}\\deff2 \\'e1\\plain\\'e1}", "αα"},
        {"{\\rtf1{\\fonttbl{\\f0\\cpg1251 X;}}\\f0 \\'cf}", "П"},
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 X;}}\\f0 \\'cf}",
         "П"},  // DEFAULT_CHARSET: the document's
        // Double-byte code pages: a lead byte and the next byte are one character,
        // whether the trail byte is escaped, a letter or an escaped symbol.
        {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'83A\\'83\\\\\\'b1}", "\u3042\u30a2\u30bd\uff71"},
        {"{\\rtf1\\ansicpg936 \\'c4\\'e3\\'80}", "\u4f60\u20ac"},
        {"{\\rtf1\\ansicpg949 \\'be\\'c8}", "\uc548"},
        {"{\\rtf1\\ansicpg950 \\'a4\\'a4}", "\u4e2d"},
        {"{\\rtf1\\ansicpg932 \x82\xa0}", "\u3042"},  // raw bytes
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset128 J;}}\\f0 \\'e9{\\f1 \\'82\\'a0}\\'e9}",
         "\u00e9\u3042\u00e9"},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset134 C;}{\\f2\\fcharset129 K;}{\\f3\\fcharset136 T;}}"
         "{\\f1 \\'c4\\'e3}{\\f2 \\'be\\'c8}{\\f3 \\'a4\\'a4}}",
         "\u4f60\uc548\u4e2d"},
        {"{\\rtf1\\ansicpg932\\uc2 \\u12354\\'82\\'a0x}", "\u3042x"},  // a fallback of two bytes
        {"{\\rtf1\\ansicpg932 \\'81\\'40\\'81@\\'81?\\'82\\'3fx}",
         "\u3000\u3000\ufffd?\ufffd?x"},             // 0x40 is the lowest trail
        {"{\\rtf1\\ansicpg932 \\'a0x}", "\ufffdx"},  // a byte the code page lacks
        // A lead byte without its trail stands for a character that was lost.
        {"{\\rtf1\\ansicpg932 {\\'82}x\\'82\\par y\\'82 z}", "\ufffdx\ufffd\r\ny\ufffd z"},
        // Cut short in the middle of a character.
        {"{\\rtf1\\ansicpg932 a\\'82", "a\ufffd"},
        {"{\\rtf1 a\\u55357?", "a\ufffd"},
        {"{\\rtf1 \\u233?}", "é"},
        {"{\\rtf1 \\u233\\'e9x}", "éx"},
        {"{\\rtf1\\uc0 \\u233 x}", "éx"},
        {"{\\rtf1\\uc2 \\u1046\\'c6\\'c6z}", "Жz"},
        {"{\\rtf1\\uc2 \\u1046??z}", "Жz"},
        {"{\\rtf1 {\\uc3 \\u1046 a}bc}", "Жbc"},  // a group end stops the skip
        {"{\\rtf1 \\u-3913?}", "\uf0b7"},
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\U0001F600"},
        {"{\\rtf1 \\u128512?}", "\U0001F600"},  // code point beyond 16 bits
        {"{\\rtf1 \\u55357?x}", "\ufffdx"},     // lone high surrogate
        {"{\\rtf1 \\u56832?x}", "\ufffdx"},     // lone low surrogate
        {"{\\rtf1 \\u0?\\u7?\\u9?x}", "\tx"},   // control characters dropped, tab kept
        {"{\\rtf1 \\u4294967361?x}", "x"},      // a number past the clamp is not taken modulo 2^32
        {"{\\rtf1 \\u1046{x}y}", "\u0416xy"},   // a group start stops the skip
        {"{\\rtf1 caf\xc3\xa9}", "café"},       // raw UTF-8 in a Unicode string
        {"{\\rtf1 caf\xe9}", "café"},           // raw byte in the code page
        {"{\\rtf1 \\{\\}\\\\ a\\~b c\\_d e\\-f}", "{}\\ a\u00a0b c\u2011d ef"},
        {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”"},
        {"{\\rtf1 a\\par\\par b\\par\\par}", "a\r\n\r\nb"},
        {"{\\rtf1 a\\line b\\tab c\\cell d\\row e\\page f\\sect g}", "a\r\nb\tc\td\r\ne\r\nf\r\ng"},
        {"{\\rtf1 left\\column right}", "left\r\nright"},
        {"{\\rtf1 a\\nestcell b\\nestcell{\\*\\nesttableprops\\trowd\\nestrow}{\\nonesttables\\par}c}",
         "a\tb\t\r\nc"},
        {"{\\rtf1 {\\v a\\nestcell{\\*\\nesttableprops\\nestrow}}b}", "b"},  // a hidden nested row
        {"{\\rtf1 a\\\nb\\\r\nc}", "a\r\nb\r\nc"},                           // backslash before a line end
        {"{\\rtf1 a\r\nb\nc\rd}", "abcd"},                                   // raw line ends are not text
        {"{\\rtf1 word\\b bold\\b0 word}", "wordboldword"},
        {"{\\rtf1 {\\*\\shppict{\\pict 0a0b}}{\\nonshppict{\\pict 0a0b}}x}", "x"},
        {"{\\rtf1 {\\pntext 1.\\tab}{\\listtext \\'b7\\tab}item}", "item"},
        {"{\\rtf1 a\\u8232?b\\u8233?c}", "a\r\nb\r\nc"},
        {"{\\rtf1 {\\upr{ansi}{\\*\\ud{uni}}}}", "uni"},
        {"{\\rtf1 {\\*\\ud{alone}}x}", "x"},
        // destinations need their own group
        {"{\\rtf1 \\info a\\*\\foo b\\pn c\\pntext d\\listtable e\\nesttableprops f}", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(rtf::RtfToPlainText(QByteArrayView(c.rtf)), u8(c.text));
        QTextDocument doc;
        rtf::ReadRtf(QByteArrayView(c.rtf), doc);
        EXPECT_EQ(rtf::DocumentText(doc), u8(c.text));
    }
}

TEST(RtfPlainText, LimitStopsEarly) {
    const QByteArray rtf = "{\\rtf1 abc\\par def \\u233?xyz}";
    struct Case {
        qsizetype max;
        const char* text;
    } cases[] = {
        {-1, "abc\r\ndef éxyz"},
        {0, ""},
        {2, "ab"},
        {3, "abc"},
        {4, "abc\r"},
        {5, "abc\r\n"},
        {8, "abc\r\ndef"},
        {9, "abc\r\ndef "},
        {10, "abc\r\ndef é"},
        {11, "abc\r\ndef éx"},
        {100, "abc\r\ndef éxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(rtf::RtfToPlainText(rtf, c.max), u8(c.text));
    }
    // A cut never splits a surrogate pair.
    EXPECT_EQ(rtf::RtfToPlainText(QByteArrayView("{\\rtf1 a\\u-10179?\\u-8704?}"), 2), "a");
    EXPECT_EQ(rtf::RtfToPlainText(u8("a😀"), 2), "a");
    EXPECT_EQ(rtf::RtfToPlainText(QByteArrayView("a\xf0\x9f\x98\x80"), 2), "a");
    // A 200-character note gives its first 128 characters.
    const QString words = QString("0123456789").repeated(20);
    const QByteArray longRtf = "{\\rtf1\\ansi " + words.toLatin1() + "}";
    EXPECT_EQ(rtf::RtfToPlainText(longRtf, 128), words.left(128));
}

TEST(RtfPlainText, PlainTextComesBackUnchanged) {
    const QString cases[] = {
        "Just a note", u8("Ümlaut and 日本"), "Two\r\nlines", "{\\b not rtf", " {\\rtf1 blank first}", "",
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(rtf::RtfToPlainText(text), text);
        EXPECT_EQ(rtf::RtfToPlainText(QByteArrayView(text.toUtf8())), text);
    }
    EXPECT_EQ(rtf::RtfToPlainText(QString("plain text"), 5), "plain");
    EXPECT_EQ(rtf::RtfToPlainText(QByteArrayView("plain text"), 5), "plain");
}

// Groups nested deeper than the cap are skipped whole; the cap's own depth is read.
TEST(RtfPlainText, DepthCap) {
    const QByteArray rtf =
        "{\\rtf1 " + QByteArray(199, '{') + "kept{deeper}" + QByteArray(199, '}') + " end}";
    EXPECT_EQ(rtf::RtfToPlainText(rtf), "kept end");
    QTextDocument doc;
    EXPECT_FALSE(rtf::ReadRtf(rtf, doc).complete);
    EXPECT_EQ(doc.toPlainText(), "kept end");
}

// The same buffer serves many conversions, as in an SQL function called per row.
TEST(RtfPlainText, ReusesTheCallersBuffer) {
    QString out;
    rtf::RtfToPlainText(QByteArrayView("{\\rtf1 a much longer first text}"), out);
    EXPECT_EQ(out, "a much longer first text");
    rtf::RtfToPlainText(QByteArrayView("{\\rtf1 short}"), out);
    EXPECT_EQ(out, "short");
    rtf::RtfToPlainText(QByteArrayView("plain"), out);
    EXPECT_EQ(out, "plain");
    rtf::RtfToPlainText(QByteArrayView(""), out);
    EXPECT_EQ(out, "");
}

}  // namespace
