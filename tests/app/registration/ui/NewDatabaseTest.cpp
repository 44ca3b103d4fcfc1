// Creating a catalogue on the New dialog's Database tab: the file is made beside its place and
// takes it only when complete, so a failure costs no file, the open catalogue included; it starts
// with a login that asks for nothing, and it becomes current only when the user says so. A
// read-only catalogue offers nothing but a new one, and the Register dialog writes nothing to it.
#include <QDir>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include "DialogFixture.h"
#include "app/database/dbclass.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/newFolder.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"

using namespace klv;

namespace {

class NewDatabase : public registrationtest::DialogFixture {
protected:
    // The files of the test's folder: a temporary file left behind shows here.
    QStringList folderFiles() {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static QStringList tabCaptions(newFolder& dialog) {
        QTabBar* tabs = find<QTabBar>(&dialog, "TabStrip1");
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
        return captions;
    }
    static bool closes(QWidget& dialog) {
        return QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000);
    }
    // Another catalogue beside the current one, holding a cabinet.
    QString otherCatalogue() {
        const QString p = makeDb("other.klv");
        const dao::DatabasePtr other = rawOpen(p);
        addObject(other, 1, "Kept", QVariant(), "Cabinet");
        other->Close();
        // Making it passed through the current connection: take it afresh.
        db = OpenKlvDatabase(file);
        return p;
    }
    // Every row of table Object, to show that nothing was written.
    QStringList snapshot() { return rows("1 = 1", "ObjectID") + rows("1 = 1", "ObjectName"); }
};

}  // namespace

TEST_F(NewDatabase, ANewCatalogueHasAnAdminLoginThatAsksForNothingAndNoKeepsTheCurrentOne) {
    const QString target = path("fresh.klv");
    const QStringList before = folderFiles();
    newFolder dialog(&state);
    prompt.answerFile(target).answer(MsgResult::No);
    dialog.show();
    chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Database");
    ASSERT_TRUE(closes(dialog));

    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.question(0).file.title, "Create Database");
    const auto& question = prompt.question(1);
    EXPECT_EQ(question.text, "Do you want to connect with this database?");
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.caption, "Velmora KLV");
    // Only the new file was added beside the others: no temporary file is left.
    EXPECT_EQ(folderFiles(), QStringList(before) << "fresh.klv");
    const QList<klvtest::UserRow> logins = users(target);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.at(0).name.toString(), "admin");
    EXPECT_TRUE(logins.at(0).password.isNull() || logins.at(0).password.toString().isEmpty());
    // A login without a password is no login: connecting asks for nothing.
    EXPECT_EQ(RunLoginStep(target, host, DatabaseConnectText()).result, LoginStepResult::NoLogin);
    EXPECT_FALSE(host.events.join(" ").contains("LoginWindow")) << host.events.join(" | ").toStdString();

    // No: the catalogue and the explorer stay as they were.
    EXPECT_EQ(dbstate().CurrentDbPath, file);
    EXPECT_TRUE(HasOpenConnection());
    EXPECT_TRUE(state.tree().contains("Home\\Letters\\"));
    EXPECT_TRUE(listed().contains("Letters"));
    EXPECT_EQ(FindMRUEntry(target), -1) << "a catalogue not connected is not a recent one";
}

