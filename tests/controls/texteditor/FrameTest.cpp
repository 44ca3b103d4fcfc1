// The editor control's frame: what it shows when created, its sizes, the file-name load
// with its question, the content properties, the focus signal and the WYSIWYG flag.
#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "EditorFixture.h"
#include "platform/rtf/RtfPlainText.h"
#include "support/QtPrint.h"

namespace edtest {
namespace {

using klv::MsgButtons;
using klv::MsgResult;

class FrameTest : public EditorTest {};

TEST_F(FrameTest, ToolbarHoldsTheNineteenEntriesInOrder) {
    struct Expected {
        const char* key;  // nullptr: a separator
        bool group;
        const char* tip;
    };
    const Expected expected[] = {
        {"open", true, "Open text file."},
        {"save", true, "Save text file."},
        {"print", true, "Print text."},
        {nullptr, false, nullptr},
        {"copy", true, "Copy text."},
        {"cut", true, "Cut text."},
        {"paste", true, "Paste text."},
        {"search", true, "Find text."},
        {nullptr, false, nullptr},
        {"left", true, "Left justified text."},
        {"center", true, "Centered text."},
        {"right", true, "Right justified text."},
        {nullptr, false, nullptr},
        {"bold", false, "Bold text."},
        {"italic", false, "Italicize text."},
        {"underline", false, "Underline text."},
        {nullptr, false, nullptr},
        {"bullet", false, "Bulleted text."},
        {"indent", false, "Indented text."},
    };
    const QList<QAction*> actions = toolbar().actions();
    ASSERT_EQ(actions.size(), int(std::size(expected)));
    QActionGroup* previousGroup = nullptr;
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        const QAction* a = actions[i];
        const Expected& e = expected[i];
        if (!e.key) {
            EXPECT_TRUE(a->isSeparator());
            previousGroup = nullptr;
            continue;
        }
        EXPECT_EQ(a->objectName(), QLatin1String(e.key));
        EXPECT_EQ(a->toolTip(), QLatin1String(e.tip));
        EXPECT_FALSE(a->icon().isNull());
        EXPECT_EQ(a->isChecked(), a->objectName() == QLatin1String("left"));
        EXPECT_FALSE(a->property("mixed").toBool());
        // Group buttons release one another between the same separators, and only there.
        QActionGroup* group = a->actionGroup();
        EXPECT_EQ(group != nullptr, e.group);
        if (group) {
            EXPECT_TRUE(group->isExclusive());
            if (previousGroup) {
                EXPECT_EQ(group, previousGroup);
            }
        }
        previousGroup = group;
    }
    EXPECT_NE(button("open").actionGroup(), button("copy").actionGroup());
    EXPECT_NE(button("search").actionGroup(), button("left").actionGroup());
}

TEST_F(FrameTest, FontBoxesStartWithTheScreenFontsAndTheSizes) {
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList listed;
    for (int i = 0; i < fontName().count(); ++i) listed << fontName().itemText(i);
    EXPECT_EQ(listed, families);
    EXPECT_EQ(fontName().currentText(), QStringLiteral("Arial"));

    ASSERT_EQ(fontSize().count(), 65);
    for (int i = 0; i < 65; ++i) EXPECT_EQ(fontSize().itemText(i), QString::number(8 + i));
    EXPECT_EQ(fontSize().currentText(), QStringLiteral("9"));
    EXPECT_TRUE(fontName().isEditable() && fontSize().isEditable());
}

TEST_F(FrameTest, TextTypedIntoANewControlIsArialNinePoints) {
    typeInto(QStringLiteral("abc"));
    const QFont shown = box().document()->defaultFont();
    EXPECT_EQ(shown.family(), QStringLiteral("Arial"));
    EXPECT_EQ(shown.pointSize(), 9);
    EXPECT_EQ(ctrl().Text(), QStringLiteral("abc"));
}

TEST_F(FrameTest, MinimumSizeIsComputedOnceFromTheDesignSize) {
    // 6135 x 3600 twips: width + 100, and (height + 100) * 3 / 4.
    txtCtrl fresh;
    EXPECT_EQ(fresh.MinWidth(), 6235);
    EXPECT_EQ(fresh.MinHeight(), 2775);
    fresh.resize(900, 700);
    fresh.resize(120, 40);
    EXPECT_EQ(fresh.MinWidth(), 6235);
    EXPECT_EQ(fresh.MinHeight(), 2775);
}

TEST_F(FrameTest, ResizeKeepsTheBoxUnderTheBarAndInsideTheControl) {
    txtCtrl fresh;
    QWidget* bar = fresh.findChild<QWidget*>(QStringLiteral("CoolBar1"));
    QWidget* rtBox = fresh.findChild<QWidget*>(QStringLiteral("RTBox"));
    ASSERT_TRUE(bar && rtBox);
    for (const QSize size : {QSize(500, 300), QSize(800, 160), QSize(30, 10), QSize(12, 300)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        fresh.resize(size);
        fresh.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(bar->width(), size.width());
        const QRect r = rtBox->geometry();
        // 120 twips in from the left, 15 below the bar; as far in from the right, and 100 twips
        // left below it. A control too small for that leaves the box no room, never a negative size.
        EXPECT_EQ(r.left(), 8);
        EXPECT_EQ(r.top(), bar->geometry().bottom() + 2);
        EXPECT_EQ(r.width(), qMax(0, size.width() - 16));
        EXPECT_EQ(r.height(), qMax(0, size.height() - 7 - r.top()));
    }
}

TEST_F(FrameTest, ResizingDoesNotMarkTheTextChanged) {
    const QString a = path(QStringLiteral("a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1 first}");
    WriteFile(b, "{\\rtf1 second}");
    ctrl().setFileName(a);
    host_.resize(700, 500);
    QCoreApplication::processEvents();
    host_.resize(420, 320);
    QCoreApplication::processEvents();
    ctrl().setFileName(b);  // no question
    EXPECT_EQ(ctrl().Text(), QStringLiteral("second"));
}

TEST_F(FrameTest, EmptyOrMissingNamesChangeNothing) {
    typeInto(QStringLiteral("kept"));
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    for (const QString& name :
         {QString(), path(QStringLiteral("missing.rtf")), path(QStringLiteral("folder"))}) {
        ctrl().setFileName(name);
        EXPECT_EQ(ctrl().Text(), QStringLiteral("kept"));
        EXPECT_EQ(ctrl().FileName(), QString());
    }
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(FrameTest, ChangedTextWithoutANameIsReplacedWithoutAQuestion) {
    typeInto(QStringLiteral("scratch"));
    const QString a = path(QStringLiteral("a.rtf"));
    WriteFile(a, "{\\rtf1\\ansi {\\b Bold} words}");
    ctrl().setFileName(a);
    EXPECT_EQ(ctrl().Text(), QStringLiteral("Bold words"));
    EXPECT_EQ(ctrl().FileName(), a);
    EXPECT_TRUE(charAt(0).fontWeight() >= QFont::Bold);
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(FrameTest, FileModifiedQuestionSavesOnOkAndDiscardsOnCancel) {
    for (const MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        SCOPED_TRACE(klv::ToString(answer).toStdString());
        prompt_.clear();
        const QString a = path(QStringLiteral("a.rtf"));
        const QString b = path(QStringLiteral("b.rtf"));
        WriteFile(a, "{\\rtf1 old text}");
        WriteFile(b, "{\\rtf1 other file}");
        ctrl().setFileName(a);
        select(0, 3);
        typeInto(QStringLiteral("new"));

        prompt_.answer(answer);
        ctrl().setFileName(b);
        ASSERT_EQ(prompt_.questions().size(), 1);
        const auto& q = prompt_.question(0);
        EXPECT_EQ(q.text, a + QStringLiteral(" is changed, save it?"));
        EXPECT_EQ(q.caption, QStringLiteral("File Modified"));
        EXPECT_EQ(q.buttons, MsgButtons::OKCancel);
        EXPECT_EQ(rtf::RtfToPlainText(ReadFile(a)),
                  answer == MsgResult::OK ? QStringLiteral("new text") : QStringLiteral("old text"));
        EXPECT_EQ(ctrl().Text(), QStringLiteral("other file"));
        EXPECT_EQ(ctrl().FileName(), b);

        // The load cleared the mark: going back asks nothing.
        ctrl().setFileName(a);
        EXPECT_EQ(prompt_.questions().size(), 1);
    }
}

TEST_F(FrameTest, LoadingTheSameNameAgainAsksWhenTheTextChanged) {
    const QString a = path(QStringLiteral("a.rtf"));
    WriteFile(a, "{\\rtf1 on disk}");
    ctrl().setFileName(a);
    ctrl().setFileName(a);
    EXPECT_TRUE(prompt_.questions().isEmpty());
    caretAt(0);
    typeInto(QStringLiteral("x"));
    prompt_.answer(MsgResult::Cancel);
    ctrl().setFileName(a);
    EXPECT_EQ(prompt_.questions().size(), 1);
    EXPECT_EQ(ctrl().Text(), QStringLiteral("on disk"));
}

TEST_F(FrameTest, AFailedSaveBeforeALoadKeepsTheTextAndSaysSo) {
    QDir(dir_.path()).mkdir(QStringLiteral("gone"));
    const QString a = path(QStringLiteral("gone/a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1 first}");
    WriteFile(b, "{\\rtf1 second}");
    ctrl().setFileName(a);
    caretAt(0);
    typeInto(QStringLiteral("precious "));
    ASSERT_TRUE(QDir(path(QStringLiteral("gone"))).removeRecursively());

    prompt_.answer(MsgResult::OK).answer(MsgResult::OK);
    ctrl().setFileName(b);
    ASSERT_EQ(prompt_.messageTexts().size(), 2);
    EXPECT_TRUE(prompt_.messageTexts().at(1).startsWith(QStringLiteral("Error #76: Path not found")))
        << prompt_.messageTexts().at(1).toStdString();
    EXPECT_EQ(ctrl().Text(), QStringLiteral("precious first"));
    EXPECT_EQ(ctrl().FileName(), a);
}

TEST_F(FrameTest, TextAndRtfTextReplaceTheWholeContent) {
    ctrl().setText(QStringLiteral("one\r\ntwo\nthree"));
    EXPECT_EQ(box().document()->blockCount(), 3);
    EXPECT_EQ(ctrl().Text(), QStringLiteral("one\r\ntwo\r\nthree"));

    ctrl().setRTFText(QStringLiteral("{\\rtf1\\ansi plain {\\b bold} caf\\'e9\\par second}"));
    EXPECT_EQ(ctrl().Text(), QStringLiteral("plain bold caf\u00e9\r\nsecond"));
    EXPECT_TRUE(charAt(7).fontWeight() >= QFont::Bold);
    EXPECT_TRUE(ctrl().RTFText().startsWith(QStringLiteral("{\\rtf")));
    EXPECT_EQ(rtf::RtfToPlainText(ctrl().RTFText()), ctrl().Text());

    // Plain text written as rich text is shown as it is.
    ctrl().setRTFText(QStringLiteral("not {rich} text"));
    EXPECT_EQ(ctrl().Text(), QStringLiteral("not {rich} text"));
}

TEST_F(FrameTest, TypedTextSurvivesSaveAndLoadExactly) {
    const QString typed = QStringLiteral("Invoice 2004-17 for caf\u00e9 ~ {braces} \\ back");
    typeInto(typed);
    const QString file = path(QStringLiteral("typed.rtf"));
    prompt_.answerFile(file);
    click(QStringLiteral("save"));
    EXPECT_TRUE(ReadFile(file).contains(QStringLiteral("Invoice 2004-17 for")));
    txtCtrl reader;
    reader.setFileName(file);
    EXPECT_EQ(reader.Text(), typed);
}

TEST_F(FrameTest, GotFocusIsRaisedWhenTheFocusComesIn) {
    host_.other().setFocus();
    QCoreApplication::processEvents();
    const int before = host_.touches();
    QTest::mouseClick(box().viewport(), Qt::LeftButton);
    EXPECT_EQ(host_.touches(), before + 1);
    click(QStringLiteral("bold"));  // the focus moves inside the control only
    fontSize().setFocus();
    box().setFocus();
    EXPECT_EQ(host_.touches(), before + 1);
    host_.other().setFocus();
    box().setFocus();
    EXPECT_EQ(host_.touches(), before + 2);
}

TEST_F(FrameTest, WysiwygDisplayBreaksLinesAtThePrintersLineWidth) {
    EXPECT_FALSE(ctrl().WysiwygDisplay());
    ctrl().setWysiwygDisplay(true);
    EXPECT_TRUE(ctrl().WysiwygDisplay());
    // A Letter sheet is 8.5 inches wide; less two one-inch margins, 6.5 inches = 624 pixels.
    EXPECT_EQ(box().lineWrapMode(), QTextEdit::FixedPixelWidth);
    EXPECT_EQ(box().lineWrapColumnOrWidth(), 624);
    // The layout width holds for a loaded text too.
    ctrl().setRTFText(QStringLiteral("{\\rtf1 loaded}"));
    box().document()->documentLayout()->documentSize();
    EXPECT_NEAR(box().document()->textWidth(), 624, 1);

    ctrl().setWysiwygDisplay(false);
    EXPECT_FALSE(ctrl().WysiwygDisplay());
    EXPECT_EQ(box().lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(FrameTest, WysiwygDisplayWithoutAPrinterKeepsTheLayout) {
    const vetext::PrinterFactory previous = vetext::InstallPrinterFactory([] { return nullptr; });
    ctrl().setWysiwygDisplay(true);
    EXPECT_TRUE(ctrl().WysiwygDisplay());
    EXPECT_EQ(box().lineWrapMode(), QTextEdit::WidgetWidth);
    vetext::InstallPrinterFactory(previous);
}

}  // namespace
}  // namespace edtest
