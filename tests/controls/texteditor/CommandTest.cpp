// The pop-up menu and its commands: the menu itself, the clipboard, find and find next,
// open, save and save as with their dialogs and questions, and printing from the menu.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "EditorFixture.h"
#include "platform/rtf/RtfPlainText.h"
#include "platform/shell/SpecialFolders.h"
#include "support/QtPrint.h"

namespace edtest {
namespace {

using klv::MsgButtons;
using klv::MsgResult;

class CommandTest : public EditorTest {
protected:
    QMenu& menu() { return *ctrl().findChild<QMenu*>(QStringLiteral("mnuFile")); }
    void run(const char* item) {
        QAction* a = menu().findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    QString selected() { return box().textCursor().selectedText(); }
    int selectionStart() { return box().textCursor().selectionStart(); }
    // Runs Search with the text typed into the input box.
    void search(const QString& text) {
        prompt_.answerText(text);
        run("mnuEdit_search");
    }
};

TEST_F(CommandTest, ARightClickShowsTheTwelveEntriesAndALeftClickNothing) {
    struct Entry {
        const char* name;
        const char* caption;  // nullptr: a separator
        QKeySequence shortcut;
    };
    const Entry expected[] = {
        {"mnuFile_Open", "&Open ...", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"mnuFile_Save", "&Save", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"mnuFile_SaveAs", "Save As ...", {}},
        {"mnuFile_Sep0", nullptr, {}},
        {"mnuFile_Print", "&Print", {}},
        {"mnuFile_Sep1", nullptr, {}},
        {"mnuEdit_Copy", "Copy", QKeySequence(QStringLiteral("Ctrl+C"))},
        {"mnuEdit_Cut", "Cut", QKeySequence(QStringLiteral("Ctrl+X"))},
        {"mnuEdit_Paste", "Paste", QKeySequence(QStringLiteral("Ctrl+V"))},
        {"mnuFile_Sep3", nullptr, {}},
        {"mnuEdit_search", "Search", {}},
        {"mnuEdit_searchNext", "Search Next", {}},
    };
    EXPECT_EQ(menu().title(), QStringLiteral("&File"));
    const QList<QAction*> actions = menu().actions();
    ASSERT_EQ(actions.size(), int(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions[i]->objectName(), QLatin1String(expected[i].name));
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].caption == nullptr);
        if (expected[i].caption) {
            EXPECT_EQ(actions[i]->text(), QLatin1String(expected[i].caption));
            EXPECT_EQ(actions[i]->shortcut(), expected[i].shortcut);
        }
    }

    QTest::mouseClick(box().viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(menu().isVisible());
    QTest::mouseClick(box().viewport(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_TRUE(menu().isVisible());
    menu().close();
}

TEST_F(CommandTest, TheSaveShortcutWorksWhileTheBoxHasTheFocus) {
    const QString file = path(QStringLiteral("keys.rtf"));
    WriteFile(file, "{\\rtf1 old}");
    ctrl().setFileName(file);
    caretAt(3);
    typeInto(QStringLiteral(" new"));
    QTest::keyClick(&box(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(file)), QStringLiteral("old new"));
}

TEST_F(CommandTest, PasteInsertsTheClipboardAtTheSelection) {
    ctrl().setText(QStringLiteral("one two three"));
    QApplication::clipboard()->setText(QStringLiteral("2"));
    select(4, 7);
    run("mnuEdit_Paste");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("one 2 three"));
}

TEST_F(CommandTest, CopiedTextCarriesItsFormatAsRtf) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 plain {\\b\\i strong} end}"));
    select(6, 12);
    click(QStringLiteral("copy"));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_EQ(rtf::RtfToPlainText(data->data(QStringLiteral("text/rtf"))), QStringLiteral("strong"));
    EXPECT_EQ(data->text(), QStringLiteral("strong"));