TEST_F(NewDatabase, YesMakesTheNewCatalogueCurrentWithAnEmptyExplorerAndTheCabinetTabForItsFirstCabinet) {
    const QString target = path("fresh.klv");
    newFolder dialog(&state);
    prompt.answerFile(target).answer(MsgResult::Yes);
    dialog.show();
    chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Database");
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for the first cabinet";
    EXPECT_EQ(dbstate().CurrentDbPath, target);
    EXPECT_FALSE(dbstate().LoginPassed);
    EXPECT_TRUE(host.events.contains("currentChanged:fresh")) << host.events.join(" | ").toStdString();
    // The next start opens it, as it opens a catalogue opened from the File menu.
    EXPECT_EQ(FindMRUEntry(target), 0);
    EXPECT_FALSE(state.tree().contains("Home\\"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(find<QTabBar>(&dialog, "TabStrip1")->currentIndex(), 0);
    EXPECT_TRUE(find<QWidget>(&dialog, "Frame2(0)")->isVisible());

    type(find<QLineEdit>(&dialog, "Text3"), "First");
    find<QPushButton>(&dialog, "Command1")->click();
    const dao::DatabasePtr fresh = OpenKlvDatabase(target);
    EXPECT_EQ(column(fresh->OpenRecordset("SELECT ObjectName FROM Object WHERE ObjectType = 'Cabinet'"),
                     "ObjectName"),
              QStringList{"First"});
    EXPECT_TRUE(state.tree().contains("First\\"));
    // The old catalogue got nothing.
    EXPECT_EQ(column(rawOpen(file, true)
                         ->OpenRecordset("SELECT ObjectName FROM Object WHERE ObjectName = "
                                         "'First'"),
                     "ObjectName"),
              QStringList());
    dialog.close();
}

// A creation that fails part-way: the file chosen, another catalogue or the open one, is
// still there byte for byte, nothing is left beside it, and the file dialog is offered again.
TEST_F(NewDatabase, AFailedCreationKeepsTheFileItWasToReplace) {
    const QString other = otherCatalogue();
    struct Case {
        const char* label;
        QString target;
        bool open;  // the open catalogue: the file dialog asks before closing it
    } const cases[] = {{"another catalogue", other, false}, {"the open catalogue", file, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt.clear();
        const QByteArray before = klvtest::FileDigest(c.target);
        const QStringList files = folderFiles();
        dbclass::setYieldHook([] { throw dao::DaoError(dao::jet::DiskFull, "Disk full."); });
        prompt.answerFile(c.target);
        if (c.open) prompt.answer(MsgResult::Yes);
        prompt.answer(MsgResult::OK);  // the creation's error
        prompt.cancel();               // the file dialog offered again
        newFolder dialog(&state);
        dialog.show();
        chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Database");
        EXPECT_TRUE(closes(dialog));
        dbclass::setYieldHook({});

        EXPECT_EQ(klvtest::FileDigest(c.target), before);
        EXPECT_EQ(folderFiles(), files);
        const QStringList texts = prompt.messageTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().startsWith("Error ")) << texts.join(" | ").toStdString();
        EXPECT_EQ(prompt.lastQuestion().kind, PromptKind::Files) << "offered again";
        if (!c.open) {
            EXPECT_EQ(dbstate().CurrentDbPath, file);
            EXPECT_TRUE(state.tree().contains("Home\\Letters\\"));
        }
    }
    // The open catalogue was closed on the user's word, and opens again as it was.
    const dao::DatabasePtr again = OpenKlvDatabase(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(column(again->OpenRecordset("SELECT ObjectName FROM Object WHERE ObjectID = 3"), "ObjectName"),
              QStringList{"Letters"});
}

TEST_F(NewDatabase, ACompleteCatalogueTakesThePlaceOfTheFileChosen) {
    const QString other = otherCatalogue();
    prompt.answerFile(other).answer(MsgResult::No);
    newFolder dialog(&state);
    dialog.show();
    chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Database");
    ASSERT_TRUE(closes(dialog));
    const QList<klvtest::UserRow> logins = users(other);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.at(0).name.toString(), "admin");
    EXPECT_EQ(rawOpen(other, true)->OpenRecordset("SELECT COUNT(*) AS n FROM Object")->Field("n").toInt(), 0);
    EXPECT_EQ(dbstate().CurrentDbPath, file);
}

// Another program in the middle of a write to the chosen file: replacing it now would leave
// that program writing into a file without a name. The file stays, and the user is told.
TEST_F(NewDatabase, ACatalogueAnotherProgramIsWritingIsNotReplaced) {
    const QString other = otherCatalogue();
    const QStringList files = folderFiles();
    dao::DBEngine::SetBusyTimeout(100);
    const dao::DatabasePtr writer = rawOpen(other);
    writer->BeginTrans(true);
    addObject(writer, 2, "Written meanwhile", QVariant(), "Cabinet");
    prompt.answerFile(other).answer(MsgResult::OK).cancel();
    newFolder dialog(&state);
    dialog.show();
    chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Database");
    EXPECT_TRUE(closes(dialog));
    EXPECT_EQ(prompt.messageTexts(), QStringList{"The database " + other +
                                                 " is in use by another program, so it was not replaced."});
    writer->CommitTrans();
    writer->Close();
    EXPECT_EQ(column(rawOpen(other, true)->OpenRecordset("SELECT ObjectName FROM Object ORDER BY ObjectID"),
                     "ObjectName"),
              QStringList({"Kept", "Written meanwhile"}))
        << "the other program's write is in the file of that name";
    EXPECT_EQ(folderFiles(), files) << "nothing is left beside it";
}

TEST_F(NewDatabase, OnAReadOnlyCatalogueTheNewDialogOffersOnlyANewDatabaseAndWritesNothing) {
    makeReadOnly();
    const QByteArray before = klvtest::FileDigest(file);
    const QStringList rowsBefore = snapshot();
    newFolder dialog(&state);
    prompt.cancel();  // the file dialog the Database tab opens at once
    dialog.show();
    EXPECT_TRUE(closes(dialog)) << "cancelling the file dialog closes the dialog";
    EXPECT_EQ(tabCaptions(dialog), QStringList{"&Database"});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).file.title, "Create Database");
    EXPECT_EQ(snapshot(), rowsBefore);
    EXPECT_EQ(klvtest::FileDigest(file), before);
}

