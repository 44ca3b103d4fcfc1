// The full connect and the main window's connect command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/DbFixture.h"

#include <QGuiApplication>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/ConnectDatabase.h"
#include "app/database/DatabaseConnector.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

using namespace klv;
using klvtest::DbFixture;

namespace {
// Compared with the whole message, so a change of its wording fails the login tests.
const QString kWrongLogin = "Invalid Login Name or Password. Please try again.";
}

// Gives each test two ordinary databases and the means to make those that a connect refuses or
// asks a login for. The makers write through a raw connection of their own and close it, so a file
// is at rest before it is connected.
class Connecting : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        a = makeDb("a.klv");
        b = makeDb("b.klv");
        // Making the files must not count as opening them: tests that expect no previous database
        // rely on starting with none current.
        ResetDbState();
    }
    // A database of another version.
    QString makeOtherVersion(const QString& name) {
        const QString file = makeDb(name);
        ResetDbState();
        dao::DatabasePtr db = rawOpen(file);
        // There is no WHERE, so each row of Custom gets the value, the version row among them. The
        // databases these tests expect to connect carry "1.0" there.
        db->Execute("UPDATE Custom SET ParamValue = '2.0'");
        db->Close();
        return file;
    }
    // A database with a login, and without ScanDirs (so an upgrade would show).
    QString makeLoginDb(const QString& name, const QVariant& password) {
        const QString file =
            makeRawDb(name, {schema::ObjectTable(), schema::UserTabTable(), schema::CustomTable()});
        dao::DatabasePtr db = rawOpen(file);
        // With a valid version row the version check passes, so the login alone decides whether
        // the connect succeeds.
        addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", "1.0"}});
        addRow(db, "UserTab", {{"LoginName", "ann"}, {"LoginPassword", password}});
        db->Close();
        return file;
    }
    // A database whose login is "ann" with the password "pw".
    QString makeAnnDb(const QString& name) { return makeLoginDb(name, HashLoginPassword("pw")); }
    // Looks through a connection of its own instead of the current one, so it can be asked while a
    // login window is up without disturbing the state under test.
    bool hasScanDirs(const QString& file) {
        dao::DatabasePtr db = rawOpen(file, true);
        const bool has = db->HasTable("ScanDirs");
        db->Close();
        return has;
    }
    QString a, b;
    // Real digests take most of a second; the count is part of the stored form.
    ScopedLoginDigestIterations fastDigests{1000};
};

TEST_F(Connecting, ConnectDatabaseMakesThePathCurrent) {
    // Starting with another database open shows that the connect replaces the current one, not
    // merely fills an empty state.
    ASSERT_TRUE(OpenKlvDatabase(a));
    dao::DatabasePtr db = ConnectDatabase(b, DatabaseConnectText());
    ASSERT_TRUE(db);
    EXPECT_EQ(dbstate().CurrentDbPath, b);
    EXPECT_EQ(dbstate().CurrentDb, db);
    ASSERT_TRUE(dbstate().MainWorkspace);
    EXPECT_EQ(dbstate().MainWorkspace->Name(), "MainWs");
    EXPECT_EQ(dbstate().MainWorkspace->UserName(), "admin");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass stayed";
    expectMessages({});
}

TEST_F(Connecting, AMissingOrEmptyPathChangesNothing) {
    dao::DatabasePtr before = OpenKlvDatabase(a);
    // One path is empty, the other names a file that was never made. At this level both fail
    // without a message; the question about creating a database belongs to the connect command,
    // tested further down.
    for (const QString& p : {QString(), path("none.klv")}) {
        EXPECT_FALSE(ConnectDatabase(p, DatabaseConnectText()));
        EXPECT_EQ(dbstate().CurrentDb, before);
        EXPECT_EQ(dbstate().CurrentDbPath, a);
    }
    expectMessages({});
}

