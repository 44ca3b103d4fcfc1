// The one open routine: same path, read-only files, working copies, vanished files, files
// the engine does not recognise.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/DbFixture.h"

#include <QGuiApplication>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/DatabaseMaintenance.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "platform/dao/Database.h"
#include "platform/fso/Fso.h"

using namespace klv;
using klvtest::DbFixture;

// Opens small databases through OpenKlvDatabase and checks which file is really used, what the
// shared state in dbstate() says afterwards and what is left on disk. CurrentDbPath is the path
// that was asked for and WorkingDbPath the file that was opened; they differ when a private copy
// stands in for a read-only file in a read-only folder. Files and folders are made first and then
// marked through attributes, since the open routine decides by those marks. Failed opens must
// leave no current path, no connection and no working copy.
class OpenDb : public DbFixture {
protected:
    // The folders must exist before databases can be made in them. The state is reset last, so
    // each test starts with no current database.
    void SetUp() override {
        DbFixture::SetUp();
        QDir().mkpath(path("ro"));
        QDir().mkpath(path("rw"));
        a = makeDb("rw/a.klv");
        b = makeDb("rw/b.klv");
        ResetDbState();
    }
    // Reads the folder anew on each call and lists only files carrying the prefix of working
    // copies, so other temporary files there do not disturb the counts.
    QStringList workingCopies() const {
        return QDir(WorkingCopyFolder()).entryList({"klvdb-*"}, QDir::Files);
    }
    QString a, b;
};