// A read-only catalogue left for a new one: the new one is current and the dialog offers all
// its tabs again, on the Cabinet tab for the first cabinet.
TEST_F(NewDatabase, ANewCatalogueMadeFromAReadOnlyOneGetsAllTabsBack) {
    makeReadOnly();
    const QByteArray before = klvtest::FileDigest(file);
    const QString target = path("fresh.klv");
    prompt.answerFile(target).answer(MsgResult::Yes);
    newFolder dialog(&state);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dbstate().CurrentDbPath == target; }, 3000));
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dbstate().DbReadOnly);
    EXPECT_EQ(tabCaptions(dialog), (QStringList{"&Cabinet", "&Folder", "&Database"}));
    EXPECT_EQ(find<QTabBar>(&dialog, "TabStrip1")->currentIndex(), 0);
    type(find<QLineEdit>(&dialog, "Text3"), "First");
    find<QPushButton>(&dialog, "Command1")->click();
    EXPECT_EQ(column(OpenKlvDatabase(target)->OpenRecordset("SELECT ObjectName FROM Object"), "ObjectName"),
              QStringList{"First"});
    EXPECT_EQ(klvtest::FileDigest(file), before);
    dialog.close();
}

// The main window keeps Register off on a read-only catalogue; a dialog opened anyway (the
// notification menu, a drop) refuses each Add with a message and writes nothing.
TEST_F(NewDatabase, TheRegisterDialogWritesNothingToAReadOnlyCatalogue) {
    makeReadOnly();
    const QByteArray before = klvtest::FileDigest(file);
    const QStringList rowsBefore = snapshot();
    Register dialog(&state);
    dialog.AsType = "Internet Links";
    dialog.show();
    type(find<QLineEdit>(&dialog, "Text20"), "https://example.org/ro");
    auto* add = find<QPushButton>(&dialog, "Command13");
    ASSERT_TRUE(add->isEnabled());
    prompt.answer(MsgResult::OK);
    add->click();
    ASSERT_EQ(prompt.questions().size(), 1) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("read-only"))
        << prompt.messageTexts().at(0).toStdString();
    EXPECT_EQ(snapshot(), rowsBefore);
    EXPECT_EQ(klvtest::FileDigest(file), before);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(listed().contains("https://example.org/ro"));
    dialog.done(0);
}