    caretAt(16);
    click(QStringLiteral("paste"));
    EXPECT_EQ(ctrl().Text(), QStringLiteral("plain strong endstrong"));
    EXPECT_GE(charAt(17).fontWeight(), QFont::Bold);
    EXPECT_TRUE(charAt(17).fontItalic());
    EXPECT_LT(charAt(14).fontWeight(), QFont::Bold);
}

TEST_F(CommandTest, RtfFromAnotherProgramIsReadByTheProgramsReader) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), "{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\f0\\ul under}");
    data->setText(QStringLiteral("under"));
    QApplication::clipboard()->setMimeData(data);
    ctrl().setText(QStringLiteral("x"));
    caretAt(1);
    run("mnuEdit_Paste");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("xunder"));
    EXPECT_TRUE(charAt(2).fontUnderline());
    EXPECT_EQ(charAt(2).fontFamilies().toStringList(), QStringList{QStringLiteral("Courier New")});
}

// Pictures travel with the text through the clipboard, both ways.
TEST_F(CommandTest, PicturesArePastedAndCopiedWithTheText) {
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), "{\\rtf1 a{\\pict\\pngblip " + png.toHex() + "}b}");
    QApplication::clipboard()->setMimeData(data);
    ctrl().setText(QStringLiteral("x"));
    caretAt(1);
    run("mnuEdit_Paste");
    const QTextImageFormat picture = charAt(2).toImageFormat();
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(box().document()->resource(QTextDocument::ImageResource, QUrl(picture.name())).toByteArray(),
              png);

    select(0, 4);
    run("mnuEdit_Copy");
    const QByteArray copied = QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(copied.contains("\\pngblip")) << copied.toStdString();
    EXPECT_TRUE(copied.contains(png.toHex().left(64)));
}

TEST_F(CommandTest, PastedTextTakesTheFormatAtTheCaret) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 {\\b bold}}"));
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<span style=\"color:#ff0000; font-size:30pt\">red</span>"));
    data->setText(QStringLiteral("red\r\nline"));
    QApplication::clipboard()->setMimeData(data);
    caretAt(2);
    run("mnuEdit_Paste");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("bored\r\nlineld"));
    EXPECT_GE(charAt(3).fontWeight(), QFont::Bold);
    EXPECT_NE(charAt(3).foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(charAt(3).hasProperty(QTextFormat::FontPointSize) && charAt(3).fontPointSize() == 30);
}

TEST_F(CommandTest, CutMovesTheSelectionToTheClipboard) {
    ctrl().setText(QStringLiteral("keep cut keep"));
    select(4, 8);
    run("mnuEdit_Cut");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("keep keep"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" cut"));
}

TEST_F(CommandTest, SearchAsksForTheTextAndFindsAMatchAtTheFirstCharacter) {
    ctrl().setText(QStringLiteral("Alpha beta alpha"));
    search(QStringLiteral("alp"));
    ASSERT_EQ(prompt_.questions().size(), 1);
    EXPECT_EQ(prompt_.question(0).kind, klv::PromptKind::Input);
    EXPECT_EQ(prompt_.question(0).text, QStringLiteral("Search string:"));
    EXPECT_EQ(prompt_.question(0).caption, QStringLiteral("Find word"));
    EXPECT_EQ(prompt_.question(0).defaultText, QString());
    // Case does not matter, parts of words count, and position 0 is a match.
    EXPECT_EQ(selectionStart(), 0);
    EXPECT_EQ(selected(), QStringLiteral("Alp"));
}

TEST_F(CommandTest, TheDemoHostsWidgetPromptAsksForTheSearchText) {
    ctrl().setText(QStringLiteral("Alpha beta gamma"));
    DemoHost::UseWidgetPrompt();
    QString caption;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        caption = box->windowTitle();
        box->setTextValue(QStringLiteral("beta"));
        box->accept();
    });
    run("mnuEdit_search");
    klv::Prompt::install(&prompt_);
    EXPECT_EQ(caption, QStringLiteral("Find word"));
    EXPECT_EQ(selected(), QStringLiteral("beta"));
}

