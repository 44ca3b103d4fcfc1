// Formats as other word processors write them: read into the document, written
// back and read again, they come back the same; a second save writes the same
// bytes. And what the document cannot hold makes the load lossy.
#include "platform/rtf/RtfPlainText.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

#include "RtfTestUtil.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextFrame>
#include <QTextTable>

#include <functional>

using namespace rtftest;

namespace {

QByteArray doc(const char* fonts, const char* colors, const char* body) {
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 "
               "Arial;}") +
           fonts + "}\r\n" + (*colors ? QByteArray("{\\colortbl ;") + colors + "}\r\n" : QByteArray()) +
           "{\\*\\generator Hand 1.0;}\\viewkind4\\uc1\r\n" + body + "\r\n}\r\n";
}

// Encodes the image in memory and returns the bytes as hex digits, the form in which an RTF
// picture group carries its data.
QString hexOf(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QString::fromLatin1(bytes.toHex());
}

// A search word may run on past the formatted text to single out one place: "2 and H" finds the
// raised 2 and "2O" the lowered one. The format expected is that of the word's first character.
QTextCharFormat at(const QTextDocument& d, const QString& word) { return formatOf(d, word); }
QTextBlockFormat blockOf(const QTextDocument& d, const QString& word) {
    return blockWith(d, word).blockFormat();
}

// The formats as stored, without the ids that tie blocks to their lists.
QMap<int, QVariant> props(QTextFormat f) {
    f.clearProperty(QTextFormat::ObjectIndex);
    return f.properties();
}

// Two documents hold the same: blocks in cells too, each block's format, each
// fragment's text and format, tables with their cells and pictures' data.
void expectSameDocument(const QTextDocument& a, const QTextDocument& b) {
    ASSERT_EQ(b.toRawText(), a.toRawText());
    // Walking by next() passes through the blocks inside table cells too. The raw texts are
    // already known to be equal, so the two walks stay in step.
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
        SCOPED_TRACE(x.text().toStdString());
        EXPECT_EQ(props(y.blockFormat()), props(x.blockFormat()));
        // Whether a block belongs to a list is compared first, and the list formats only when both
        // blocks have one, so a missing list is reported instead of dereferenced.
        EXPECT_EQ(y.textList() != nullptr, x.textList() != nullptr);
        if (x.textList() && y.textList()) {
            EXPECT_EQ(props(y.textList()->format()), props(x.textList()->format()));
        }
        auto fx = x.begin(), fy = y.begin();
        for (; !fx.atEnd() && !fy.atEnd(); ++fx, ++fy) {
            EXPECT_EQ(fy.fragment().text(), fx.fragment().text());
            EXPECT_EQ(props(fy.fragment().charFormat()), props(fx.fragment().charFormat()));
            if (fx.fragment().charFormat().isImageFormat()) {
                // The picture's bytes are looked up under the same name in both documents, so a
                // picture passes only if its name and its data both came through.
                const QUrl url(fx.fragment().charFormat().toImageFormat().name());
                EXPECT_EQ(b.resource(QTextDocument::ImageResource, url),
                          a.resource(QTextDocument::ImageResource, url));
            }
        }
        // The loop stops at the shorter block. Both iterators must be at the end, or one document
        // has split the text into more fragments than the other.
        EXPECT_TRUE(fx.atEnd() && fy.atEnd());
    }
    const QList<QTextFrame*> fa = a.rootFrame()->childFrames(), fb = b.rootFrame()->childFrames();
    ASSERT_EQ(fb.size(), fa.size());
    for (qsizetype i = 0; i < fa.size(); ++i) {
        auto* ta = qobject_cast<QTextTable*>(fa[i]);
        auto* tb = qobject_cast<QTextTable*>(fb[i]);
        // The cast gives null for a frame that is not a table. Both frames must be of the same
        // kind before either is used as a table.
        ASSERT_EQ(ta != nullptr, tb != nullptr);
        if (!ta) continue;
        EXPECT_EQ(props(tb->format()), props(ta->format()));
        ASSERT_EQ(tb->rows(), ta->rows());
        ASSERT_EQ(tb->columns(), ta->columns());
        for (int r = 0; r < ta->rows(); ++r)
            for (int c = 0; c < ta->columns(); ++c) {
                // A cell that spans columns is returned for each column it covers, so comparing at
                // each grid position also shows where the spans begin and end.
                EXPECT_EQ(tb->cellAt(r, c).columnSpan(), ta->cellAt(r, c).columnSpan());
                EXPECT_EQ(props(tb->cellAt(r, c).format()), props(ta->cellAt(r, c).format()));
            }
    }
}

