// The New and Register dialogs driven through their widgets on the fixture catalogue: each Add
// writes its row, the explorer shows it, and the user's mistakes get a message and write nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include "DialogFixture.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/frmNewDocument.h"
#include "app/registration/ui/newFolder.h"
#include "platform/clock/Clock.h"
#include "support/Modal.h"
#include "support/RecordingLauncher.h"

using namespace klv;
using registrationtest::RegistrationFixture;

namespace {

// Drives the New and Register dialogs through their widgets and checks each result twice: in the
// catalogue, through rows() and count(), and in the explorer, through the state both dialogs are
// given. A message or window that a click raises has to be dealt with inside that click, so the
// tests queue the prompt's answer, or arm WhenShown or answerPicker, before the step that raises
// it. Widgets are looked up by object name, so renaming one in a dialog fails the test that uses
// it.
class Dialogs : public registrationtest::DialogFixture {};

}  // namespace

TEST_F(Dialogs, TheNewDialogAddsACabinetAndAFolderAndRefusesADuplicate) {
    newFolder dialog(&state);
    dialog.show();
    QTabBar* tabs = find<QTabBar>(&dialog, "TabStrip1");
    chooseTab(tabs, "&Cabinet");
    auto* add = find<QPushButton>(&dialog, "Command1");
    EXPECT_FALSE(add->isEnabled()) << "nothing typed";
    type(find<QLineEdit>(&dialog, "Text3"), "Work 'A' %");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    // The name goes into the SQL text as it stands, so its quotes are doubled here. One row found
    // means that the quotes and the percent sign were stored as typed.
    EXPECT_EQ(rows("ObjectType = 'Cabinet' AND ObjectName = 'Work ''A'' %'", "ObjectName").size(), 1);

    EXPECT_EQ(state.currentKey(), "Work 'A' %\\") << "the explorer shows the new cabinet";

    state.NodeClick("Home\\");
    chooseTab(tabs, "&Folder");
    EXPECT_EQ(find<QLabel>(&dialog, "Label20")->text(), "Home\\") << "the explorer's folder is offered";
    // Lower case on purpose: the fixture holds "Letters", so the refusal shows that names
    // differing only in case count as duplicates. The count below finds that one row for the same
    // reason.
    type(find<QLineEdit>(&dialog, "Text8"), "letters");
    prompt.answer(MsgResult::OK);
    find<QPushButton>(&dialog, "Command4")->click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, "letters  already exists.");
    EXPECT_EQ(count("ObjectName = 'letters'"), 1) << "only the fixture's Letters";

    // The refusal left the dialog open. type() clears the box first, so the refused name does not
    // run into this one.
    type(find<QLineEdit>(&dialog, "Text8"), "Taxes");
    find<QPushButton>(&dialog, "Command4")->click();
    EXPECT_EQ(rows("ObjectName = 'Taxes'", "ObjectContainer"), QStringList{"Home\\"});
    EXPECT_TRUE(listed().contains("Taxes")) << listed().join(", ").toStdString();
}

TEST_F(Dialogs, TheLinkPageNeedsAnAddressAndRegistersIntoTheExplorersFolder) {
    Register dialog(&state);
    dialog.AsType = "Internet Links";
    dialog.show();
    auto* add = find<QPushButton>(&dialog, "Command13");
    // Typing starts in the link's first box.
    EXPECT_EQ(dialog.focusWidget(), find<QLineEdit>(&dialog, "ILinkName"));
    // DefaultLocation was not set, so the location comes from the node SetUp clicked in the
    // explorer.
    EXPECT_EQ(find<QLineEdit>(&dialog, "Text26")->text(), "Home\\");
    EXPECT_FALSE(add->isEnabled());
    type(find<QLineEdit>(&dialog, "Text20"), "https://example.org/x");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    // Only the address was typed. It serves as the item's name as well, so both columns hold the
    // same text.
    EXPECT_EQ(rows("FilePath = 'https://example.org/x'", "ObjectName"), QStringList{"https://example.org/x"});
    EXPECT_EQ(rows("FilePath = 'https://example.org/x'", "ObjectContainer"), QStringList{"Home\\"});
    EXPECT_TRUE(listed().contains("https://example.org/x")) << listed().join(", ").toStdString();
    // With the entry registered nothing is ready any more, so a second click cannot add the link
    // twice.
    EXPECT_FALSE(add->isEnabled());

    // An entry left ready is asked about on closing; Cancel registers nothing.
    type(find<QLineEdit>(&dialog, "Text20"), "https://example.org/y");
    prompt.answer(MsgResult::Cancel);
    dialog.reject();
    // The prompt counts questions over the whole test, so one question here also means that the
    // Add above asked nothing.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, "Internet Links Not Registered.\r\nPress \"OK\" to register.");
    EXPECT_EQ(count("FilePath = 'https://example.org/y'"), 0);
}

