// The toolbar and the font boxes: every key, the toggles, mixed selections shown on the
// buttons, the boxes applying what is typed or picked, and buttons following the caret.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "EditorFixture.h"
#include "support/QtPrint.h"

namespace edtest {
namespace {

using klv::MsgResult;

class ToolbarTest : public EditorTest {
protected:
    bool bold(int at) { return charAt(at).fontWeight() >= QFont::Bold; }
    Qt::Alignment alignment(int at) { return blockAt(at).alignment() & Qt::AlignHorizontal_Mask; }
    int indentTwips(int at) { return qRound(blockAt(at).leftMargin() * 15); }
    QTextList* list(int at) { return box().document()->findBlock(at).textList(); }
};

TEST_F(ToolbarTest, BoldWithNothingSelectedAppliesToWhatIsTypedNext) {
    click(QStringLiteral("bold"));
    EXPECT_TRUE(pressed(QStringLiteral("bold")));
    typeInto(QStringLiteral("ab"));
    click(QStringLiteral("bold"));
    EXPECT_FALSE(pressed(QStringLiteral("bold")));
    typeInto(QStringLiteral("cd"));
    EXPECT_TRUE(bold(0) && bold(1));
    EXPECT_FALSE(bold(2) || bold(3));
}

TEST_F(ToolbarTest, StyleButtonsToggleTheirAttributeOnTheSelection) {
    struct Case {
        const char* key;
        std::function<bool(const QTextCharFormat&)> has;
    };
    const Case cases[] = {
        {"bold", [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
        {"italic", [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {"underline", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        ctrl().setText(QStringLiteral("first second"));
        select(0, 5);
        click(key);
        EXPECT_TRUE(pressed(key));
        EXPECT_TRUE(c.has(charAt(0)) && c.has(charAt(4)));
        EXPECT_FALSE(c.has(charAt(6)));
        click(key);
        EXPECT_FALSE(pressed(key));
        EXPECT_FALSE(c.has(charAt(0)));
    }
}

// Ctrl+B, Ctrl+I and Ctrl+U in the box do what their buttons do, and show on them.
TEST_F(ToolbarTest, TheStyleKeysDoWhatTheirButtonsDo) {
    struct Case {
        const char* key;
        Qt::Key letter;
        std::function<bool(const QTextCharFormat&)> has;
    };
    const Case cases[] = {
        {"bold", Qt::Key_B, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
        {"italic", Qt::Key_I, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {"underline", Qt::Key_U, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        ctrl().setText(QStringLiteral("first second"));
        select(0, 5);
        box().setFocus();
        QTest::keyClick(&box(), c.letter, Qt::ControlModifier);
        EXPECT_TRUE(pressed(key));
        EXPECT_TRUE(c.has(charAt(0)) && c.has(charAt(4)));
        EXPECT_FALSE(c.has(charAt(6)));
        EXPECT_EQ(ctrl().Text(), QStringLiteral("first second"));
        QTest::keyClick(&box(), c.letter, Qt::ControlModifier);
        EXPECT_FALSE(pressed(key));
        EXPECT_FALSE(c.has(charAt(0)));
    }
}

TEST_F(ToolbarTest, APartlyStyledSelectionShowsMixedAndAClickLeavesTheText) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 {\\b\\i\\ul bo}ld}"));
    select(0, 4);
    for (const QString& key :
         {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("underline")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(pressed(key));
        EXPECT_TRUE(mixed(key));
    }
    click(QStringLiteral("bold"));
    EXPECT_TRUE(pressed(QStringLiteral("bold")));
    EXPECT_FALSE(mixed(QStringLiteral("bold")));
    EXPECT_TRUE(mixed(QStringLiteral("italic")));
    EXPECT_TRUE(bold(0) && bold(1));
    EXPECT_FALSE(bold(2) || bold(3));
    // A plain selection clears the marks.
    select(2, 4);
    EXPECT_FALSE(mixed(QStringLiteral("italic")));
}

TEST_F(ToolbarTest, AlignmentButtonsAlignEverySelectedParagraph) {
    const std::pair<const char*, Qt::Alignment> cases[] = {
        {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}, {"left", Qt::AlignLeft}};
    ctrl().setText(QStringLiteral("one\ntwo\nthree"));
    for (const auto& [key, flag] : cases) {
        SCOPED_TRACE(key);
        select(1, 5);  // from "one" into "two"
        click(QString::fromLatin1(key));
        EXPECT_EQ(alignment(0), flag);
        EXPECT_EQ(alignment(4), flag);
        EXPECT_EQ(alignment(8), Qt::AlignLeft);  // "three" was not selected
        for (const QString& other :
             {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")})
            EXPECT_EQ(pressed(other), other == QLatin1String(key));
    }
}

TEST_F(ToolbarTest, MixedAlignmentMarksAllThreeAndLeftClearsOnlyItsOwn) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 \\pard one\\par\\pard\\qc two\\par}"));
    caretAt(5);
    ASSERT_TRUE(pressed(QStringLiteral("center")));
    select(0, 6);
    for (const QString& key : {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")})
        EXPECT_TRUE(mixed(key)) << key.toStdString();
    EXPECT_TRUE(pressed(QStringLiteral("center")));  // kept from before

    click(QStringLiteral("left"));
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    EXPECT_EQ(alignment(5), Qt::AlignLeft);
    EXPECT_TRUE(pressed(QStringLiteral("left")));
    EXPECT_FALSE(mixed(QStringLiteral("left")));
    EXPECT_TRUE(mixed(QStringLiteral("center")));
    EXPECT_TRUE(mixed(QStringLiteral("right")));
    caretAt(1);
    EXPECT_FALSE(mixed(QStringLiteral("center")) || mixed(QStringLiteral("right")));
}

TEST_F(ToolbarTest, IndentButtonIndentsByThreeHundredTwipsAndBack) {
    ctrl().setText(QStringLiteral("para"));
    caretAt(2);
    click(QStringLiteral("indent"));
    EXPECT_TRUE(pressed(QStringLiteral("indent")));
    EXPECT_EQ(indentTwips(0), 300);
    click(QStringLiteral("indent"));
    EXPECT_FALSE(pressed(QStringLiteral("indent")));
    EXPECT_EQ(indentTwips(0), 0);
}

TEST_F(ToolbarTest, AnIndentOfAnotherSizeStaysAndShowsTheButtonDown) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 \\pard\\li500 wide\\par\\pard\\li300 narrow\\par}"));
    caretAt(1);
    EXPECT_TRUE(pressed(QStringLiteral("indent")));
    click(QStringLiteral("italic"));
    EXPECT_EQ(indentTwips(0), 500);
    select(0, 7);  // two different indents
    EXPECT_TRUE(pressed(QStringLiteral("indent")));
    EXPECT_FALSE(mixed(QStringLiteral("indent")));
}

TEST_F(ToolbarTest, BulletButtonMakesAListIndentedByThreeHundredTwipsAndUndoesIt) {
    ctrl().setText(QStringLiteral("one\ntwo\nthree"));
    select(0, 5);
    click(QStringLiteral("bullet"));
    EXPECT_TRUE(pressed(QStringLiteral("bullet")));
    ASSERT_NE(list(0), nullptr);
    EXPECT_EQ(list(0), list(4));
    EXPECT_EQ(list(8), nullptr);
    EXPECT_EQ(list(0)->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(qRound(list(0)->format().indent() * box().document()->indentWidth() * 15), 300);
    // The bullets survive a round through RTF.
    EXPECT_TRUE(ctrl().RTFText().contains(QStringLiteral("\\li300")));

    click(QStringLiteral("bullet"));
    EXPECT_FALSE(pressed(QStringLiteral("bullet")));
    EXPECT_EQ(list(0), nullptr);
    EXPECT_EQ(list(4), nullptr);
    EXPECT_EQ(blockAt(0).indent(), 0);
}

TEST_F(ToolbarTest, SomeBulletedParagraphsShowTheButtonDownAndAClickChangesNothing) {
    ctrl().setText(QStringLiteral("one\ntwo"));
    caretAt(0);
    click(QStringLiteral("bullet"));
    select(0, 5);
    EXPECT_TRUE(pressed(QStringLiteral("bullet")));
    EXPECT_FALSE(mixed(QStringLiteral("bullet")));
    click(QStringLiteral("bullet"));
    EXPECT_NE(list(0), nullptr);
    EXPECT_EQ(list(4), nullptr);
}

// A click writes only its own attribute, whatever the state of the other buttons was
// when they were last clicked.
TEST_F(ToolbarTest, AClickRestylesOnlyWhatItsOwnButtonAsksFor) {
    ctrl().setText(QStringLiteral("alpha beta"));
    select(0, 5);
    click(QStringLiteral("bold"));
    ASSERT_TRUE(bold(0));
    select(6, 10);
    EXPECT_FALSE(pressed(QStringLiteral("bold")));
    click(QStringLiteral("center"));
    EXPECT_FALSE(bold(6));
    EXPECT_TRUE(bold(0));

    // And the other way round: a bold paragraph stays bold under a later click.
    ctrl().setRTFText(QStringLiteral("{\\rtf1 {\\b all bold}}"));
    caretAt(3);
    click(QStringLiteral("right"));
    click(QStringLiteral("italic"));
    EXPECT_TRUE(bold(0) && bold(5));
}

TEST_F(ToolbarTest, FollowingTheSelectionFillsTheFontBoxes) {
    ctrl().setRTFText(QStringLiteral(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs24 big {\\f1\\fs20 mono} {\\fs28 x}}"));
    caretAt(2);
    EXPECT_EQ(fontName().currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(fontSize().currentText(), QStringLiteral("12"));
    select(4, 8);
    EXPECT_EQ(fontName().currentText(), QStringLiteral("Courier New"));
    EXPECT_EQ(fontSize().currentText(), QStringLiteral("10"));
    select(0, 8);  // two fonts, two sizes
    EXPECT_EQ(fontName().currentText(), QString());
    EXPECT_EQ(fontSize().currentText(), QString());
    select(8, 10);  // one font, two sizes
    EXPECT_EQ(fontName().currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(fontSize().currentText(), QString());
}

TEST_F(ToolbarTest, ShowingTheSelectionInTheBoxesDoesNotChangeTheText) {
    const QString a = path(QStringLiteral("a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0 one {\\f1\\fs30 two}}");
    WriteFile(b, "{\\rtf1 b}");
    ctrl().setFileName(a);
    const int revision = box().document()->revision();
    for (int at : {1, 5, 2, 6}) caretAt(at);
    select(0, 7);
    EXPECT_EQ(box().document()->revision(), revision);
    ctrl().setFileName(b);  // asks nothing: the text was never changed
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(ToolbarTest, TypingInTheSizeBoxAppliesEveryKeystroke) {
    ctrl().setText(QStringLiteral("sized text"));
    select(0, 5);
    QLineEdit* edit = fontSize().lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_DOUBLE_EQ(charAt(0).fontPointSize(), 1.0);
    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_DOUBLE_EQ(charAt(0).fontPointSize(), 12.0);
    EXPECT_DOUBLE_EQ(charAt(4).fontPointSize(), 12.0);
    EXPECT_FALSE(charAt(6).hasProperty(QTextFormat::FontPointSize));
    // What is no size sets nothing, and neither does an emptied box.
    for (const char* typed : {"x", "0", "-3"}) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        EXPECT_DOUBLE_EQ(charAt(0).fontPointSize(), 12.0) << typed;
    }
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_DOUBLE_EQ(charAt(0).fontPointSize(), 12.0);
}

TEST_F(ToolbarTest, TypingAFontNameAppliesEachPrefixAndTheWholeName) {
    ctrl().setText(QStringLiteral("named"));
    select(0, 5);
    QLineEdit* edit = fontName().lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("D"));
    EXPECT_EQ(charAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("D")});
    QTest::keyClicks(edit, QStringLiteral("ejaVu Serif"));
    EXPECT_EQ(charAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Serif")});
    EXPECT_EQ(edit->text(), QStringLiteral("DejaVu Serif"));  // nothing completed in between
}

TEST_F(ToolbarTest, PickingASizeFromTheListAppliesItAndReturnsTheFocus) {
    ctrl().setText(QStringLiteral("picked"));
    select(0, 6);
    fontSize().setFocus();
    QTest::keyClick(&fontSize(), Qt::Key_Down);  // "9" -> "10"
    EXPECT_DOUBLE_EQ(charAt(0).fontPointSize(), 10.0);
    EXPECT_TRUE(box().hasFocus());
}

TEST_F(ToolbarTest, CommandButtonsComeUpAgainAndLeaveTheFocusInTheBox) {
    ctrl().setText(QStringLiteral("some text"));
    prompt_.cancel();  // open
    prompt_.cancel();  // save: no name yet
    prompt_.cancel();  // search
    for (const QString& key :
         {QStringLiteral("open"), QStringLiteral("save"), QStringLiteral("print"), QStringLiteral("copy"),
          QStringLiteral("cut"), QStringLiteral("paste"), QStringLiteral("search")}) {
        SCOPED_TRACE(key.toStdString());
        select(0, 4);
        host_.other().setFocus();
        click(key);
        EXPECT_FALSE(pressed(key));
        EXPECT_TRUE(box().hasFocus());
    }
    EXPECT_EQ(prompt_.pendingAnswers(), 0);
}

TEST_F(ToolbarTest, TheOpenButtonLoadsTheChosenFileAndACancelLoadsNothing) {
    const QString a = path(QStringLiteral("chosen.rtf"));
    WriteFile(a, "{\\rtf1 chosen}");
    ctrl().setText(QStringLiteral("before"));
    prompt_.cancel();
    click(QStringLiteral("open"));
    EXPECT_EQ(ctrl().Text(), QStringLiteral("before"));
    EXPECT_EQ(ctrl().FileName(), QString());
    prompt_.answerFile(a);
    click(QStringLiteral("open"));
    EXPECT_EQ(ctrl().Text(), QStringLiteral("chosen"));
    EXPECT_EQ(ctrl().FileName(), a);
}

}  // namespace
}  // namespace edtest