// One feature: the RTF that uses it and the check of what must be in the document. The check runs
// twice, on the document read from this RTF and on the one read back from our own output, so it
// may rely only on what survives a save.
struct FeatureCase {
    const char* name;
    QByteArray rtf;
    std::function<void(const QTextDocument&)> check;
};

TEST(RtfFormats, EachFeatureIsReadWrittenAndReadAgainTheSame) {
    // The picture is a single colour, so any pixel can be tested after decoding. PNG keeps the
    // colour exactly; for the JPEG only the stored bytes are compared.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 60));
    const QByteArray png = hexOf(picture, "PNG").toLatin1(), jpeg = hexOf(picture, "JPG").toLatin1();
    const FeatureCase cases[] = {
        {"superscript and subscript",
         doc("", "",
             "\\pard\\plain\\f0\\fs20 E = mc{\\super 2} and H{\\sub 2}O, x{\\up6 n} and y{\\dn4 k}, "
             "{\\super\\nosupersub level}\\par"),
         [](const QTextDocument& d) {
             EXPECT_EQ(d.toPlainText(), "E = mc2 and H2O, xn and yk, level");
             EXPECT_EQ(at(d, "2 and H").verticalAlignment(), QTextCharFormat::AlignSuperScript);
             EXPECT_EQ(at(d, "2O").verticalAlignment(), QTextCharFormat::AlignSubScript);
             EXPECT_EQ(at(d, "n and").verticalAlignment(), QTextCharFormat::AlignSuperScript);
             EXPECT_EQ(at(d, "k,").verticalAlignment(), QTextCharFormat::AlignSubScript);
             // \nosupersub takes back the \super before it in the same group, so this text stands
             // on the normal line.
             EXPECT_EQ(at(d, " level").verticalAlignment(), QTextCharFormat::AlignNormal);
             EXPECT_EQ(at(d, "mc").verticalAlignment(), QTextCharFormat::AlignNormal);
         }},
        {"small and all capitals",
         doc("", "", "\\pard Plain {\\scaps Small Caps} and {\\caps shouted} words.\\par"),
         [](const QTextDocument& d) {
             EXPECT_EQ(at(d, "Small").fontCapitalization(), QFont::SmallCaps);
             EXPECT_EQ(at(d, "shouted").fontCapitalization(), QFont::AllUppercase);
             EXPECT_EQ(at(d, "Plain").fontCapitalization(), QFont::MixedCase);
         }},
        {"highlight, character shading and paragraph shading",
         doc("", "\\red255\\green255\\blue0;\\red204\\green232\\blue255;\\red230\\green230\\blue230;",
             "\\pard {\\highlight1 marked} and {\\chshdng0\\chcfpat0\\chcbpat2 shaded} plain\\par\r\n"
             "\\pard\\cbpat3 A grey paragraph\\par"),
         [](const QTextDocument& d) {
             // Colour numbers count from 1 in the table given above, so \highlight1 is the yellow.
             // Highlight and character shading both end up as the background of the run.
             EXPECT_EQ(at(d, "marked").background().color(), QColor(255, 255, 0));
             EXPECT_EQ(at(d, "shaded").background().color(), QColor(204, 232, 255));
             EXPECT_EQ(at(d, "plain").background().style(), Qt::NoBrush);
             // \cbpat3 belongs to the paragraph, so it colours the block and not its characters.
             // The \pard before it starts a paragraph of its own, and the block with the marked
             // words stays without a brush.
             EXPECT_EQ(blockOf(d, "grey").background().color(), QColor(230, 230, 230));
             EXPECT_EQ(blockOf(d, "marked").background().style(), Qt::NoBrush);
         }},
        {"hyperlinks",
         doc("", "\\red5\\green99\\blue193;",
             "\\pard See {\\field{\\*\\fldinst {\\rtlch\\fcs1 \\ltrch\\fcs0  HYPERLINK "
             "\"https://example.org/a?b=1&c=\\\\\\\\x\" }}{\\fldrslt {\\cs15\\ul\\cf1 the site}}} and "
             "{\\field{\\*\\fldinst HYPERLINK  \\\\l \"Budget\" }{\\fldrslt budget}} and "
             "{\\field\\fldedit{\\*\\fldinst {HYPERLINK mailto:ann@example.org}}{\\fldrslt {\\plain mail}}} "
             "done.\\par"),
         [](const QTextDocument& d) {
             EXPECT_TRUE(at(d, "the site").isAnchor());
             // The backslash is escaped twice in the file. The four in the RTF text become two
             // when RTF is unescaped and one when the quoted field argument is, which leaves
             // "c=\x".
             EXPECT_EQ(at(d, "the site").anchorHref(), "https://example.org/a?b=1&c=\\x");
             EXPECT_TRUE(at(d, "the site").fontUnderline());
             // The \l switch names a place inside the document, so the link becomes a fragment,
             // "#Budget".
             EXPECT_EQ(at(d, "budget").anchorHref(), "#Budget");
             // This address stands without quotes and in a group of its own inside the field
             // instruction, and is still read whole.
             EXPECT_EQ(at(d, "mail").anchorHref(), "mailto:ann@example.org");
             EXPECT_FALSE(at(d, "done").isAnchor());
             EXPECT_FALSE(at(d, "See").isAnchor());
         }},
        {"heading levels by outline level and by heading style",
         doc("", "",
             "{\\stylesheet{\\ql \\widctlpar\\f0\\fs24 \\snext0 "
             "Normal;}{\\s1\\ql\\keepn\\outlinelevel0\\b\\fs32 "
             "\\sbasedon0 \\snext0 heading 1;}{\\s2\\ql\\b\\fs28 \\sbasedon0 \\snext0 Heading 2;}"
             "{\\*\\cs10 \\additive Default Paragraph Font;}}\r\n"
             "\\pard\\plain\\s1\\outlinelevel0\\b\\fs32 Chapter\\par\r\n"
             "\\pard\\plain\\s2\\b\\fs28 Section\\par\r\n"
             "\\pard\\plain\\outlinelevel2 Topic\\par\r\n\\pard\\plain Body\\par"),
         [](const QTextDocument& d) {
             // Outline levels count from 0 and heading levels from 1, so \outlinelevel0 gives 1
             // and \outlinelevel2 gives 3.
             EXPECT_EQ(blockOf(d, "Chapter").headingLevel(), 1);
             // This paragraph has no outline level, nor has its style entry. The level 2 comes
             // from the style itself, which is called "Heading 2".
             EXPECT_EQ(blockOf(d, "Section").headingLevel(), 2);
             EXPECT_EQ(blockOf(d, "Topic").headingLevel(), 3);
             EXPECT_EQ(blockOf(d, "Body").headingLevel(), 0);
         }},
        {"spacing before and after, and line spacing",
         doc("", "",
             "\\pard\\sb240\\sa120\\sl360\\slmult1 One and a half\\par\r\n"
             "\\pard\\sl-280\\slmult0 Exactly fourteen points\\par\r\n"
             "\\pard\\sa200\\sl276\\slmult1 At least default\\par\r\n"
             "\\pard\\sl300\\slmult0 At least fifteen points\\par\r\n\\pard Single\\par"),
         [](const QTextDocument& d) {
             const QTextBlockFormat a = blockOf(d, "half");
             // Lengths are in twips, 1440 to the inch, and the document counts 96 pixels to the
             // inch, so 15 twips make a pixel: 240 gives 16 and 120 gives 8.
             EXPECT_DOUBLE_EQ(a.topMargin(), 16.0);
             EXPECT_DOUBLE_EQ(a.bottomMargin(), 8.0);
             EXPECT_EQ(a.lineHeightType(), QTextBlockFormat::ProportionalHeight);
             // With \slmult1 the value is a multiple of single spacing, which is 240. So 360 is
             // 150 percent, and 276 further down is 115 percent.
             EXPECT_DOUBLE_EQ(a.lineHeight(), 150.0);
             // With \slmult0 the sign decides: a negative value is an exact height, a positive one
             // the least height. So -280 is fixed at 280/15 pixels, and 300 is at least 20.
             EXPECT_EQ(blockOf(d, "Exactly").lineHeightType(), QTextBlockFormat::FixedHeight);
             EXPECT_NEAR(blockOf(d, "Exactly").lineHeight(), 280 / 15.0, 1e-9);
             EXPECT_DOUBLE_EQ(blockOf(d, "default").lineHeight(), 115.0);
             EXPECT_EQ(blockOf(d, "fifteen").lineHeightType(), QTextBlockFormat::MinimumHeight);
             EXPECT_DOUBLE_EQ(blockOf(d, "fifteen").lineHeight(), 20.0);
             // \pard puts spacing back to its defaults, so nothing of the paragraphs before
             // reaches this one.
             EXPECT_EQ(blockOf(d, "Single").lineHeightType(), QTextBlockFormat::SingleHeight);
             EXPECT_DOUBLE_EQ(blockOf(d, "Single").topMargin(), 0.0);
         }},
        {"tab stops",
         doc("", "",
             "\\pard\\tx1440\\tqr\\tx5040\\tqc\\tx3600\\tqdec\\tx7200 Name\\tab 12\\tab mid\\tab 3.25\\par"),
         [](const QTextDocument& d) {
             const QList<QTextOption::Tab> tabs = blockOf(d, "Name").tabPositions();
             // The count is asserted, because the lines below index the list and must not run past
             // its end.
             ASSERT_EQ(tabs.size(), 4);
             // The positions are 1440, 5040, 3600 and 7200 twips divided by 15. The stops keep the
             // order of the file and are not sorted, so 336 comes before 240. A \tqr, \tqc or
             // \tqdec sets the kind of the next \tx only; without one the stop is a left one.
             EXPECT_EQ(tabs[0], QTextOption::Tab(96, QTextOption::LeftTab));
             EXPECT_EQ(tabs[1], QTextOption::Tab(336, QTextOption::RightTab));
             EXPECT_EQ(tabs[2], QTextOption::Tab(240, QTextOption::CenterTab));
             EXPECT_EQ(tabs[3], QTextOption::Tab(480, QTextOption::DelimiterTab, u'.'));
         }},
        {"page breaks",
         doc("", "",
             "\\pard First page\\par\\page Second page\\par\\pard\\pagebb Third page\\par\\pard Same "
             "page\\par"),
         [](const QTextDocument& d) {
             EXPECT_EQ(blockOf(d, "First").pageBreakPolicy(), QTextFormat::PageBreak_Auto);
             // \page stands between two paragraphs and is kept as a break before the one that
             // follows it. \pagebb is a property of the paragraph, and the next \pard clears it,
             // so "Same" has no break.
             EXPECT_EQ(blockOf(d, "Second").pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
             EXPECT_EQ(blockOf(d, "Third").pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
             EXPECT_EQ(blockOf(d, "Same").pageBreakPolicy(), QTextFormat::PageBreak_Auto);
         }},
        {"right-to-left paragraphs and runs",
         doc("{\\f1\\fbidi\\fcharset178 Arial;}", "",
             "\\pard\\rtlpar\\qr {\\rtlch\\f1 \\u1605\\'3f\\u1585\\'3f\\u1581\\'3f\\u1576\\'3f\\u1575\\'3f} "
             "{\\ltrch Latin}\\par\r\n\\pard\\ltrpar Left to right\\par\r\n\\pard Undecided\\par"),
         [](const QTextDocument& d) {
             EXPECT_EQ(d.begin().text(), QString::fromUtf8("مرحبا Latin"));
             EXPECT_EQ(d.begin().blockFormat().layoutDirection(), Qt::RightToLeft);
             EXPECT_EQ(at(d, QString::fromUtf8("مرحبا")).layoutDirection(), Qt::RightToLeft);
             // The Latin run may have its direction set to left to right or not set at all. Either
             // is right as long as it does not take over the paragraph's.
             EXPECT_NE(at(d, "Latin").layoutDirection(), Qt::RightToLeft);
             EXPECT_EQ(blockOf(d, "Left").layoutDirection(), Qt::LeftToRight);
             // A paragraph that says nothing about direction stays automatic, which is kept apart
             // from one that says left to right with \ltrpar.
             EXPECT_EQ(blockOf(d, "Undecided").layoutDirection(), Qt::LayoutDirectionAuto);
         }},
        {"square and circle bullets of list tables",
         doc("{\\f1\\fnil\\fcharset2 Wingdings;}{\\f2\\fmodern Courier New;}", "",
             "{\\*\\listtable"
             "{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext \\'01\\u9642 ?;}"
             "{\\levelnumbers;}\\fi-360\\li720}{\\listlevel\\levelnfc23{\\leveltext \\'01\\u9702 "
             "?;}{\\levelnumbers;}"
             "\\fi-360\\li1440}{\\listlevel\\levelnfc23{\\leveltext \\'01\\u9633 "
             "?;}{\\levelnumbers;}\\fi-360\\li2160}"
             "\\listid10}"
             "{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext\\'01\\'6e;}{\\levelnumbers;}"
             "\\f1\\fi-360\\li720}"
             "{\\listlevel\\levelnfc23{\\leveltext\\'01o;}{\\levelnumbers;}\\f2\\fi-360\\li1440}"
             "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8728 "
             "?;}{\\levelnumbers;}\\fi-360\\li2160}\\listid20}}\r\n"
             "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
             "{\\listoverride\\listid20\\listoverridecount0\\ls2}}\r\n"
             "\\pard\\ls1 small square\\par\\pard\\ls1\\ilvl1 white bullet\\par\\pard\\ls1\\ilvl2 white "
             "square\\par\r\n"
             "\\pard\\ls2 wingdings square\\par\\pard\\ls2\\ilvl1 courier circle\\par\\pard\\ls2\\ilvl2 "
             "ring\\par"),
         [](const QTextDocument& d) { EXPECT_EQ(labels(d), "square circle square square circle circle"); }},
        {"font families, pitch and alternative names",
         doc("{\\f1\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman{\\*\\falt "
             "Times};}"
             "{\\f2\\fmodern\\fcharset0\\fprq1 Courier New;}{\\f3\\fscript\\fprq2 Brush Script;}",
             "", "\\pard\\f1 Serif {\\f2 Mono} {\\f3 Flourish} {\\f0 Sans}\\par"),
         [](const QTextDocument& d) {
             const QTextCharFormat serif = at(d, "Serif");
             // The name in the \falt group is the second choice, so it follows the main name in
             // the list of families.
             EXPECT_EQ(serif.fontFamilies().toStringList(), QStringList({"Times New Roman", "Times"}));
             EXPECT_EQ(serif.fontStyleHint(), QFont::Serif);
             EXPECT_FALSE(serif.fontFixedPitch());
             // \fprq2 says the pitch is variable. That is stored as an explicit false, which is
             // different from a property that was never set, so both the value and its presence
             // are checked.
             EXPECT_TRUE(serif.hasProperty(QTextFormat::FontFixedPitch));
             EXPECT_EQ(at(d, "Mono").fontStyleHint(), QFont::TypeWriter);
             EXPECT_TRUE(at(d, "Mono").fontFixedPitch());
             EXPECT_EQ(at(d, "Flourish").fontStyleHint(), QFont::Cursive);
             // Font 0 comes from the header that doc() writes, where \fswiss marks it as a sans
             // serif.
             EXPECT_EQ(at(d, "Sans").fontStyleHint(), QFont::SansSerif);
             EXPECT_EQ(family(at(d, "Sans")), "Arial");
         }},
        {"a simple table",
         doc("", "\\red242\\green242\\blue242;",
             "\\pard Before\\par\r\n"
             "\\trowd\\irow0\\irowband0\\ts11\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
             "\\trbrdrl\\brdrs\\brdrw10 "
             "\\clcbpat1\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\cellx3000"
             "\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\\clbrdrt\\brdrs\\brdrw10 \\cellx9000\r\n"
             "\\pard\\plain\\ql\\intbl\\f0\\fs20 {\\b Name}\\cell Amount\\cell Note\\cell "
             "\\pard\\plain\\intbl "
             "{\\trowd\\irow0\\irowband0\\ts11\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
             "\\trbrdrl\\brdrs\\brdrw10 \\clcbpat1\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 "
             "\\cellx3000"
             "\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\\clbrdrt\\brdrs\\brdrw10 \\cellx9000\\row}\r\n"
             "\\trowd\\irow1\\trgaph108\\trleft-108\\clbrdrt\\brdrs\\brdrw10 "
             "\\cellx3000\\cellx6000\\cellx9000\r\n"
             "\\pard\\intbl Paper\\cell\\qr 12\\cell first line\\par second line\\cell\\row\r\n"
             "\\trowd\\irow2\\lastrow\\trgaph108\\cellx3000\\cellx9000\r\n"
             "\\pard\\intbl Total\\cell\\qr 12\\cell\\row\r\n"
             "\\pard After\\par"),
         [](const QTextDocument& d) {
             const QList<QTextFrame*> frames = d.rootFrame()->childFrames();
             // The first row gives its definition twice, before its cells and again before \row,
             // as word processors do. That must not make a second table or a fourth row.
             ASSERT_EQ(frames.size(), 1);
             auto* table = qobject_cast<QTextTable*>(frames.front());
             ASSERT_NE(table, nullptr);
             EXPECT_EQ(table->rows(), 3);
             EXPECT_EQ(table->columns(), 3);
             EXPECT_GT(table->format().border(), 0);
             // The first cell ends at 3000 twips, which is 200 pixels. The row's left offset of
             // -108 is not added to the width; it would have made 207.2.
             EXPECT_EQ(table->format().columnWidthConstraints().value(0),
                       QTextLength(QTextLength::FixedLength, 200));
             EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "Name");
             EXPECT_GE(at(d, "Name").fontWeight(), QFont::Bold);
             EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(242, 242, 242));
             // A \par inside a cell begins another block in the same cell, so the last position of
             // this cell is in its second line.
             EXPECT_EQ(table->cellAt(1, 2).lastCursorPosition().block().text(), "second line");
             // The third row has only two cells, ending at 3000 and 9000. The second reaches over
             // the edge at 6000 and so covers two of the three columns.
             EXPECT_EQ(table->cellAt(2, 1).columnSpan(), 2);
             EXPECT_EQ(blockWith(d, "12").blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                       Qt::AlignRight);
             // In the text a tab ends each cell, the last of a row too, and a line break ends each
             // row. A paragraph break inside a cell is a line break as well, as in "first line"
             // and "second line".
             EXPECT_EQ(rtf::DocumentText(d),
                       "Before\r\nName\tAmount\tNote\t\r\nPaper\t12\tfirst line\r\nsecond "
                       "line\t\r\nTotal\t12\t\r\nAfter");
         }},
        {"a table at the very start",
         doc("", "", "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\r\n\\pard End\\par"),
         [](const QTextDocument& d) {
             // The table comes first in the file, and the text begins with its first cell, with no
             // empty line ahead of it.
             EXPECT_EQ(rtf::DocumentText(d), "A\tB\t\r\nEnd");
             ASSERT_EQ(d.rootFrame()->childFrames().size(), 1);
         }},
        {"pictures",
         doc("", "",
             (QByteArray("\\pard A {\\*\\shppict{\\pict{\\*\\picprop\\shplid1025}\\picscalex150\\picscaley100"
                         "\\piccropl0\\picw6\\pich4\\picwgoal90\\pichgoal60\\pngblip\\bliptag-1\r\n") +
              png.left(100) + "\r\n" + png.mid(100) +
              "}}{\\nonshppict{\\pict\\wmetafile8\\picw6\\pich4 0100090000}} and {\\pict\\jpegblip\\picw6"
              "\\pich4 " +
              jpeg + "} pictures\\par")
                 .constData()),
         [&](const QTextDocument& d) {
             QList<QTextImageFormat> images;
             for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
                 for (auto it = b.begin(); !it.atEnd(); ++it)
                     if (it.fragment().charFormat().isImageFormat())
                         images.append(it.fragment().charFormat().toImageFormat());
             // The file has three picture groups, but the metafile in \nonshppict is only another
             // form of the PNG before it. Two pictures remain.
             ASSERT_EQ(images.size(), 2);
             // The wanted width of 90 twips is 6 pixels, and \picscalex150 makes it 9. The height
             // of 60 twips is 4 pixels and stays so at 100 percent.
             EXPECT_DOUBLE_EQ(images[0].width(), 9.0);
             EXPECT_DOUBLE_EQ(images[0].height(), 4.0);
             // The JPEG gives no wanted size and no scale, so its width is the plain 6 pixels.
             EXPECT_DOUBLE_EQ(images[1].width(), 6.0);
             const QVariant data = d.resource(QTextDocument::ImageResource, QUrl(images[0].name()));
             // The hex digits of the PNG are broken by a line end after the first 100. They must
             // join into the original bytes, and the document keeps those bytes and not a newly
             // encoded image.
             EXPECT_EQ(data.toByteArray(), QByteArray::fromHex(png));
             QImage shown;
             ASSERT_TRUE(shown.loadFromData(data.toByteArray()));
             EXPECT_EQ(shown.pixelColor(1, 1), QColor(200, 30, 60));
             EXPECT_EQ(d.resource(QTextDocument::ImageResource, QUrl(images[1].name())).toByteArray(),
                       QByteArray::fromHex(jpeg));
             // Pictures leave nothing in the text, so the spaces on either side of each one meet
             // and stand double.
             EXPECT_EQ(rtf::DocumentText(d), "A  and  pictures");
         }},
        {"non-breaking spaces and hyphens, and characters beyond the code page",
         doc("", "", "\\pard 10\\~km, e\\_mail, \\u8377\\'3f250\\par"),
         [](const QTextDocument& d) {
             // The raw text is compared because toPlainText() would turn the non-breaking space
             // into an ordinary one and hide its loss.
             EXPECT_EQ(d.toRawText(), QString::fromUtf8("10\u00a0km, e\u2011mail, ₹250"));
         }},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument first;
        const rtf::RtfReadResult read = rtf::ReadRtf(c.rtf, first);
        EXPECT_TRUE(read.complete);
        EXPECT_TRUE(read.lossless);
        c.check(first);
        const QByteArray written = rtf::WriteRtf(first);
        QTextDocument second;
        const rtf::RtfReadResult again = rtf::ReadRtf(written, second);
        // What our writer puts out must load complete and lossless for each feature; the written
        // bytes are shown when it does not.
        EXPECT_TRUE(again.whole()) << written.toStdString();
        c.check(second);
        expectSameDocument(first, second);
        // The document read back must save to the very same bytes, so a file does not drift when
        // it is opened and saved over and over.
        EXPECT_EQ(rtf::WriteRtf(second), written);
        // The plain text taken straight from the RTF must agree with the text of the loaded
        // document, so the two ways of getting it cannot part.
        EXPECT_EQ(rtf::RtfToPlainText(written), rtf::DocumentText(second));
    }
}