TEST_F(CommandTest, SearchNextContinuesAfterTheMatchAndWrapsAfterAMiss) {
    ctrl().setText(QStringLiteral("one two one two"));
    search(QStringLiteral("one"));
    EXPECT_EQ(selectionStart(), 0);
    run("mnuEdit_searchNext");
    EXPECT_EQ(selectionStart(), 8);
    run("mnuEdit_searchNext");  // a miss: the selection stays
    EXPECT_EQ(selectionStart(), 8);
    EXPECT_EQ(selected(), QStringLiteral("one"));
    run("mnuEdit_searchNext");  // from the beginning again
    EXPECT_EQ(selectionStart(), 0);
}

TEST_F(CommandTest, ANewSearchStartsAfterThePreviousMatch) {
    ctrl().setText(QStringLiteral("two one two"));
    search(QStringLiteral("one"));
    ASSERT_EQ(selectionStart(), 4);
    search(QStringLiteral("two"));
    EXPECT_EQ(selectionStart(), 8);
}

TEST_F(CommandTest, SearchNextBeforeAnyMatchAndACancelledSearchFindNothing) {
    ctrl().setText(QStringLiteral("text"));
    select(1, 3);
    run("mnuEdit_searchNext");
    EXPECT_EQ(selected(), QStringLiteral("ex"));
    prompt_.cancel();
    run("mnuEdit_search");
    EXPECT_EQ(selected(), QStringLiteral("ex"));
    // The search after a miss starts at the beginning.
    search(QStringLiteral("t"));
    EXPECT_EQ(selectionStart(), 0);
}

TEST_F(CommandTest, DialogsOfferRtfAndTextFromTheDocumentsFolder) {
    prompt_.cancel().cancel();
    run("mnuFile_Open");
    run("mnuFile_SaveAs");
    ASSERT_EQ(prompt_.questions().size(), 2);
    for (const auto& q : prompt_.questions()) {
        EXPECT_EQ(q.kind, klv::PromptKind::Files);
        EXPECT_EQ(q.file.filter, QStringLiteral("RTF (*.rtf)|*.rtf|Text (*.txt)|*.txt"));
        EXPECT_EQ(q.file.filterIndex, 1);
        EXPECT_EQ(q.file.defaultSuffix, QStringLiteral("rtf"));
        EXPECT_EQ(q.file.defaultName, QString());
        // As the system spells it: names differ by case here.
        EXPECT_EQ(q.file.startFolder, klv::DocumentsFolder());
        EXPECT_FALSE(q.file.fileMustExist);
    }
    EXPECT_EQ(prompt_.question(0).file.kind, klv::FileDialogKind::Open);
    EXPECT_EQ(prompt_.question(1).file.kind, klv::FileDialogKind::Save);
}

TEST_F(CommandTest, OpeningANameThatDoesNotExistKeepsTheText) {
    ctrl().setText(QStringLiteral("current"));
    prompt_.answerFile(path(QStringLiteral("typed-but-missing.rtf")));
    run("mnuFile_Open");
    EXPECT_EQ(ctrl().Text(), QStringLiteral("current"));
    EXPECT_EQ(ctrl().FileName(), QString());
}

TEST_F(CommandTest, SaveWithANameWritesWithoutADialogAndClearsTheMark) {
    const QString a = path(QStringLiteral("a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1 draft}");
    WriteFile(b, "{\\rtf1 b}");
    ctrl().setFileName(a);
    caretAt(5);
    typeInto(QStringLiteral(" two"));
    run("mnuFile_Save");
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(a)), QStringLiteral("draft two"));
    ctrl().setFileName(b);  // saved: no question
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(CommandTest, SaveWithoutANameAsksForOneAndBeforeReplacingAFile) {
    const QString existing = path(QStringLiteral("existing.rtf"));
    WriteFile(existing, "{\\rtf1 keep me}");
    typeInto(QStringLiteral("new words"));

    prompt_.answerFile(existing).answer(MsgResult::Cancel);
    run("mnuFile_Save");
    ASSERT_EQ(prompt_.questions().size(), 2);
    const auto& q = prompt_.question(1);
    EXPECT_EQ(q.text, existing + QStringLiteral(" exists, overwrite it?"));
    EXPECT_EQ(q.caption, QStringLiteral("Overwrite File"));
    EXPECT_EQ(q.buttons, MsgButtons::OKCancel);
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(existing)), QStringLiteral("keep me"));
    EXPECT_EQ(ctrl().FileName(), QString());

    prompt_.answerFile(existing).answer(MsgResult::OK);
    run("mnuFile_Save");
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(existing)), QStringLiteral("new words"));
    EXPECT_EQ(ctrl().FileName(), existing);

    // A new name is written without a question.
    const QString fresh = path(QStringLiteral("fresh.rtf"));
    prompt_.answerFile(fresh);
    run("mnuFile_SaveAs");
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(ctrl().FileName(), fresh);
    EXPECT_EQ(prompt_.questions().size(), 5);
}

