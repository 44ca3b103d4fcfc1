// Temporaries of one form, and what a start-up removes of those a killed run left: only theirs,
// in the folders their ledger names, never a running process's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/common/Temporaries.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"
#include "support/DiskCalls.h"
#include "support/GoneProcess.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

class Temporaries : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(docs.isValid());
        ASSERT_TRUE(backups.isValid());
    }
    static void Touch(const QString& file, const QByteArray& bytes = "x") {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(bytes);
    }
    static QStringList All(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    // The ledger a process that was killed left, naming the folders it worked in.
    // Without a host, as the older form of a ledger.
    void LeaveLedger(qint64 pid, const QStringList& folders, const QByteArray& host = {}) const {
        QDir().mkpath(TemporariesLedgerFolder());
        QByteArray text = QByteArray::number(pid) + " 12345" + (host.isEmpty() ? "" : " " + host) + "\n";
        for (const QString& f : folders) text += f.toUtf8() + '\n';
        Touch(TemporariesLedgerFolder() + QStringLiteral("/%1-12345.ledger").arg(pid), text);
    }
    static QString Temp(qint64 pid, const QString& rest) {
        return QStringLiteral(".klv-%1-%2").arg(pid).arg(rest);
    }

    QTemporaryDir docs;
    QTemporaryDir backups;
};

TEST_F(Temporaries, AStartUpRemovesWhatAKilledRunLeftAndNothingElse) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_GT(gone, 0);
    const qint64 running = ::getpid();
    const QString priv = fso::PrivateTempFolder();
    // What the killed run left: a control's output half written, a backup and its journal, a
    // private folder with an intermediate, the lock of the document it was changing.
    Touch(docs.filePath(Temp(gone, "0a1b2c3d.tmp")));
    Touch(backups.filePath(Temp(gone, "0000beef.tmp")));
    Touch(backups.filePath(Temp(gone, "0000beef.tmp-journal")));
    ASSERT_TRUE(QDir(priv).mkdir(Temp(gone, "12345678.tmp")));
    Touch(priv + QLatin1Char('/') + Temp(gone, "12345678.tmp") + QStringLiteral("/report.doc"));
    const QString lockName = StoredFileLockName(QStringLiteral("report.doc"));
    Touch(docs.filePath(lockName),
          QByteArray::number(gone) + "\nklv\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    LeaveLedger(gone, {docs.path(), backups.path(), priv});
    // What stays: the documents, a running process's temporaries and lock, and a file that
    // only looks like a temporary.
    Touch(docs.filePath(QStringLiteral("report.doc.klc")));
    Touch(docs.filePath(Temp(running, "00000001.tmp")));
    Touch(docs.filePath(QStringLiteral(".klv-notes.tmp")));
    const QString otherLock = StoredFileLockName(QStringLiteral("other.doc"));
    QLockFile held(docs.filePath(otherLock));
    ASSERT_TRUE(held.tryLock(0));

    EXPECT_EQ(RemoveStaleTemporaries(), 5);
    EXPECT_EQ(All(docs.path()),
              (QStringList{otherLock, Temp(running, "00000001.tmp"), ".klv-notes.tmp", "report.doc.klc"}));
    EXPECT_EQ(All(backups.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(priv + QLatin1Char('/') + Temp(gone, "12345678.tmp")));
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files),
              QStringList());
}

// A folder on a share that does not answer is passed over: what lies there and the ledger stay for a
// later start, and the other folders of the ledger are cleaned all the same.
TEST_F(Temporaries, AFolderThatDoesNotAnswerIsLeftWithItsLedgerForALaterStart) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_GT(gone, 0);
    Touch(docs.filePath(Temp(gone, "0a1b2c3d.tmp")));
    Touch(backups.filePath(Temp(gone, "0000beef.tmp")));
    LeaveLedger(gone, {docs.path(), backups.path()});
    QStringList looked;
    const FolderCall sharesStalled = [&](const QString& folder, const std::function<void()>& look) {
        looked << folder;
        if (folder == docs.path()) return false;
        look();
        return true;
    };
    EXPECT_EQ(RemoveStaleTemporaries(sharesStalled), 1);
    EXPECT_EQ(looked, (QStringList{docs.path(), backups.path()}));
    EXPECT_EQ(All(docs.path()), QStringList{Temp(gone, "0a1b2c3d.tmp")});
    EXPECT_EQ(All(backups.path()), QStringList());
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files).size(), 1);

    // The share answers at the next start: the rest goes, and the ledger with it.
    EXPECT_EQ(RemoveStaleTemporaries(), 1);
    EXPECT_EQ(All(docs.path()), QStringList());
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files),
              QStringList());
}