// Files as word processors write them load whole, and saved and loaded again
// they come back the same; a second save writes the same bytes.
TEST(RtfFormats, WordProcessorFilesSurviveSavingAndLoading) {
    for (const char* file : {"wordprocessor-report.rtf", "wordprocessor-note.rtf", "wordprocessor-lists.rtf",
                             "char-formats.rtf", "paragraphs.rtf", "bullets-pn.rtf", "unicode.rtf"}) {
        SCOPED_TRACE(file);
        QTextDocument first, second;
        // The first load only has to reach the end of the file; it may leave something out. What
        // is saved from it must then load whole.
        EXPECT_TRUE(rtf::ReadRtf(fixture(file), first).complete);
        const QByteArray written = rtf::WriteRtf(first);
        EXPECT_TRUE(rtf::ReadRtf(written, second).whole());
        expectSameDocument(first, second);
        EXPECT_EQ(rtf::WriteRtf(second), written);
    }
    QTextDocument report;
    EXPECT_TRUE(rtf::ReadRtf(fixture("wordprocessor-report.rtf"), report).whole());
    // Only the square and circle labels are kept, in document order, so labels of other kinds in
    // the report do not matter here.
    EXPECT_EQ(labels(report).split(u' ').filter(QRegularExpression("square|circle")),
              QStringList({"square", "circle"}));
    EXPECT_EQ(report.rootFrame()->childFrames().size(), 1);
}