TEST_F(Connecting, AFailedVersionCheckRestoresThePreviousDatabase) {
    const QString other = makeOtherVersion("v2.klv");
    struct Case {
        const char* label;
        QString previous;
    };
    for (const Case& c : {Case{"with a database current", a}, Case{"with none current", QString()}}) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        prompt.clear();
        if (!c.previous.isEmpty()) {
            ASSERT_TRUE(OpenKlvDatabase(c.previous));
        }
        // The version message is a prompt and takes an answer, so one is queued in each round
        // after the clear.
        prompt.answer(MsgResult::OK);
        EXPECT_FALSE(ConnectDatabase(other, DatabaseConnectText()));
        expectMessages({other + "\r\nInvalid Database Version."});
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
        EXPECT_EQ(dbstate().CurrentDbPath, c.previous);
        EXPECT_EQ(HasOpenConnection(), !c.previous.isEmpty());
        if (HasOpenConnection()) {
            // The connection is identified by its file here, not by its handle. The cancelled
            // login below is stricter: there the handle from before must still be the current one
            // and open.
            EXPECT_EQ(dbstate().CurrentDb->Name(), c.previous);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass stayed";
    }
}

TEST_F(Connecting, ALoginIsAskedBeforeTheDatabaseIsTouchedAndAdmitsIt) {
    const QString login = makeAnnDb("login.klv");
    ASSERT_TRUE(OpenKlvDatabase(a));
    // While the window is up the previous database is still current and the new one is
    // neither open nor upgraded.
    QString currentAtLogin;
    // Starts as true so that a hook that never ran fails the check below; the empty currentAtLogin
    // does the same for the path.
    bool upgradedAtLogin = true;
    host.onLoginWindow = [&] {
        currentAtLogin = dbstate().CurrentDbPath;
        upgradedAtLogin = hasScanDirs(login);
    };
    // The stored name is "ann". Typing "ANN" shows that the case of a login name does not matter
    // and that the name is kept as typed. The password is strict: "PW" for "pw" is refused in the
    // next test.
    host.logins = {{"ANN", "pw"}};
    dao::DatabasePtr db = ConnectDatabase(login, DatabaseConnectText());
    ASSERT_TRUE(db);
    EXPECT_EQ(host.events, QStringList{"LoginWindow:Login:- login.klv"});
    EXPECT_EQ(currentAtLogin, a);
    EXPECT_FALSE(upgradedAtLogin);
    EXPECT_EQ(dbstate().CurrentDbPath, login);
    EXPECT_EQ(dbstate().CurrentDb, db);
    EXPECT_EQ(dbstate().CurrentLoginName, "ANN");
    EXPECT_TRUE(dbstate().LoginPassed);
    EXPECT_TRUE(hasScanDirs(login));
    expectMessages({});
}