TEST_F(CommandTest, SaveAsToAnExistingFileAsksAndCancelLeavesFileAndName) {
    const QString mine = path(QStringLiteral("mine.rtf"));
    const QString theirs = path(QStringLiteral("theirs.rtf"));
    WriteFile(mine, "{\\rtf1 mine}");
    WriteFile(theirs, "{\\rtf1 theirs}");
    ctrl().setFileName(mine);
    prompt_.answerFile(theirs).answer(MsgResult::Cancel);
    run("mnuFile_SaveAs");
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(theirs)), QStringLiteral("theirs"));
    EXPECT_EQ(ctrl().FileName(), mine);
    prompt_.answerFile(theirs).answer(MsgResult::OK);
    run("mnuFile_SaveAs");
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(theirs)), QStringLiteral("mine"));
    EXPECT_EQ(ctrl().FileName(), theirs);
}

TEST_F(CommandTest, ATextFileNameIsWrittenAsPlainText) {
    ctrl().setRTFText(QStringLiteral("{\\rtf1 {\\b first} line\\par caf\\'e9}"));
    const QString note = path(QStringLiteral("note.TXT"));
    prompt_.answerFile(note);
    run("mnuFile_SaveAs");
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("first line\ncaf\u00e9"));
    // And read back as text.
    txtCtrl reader;
    reader.setFileName(note);
    EXPECT_EQ(reader.Text(), QStringLiteral("first line\r\ncaf\u00e9"));
}

TEST_F(CommandTest, AFailedSaveSaysSoAndKeepsTheNameAndTheMark) {
    QDir(dir_.path()).mkdir(QStringLiteral("gone"));
    const QString a = path(QStringLiteral("gone/a.rtf"));
    const QString b = path(QStringLiteral("b.rtf"));
    WriteFile(a, "{\\rtf1 a}");
    WriteFile(b, "{\\rtf1 b}");
    ctrl().setFileName(a);
    typeInto(QStringLiteral("typed "));
    ASSERT_TRUE(QDir(path(QStringLiteral("gone"))).removeRecursively());

    prompt_.answer(MsgResult::OK);
    run("mnuFile_Save");
    ASSERT_EQ(prompt_.messageTexts().size(), 1);
    EXPECT_EQ(prompt_.messageTexts().front(), QStringLiteral("Error #76: Path not found: ") + a +
                                                  QStringLiteral(" . reported by VeTextCtrl"));
    EXPECT_EQ(ctrl().FileName(), a);
    // Still changed: loading another file asks first.
    prompt_.answer(MsgResult::Cancel);
    ctrl().setFileName(b);
    EXPECT_EQ(prompt_.messageTexts().last(), a + QStringLiteral(" is changed, save it?"));
}