TEST_F(OpenDb, TheSamePathReturnsTheSameConnection) {
    dao::DatabasePtr first = OpenKlvDatabase(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_EQ(dbstate().WorkingDbPath, a);
    EXPECT_FALSE(dbstate().DbReadOnly);
    // The read-only test is not made again for the path that is current.
    attributes.setAttributes(a, attr::ReadOnly);
    EXPECT_EQ(OpenKlvDatabase(dbstate().CurrentDbPath), first);
    EXPECT_FALSE(dbstate().DbReadOnly);
    // Another spelling is another path: closed and opened again.
    const QString other = path("rw/../rw/a.klv");
    dao::DatabasePtr again = OpenKlvDatabase(other);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    // Holding a pointer does not keep a connection usable: a switch closes it for everyone who
    // still has it.
    EXPECT_FALSE(first->IsOpen());
    EXPECT_TRUE(dbstate().DbReadOnly);
    expectMessages({});
}

// A read-only file alone does not call for a copy. While its folder can be written, the file
// itself is opened, only without the right to change it.
TEST_F(OpenDb, AReadOnlyFileInAWritableFolderOpensInPlace) {
    attributes.setAttributes(a, attr::ReadOnly);
    dao::DatabasePtr db = OpenKlvDatabase(a);
    ASSERT_TRUE(db);
    EXPECT_TRUE(dbstate().DbReadOnly);
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_EQ(dbstate().WorkingDbPath, a);
    EXPECT_TRUE(workingCopies().isEmpty());
}

TEST_F(OpenDb, ACatalogueTheSystemWillNotLetUsWriteOpensReadOnly) {
    // A read-only mount: no read-only attribute anywhere, yet nothing may be written there.
    attributes.setUnwritable(path("rw"));
    dao::DatabasePtr db = OpenKlvDatabase(a);
    ASSERT_TRUE(db);
    EXPECT_TRUE(dbstate().DbReadOnly);
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_EQ(dbstate().WorkingDbPath, a);
    // A file of its own that the system refuses, in a folder it allows.
    ResetDbState();
    attributes.setUnwritable(path("rw"), false);
    attributes.setUnwritable(b);
    // The question is answered for each file by itself: b is refused while a, in the same folder,
    // may be written again.
    EXPECT_TRUE(IsReadOnlyDatabase(b));
    EXPECT_FALSE(IsReadOnlyDatabase(a));
    expectMessages({});
}

TEST_F(OpenDb, AReadOnlyFileInAReadOnlyFolderOpensFromAPrivateCopy) {
    const QString file = path("ro/c.klv");
    // The copy is made before the file and its folder are marked read-only, as it has to be
    // written there first. Both marks are needed for the private copy.
    ASSERT_TRUE(QFile::copy(a, file));
    attributes.setAttributes(file, attr::ReadOnly);
    attributes.setAttributes(path("ro"), attr::ReadOnly);
    dao::DatabasePtr db = OpenKlvDatabase(file);
    ASSERT_TRUE(db);
    EXPECT_TRUE(dbstate().DbReadOnly);
    // The state keeps the path the user chose, while the connection's own name is the copy. Code
    // that shows or compares the database's path must use the first, not db->Name().
    EXPECT_EQ(dbstate().CurrentDbPath, file);
    const QString copy = dbstate().WorkingDbPath;
    EXPECT_NE(copy, file);
    EXPECT_TRUE(IsWorkingCopy(copy));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(db->Name(), copy);
    // The private folder is the user's alone.
    EXPECT_EQ(QFileInfo(fso::PrivateTempFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    // Opening another database deletes the copy, read-only though it is.
    attributes.setAttributes(copy, attr::ReadOnly);
    ASSERT_TRUE(OpenKlvDatabase(b));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(workingCopies().isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

// Each case is one way for a connection to end. The loop opens the file afresh, sees exactly one
// copy, runs the case and expects the copy gone and the original still there.
TEST_F(OpenDb, WorkingCopiesGoOnEveryClosePath) {
    const QString file = path("ro/c.klv");
    ASSERT_TRUE(QFile::copy(a, file));
    attributes.setAttributes(file, attr::ReadOnly);
    attributes.setAttributes(path("ro"), attr::ReadOnly);
    struct Case {
        const char* label;
        std::function<void()> close;
    };
    const QList<Case> cases = {
        {"empty path", [] { OpenKlvDatabase(QString()); }},
        {"release (shut-down, backup)", [] { ReleaseConnection(); }},
        {"state reset", [] { ResetDbState(); }},
        {"connection closed elsewhere, then reopened",
         [&] {
             // Closing the connection directly leaves CurrentDbPath set, so the next open gets the
             // current path with a dead connection and has to open again. Finding one copy
             // afterwards shows that copies do not pile up.
             dbstate().CurrentDb->Close();
             EXPECT_FALSE(HasOpenConnection());
             const dao::DatabasePtr reopened = OpenKlvDatabase(dbstate().CurrentDbPath);
             // A failed ASSERT leaves only this lambda, not the test; the checks after the call in
             // the loop still run.
             ASSERT_TRUE(reopened);
             EXPECT_TRUE(reopened->IsOpen());
             EXPECT_EQ(workingCopies().size(), 1);
             ReleaseConnection();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(OpenKlvDatabase(file));
        ASSERT_EQ(workingCopies().size(), 1);
        c.close();
        EXPECT_TRUE(workingCopies().isEmpty());
        EXPECT_TRUE(QFile::exists(file));
    }
}

TEST_F(OpenDb, StaleCopiesAreCleanedAtStartUp) {
    const QString folder = WorkingCopyFolder();
    for (const char* name :
         {"klvdb-AAAAAA.tmp", "klvdb-BBBBBB.tmp", "klvdb-BBBBBB.tmp-journal", "other.tmp"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The result counts copies, not files: the journal is removed along with its copy but does not
    // add to the 2. The file other.tmp stays because its name lacks the prefix.
    EXPECT_EQ(CleanStaleWorkingCopies(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"other.tmp"});
    // Only copies in the private folder are ever deleted.
    DeleteWorkingCopy(a);
    EXPECT_TRUE(QFile::exists(a));
}

// A path is a working copy only if it has such a name and also lies directly in the working-copy
// folder. Either condition alone is not enough, and deletion obeys the same rule.
TEST_F(OpenDb, OnlyTheProgramsOwnCopiesAreWorkingCopies) {
    const QString folder = WorkingCopyFolder();
    QString error;
    const QString copy = CreateWorkingCopy(a, &error);
    ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
    // A whole database with the same tables (copied through the engine, so not byte for byte).
    auto tables = [&](const QString& file) {
        QStringList names;
        dao::DatabasePtr db = rawOpen(file, true);
        for (const dao::TableDef& t : db->TableDefs()) names << t.name;
        db->Close();
        return names;
    };
    EXPECT_EQ(tables(copy), tables(a));
    const QString other = fso::CreateTempFile(QStringLiteral("klv"));  // another file of the folder
    // A copy's name elsewhere: beside the database, and in a folder within the working-copy folder.
    const QString name = QFileInfo(copy).fileName();
    QDir().mkpath(folder + "/sub");
    const QString outside = path(name);
    const QString below = folder + "/sub/" + name;
    for (const QString& p : {outside, below}) ASSERT_TRUE(QFile::copy(copy, p));
    // The spelling with "/./" leads to the same file and is accepted, so paths are tidied before
    // the comparison. The same name one folder deeper or beside the database is refused, as are
    // another file of the right folder and the empty path.
    const std::pair<QString, bool> paths[] = {
        {copy, true},     {folder + "/./" + name, true},
        {a, false},       {other, false},
        {outside, false}, {below, false},
        {"", false},
    };
    for (const auto& [p, isCopy] : paths) EXPECT_EQ(IsWorkingCopy(p), isCopy) << p.toStdString();
    for (const QString& p : {other, outside, below}) {
        DeleteWorkingCopy(p);
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    }
    // A copy goes with the journal an interrupted write left beside it, read-only or not.
    QFile journal(copy + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    // The journal is closed before the deletion because some systems refuse to delete a file that
    // is still open.
    journal.close();
    attributes.setAttributes(copy, attr::ReadOnly);
    DeleteWorkingCopy(copy);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(journal.fileName()));
}

// An empty result is the sign of failure, with the reason in error. Only the start of that text is
// compared, since the end depends on what went wrong. The copy begun for the missing source must
// be gone as well.
TEST_F(OpenDb, AWorkingCopyThatCannotBeFilledLeavesNothing) {
    QString error;
    const QString gone = path("rw/gone.klv");
    EXPECT_EQ(CreateWorkingCopy(gone, &error), QString());
    EXPECT_TRUE(error.startsWith("No working copy of " + gone + " could be made: ")) << error.toStdString();
    EXPECT_TRUE(workingCopies().isEmpty());
}

TEST_F(OpenDb, NoUsableTemporaryFolderAbortsTheOpen) {
    const QString file = path("ro/c.klv");
    ASSERT_TRUE(QFile::copy(a, file));
    attributes.setAttributes(file, attr::ReadOnly);
    attributes.setAttributes(path("ro"), attr::ReadOnly);
    // The folder for working copies is taken by a file: no copy can be made there.
    const QString blocked = path("blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetWorkingCopyFolder(blocked);
    prompt.answer(MsgResult::OK);
    // Without a copy the open is given up; it does not fall back to the original in its read-only
    // folder.
    EXPECT_FALSE(OpenKlvDatabase(file));
    expectMessages({"No working copy of " + file + " could be made: the temporary folder cannot be used."});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(HasOpenConnection());
    EXPECT_EQ(QDir(blocked).entryList(QDir::Files), QStringList());
    // The folder setting is not part of the fixture, so it is put back here for the tests that
    // follow.
    SetWorkingCopyFolder(QString());
}

TEST_F(OpenDb, OpeningSwitchingAndClosingAreAnnounced) {
    QStringList news;
    CurrentDatabase& current = currentDatabase();
    auto name = [](const QString& p) { return QFileInfo(p).fileName(); };
    // The connections are kept because the lambdas refer to locals of this test. They are cut
    // before those locals go, otherwise a later signal would write into a list that no longer
    // exists.
    const QList<QMetaObject::Connection> connections{
        QObject::connect(&current, &CurrentDatabase::opened,
                         [&](const QString& p) { news << "opened " + name(p); }),
        QObject::connect(&current, &CurrentDatabase::closed, [&] { news << "closed"; }),
        QObject::connect(&current, &CurrentDatabase::readOnlyChanged,
                         [&](bool ro) { news << (ro ? "read-only" : "writable"); })};
    attributes.setAttributes(b, attr::ReadOnly);

    ASSERT_TRUE(OpenKlvDatabase(a));
    ASSERT_TRUE(OpenKlvDatabase(a));  // already current: no news
    ASSERT_TRUE(OpenKlvDatabase(b));
    ASSERT_TRUE(OpenKlvDatabase(a));
    CloseCurrentDatabase();
    CloseCurrentDatabase();  // none current: no news
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);

    // A switch gives no "closed", only the final close does. The read-only state is announced only
    // when it changes, so the first open of a, already writable, brings none. On the switch to b
    // it comes before "opened", so whoever listens for "opened" already knows the new state.
    EXPECT_EQ(news, QStringList(
                        {"opened a.klv", "read-only", "opened b.klv", "writable", "opened a.klv", "closed"}));
    expectMessages({});
}

TEST_F(OpenDb, AVanishedFileIsReportedOnce) {
    ASSERT_TRUE(OpenKlvDatabase(a));
    // The flag says that the Explorer window is open, which is why the host is told "lost" before
    // "stateChanged". The next test leaves it unset and expects the second event alone.
    dbstate().OpenWindowFlags = openwindow::Explorer;
    ASSERT_TRUE(QFile::remove(a));
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(dbstate().CurrentDbPath));
    expectMessages({a + " is no longer accessible."});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(prompt.question(0).shownCaption(), "Klv");
    EXPECT_EQ(host.events, QStringList({"lost", "stateChanged"}));
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(dbstate().CurrentDb);
    // Later calls with the now empty path return nothing silently.
    EXPECT_FALSE(OpenKlvDatabase(dbstate().CurrentDbPath));
    // The list covers every box since the start of the test, so finding the same single text again
    // shows that the second call added none.
    expectMessages({a + " is no longer accessible."});
}

TEST_F(OpenDb, WithoutWindowsTheExplorerIsLeftAlone) {
    ASSERT_TRUE(OpenKlvDatabase(a));
    ASSERT_TRUE(QFile::remove(a));
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(a));
    EXPECT_EQ(host.events, QStringList({"stateChanged"}));
}

TEST_F(OpenDb, AnEmptyPathReleasesTheConnection) {
    dao::DatabasePtr db = OpenKlvDatabase(a);
    ASSERT_TRUE(db);
    // Passing an empty path is a way of closing: the current connection ends and the state is
    // emptied, with no message.
    EXPECT_FALSE(OpenKlvDatabase(QString()));
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(dbstate().CurrentDb);
    expectMessages({});
}

// The file that is missing here was never current, so the error of the open itself is shown
// instead of the notice that the database is no longer accessible.
TEST_F(OpenDb, AMissingFileIsAnOpenError) {
    ASSERT_TRUE(OpenKlvDatabase(a));
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(path("rw/none.klv")));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error # 3024:"));
    // The switch closed the previous database: none is current.
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(HasOpenConnection());
}

TEST_F(OpenDb, AnUnrecognisedFileOffersTheRepair) {
    const QString file = path("rw/text.klv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text, not a catalogue");
    }
    // The bytes are kept so that the end of the test can show the refused repair wrote nothing to
    // the file.
    const QByteArray before = readAll(file);
    const QString question = "Invalid Database Version. - " + file + ".\r\n" +
                             "The database may be damaged. Press \"OK\" to repair the database.";

    // Cancel: nothing opened, the default pointer back.
    klv::SetBusyPointer(true);
    prompt.answer(MsgResult::Cancel);
    EXPECT_FALSE(OpenKlvDatabase(file));
    expectMessages({question});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass stayed";

    // OK: the file itself goes to the repair, which refuses what is not a document database.
    prompt.clear();
    // Two boxes are expected, so two answers are queued: one accepts the repair, the other closes
    // the error with which it refuses the file.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(file));
    ASSERT_EQ(prompt.messageTexts().size(), 2);
    EXPECT_EQ(prompt.messageTexts().at(0), question);
    EXPECT_TRUE(prompt.messageTexts().at(1).startsWith("Error # 3343:"));
    EXPECT_EQ(readAll(file), before);
    EXPECT_TRUE(workingCopies().isEmpty());
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

// The repair offered runs as every repair of the program does (in its window): one the user
// stopped opens nothing and says nothing more, the file as it was.
TEST_F(OpenDb, TheRepairOfferedRunsAsEveryRepairDoes) {
    const QString file = path("rw/text.klv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text, not a catalogue");
    }
    const QByteArray before = readAll(file);
    QStringList ran;
    // Takes the place of the program's repair window: it notes the path and returns an empty
    // optional, which stands for a repair the user stopped. The repair itself is never run.
    klv::SetRepairRunner([&](const QString& p, const klv::RepairOfFile&, QObject*) {
        ran << p;
        return std::optional<dao::RepairReport>();
    });
    // The destructor removes the runner even when an ASSERT leaves the test early. It is declared
    // after ran and so destroyed before it, which matters because the runner holds a reference to
    // that list.
    struct Uninstall {
        ~Uninstall() { klv::SetRepairRunner({}); }
    } uninstall;
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(file));
    EXPECT_EQ(ran, QStringList{file});
    // Only the question was shown. A stopped repair adds no error box, whereas the refused one in
    // the test before did.
    expectMessages({"Invalid Database Version. - " + file + ".\r\n" +
                    "The database may be damaged. Press \"OK\" to repair the database."});
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass stayed";
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

// A read-only file in a read-only folder is normally opened through a copy, so the unreadable file
// is first met there. The question must still name the file the user chose, and the copy must be
// gone once the repair has refused it.
TEST_F(OpenDb, TheRepairWorksOnTheDatabaseNotItsCopy) {
    const QString file = path("ro/text.klv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a catalogue either");
    }
    attributes.setAttributes(file, attr::ReadOnly);
    attributes.setAttributes(path("ro"), attr::ReadOnly);
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    EXPECT_FALSE(OpenKlvDatabase(file));
    ASSERT_EQ(prompt.messageTexts().size(), 2);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Invalid Database Version. - " + file + "."));
    EXPECT_TRUE(workingCopies().isEmpty());
}