// The end of a run: its ledger goes when nothing of it is left, and stays when something is. A
// folder on a share that does not answer holds no end: the look there is left to its thread, the
// ledger stays for the next start.
TEST_F(Temporaries, AnEndTakesTheLedgerOnlyWhenNothingIsLeftAndWaitsOnNoShare) {
    const auto ownLedgers = [] {
        return QDir(TemporariesLedgerFolder())
            .entryList({QString::number(::getpid()) + QStringLiteral("-*.ledger")}, QDir::Files);
    };
    const QString mine = docs.filePath(Temp(::getpid(), "00000004.tmp"));
    Touch(mine);
    NoteTemporariesIn(docs.path());
    ForgetTemporaries();
    EXPECT_EQ(ownLedgers().size(), 1) << "a temporary of this run is left";
    ASSERT_TRUE(QFile::remove(mine));
    ForgetTemporaries();
    EXPECT_EQ(ownLedgers(), QStringList());

    NoteTemporariesIn(backups.path());
    {
        klvtest::DiskCalls disk(backups.path());
        disk.stall();
        ForgetTemporaries();
        // A look that reached the share is held there until it answers: one let go means the end
        // waited for it.
        const bool reached = disk.held() > 0;
        EXPECT_TRUE(!reached || disk.holding() > 0) << "the end waited for the share";
        EXPECT_EQ(ownLedgers().size(), 1);
        disk.answer();
        for (int i = 0; i < 500 && disk.holding() > 0; ++i) ::usleep(10000);
    }
    // Answering again, the share is looked at as any folder.
    ForgetTemporaries();
    EXPECT_EQ(ownLedgers(), QStringList());
}

TEST_F(Temporaries, AStartUpNeverOpensAnEntryUnderALockNameThatIsNoFile) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_GT(gone, 0);
    // Read as a lock, a FIFO would keep the start-up waiting for a writer for ever.
    const QString fifo = docs.filePath(StoredFileLockName(QStringLiteral("report.doc")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = docs.filePath(StoredFileLockName(QStringLiteral("other.doc")));
    ASSERT_TRUE(QFile::link(fifo, link));
    Touch(docs.filePath(Temp(gone, "0a1b2c3d.tmp")));
    LeaveLedger(gone, {docs.path()});
    EXPECT_EQ(RemoveStaleTemporaries(), 1);
    EXPECT_EQ(All(docs.path()).size(), 2);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(Temporaries, ALedgerStaysWhileItsProcessRunsOrItsMediumIsAway) {
    const qint64 gone = klvtest::GoneProcess();
    Touch(docs.filePath(Temp(::getpid(), "00000002.tmp")));
    // This process noted the folder itself: it runs, so nothing of it goes.
    NoteTemporariesIn(docs.path());
    const QString away = docs.filePath(QStringLiteral("medium-not-mounted"));
    LeaveLedger(gone, {away});
    EXPECT_EQ(RemoveStaleTemporaries(), 0);
    EXPECT_TRUE(QFileInfo::exists(docs.filePath(Temp(::getpid(), "00000002.tmp"))));
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files).size(), 2);

    // Once the medium is back, what the killed run left on it goes, and so does its ledger.
    ASSERT_TRUE(QDir().mkpath(away));
    Touch(away + QLatin1Char('/') + Temp(gone, "00000003.tmp"));
    EXPECT_EQ(RemoveStaleTemporaries(), 1);
    EXPECT_EQ(All(away), QStringList());
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files).size(), 1);
    QFile::remove(docs.filePath(Temp(::getpid(), "00000002.tmp")));
}

// A killed run's id now held by a live process (after a restart): its temporaries and locks
// carry only the id, so nothing under it goes while the id is in use, and the ledger waits.
TEST_F(Temporaries, NothingGoesUnderAKilledRunsIdWhileAnotherProcessHoldsIt) {
    const qint64 reused = ::getpid();
    const QString here = QString::fromStdString(fileio::TempHostTag());
    Touch(docs.filePath(Temp(reused, here + "-00000001.tmp")));
    Touch(docs.filePath(Temp(reused, "00000002.tmp")));
    const QString lockName = StoredFileLockName(QStringLiteral("report.doc"));
    Touch(docs.filePath(lockName),
          QByteArray::number(reused) + "\nklv\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // The ledger's start time is not this process's: another process of the same id left it.
    LeaveLedger(reused, {docs.path()}, here.toUtf8());
    const QStringList before = All(docs.path());
    EXPECT_EQ(RemoveStaleTemporaries(), 0);
    EXPECT_EQ(All(docs.path()), before);
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files).size(), 1);
    for (const QString& name : before) QFile::remove(docs.filePath(name));
}

