// The start-up sequence as a user meets it: one instance, the database chosen and connected,
// the minimised start, the tips offered.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/Temporaries.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/mainwindow/ui/ShellMain.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/shell/startup/StartupChoice.h"
#include "app/shell/ui/frmTip.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"
#include "support/BlockedRead.h"
#include "support/DbFixture.h"
#include "support/DiskCalls.h"
#include "support/GoneProcess.h"
#include "support/QtPrint.h"
#include "support/TurnReadClock.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

// Runs the whole start through Main against a temporary folder, saved settings and scripted prompt
// answers, then checks the returned window, the global database and application state, and the
// questions asked. Settings and answers have to be in place before start(), because the questions
// come up inside that call. A null window means the start was refused, while a window without a
// database path means the user declined or the connection is still pending. The fixture keeps the
// guard and window between calls, so a test that starts again must first let go of both.
class StartUp : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // The instance lock lies in the test's own folder, so a KLV running on the same machine
        // cannot make a start look like the second one.
        ClsLimitSingleInstance::SetLockFolder(path("run"));
        SetSpecialFolder(SpecialFolder::App, path("app"));
        QDir().mkpath(path("app"));
        options.splashMilliseconds = 0;
        options.afterSplashMilliseconds = 0;
        options.instanceName = QStringLiteral("KLV-test");
    }
    void TearDown() override {
        // Tips are top-level windows, and one left over would be found by tipsShown() in the next
        // test. The list is returned by value, so deleting during the loop does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmTip*>(w)) delete w;
        // The window goes while the database fixture it was started on still stands.
        window.reset();
        ClsLimitSingleInstance::SetLockFolder(QString());
        DbFixture::TearDown();
    }
    bool tipsShown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmTip*>(w) && w->isVisible()) return true;
        return false;
    }
    // The old window is destroyed only after Main has returned the new one, so a repeated start
    // needs window.reset() beforehand.
    void start(const QString& commandLine = QString()) { window = Main(commandLine, guard, options); }

    StartupOptions options;
    ClsLimitSingleInstance guard;
    std::unique_ptr<FrmMain> window;
};

TEST_F(StartUp, ASecondInstanceIsRefused) {
    ClsLimitSingleInstance first;
    // It takes the same name in the same lock folder as start() will, and holds it until the test
    // ends.
    first.LimitSingleInstance(options.instanceName);
    prompt.answer(MsgResult::OK);
    start();
    EXPECT_FALSE(window);
    expectMessages({"A version of KLV is already running."});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).shownCaption(), "KLV running");
    // The refused path must clear this flag too, not just a completed start.
    EXPECT_FALSE(appstate().StartingUp);
}