// A long table goes on in a new table right after it, and reads back the same.
TEST(RtfFormats, ALongTableGoesOnInANewTable) {
    QByteArray body = "\\pard Before\\par\r\n";
    // Each of the 300 rows carries its own definition with the same two edges, so nothing in the
    // file itself ends the table early.
    for (int r = 0; r < 300; ++r)
        body += "\\trowd\\cellx2000\\cellx4000\\pard\\intbl row " + QByteArray::number(r) +
                "\\cell x\\cell\\row\r\n";
    body += "\\pard After\\par";
    const QByteArray rtf = doc("", "", body.constData());
    QTextDocument first, second;
    EXPECT_TRUE(rtf::ReadRtf(rtf, first).whole());
    const QList<QTextFrame*> tables = first.rootFrame()->childFrames();
    ASSERT_EQ(tables.size(), 2);
    // Where the table is divided is left open; the rows of both parts must add up to 300, so none
    // is lost or doubled at the join.
    EXPECT_EQ(qobject_cast<QTextTable*>(tables[0])->rows() + qobject_cast<QTextTable*>(tables[1])->rows(),
              300);
    // The plain text is taken from the given file, which knows only one run of rows. Being equal
    // shows that the division adds no line between the two tables.
    EXPECT_EQ(rtf::DocumentText(first), rtf::RtfToPlainText(rtf));
    const QByteArray written = rtf::WriteRtf(first);
    EXPECT_TRUE(rtf::ReadRtf(written, second).whole());
    expectSameDocument(first, second);
    EXPECT_EQ(rtf::WriteRtf(second), written);
}