// A file read only in part is never replaced by that part without a question: Save asks
// for a name, and for leave to replace the file, as Save As does.
TEST_F(CommandTest, AFileReadInPartIsNotSavedOverWithoutAsking) {
    const QByteArray cutShort = "{\\rtf1\\ansi {\\b first part} and {\\i the rest";
    const QString original = path(QStringLiteral("long.rtf"));
    WriteFile(original, cutShort);
    ctrl().setFileName(original);
    ASSERT_EQ(ctrl().Text(), QStringLiteral("first part and the rest"));

    prompt_.answerFile(original).answer(MsgResult::Cancel);
    run("mnuFile_Save");
    ASSERT_EQ(prompt_.questions().size(), 2);
    EXPECT_EQ(prompt_.question(0).kind, klv::PromptKind::Files);
    EXPECT_EQ(prompt_.question(1).text, original + QStringLiteral(" exists, overwrite it?"));
    EXPECT_EQ(ReadFile(original).toLatin1(), cutShort);

    // Leaving another file loaded after an edit: OK asks for the name too.
    typeInto(QStringLiteral("x"));
    const QString other = path(QStringLiteral("other.rtf"));
    WriteFile(other, "{\\rtf1 other}");
    prompt_.answer(MsgResult::OK).cancel();
    ctrl().setFileName(other);
    EXPECT_EQ(prompt_.questions().size(), 4);
    EXPECT_EQ(ReadFile(original).toLatin1(), cutShort);
    EXPECT_EQ(ctrl().FileName(), original);  // not saved: the text stays

    // Saved under a name the user chose, the text is whole there: Save then writes as usual.
    const QString copy = path(QStringLiteral("copy.rtf"));
    prompt_.answerFile(copy);
    run("mnuFile_Save");
    EXPECT_EQ(ctrl().FileName(), copy);
    typeInto(QStringLiteral("y"));
    run("mnuFile_Save");
    EXPECT_EQ(prompt_.questions().size(), 5);
    EXPECT_TRUE(rtf::RtfToPlainText(ReadFile(copy)).startsWith(QStringLiteral("xy")));
    EXPECT_EQ(ReadFile(original).toLatin1(), cutShort);
}

// A file with parts the box has no place for (here a footnote) is not replaced
// without a question either; saved elsewhere, it is saved there as usual.
TEST_F(CommandTest, AFileWithPartsTheBoxCannotHoldIsNotSavedOverWithoutAsking) {
    const QByteArray withNote = "{\\rtf1\\ansi Text{\\super\\chftn{\\footnote \\pard Note\\par}} here\\par}";
    const QString original = path(QStringLiteral("noted.rtf"));
    WriteFile(original, withNote);
    ctrl().setFileName(original);
    ASSERT_EQ(ctrl().Text(), QStringLiteral("Text here"));
    prompt_.cancel();
    run("mnuFile_Save");
    EXPECT_EQ(ReadFile(original).toLatin1(), withNote);

    const QString copy = path(QStringLiteral("noted-copy.rtf"));
    prompt_.answerFile(copy);
    run("mnuFile_Save");
    typeInto(QStringLiteral("More "));
    run("mnuFile_Save");
    EXPECT_EQ(prompt_.questions().size(), 2);
    EXPECT_EQ(rtf::RtfToPlainText(ReadFile(copy)), QStringLiteral("More Text here"));
    EXPECT_EQ(ReadFile(original).toLatin1(), withNote);
}

TEST_F(CommandTest, MenuPrintPrintsTheSelectionAndTheButtonTheWholeText) {
    QStringList lines;
    for (int i = 0; i < 150; ++i) lines << QStringLiteral("Line %1 of a long note").arg(i);
    ctrl().setText(lines.join(QLatin1Char('\n')));
    click(QStringLiteral("print"));
    select(0, 10);
    run("mnuFile_Print");
    caretAt(0);
    run("mnuFile_Print");
    const QStringList files = printers_.files();
    ASSERT_EQ(files.size(), 3);
    const int whole = PdfPageCount(files.at(0));
    EXPECT_GE(whole, 3);
    EXPECT_EQ(PdfPageCount(files.at(1)), 1);
    EXPECT_GE(PdfPageCount(files.at(2)), 3);
}

TEST_F(CommandTest, WithoutAPrinterPrintingDoesNothing) {
    const vetext::PrinterFactory previous = vetext::InstallPrinterFactory([] { return nullptr; });
    ctrl().setText(QStringLiteral("text"));
    click(QStringLiteral("print"));
    run("mnuFile_Print");
    vetext::InstallPrinterFactory(previous);
    EXPECT_TRUE(printers_.files().isEmpty());
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

}  // namespace
}  // namespace edtest