TEST_F(StartUp, WhatAKilledRunLeftGoesAtTheNextStartEvenBesideARunningInstance) {
    // A run that was killed while it compressed a document and opened a private copy.
    const qint64 gone = klvtest::GoneProcess();
    // With gone = 4711 this is .klv-4711-0a0b0c0d.tmp; the process number in the name ties the
    // file to the run that left it.
    const QString leftover = path(QStringLiteral(".klv-%1-0a0b0c0d.tmp").arg(gone));
    const QString copyFolder = fso::PrivateTempFolder() + QStringLiteral("/.klv-%1-0e0f0a0b.tmp").arg(gone);
    QDir().mkpath(copyFolder);
    // The copy's folder gets a file inside, so the clean-up has to remove a folder that is not
    // empty.
    for (const QString& f : {leftover, copyFolder + QStringLiteral("/letter.txt")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(TemporariesLedgerFolder());
    QFile ledger(TemporariesLedgerFolder() + QStringLiteral("/%1-1.ledger").arg(gone));
    ASSERT_TRUE(ledger.open(QIODevice::WriteOnly));
    // The first line repeats the two numbers of the ledger's file name, and each further line
    // names a folder where that run left temporaries.
    ledger.write(QByteArray::number(gone) + " 1\n" + dir.path().toUtf8() + "\n" +
                 fso::PrivateTempFolder().toUtf8() + "\n");
    // Closing writes out the buffered text, which start() could otherwise miss.
    ledger.close();

    ClsLimitSingleInstance first;
    first.LimitSingleInstance(options.instanceName);
    prompt.answer(MsgResult::OK);
    start();
    EXPECT_FALSE(window);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(copyFolder));
    EXPECT_FALSE(QFileInfo::exists(ledger.fileName()));
}

// What a killed run left on a share that does not answer waits for a later start, not the window:
// the window shows and is served while the share's folder is looked at on a thread of its own and
// given up at the limit, and the ledger's other folders are cleaned all the same.
TEST_F(StartUp, WhatAKilledRunLeftOnAShareThatDoesNotAnswerHoldsNoWindow) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_TRUE(QDir().mkpath(path("share")) && QDir().mkpath(path("local")));
    const QString onLocal = path("local/" + QStringLiteral(".klv-%1-0e0f0a0b.tmp").arg(gone));
    for (const QString& f : {path("share/" + QStringLiteral(".klv-%1-0a0b0c0d.tmp").arg(gone)), onLocal}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(TemporariesLedgerFolder());
    QFile ledger(TemporariesLedgerFolder() + QStringLiteral("/%1-1.ledger").arg(gone));
    ASSERT_TRUE(ledger.open(QIODevice::WriteOnly));
    // The share comes first, so the local folder is reached only after the look at the share has
    // ended.
    ledger.write(QByteArray::number(gone) + " 1\n" + path("share").toUtf8() + "\n" + path("local").toUtf8() +
                 "\n");
    ledger.close();
    const QString db = makeDatabase("cat.klv", {}, 1);
    WriteSetting(settings::ShowTipsAtStartup, "0");

    const auto limit = 1500ms;
    const ScopedDocumentReadStall stall(limit);
    klvtest::DiskCalls disk(path("share"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    // The stall is set before the start, so the first look at the share is already held.
    disk.stall();
    start(db);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dbstate().CurrentDbPath, db);
    // The clean-up goes on beside the window; the local folder's turn comes once the share's
    // look is given up, which takes the window's turns.
    for (int i = 0; i < 500 && QFileInfo::exists(onLocal); ++i) QTest::qWait(10);
    // The wait above lasts about 5 s (500 turns of 10 ms), well past the 1.5 s limit, so a file
    // still there was not merely late.
    EXPECT_FALSE(QFileInfo::exists(onLocal));
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
    EXPECT_TRUE(disk.onWindowThread().isEmpty()) << "the window called on the share's files";
    // The held calls are let go and awaited before the local stall and recorder are destroyed.
    disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
}

TEST_F(StartUp, TheAcceptedSampleIsCreatedAndConnected) {
    // No command line and no recent database is given, so the start offers the sample.
    prompt.answer(MsgResult::Yes);
    start();
    ASSERT_TRUE(window);
    EXPECT_EQ(dbstate().CurrentDbPath, SampleDatabasePath());
    EXPECT_TRUE(dbstate().DbConnected);
    // The maximised explorer's caption joins the frame's.
    EXPECT_EQ(window->windowTitle(), "MyCab - Ledgerly - [Ledgerly]");
    EXPECT_FALSE(appstate().StartingUp);
    EXPECT_TRUE(tipsShown());
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

TEST_F(StartUp, DecliningTheSampleLetsTheUserChoose) {
    prompt.answer(MsgResult::No).cancel();  // the sample question, then the Open Database dialog
    start();
    ASSERT_TRUE(window);
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().caption, "Open Database");
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(QFile::exists(SampleDatabasePath()));
}

TEST_F(StartUp, AMinimisedStartConnectsWhenTheWindowIsFirstRestored) {
    const QString db = makeDatabase("cat.klv", {}, 1);
    // This entry names the database a start without a command line picks.
    SaveUserSetting("MRUFiles", "0", db);
    WriteSetting(settings::WndState, "1");
    start();
    ASSERT_TRUE(window);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty()) << "nothing connected while minimised";
    // The chosen path is parked here until the window is first restored.
    EXPECT_EQ(appstate().PendingDbPath, db);
    EXPECT_FALSE(tipsShown());

    window->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(dbstate().CurrentDbPath, db);
    EXPECT_TRUE(appstate().PendingDbPath.isEmpty());
    EXPECT_FALSE(tipsShown()) << "no tips in this run";

    // Later restores connect nothing again.
    ResetDbState();
    window->setWindowState(Qt::WindowMinimized);
    window->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

TEST_F(StartUp, TipsAreNotOfferedWhenTheUserTurnedThemOff) {
    const QString db = makeDatabase("cat.klv", {}, 1);
    WriteSetting(settings::ShowTipsAtStartup, "0");
    start(db);
    ASSERT_TRUE(window);
    EXPECT_EQ(dbstate().CurrentDbPath, db);
    EXPECT_FALSE(tipsShown());
}

TEST_F(StartUp, EscapeAtTheLoginLeavesKlvWithoutADatabase) {
    const QString db = makeDatabase("cat.klv", {}, 1);
    // The login is written into the current database, which is then dropped so that start() has to
    // connect and ask for it.
    makeCurrent(db);
    ASSERT_EQ(CreateLoginOk("bob", "pw", "pw"), LoginWindowAction::Close);
    ResetDbState();
    QStringList shown;
    QTimer escape;  // Escape in each login window that comes up
    // The login window blocks inside start(), so the key press has to come from a timer.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        QWidget* login = QApplication::activeModalWidget();
        if (!login || !login->isVisible()) return;
        shown << login->objectName();
        QTest::keyClick(login, Qt::Key_Escape);
    });
    escape.start(10);
    start(db);
    escape.stop();
    ASSERT_TRUE(window);
    // A single entry also shows that Escape did not bring the login up a second time.
    EXPECT_EQ(shown, QStringList{"frmLogin"});
    expectMessages({});
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
    EXPECT_FALSE(dbstate().DbConnected);
    EXPECT_FALSE(appstate().StartingUp);
}

TEST_F(StartUp, TheSavedNormalPlacementComesBackUnchangedAtEveryStart) {
    const QString db = makeDatabase("cat.klv", {}, 1);
    WriteSetting(settings::WndState, "0");
    WriteSetting(settings::WndPos, "{80,186,400,320}");  // pixels, the frame included
    // One run could hide a small shift; if each save moved the window by the frame's width, later
    // runs would add it up.
    for (int run = 1; run <= 3; ++run) {
        start(db);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->frameGeometry(), QRect(80, 186, 400, 320)) << "run " << run;
        // Without a frame the check above could not tell the outer rectangle from the inner one.
        EXPECT_NE(window->geometry(), window->frameGeometry()) << "the test platform draws a frame";
        window->close();
        window.reset();
        // Assigning a fresh guard gives up the instance name; otherwise the next run would be
        // refused as a second instance.
        guard = ClsLimitSingleInstance();
        EXPECT_EQ(ReadSetting(settings::WndState), "0");
        EXPECT_EQ(ReadSetting(settings::WndPos), "{80,186,400,320}") << "run " << run;
    }
}

}  // namespace