// A row of more cells than the first keeps its cells' widths, the first row's cells span the
// columns they covered, and saving again and again writes the same edges.
TEST(RtfFormats, RowsOfMoreCellsThanTheFirstKeepTheirWidthsThroughSaves) {
    const QByteArray rtf = doc("", "",
                               "\\trowd\\cellx3000\\cellx6000\\pard\\intbl A\\cell B\\cell\\row\r\n"
                               "\\trowd\\cellx1500\\cellx3000\\cellx4500\\cellx6000\\pard\\intbl "
                               "1\\cell 2\\cell 3\\cell 4\\cell\\row\r\n"
                               "\\trowd\\cellx1500\\cellx6000\\pard\\intbl x\\cell y\\cell\\row\r\n"
                               "\\pard After\\par");
    // Collects the cell edges of each written line, such as "3000 6000", and skips lines without
    // any. It counts on the writer putting the definition of one row on one line, so that a line
    // stands for a row.
    const auto edges = [](const QByteArray& written) {
        QStringList rows;
        for (const QByteArray& row : written.split('\n')) {
            QStringList cells;
            const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
            for (auto m = cellx.globalMatch(QString::fromLatin1(row)); m.hasNext();)
                cells << m.next().captured(1);
            if (!cells.isEmpty()) rows << cells.join(u' ');
        }
        return rows;
    };
    const QStringList given = {"3000 6000", "1500 3000 4500 6000", "1500 6000"};
    // The first round reads the file given above, and each later one reads what the round before
    // it saved, so a small shift of an edge would add up and show.
    QByteArray written = rtf;
    for (int save = 0; save < 4; ++save) {
        SCOPED_TRACE(save);
        QTextDocument d;
        EXPECT_TRUE(rtf::ReadRtf(written, d).whole());
        const QList<QTextFrame*> frames = d.rootFrame()->childFrames();
        ASSERT_EQ(frames.size(), 1);
        auto* table = qobject_cast<QTextTable*>(frames.front());
        ASSERT_NE(table, nullptr);
        // The edges of all rows together are 1500, 3000, 4500 and 6000, so the table needs four
        // columns although its first row has two cells.
        ASSERT_EQ(table->columns(), 4);
        QStringList cells;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            // Stepping by the span visits a merged cell once. In the first row the column goes 0,
            // 2 and then 4, which ends the loop.
            for (int c = 0; c < table->columns(); c += table->cellAt(r, c).columnSpan()) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A cell is noted as its text followed by its span. "A2" is the cell A over two
                // columns, "41" is the cell 4 over one, and "y3" is the cell y from 1500 to 6000
                // over three.
                row << cell.firstCursorPosition().block().text() + QString::number(cell.columnSpan());
            }
            cells << row.join(u' ');
        }
        EXPECT_EQ(cells, QStringList({"A2 B2", "11 21 31 41", "x1 y3"}));
        EXPECT_EQ(rtf::DocumentText(d), "A\tB\t\r\n1\t2\t3\t4\t\r\nx\ty\t\r\nAfter");
        written = rtf::WriteRtf(d);
        EXPECT_EQ(edges(written), given);
    }
}