TEST_F(Dialogs, DroppedTextComesAsRichTextWhenItReadsAsSuchElseAsItsPlainText) {
    struct Case {
        QString rtf, plain, shown;
    };
    // In the first case the markup is read and the plain text ignored: the group {\b words} gives
    // only its text, so "Bold words" is shown. The other two hold no rich text, one being wrong
    // and one empty, and fall back to the plain text.
    const Case cases[] = {
        {R"({\rtf1\ansi Bold {\b words}\par})", "offered too", "Bold words"},
        {"not rich text at all", "the plain words", "the plain words"},
        {"", "only plain", "only plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.toStdString());
        Register dialog(&state);
        dialog.AsType = "Memo";
        dialog.setDroppedText(c.rtf, c.plain);
        // The \par ends a paragraph and can leave a line break behind the words, hence trimmed().
        EXPECT_EQ(find<QTextEdit>(&dialog, "RichTextBox1")->toPlainText().trimmed(), c.shown);
    }
}

TEST_F(Dialogs, DroppedTextThatCannotBeReadSaysGetDataFailedAndTheDialogOpensAllTheSame) {
    const int memos = count("ObjectType = 'Memo'");
    // A starting value no memo would have: if the dialog never opened, the check for an empty body
    // below would fail instead of passing by accident.
    QString body = "<dialog not shown>";
    klvtest::WhenShown<Register>([&](Register* d) {
        body = find<QTextEdit>(d, "RichTextBox1")->toPlainText();
        d->reject();
    });
    prompt.answer(MsgResult::OK);
    // Unlike the second case of the test above, there is no plain text to fall back on, so neither
    // form can be used. The call returns after the armed handler has rejected the dialog, and body
    // is filled by then.
    RegisterDroppedText("not rich text at all", std::nullopt, &state, nullptr);
    expectMessages({"Error: 461 - Get Data failed."});
    EXPECT_EQ(body, "") << "nothing that could not be read is offered as the memo";
    EXPECT_EQ(count("ObjectType = 'Memo'"), memos);
}

TEST_F(Dialogs, DroppedFilesAreRegisteredFromTheFilePageAndShownInTheExplorer) {
    put("a/one.txt");
    put("a/two.txt");
    // The dialog is never handed this collector. The file names reach it through the list that
    // FilesToRegister() returns, which has to be empty again after the Add.
    clsRegister collector;
    collector.InitRegister();
    for (const char* f : {"a/one.txt", "a/two.txt"}) collector.AddFileNameToRegister(path(f));

    Register dialog(&state);
    dialog.AsType = "Electronic Files";
    dialog.FileListInitialized = true;
    dialog.DefaultLocation = "Home\\Letters\\";
    // The first file's medium carries no label file yet.
    prompt.answer(MsgResult::OK);
    dialog.show();
    EXPECT_EQ(find<QLineEdit>(&dialog, "txtELocation")->text(), "Home\\Letters\\");
    // SetUp writes a label file only into b, so the volume and label of a are typed by hand.
    type(find<QLineEdit>(&dialog, "txtEVolume"), "VOLA");
    find<QComboBox>(&dialog, "txtEVolLabel")->setEditText("Shelf A");
    auto* add = find<QPushButton>(&dialog, "cmdEAdd");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    // One click registers both files. rows() sorts by ObjectID, so the list also fixes their
    // order, and the Label condition shows that the typed label reached both rows. The parentheses
    // keep the macro from splitting at the comma.
    EXPECT_EQ(
        rows("ObjectContainer = 'Home\\Letters\\' AND ObjectType = 'Electronic Files' AND Label = 'Shelf A'"),
        (QStringList{"one.txt", "two.txt"}));
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_EQ(state.currentKey(), "Home\\Letters\\");
    EXPECT_TRUE(listed().contains("one.txt") && listed().contains("two.txt"))
        << listed().join(", ").toStdString();
}

TEST_F(Dialogs, TheRegisterPagesChooseTheirLocationInTheProgramsFolderPicker) {
    Register dialog(&state);
    dialog.AsType = "Internet Links";
    dialog.show();
    // Reads the location box of each page and then DefaultLocation, four values in all, which is
    // why the expected lists hold the same path four times.
    const auto locations = [&] {
        return QStringList{find<QLineEdit>(&dialog, "txtELocation")->text(),
                           find<QLineEdit>(&dialog, "Text26")->text(),
                           find<QLineEdit>(&dialog, "txtMiscLocation")->text(), dialog.DefaultLocation};
    };
    const QStringList home(4, "Home\\");
    const QStringList letters(4, "Home\\Letters\\");
    ASSERT_EQ(find<QLineEdit>(&dialog, "Text26")->text(), "Home\\");

    QString startedOn;
    answerPicker(Answer::Pick, "Letters", &startedOn);
    // This button and the two pressed below each open the same picker. click() needs a button to
    // be enabled, not visible, so no page has to be brought to the front.
    find<QPushButton>(&dialog, "Command17")->click();
    EXPECT_EQ(startedOn, "Home\\") << "the picker starts on the location offered";
    EXPECT_EQ(locations(), letters) << "one choice sets all three pages";

    // Neither Escape nor the close box changes a location.
    for (const Answer answer : {Answer::Escape, Answer::CloseBox}) {
        answerPicker(answer);
        find<QPushButton>(&dialog, "cmdESelectFolder")->click();
        EXPECT_EQ(locations(), letters);
    }
    answerPicker(Answer::Pick, "Home", &startedOn);
    find<QPushButton>(&dialog, "Command5")->click();
    EXPECT_EQ(startedOn, "Home\\Letters\\");
    EXPECT_EQ(locations(), home);
}

TEST_F(Dialogs, TheNewFolderLocationComesFromTheProgramsFolderPicker) {
    newFolder dialog(&state);
    dialog.show();
    chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Folder");
    auto* location = find<QLabel>(&dialog, "Label20");
    auto* add = find<QPushButton>(&dialog, "Command4");
    auto* choose = find<QPushButton>(&dialog, "Command3");
    // With a name already typed, whether Add is enabled depends on the location alone.
    type(find<QLineEdit>(&dialog, "Text8"), "Taxes");
    ASSERT_EQ(location->text(), "Home\\");

    QString startedOn;
    answerPicker(Answer::Pick, "Letters", &startedOn);
    choose->click();
    EXPECT_EQ(startedOn, "Home\\");
    EXPECT_EQ(location->text(), "Home\\Letters\\");
    EXPECT_TRUE(add->isEnabled());

    // The close box keeps the location; Cancel empties it, and Add can no longer run.
    answerPicker(Answer::CloseBox);
    choose->click();
    EXPECT_EQ(location->text(), "Home\\Letters\\");
    // Escape acts as Cancel and empties the location here, whereas in the Register dialog it
    // leaves the location alone.
    answerPicker(Answer::Escape);
    choose->click();
    EXPECT_EQ(location->text(), "");
    EXPECT_FALSE(add->isEnabled());

    answerPicker(Answer::Pick, "Letters");
    choose->click();
    add->click();
    EXPECT_EQ(rows("ObjectName = 'Taxes'", "ObjectContainer"), QStringList{"Home\\Letters\\"});
}

TEST_F(Dialogs, ANewDocumentIsOpenedLikeADoubleClickOnlyWhenAutoOpenIsTicked) {
    addObject(db, 40, "proto", "Home\\", "Electronic Files",
              {{"MasterID", 40},
               {"FilePath", storedOf(put("b/proto.txt", "form"))},
               {"Type", "Text"},
               {"Arguments", "Yes"}});
    // Each news of rows is an hour later, so an opening after the registration shows in its stamp.
    ScopedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    // The registration's own news moves the clock. An item registered at 07:08:09 and opened after
    // that news is stamped 08:08:09 or later, while one left unopened keeps equal times.
    QObject::connect(&currentDatabase(), &CurrentDatabase::objectsChanged, &state,
                     [] { Clock::advance(3600 * 1000); });
    for (const bool autoOpen : {false, true}) {
        SCOPED_TRACE(autoOpen);
        // Each pass makes a file of its own, so the query by name below finds one row. The folder
        // b carries a label file, and no answer is queued for a label question.
        const QString made = path(autoOpen ? "b/opened.txt" : "b/kept.txt");
        klvtest::RecordingLauncher desktop;
        Register dialog(&state);
        dialog.AsType = "Electronic Files";
        dialog.DefaultLocation = "Home\\Letters\\";
        dialog.show();
        bool chosen = false;
        // The chooser's result is set directly in its fields and accepted. The Register dialog
        // then copies the prototype, so the file exists before Add is pressed.
        klvtest::WhenShown<frmNewDocument>([&](frmNewDocument* chooser) {
            chosen = true;
            chooser->NewFilePath = made;
            chooser->prototypeFilePath = path("b/proto.txt");
            chooser->objID = 40;
            chooser->accept();
        });
        find<QPushButton>(&dialog, "cmdENewDocument")->click();
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(QFileInfo::exists(made)) << "the prototype was copied";
        auto* open = find<QCheckBox>(&dialog, "chkAutoOpen");
        ASSERT_TRUE(open->isEnabled());
        open->setChecked(autoOpen);
        find<QPushButton>(&dialog, "cmdEAdd")->click();

        const QString where = "ObjectName = '" + QFileInfo(made).fileName() + "'";
        ASSERT_EQ(count(where), 1);
        // Compares the two columns of the same row, so the test needs no exact time and the hours
        // added in the first pass do not disturb the second.
        const bool stamped = rows(where, "LastAccessed") != rows(where, "Modified");
        if (autoOpen) {
            EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(made)});
            EXPECT_TRUE(stamped) << "opening stamps the item";
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty());
            EXPECT_FALSE(stamped);
        }
        // Add resets the option in both passes, so a tick does not carry over to the next entry.
        EXPECT_FALSE(open->isChecked());
        EXPECT_FALSE(open->isEnabled());
    }
}