TEST_F(Connecting, ACancelledLoginLeavesThePreviousStateAndTheFileAlone) {
    const QString login = makeAnnDb("login.klv");
    // Taken before the connect and compared byte for byte afterwards, which catches any write to
    // the file, not just an upgrade that adds ScanDirs.
    const QByteArray bytes = readAll(login);
    struct Case {
        const char* label;
        QString previous;
        QList<LoginEntry> typed;  // a closed window counts as a wrong login
    };
    const QList<Case> cases = {{"wrong password, a database current", a, {{"ann", "PW"}}},
                               {"closed window, none current", QString(), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        prompt.clear();
        host.events.clear();
        dao::DatabasePtr before;
        if (!c.previous.isEmpty()) before = OpenKlvDatabase(c.previous);
        // Neither database here would produce these values: "bob" is no login of the file and the
        // previous one was opened without a login. Finding them afterwards shows that a refused
        // login wrote neither field.
        dbstate().CurrentLoginName = "bob";
        dbstate().LoginPassed = true;
        host.logins = c.typed;
        // Cancel on the wrong-login message ends the attempts. OK would open another login window,
        // as the retry test shows.
        prompt.answer(MsgResult::Cancel);
        EXPECT_FALSE(ConnectDatabase(login, DatabaseConnectText()));
        expectMessages({kWrongLogin});
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
        EXPECT_EQ(host.events, QStringList{"LoginWindow:Login:- login.klv"});
        EXPECT_EQ(dbstate().CurrentDbPath, c.previous);
        // With no previous database, before is null and the current one must be null as well, so
        // the same comparison serves both cases.
        EXPECT_EQ(dbstate().CurrentDb, before);
        if (before) {
            EXPECT_TRUE(before->IsOpen());
        }
        EXPECT_EQ(dbstate().CurrentLoginName, "bob");
        EXPECT_TRUE(dbstate().LoginPassed);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass stayed";
        EXPECT_EQ(readAll(login), bytes);
    }
}

TEST_F(Connecting, AWrongLoginCanBeRetriedInAFreshWindow) {
    const QString login = makeAnnDb("login.klv");
    // Each login window takes the next entry: the first is refused, the queued OK asks again, and
    // the second is admitted. That gives two window events but a single message.
    host.logins = {{"ann", "nope"}, {"ann", "pw"}};
    prompt.answer(MsgResult::OK);
    EXPECT_TRUE(ConnectDatabase(login, DatabaseConnectText()));
    expectMessages({kWrongLogin});
    // The caption is not doubled on the retry.
    EXPECT_EQ(host.events, QStringList({"LoginWindow:Login:- login.klv", "LoginWindow:Login:- login.klv"}));
    EXPECT_EQ(dbstate().CurrentDbPath, login);
    EXPECT_EQ(dbstate().CurrentLoginName, "ann");
    EXPECT_TRUE(dbstate().LoginPassed);
}

TEST_F(Connecting, ALoginTheSeparateConnectionCouldNotReadIsAskedOnTheOpenOne) {
    // The login's own connection uses the caller's connect text, the open routine always the
    // database's: with a wrong text only the open routine's connection gets in.
    const QString login = makeAnnDb("login.klv");
    struct Case {
        const char* label;
        QList<LoginEntry> typed;
        bool admitted;
    };
    for (const Case& c : {Case{"passed", {{"ann", "pw"}}, true}, Case{"cancelled", {{"ann", "x"}}, false}}) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        prompt.clear();
        host.events.clear();
        ASSERT_TRUE(OpenKlvDatabase(a));
        QString currentAtLogin;
        host.onLoginWindow = [&] { currentAtLogin = dbstate().CurrentDbPath; };
        host.logins = c.typed;
        // An answer is queued just for the refused login, since the admitted one shows no message.
        if (!c.admitted) prompt.answer(MsgResult::Cancel);
        EXPECT_EQ(bool(ConnectDatabase(login, ";pwd=wrong")), c.admitted);
        EXPECT_EQ(host.events, QStringList{"LoginWindow:Login:- login.klv"});
        // The reverse of the earlier login test, where the previous database was still current at
        // this point. Here the open routine asks, and by then it has made the new database
        // current, so a cancel has to go back to a.
        EXPECT_EQ(currentAtLogin, login);
        EXPECT_EQ(dbstate().CurrentDbPath, c.admitted ? login : a);
        EXPECT_TRUE(HasOpenConnection());
        EXPECT_EQ(dbstate().LoginPassed, c.admitted);
        EXPECT_EQ(prompt.messageTexts(), c.admitted ? QStringList() : QStringList{kWrongLogin});
    }
}

TEST_F(Connecting, LoginRowsWithoutAPasswordAreNoLogin) {
    for (const QVariant& password : {QVariant(QString("")), QVariant()}) {
        // The null flag goes into the name so that the two rounds, an empty password and a null
        // one, do not share a file.
        const QString file = makeLoginDb(QString("nologin%1.klv").arg(password.isNull()), password);
        // Set beforehand so that the false expected below must come from the connect itself.
        dbstate().LoginPassed = true;
        EXPECT_TRUE(ConnectDatabase(file, DatabaseConnectText()));
        EXPECT_EQ(dbstate().CurrentDbPath, file);
        EXPECT_FALSE(dbstate().LoginPassed);
        // The file was made without ScanDirs, so finding it shows that the open went on to the
        // upgrade with no login asked.
        EXPECT_TRUE(hasScanDirs(file));
    }
    EXPECT_TRUE(host.events.isEmpty());
    expectMessages({});
}