// What the document has no place for makes the load lossy; what a word processor
// writes into every file, and what our writer writes, does not.
TEST(RtfFormats, LeftOutContentMakesTheLoadLossy) {
    // A body and whether it may load without loss. The metafile appears twice with different
    // results: inside \nonshppict it is only an alternative and may be dropped, but on its own it
    // is the picture, and leaving it out is a loss.
    struct Case {
        const char* name;
        const char* body;
        bool lossless;
    } cases[] = {
        {"plain paragraphs", "\\pard Text\\par", true},
        {"footnote separators every file holds",
         "{\\*\\ftnsep \\pard\\chftnsep\\par}{\\*\\ftnsepc \\pard\\chftnsepc\\par}\\pard Text\\par", true},
        {"document information, bookmarks and a picture's alternative",
         "{\\info{\\title T}{\\author A}}{\\*\\bkmkstart here}{\\*\\bkmkend here}\\pard Text\\par"
         "{\\nonshppict{\\pict\\wmetafile8 0100}}",
         true},
        {"a header", "{\\header \\pard Running head\\par}\\pard Text\\par", false},
        {"a first-page footer", "{\\footerf \\pard Page 1\\par}\\pard Text\\par", false},
        {"a footnote", "\\pard Text{\\super\\chftn{\\footnote \\pard Note text\\par}}\\par", false},
        {"a comment", "\\pard Text{\\*\\annotation \\pard A remark\\par}\\par", false},
        {"hidden text", "\\pard Shown {\\v hidden} text\\par", false},
        {"a metafile picture", "\\pard {\\pict\\wmetafile8\\picw10\\pich10 0100090000}\\par", false},
        {"an object",
         "\\pard {\\object\\objemb{\\*\\objclass Sheet}{\\*\\objdata 0105}{\\result shown}}\\par", false},
        {"a drawing shape", "\\pard {\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}}}Text\\par", false},
        {"a page-number field", "\\pard Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par", false},
        {"a section break", "\\pard One\\sect\\sectd Two\\par", false},
        {"columns", "\\sectd\\cols2 \\pard Text\\par", false},
        {"a paragraph border", "\\pard\\brdrb\\brdrs\\brdrw10 Text\\par", false},
        {"a dotted tab leader", "\\pard\\tldot\\tx3000 Text\\tab 1\\par", false},
        {"outlined letters", "\\pard {\\outl Text}\\par", false},
        {"letters spread apart", "\\pard {\\expndtw20 Text}\\par", false},
        {"merged cells", "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\pard\\intbl A\\cell\\cell\\row",
         false},
        {"a nested table",
         "\\trowd\\cellx2000\\pard\\intbl\\itap2 In\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
         "\\pard\\intbl\\itap1\\cell\\row",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument d;
        const rtf::RtfReadResult read = rtf::ReadRtf(doc("", "", c.body), d);
        // Leaving content out is not the same as failing to read it: even the lossy bodies are
        // read to their end. Since all of them are complete, whole() must follow the lossless
        // flag.
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.lossless, c.lossless);
        EXPECT_EQ(read.whole(), c.lossless);
    }
    // Cut short is incomplete, not lossy; our own writing is whole.
    QTextDocument d;
    // The closing brace is missing, so the text ends while the outer group is still open.
    const rtf::RtfReadResult cut = rtf::ReadRtf(QByteArray("{\\rtf1 Text"), d);
    EXPECT_FALSE(cut.complete);
    EXPECT_FALSE(cut.whole());
    for (const char* file : {"wordprocessor-note.rtf", "wordprocessor-lists.rtf", "char-formats.rtf"}) {
        SCOPED_TRACE(file);
        QTextDocument first, second;
        // The result of this load is not looked at; only the file our writer makes from the
        // document has to be whole.
        rtf::ReadRtf(fixture(file), first);
        EXPECT_TRUE(rtf::ReadRtf(rtf::WriteRtf(first), second).whole());
    }
}

}  // namespace