// A folder on a share holds the temporaries of processes on other machines too, whose ids say
// nothing here: of a process gone, only this machine's go (and those of the older form, which
// carry no host), and another machine's ledger is left to that machine's start-up.
TEST_F(Temporaries, AStartUpTakesOnlyThisMachinesTemporariesOfAProcessGone) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_GT(gone, 0);
    const QString here = QString::fromStdString(fileio::TempHostTag());
    QString there = here;
    there[0] = there[0] == u'0' ? u'1' : u'0';
    const QString own = Temp(gone, here + "-0a1b2c3d.tmp"), older = Temp(gone, "0a1b2c3e.tmp"),
                  others = Temp(gone, there + "-0a1b2c3f.tmp");
    for (const QString& name : {own, older, own + "-journal", others, others + "-journal"})
        Touch(docs.filePath(name));
    LeaveLedger(gone, {docs.path()});
    // The ledger of a process of the same id on the other machine, naming the same folder.
    const QString theirs = TemporariesLedgerFolder() + QStringLiteral("/%1-777.ledger").arg(gone);
    Touch(theirs, QByteArray::number(gone) + " 777 " + there.toUtf8() + "\n" + docs.path().toUtf8() + "\n");

    EXPECT_EQ(RemoveStaleTemporaries(), 3);
    EXPECT_EQ(All(docs.path()), (QStringList{others, others + "-journal"}));
    EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files),
              QStringList{QFileInfo(theirs).fileName()});
    // Its own ledger names the host: a start-up elsewhere leaves it.
    NoteTemporariesIn(backups.path());
    const QStringList ledgers =
        QDir(TemporariesLedgerFolder()).entryList({QString::number(::getpid()) + "-*.ledger"}, QDir::Files);
    ASSERT_EQ(ledgers.size(), 1);
    QFile ledger(TemporariesLedgerFolder() + QLatin1Char('/') + ledgers[0]);
    ASSERT_TRUE(ledger.open(QIODevice::ReadOnly));
    EXPECT_EQ(ledger.readLine().trimmed().split(' ').value(2), here.toUtf8());
}

// A machine renamed after a run was killed (a name handed out by DHCP) is still the machine that
// run was on: what it left goes at the next start, a scratch folder of decrypted text above all.
// Another machine's stays, whatever its name.
TEST_F(Temporaries, ARenamedMachineStillTakesWhatItsKilledRunLeft) {
    const qint64 gone = klvtest::GoneProcess();
    ASSERT_GT(gone, 0);
    const QString priv = fso::PrivateTempFolder();
    ASSERT_FALSE(priv.isEmpty());
    struct Case {
        const char* what;
        fileio::MachineIdentity then, now;
        bool taken;
    };
    const Case cases[] = {
        {"renamed", {"3f9a0c5e7b1d4e2f", "desk-14"}, {"3f9a0c5e7b1d4e2f", "desk-77"}, true},
        {"neither renamed", {"3f9a0c5e7b1d4e2f", "desk-14"}, {"3f9a0c5e7b1d4e2f", "desk-14"}, true},
        {"another machine of the same name",
         {"8c21d0aa4f6b9e13", "desk-14"},
         {"3f9a0c5e7b1d4e2f", "desk-14"},
         false},
        {"no id, the same name", {"", "desk-14"}, {"", "desk-14"}, true},
        {"no id, another name", {"", "desk-14"}, {"", "desk-77"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fileio::SetMachineIdentity(c.then);
        const QString tag = QString::fromStdString(fileio::TempHostTag());
        const QString scratch = priv + QLatin1Char('/') + Temp(gone, tag + "-5e1f0c2a.tmp");
        const QString temp = docs.filePath(Temp(gone, tag + "-5e1f0c2b.tmp"));
        ASSERT_TRUE(QDir().mkpath(scratch));
        Touch(scratch + QStringLiteral("/report.doc"), "plain text");
        Touch(temp);
        LeaveLedger(gone, {docs.path(), priv}, tag.toUtf8());

        fileio::SetMachineIdentity(c.now);
        EXPECT_EQ(RemoveStaleTemporaries(), c.taken ? 2 : 0);
        EXPECT_EQ(QFileInfo::exists(scratch), !c.taken);
        EXPECT_EQ(QFileInfo::exists(temp), !c.taken);
        EXPECT_EQ(QDir(TemporariesLedgerFolder()).entryList({QStringLiteral("*.ledger")}, QDir::Files).size(),
                  c.taken ? 0 : 1);
        QDir(scratch).removeRecursively();
        QFile::remove(temp);
        QDir(TemporariesLedgerFolder()).removeRecursively();
    }
}

TEST_F(Temporaries, PrivateFoldersHaveTheOneFormAreTheUsersAloneAndGoWithTheirObject) {
    QString made;
    {
        ScratchFolder scratch;
        made = scratch.path();
        ASSERT_FALSE(made.isEmpty());
        EXPECT_EQ(fso::GetParentFolderName(made), fso::PrivateTempFolder());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.klv-%1-%2-[0-9a-f]{8}\\.tmp$")
                                           .arg(::getpid())
                                           .arg(QString::fromStdString(fileio::TempHostTag())))
                        .match(fso::GetFileName(made))
                        .hasMatch())
            << made.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        Touch(scratch.filePath(QStringLiteral("inside.doc")));
    }
    EXPECT_FALSE(QFileInfo::exists(made));

    // The lock names of a document: one per name whatever its case, short whatever its length.
    EXPECT_EQ(StoredFileLockName(QStringLiteral("Report.DOC")),
              StoredFileLockName(QStringLiteral("report.doc")));
    EXPECT_NE(StoredFileLockName(QStringLiteral("report.doc")),
              StoredFileLockName(QStringLiteral("report.dot")));
    EXPECT_EQ(StoredFileLockName(QString(255, QLatin1Char('n'))).size(), 26);
}

}  // namespace