TEST_F(Connecting, AnUnrecognisedFileLeavesThePreviousCurrent) {
    const QString file = path("text.klv");
    {
        // The inner scope closes the file, and so flushes its text, before the connect looks at
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a catalogue");
    }
    ASSERT_TRUE(OpenKlvDatabase(a));
    prompt.answer(MsgResult::Cancel);
    EXPECT_FALSE(ConnectDatabase(file, DatabaseConnectText()));
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(HasOpenConnection());
}

// A FIFO named as a catalogue is refused at once with what it is, never opened for a read that
// would wait for a writer. A writer that feeds every reader it finds would free a waiting read,
// so the test ends either way; it must never have found one.
TEST_F(Connecting, AFifoNamedAsACatalogueIsRefusedWithoutBeingRead) {
    const QString fifo = path("pipe.klv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<bool> stop{false};
    // Counted on the feeder's thread and read on the test's, hence atomic.
    std::atomic<int> readers{0};
    std::thread feeder([&] {
        while (!stop) {
            // Opening a FIFO for writing with O_NONBLOCK fails at once while nobody has it open
            // for reading. A valid descriptor therefore proves that a reader was there, which is
            // what the counter records.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++readers;
                (void)!::write(fd, "not a catalogue", 15);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(OpenKlvDatabase(a));
    prompt.answer(MsgResult::OK);
    // The outcome is kept and checked after the join, so that the feeder has ended and its count
    // is final when the two are compared.
    const bool connected = bool(ConnectDatabase(fifo, DatabaseConnectText()));
    stop = true;
    feeder.join();
    EXPECT_FALSE(connected);
    EXPECT_EQ(readers, 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts().at(0).contains("it is a FIFO (a named pipe), not a file"))
        << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(HasOpenConnection());
}

// Runs the tests through the main window's command, which adds the host's notifications, the
// recent list and the choice of a file to the plain connect.
class ConnectCommand : public Connecting {
protected:
    // Connect takes its path by reference and may empty it. The copy made here lets tests pass a
    // temporary and keeps their own paths unchanged; the one test that looks at the emptied path
    // calls Connect directly.
    void connect(QString p) { DatabaseConnector().Connect(p); }
};

TEST_F(ConnectCommand, AnEmptyDatabaseOffersTheFirstCabinet) {
    connect(b);
    // The whole list is compared, so the order counts too: the window has its new login state,
    // database and contents before the dialog for a first cabinet opens.
    EXPECT_EQ(host.events,
              QStringList({"loginChanged:false", "currentChanged:b", "contentsReplaced", "ShowNewDialog"}));
    EXPECT_TRUE(dbstate().DbConnected);
    EXPECT_EQ(dbstate().CurrentDbPath, b);
    EXPECT_EQ(MRUdbs::instance().entries().value(0), b);
    expectMessages({});
}

TEST_F(ConnectCommand, ADatabaseWithRowsDoesNot) {
    {
        dao::DatabasePtr db = rawOpen(a);
        // A single row in Object is enough to make the database count as not empty.
        addObject(db, 1, "Cab", QVariant(), "Cabinet");
        db->Close();
    }
    connect(a);
    EXPECT_FALSE(host.events.contains("ShowNewDialog"));
    EXPECT_TRUE(host.events.contains("contentsReplaced"));
    EXPECT_TRUE(dbstate().DbConnected);
    // Connecting the current database again keeps its connection.
    const dao::DatabasePtr db = dbstate().CurrentDb;
    // The handle is compared, not just the path, so closing and reopening the same file would fail
    // here.
    connect(a);
    EXPECT_EQ(dbstate().CurrentDb, db);
    EXPECT_TRUE(dbstate().DbConnected);
    expectMessages({});
}

TEST_F(ConnectCommand, TheMenuCaptionSaysWhetherALoginWasPassed) {
    const QString login = makeAnnDb("login.klv");
    struct Step {
        QString file;
        const char* caption;
        bool passed;
    };
    // Going from a login to none and back checks that the caption changes in both directions and
    // does not stick at the first result.
    for (const Step& step : {Step{login, "Change Password", true}, Step{b, "Add Login/Password", false},
                             Step{login, "Change Password", true}}) {
        SCOPED_TRACE(step.file.toStdString());
        host.events.clear();
        host.logins = {{"ann", "pw"}};
        connect(step.file);
        // indexOf gives -1 for an event that did not happen. For b there is no login window, so
        // window is -1 and lies below any caption index found; for the login file the comparison
        // demands that the window came before the caption changed.
        const int window = int(host.events.indexOf("LoginWindow:Login:- login.klv"));
        const int caption =
            int(host.events.indexOf(QString("loginChanged:") + (step.passed ? "true" : "false")));
        EXPECT_EQ(PasswordMenuCaption(step.passed), step.caption);
        ASSERT_GE(caption, 0) << host.events.join(" | ").toStdString();
        EXPECT_EQ(window >= 0, step.passed);
        EXPECT_LT(window, caption);
        EXPECT_EQ(dbstate().LoginPassed, step.passed);
        EXPECT_EQ(dbstate().CurrentDbPath, step.file);
        EXPECT_TRUE(dbstate().DbConnected);
    }
    expectMessages({});
}

TEST_F(ConnectCommand, ACancelledLoginRestoresThePreviousStateInFull) {
    const QString first = makeAnnDb("first.klv");
    const QString second = makeAnnDb("second.klv");
    host.logins = {{"ann", "pw"}};
    connect(first);
    ASSERT_TRUE(dbstate().LoginPassed);
    const dao::DatabasePtr before = dbstate().CurrentDb;
    const QByteArray bytes = readAll(second);
    // Drops the events of the first connect, so that the list compared below belongs to the
    // refused one alone.
    host.events.clear();
    host.logins = {{"ann", "guess"}};
    prompt.answer(MsgResult::Cancel);
    connect(second);
    EXPECT_EQ(dbstate().CurrentDbPath, first);
    EXPECT_EQ(dbstate().CurrentDb, before);
    EXPECT_TRUE(dbstate().DbConnected);
    EXPECT_TRUE(dbstate().LoginPassed);
    EXPECT_EQ(dbstate().CurrentLoginName, "ann");
    // The window keeps showing the previous database, its caption included.
    EXPECT_EQ(host.events, QStringList({"LoginWindow:Login:- second.klv", "stateChanged"}));
    // -1 means the path is not in the recent list: a refused login does not put its database
    // there.
    EXPECT_EQ(FindMRUEntry(second), -1);
    EXPECT_EQ(readAll(second), bytes);
}

TEST_F(ConnectCommand, AMissingFileLeavesTheRecentListWhateverTheAnswer) {
    const QString missing = path("gone.klv");
    const QString question = "Database:" + missing + " does not exist.  Create a new database?";
    connect(a);
    host.events.clear();

    // No: nothing else changes.
    AddToMRUList(missing);
    prompt.answer(MsgResult::No);
    // A variable of the test's own, since it has to see what Connect does to the path: No leaves
    // it as it was, and the second round then starts from it.
    QString p = missing;
    DatabaseConnector().Connect(p);
    expectMessages({question});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::None);
    EXPECT_EQ(FindMRUEntry(missing), -1);
    EXPECT_EQ(p, missing);
    // After No there is not even a "stateChanged", unlike the Yes round, where the command goes on
    // to the choice of a file and ends with that event.
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(dbstate().DbConnected);

    // Yes: the path is emptied and the user chooses; choosing nothing keeps the current database.
    AddToMRUList(missing);
    prompt.clear();
    prompt.answer(MsgResult::Yes);
    // p still names the missing file. No choice was set on the host, so the chooser returns
    // nothing and the current database has to stay.
    DatabaseConnector().Connect(p);
    EXPECT_EQ(FindMRUEntry(missing), -1);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(host.events, QStringList({"ChooseDatabaseToOpen", "stateChanged"}));
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(dbstate().DbConnected);
}

TEST_F(ConnectCommand, AnEmptyPathLetsTheUserChoose) {
    host.chosen = b;
    connect(QString());
    EXPECT_EQ(host.events.value(0), "ChooseDatabaseToOpen");
    EXPECT_EQ(dbstate().CurrentDbPath, b);
    EXPECT_TRUE(dbstate().DbConnected);
}

TEST_F(ConnectCommand, AChosenFileThatIsNotThereIsNamedAndTheCurrentDatabaseStays) {
    connect(a);
    host.events.clear();
    host.chosen = path("typo.klv");
    prompt.answer(MsgResult::OK);
    connect(QString());
    // A missing file that was chosen is only reported, with a single critical message, whereas a
    // missing path handed to the command brings the offer to create a database.
    expectMessages({"Database: " + path("typo.klv") + " was not found."});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(host.events, QStringList({"ChooseDatabaseToOpen", "stateChanged"}));
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(dbstate().DbConnected);
    EXPECT_EQ(FindMRUEntry(path("typo.klv")), -1);
}

TEST_F(ConnectCommand, AFailedConnectRestoresThePreviousStateInFull) {
    const QString other = makeOtherVersion("v2.klv");
    connect(a);
    // Database a has no login, so these values are set by hand. They must survive the failure,
    // which shows that the login fields are put back together with the database.
    dbstate().CurrentLoginName = "ann";
    dbstate().LoginPassed = true;
    const dao::DatabasePtr before = dbstate().CurrentDb;
    host.events.clear();
    prompt.answer(MsgResult::OK);
    connect(other);
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(HasOpenConnection());
    EXPECT_TRUE(dbstate().DbConnected);
    EXPECT_EQ(dbstate().CurrentLoginName, "ann");
    EXPECT_TRUE(dbstate().LoginPassed);
    // The window keeps showing the previous database.
    EXPECT_EQ(host.events, QStringList({"stateChanged"}));
    EXPECT_EQ(FindMRUEntry(other), -1);
}

TEST_F(ConnectCommand, AFailedConnectWithNoneBeforeLeavesNoneConsistently) {
    const QString other = makeOtherVersion("v2.klv");
    prompt.answer(MsgResult::OK);
    connect(other);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(HasOpenConnection());
    EXPECT_FALSE(dbstate().DbConnected);
    // With nothing to go back to, the window is told of the empty state in full: no login, an
    // empty database name and replaced contents. When a previous database is kept, as in the test
    // above, "stateChanged" alone is sent.
    EXPECT_EQ(host.events,
              QStringList({"loginChanged:false", "currentChanged:", "contentsReplaced", "stateChanged"}));
}

TEST_F(ConnectCommand, ErrorsAreShownNotThrown) {
    // Version row in place but no Object table: the check passes, the look into Object fails.
    const QString odd =
        makeRawDb("odd.klv", {schema::UserTabTable(), schema::CustomTable(), schema::ScanDirsTable()});
    {
        dao::DatabasePtr db = rawOpen(odd);
        addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", "1.0"}});
        db->Close();
    }
    connect(a);
    // The failure reaches the user as one message, which needs its answer; connect itself must
    // return normally and leave a current and connected.
    prompt.answer(MsgResult::OK);
    EXPECT_NO_THROW(connect(odd));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    // Just the beginning is compared, which fixes the form and number of the message but not the
    // wording of the error after it.
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error #3078: "));
    EXPECT_EQ(dbstate().CurrentDbPath, a);
    EXPECT_TRUE(dbstate().DbConnected);
}
