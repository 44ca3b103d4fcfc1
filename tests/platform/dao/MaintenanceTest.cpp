/*
 * Exercises the work done on a whole database file, namely compaction, plain copying and repair,
 * and after that transactions. The tests on files fill the Object table, close the database, call
 * a DBEngine function on its path and then look at the folder, the bytes or a reopened database.
 * Closing comes first, so that the fixture's own connection neither holds the file nor has work
 * pending in it. Trouble is staged from outside: a disk with little room, a second raw connection,
 * a leftover journal or overwritten pages. The last two tests keep the database open and check how
 * transactions nest and lock.
 */
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "DaoTestSupport.h"
#include "TestVfs.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Workspace.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

class Maintenance : public DaoFixture {
protected:
    void fill(int rows) {
        db->BeginTrans();
        RecordsetPtr rs = db->OpenRecordset("Object");
        for (int i = 1; i <= rows; ++i) {
            rs->AddNew();
            rs->SetField("ObjectID", i);
            rs->SetField("ObjectName", QString("Item %1 ").arg(i) + QString(120, 'x'));
            rs->SetField("ObjectContainer", QString("Cab\\F%1\\").arg(i % 10));
            rs->Update();
        }
        db->CommitTrans();
    }
    // Takes the database as an argument because copies and second connections are counted as well
    // as the fixture's own.
    int count(const DatabasePtr& d) {
        return d->OpenRecordset("select count(*) as n from Object")->Field("n").toInt();
    }
};

// Keeps the permission bits together with the set-ID and sticky bits. A file that cannot be
// examined gives -1, which equals no mode a test expects.
int modeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Hidden files are listed too, since the temporary names begin with a dot and a leftover would
// otherwise go unseen. Sorting by name lets two listings be compared directly.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST_F(Maintenance, ACompactionThatRunsOutOfSpaceLeavesNothingBehind) {
    // The padding alone takes 300 * 120 = 36000 bytes, more than the 16384 the disk is given
    // below, so the copy cannot fit.
    fill(300);
    db->Close();
    // Listed after the close, so that the comparison at the end sees just what the compaction adds
    // or removes.
    const QStringList before = filesIn(dir.path());
    {
        const daotest::ScopedFullDisk full(dir.path(), 16 * 1024);
        const QString target = path("backup.klv");
        try {
            DBEngine::CompactDatabase(dbPath, target, DBEngine::kLangGeneral, 34, daotest::kConnect);
            ADD_FAILURE() << "the compaction had room";
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), jet::DiskFull);
        }
    }
    // Neither the target, nor a temporary file, nor a journal may remain, as none of them was in
    // the first listing.
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(Maintenance, CompactWritesACopyAndReplacesTheTargetOnlyOnSuccess) {
    fill(200);
    // Half of the 200 rows go, which gives the compaction space to drop and the copy a known count
    // of 100.
    db->Execute("delete * from Object where ObjectID > 100");
    db->Close();
    const QString target = path("backup.klv");
    {
        QFile old(target);
        // The old target is no database at all, so a single changed byte shows when it is read
        // back.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous backup");
    }
    // A wrong password leaves the old backup as it was.
    expectDaoError(jet::NotValidPassword,
                   [&] { DBEngine::CompactDatabase(dbPath, target, DBEngine::kLangGeneral, 34, ";pwd=no"); });
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "previous backup");
    check.close();
    DBEngine::CompactDatabase(dbPath, target, DBEngine::kLangGeneral, 34, daotest::kConnect);
    // Compaction leaves out the space of the deleted rows, so the copy has to be smaller than its
    // source, which still has it.
    EXPECT_LT(QFileInfo(target).size(), QFileInfo(dbPath).size());
    // The copy is a document database with the same password and rows.
    expectDaoError(jet::NotValidPassword, [&] { DBEngine::OpenDatabase(target); });
    DatabasePtr copy = DBEngine::OpenDatabase(target, false, true, daotest::kConnect);
    EXPECT_EQ(count(copy), 100);
    EXPECT_EQ(copy->TableDefs().size(), 2);
    copy->Close();
    // Compacting a file onto itself, into a folder that is not there or onto a folder is refused;
    // no temporary file is left.
    expectDaoError(jet::DatabaseExists,
                   [&] { DBEngine::CompactDatabase(dbPath, dbPath, {}, 0, daotest::kConnect); });
    expectDaoError(jet::NotValidPath,
                   [&] { DBEngine::CompactDatabase(dbPath, path("no/such.klv"), {}, 0, daotest::kConnect); });
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.klv"));
    expectDaoError(jet::CannotOpenFile,
                   [&] { DBEngine::CompactDatabase(dbPath, path("folder.klv"), {}, 0, daotest::kConnect); });
    // Two files remain, the database and backup.klv. The folder made above is not counted, because
    // the filter takes files alone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(Maintenance, ACopyIsWrittenUnderATemporaryForTheUserAloneAndGetsTheModeOfWhatItReplaces) {
    fill(3000);
    db->Close();
    // Every file made in the folder, with its mode when it appeared.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    // The watch has to exist before the first compaction starts, as inotify reports nothing that
    // happened earlier.
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE), 0);
    // Filled by the watching thread and read here after the join, so it needs no lock of its own.
    QStringList made;
    std::atomic<bool> stop{false};
    std::thread seer([&] {
        // The buffer is read through inotify_event pointers, so it needs that type's alignment.
        alignas(inotify_event) char buf[4096];
        while (!stop) {
            // The wait ends after 20 ms without an event, so the thread looks at the stop flag
            // again and the join below cannot hang on a quiet folder.
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            // One read can deliver several events of different length. Each is a header followed
            // by len bytes of name, and the step at the end of the loop adds both.
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                struct stat st {};
                const QString name = QString::fromLocal8Bit(e->name);
                // The file may already be renamed or removed when its event is handled. It is then
                // noted with "-" in place of a mode.
                const bool there = ::stat(QFile::encodeName(path(name)).constData(), &st) == 0;
                made << name + QLatin1Char(' ') +
                            (there ? QString::number(st.st_mode & 0777, 8) : QString("-"));
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    });
    // The mask decides the mode of a new file: 0666 without the bits of 022 is 0644, which is
    // expected of fresh.klv. It belongs to the whole process, so the old one is put back after the
    // compactions.
    const mode_t saved = ::umask(022);
    const QString fresh = path("fresh.klv");
    const QString kept = path("kept.klv");
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous backup");
    }
    // Set explicitly to a mode the mask would not give, so that 0640 at the end can only come from
    // the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    DBEngine::CompactDatabase(dbPath, fresh, DBEngine::kLangGeneral, 34, daotest::kConnect);
    DBEngine::CompactDatabase(dbPath, kept, DBEngine::kLangGeneral, 34, daotest::kConnect);
    ::umask(saved);
    // The thread is stopped and joined before the descriptor it polls is closed and before its
    // list is read.
    stop = true;
    seer.join();
    ::close(watch);

    // A temporary name carries this process's ID and two groups of eight hexadecimal digits, and
    // its journal has the same name with a suffix. The mode noted beside it must be 600, or "-"
    // where the file was gone before it could be examined.
    const QRegularExpression temporary(
        QStringLiteral("^\\.klv-%1-[0-9a-f]{8}-[0-9a-f]{8}\\.tmp(-journal)? (600|-)$").arg(::getpid()));
    QStringList temporaries;
    // The leading dot separates the temporaries from kept.klv, whose creation above is reported as
    // well.
    for (const QString& m : made)
        if (m.startsWith(QLatin1Char('.'))) temporaries << m;
    // Without this check the loop below would pass when no temporary was seen at all.
    EXPECT_FALSE(temporaries.isEmpty()) << made.join(" | ").toStdString();
    for (const QString& t : temporaries) EXPECT_TRUE(temporary.match(t).hasMatch()) << t.toStdString();
    EXPECT_EQ(modeOf(fresh), 0644);
    EXPECT_EQ(modeOf(kept), 0640);
}

TEST_F(Maintenance, CompactionRecoversTheWorkOfAWriterThatDied) {
    fill(200);
    db->Close();
    // The statements change each name and delete half of the rows without a commit. The journal
    // left beside the file is what SQLite needs to undo them.
    daotest::leaveHotJournal(
        dbPath,
        "update Object set ObjectName = 'gone ' || ObjectID; delete from Object where ObjectID > 100");
    const QString target = path("backup.klv");
    DBEngine::CompactDatabase(dbPath, target, DBEngine::kLangGeneral, 34, daotest::kConnect);
    DatabasePtr copy = DBEngine::OpenDatabase(target, false, true, daotest::kConnect);
    // A count of 100 would mean that the unfinished delete was taken over, and a name beginning
    // with "gone" that the update was.
    EXPECT_EQ(count(copy), 200);
    EXPECT_EQ(copy->OpenRecordset("select count(*) as n from Object where ObjectName like 'gone*'")
                  ->Field("n")
                  .toInt(),
              0);
    copy->Close();
}

TEST_F(Maintenance, ACopyHoldsNoHalfOfAChange) {
    fill(200);
    db->Close();
    const QString copy = path("copy.klv");
    // A writer at work: its spilled pages are in the file, not yet committed.
    sqlite3* writer = daotest::openRaw(dbPath);
    // With a cache of two pages SQLite has to write changed pages into the file before the commit,
    // and it takes the exclusive lock to do so. A byte copy made now would mix old and new pages,
    // hence the refusal below.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size = 2; BEGIN; delete from Object where ObjectID > 100",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        // Shortens the wait for the writer's lock, as the writer does not let go until after this
        // block.
        const daotest::ScopedBusyTimeout brief(50);
        expectDaoError(jet::Locked, [&] { DBEngine::CopyDatabase(dbPath, copy); });
    }
    // Puts the 200 rows back, so the next part starts from a sound file.
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // Clears away whatever the refused copy may have left, so the next one starts without a
    // target.
    QFile::remove(copy);
    // A writer that died: its journal is played back in the copy; the file and journal stay as they were.
    daotest::leaveHotJournal(
        dbPath,
        "update Object set ObjectName = 'gone ' || ObjectID; delete from Object where ObjectID > 100");
    QFile file(dbPath);
    QFile journal(dbPath + "-journal");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && journal.open(QIODevice::ReadOnly));
    // Both files are kept whole in memory, since the copy must recover the rows without playing
    // the journal back into the source.
    const QByteArray fileBefore = file.readAll();
    const QByteArray journalBefore = journal.readAll();
    file.close();
    journal.close();
    DBEngine::CopyDatabase(dbPath, copy);
    // A journal still beside the copy would mean that its recovery was not finished.
    EXPECT_FALSE(QFile::exists(copy + "-journal"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && journal.open(QIODevice::ReadOnly));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole files.
    EXPECT_TRUE(file.readAll() == fileBefore);
    EXPECT_TRUE(journal.readAll() == journalBefore);
    DatabasePtr d = DBEngine::OpenDatabase(copy, false, true, daotest::kConnect);
    EXPECT_EQ(count(d), 200);
    EXPECT_EQ(d->OpenRecordset("select count(*) as n from Object where ObjectName like 'gone*'")
                  ->Field("n")
                  .toInt(),
              0);
    d->Close();
    // A sound file is copied as it is.
    const QString again = path("again.klv");
    // The first copy serves as the source here, as it has no journal left to play back.
    DBEngine::CopyDatabase(copy, again);
    d = DBEngine::OpenDatabase(again, false, true, daotest::kConnect);
    EXPECT_EQ(count(d), 200);
}

TEST_F(Maintenance, RepairLeavesASoundFileAlone) {
    fill(50);
    db->Close();
    QFile file(dbPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    expectDaoError(jet::NotValidPassword, [&] { DBEngine::RepairDatabase(dbPath, ";pwd=bad"); });
    // A repair needs no password, but a wrong one is refused, as the call above shows.
    DBEngine::RepairDatabase(dbPath);
    DBEngine::RepairDatabase(dbPath, daotest::kConnect);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Covers the refused call and both accepted ones: none may have rewritten a byte.
    EXPECT_TRUE(file.readAll() == before);
    file.close();
    DatabasePtr again = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    EXPECT_EQ(count(again), 50);
}

TEST_F(Maintenance, RepairRebuildsADamagedFileFromItsReadableRows) {
    fill(2000);
    db->Close();
    const qint64 size = QFileInfo(dbPath).size();
    // Makes sure the middle of the file lies well away from the first page, which holds the header
    // SQLite needs to recognise the file.
    ASSERT_GT(size, 40 * 4096);
    // Damage a stretch of pages in the middle of the file.
    {
        QFile f(dbPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Dividing first rounds down to the start of a page. In a file of 100 pages the offset is
        // 50 * 4096, and pages 50 to 52 counted from 0 are overwritten.
        f.seek((size / 4096 / 2) * 4096);
        f.write(QByteArray(3 * 4096, '\x5a'));
    }
    bool failed = false;
    try {
        DatabasePtr broken = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
        // No name contains "zz" and the pattern starts with a wildcard, so no index prefix helps
        // and the search has to go through the rows. Opening, searching or counting may be the
        // step that meets the damage; the error number must be the same.
        broken->OpenRecordset("select * from Object where ObjectName like '*zz*'");
        count(broken);
    } catch (const DaoError& e) {
        failed = true;
        EXPECT_EQ(e.number(), jet::UnrecognizedFormat);
    }
    EXPECT_TRUE(failed);
    // Closes what the failed attempt may have left open before the file is replaced.
    DBEngine::DefaultWorkspace()->Close();
    // The rebuilt file takes the place of the damaged one with its permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), 0640), 0);
    DBEngine::RepairDatabase(dbPath);
    EXPECT_EQ(modeOf(dbPath), 0640);
    // The rebuilt file keeps the password.
    expectDaoError(jet::NotValidPassword, [&] { DBEngine::OpenDatabase(dbPath); });
    DatabasePtr repaired = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    // Three pages hold at most 12288 / 120 = 102 of the padded rows, so more than 1000 must
    // survive. More than 2000 would mean that rows came back twice.
    const int rows = count(repaired);
    EXPECT_GT(rows, 1000);
    EXPECT_LE(rows, 2000);
    // Every row that came back is whole and readable, and the indexes work again.
    RecordsetPtr rs = repaired->OpenRecordset("select * from Object order by ObjectID");
    while (!rs->IsEOF()) {
        const int id = rs->Field("ObjectID").toInt();
        EXPECT_TRUE(rs->Field("ObjectName").toString().startsWith(QString("Item %1 ").arg(id)));
        rs->MoveNext();
    }
    EXPECT_EQ(repaired->GetTableDef("Object").indexes.size(), 3);
    // The equality and the prefix pattern select the same folder, and lower case must find the
    // stored Cab\F3\. An index that lost entries in the rebuild could make the two counts differ.
    EXPECT_EQ(
        repaired->OpenRecordset("select * from Object where ObjectContainer = 'cab\\f3\\'")->RecordCount(),
        repaired->OpenRecordset("select * from Object where ObjectContainer like 'cab\\f3\\*'")
            ->RecordCount());
    // The highest ID is sure to be present whichever rows were lost, so inserting it again must
    // hit the unique index.
    expectDaoError(jet::DuplicateKey, [&] {
        repaired->Execute("insert into Object (ObjectID) select max(ObjectID) from Object");
    });
}

TEST_F(Maintenance, RepairKeepsEveryRowThatCanBeReadOnItsOwn) {
    fill(3000);
    db->Close();
    const qint64 pages = QFileInfo(dbPath).size() / 4096;
    // Keeps the stretches apart: with 61 pages they are 20 to 22, 24 and 25, and 40, which leaves
    // page 23 readable.
    ASSERT_GT(pages, 60);
    // Damaged stretches: three pages and two with one readable page between them, so that a
    // jump over the damage passes that page, and a single page further on.
    {
        QFile f(dbPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const struct {
            qint64 page;
            int count;
        } damage[] = {{pages / 3, 3}, {pages / 3 + 4, 2}, {pages * 2 / 3, 1}};
        for (const auto& d : damage) {
            f.seek(d.page * 4096);
            f.write(QByteArray(d.count * 4096, '\x5a'));
        }
    }
    // The rows SQLite can read one by one.
    QList<int> readable;
    {
        sqlite3* raw = nullptr;
        // Opened read-only, so this survey leaves the damaged file as the repair will find it.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // Looking up one rowid at a time goes down the table's tree afresh for each row, so a
        // damaged page costs the rows reached through it and no others.
        ASSERT_EQ(sqlite3_prepare_v2(raw, "select ObjectID, ObjectName from Object where rowid = ?1", -1, &s,
                                     nullptr),
                  SQLITE_OK);
        for (int id = 1; id <= 3000; ++id) {
            sqlite3_bind_int(s, 1, id);
            // A row behind a damaged page makes the step return an error instead of a row, and its
            // ID is left out.
            if (sqlite3_step(s) == SQLITE_ROW) readable << sqlite3_column_int(s, 0);
            // A statement has to be reset before the next ID can be bound, after an error as well
            // as after a row.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(raw);
    }
    // If the damage had missed the table's rows, the comparison at the end would prove nothing.
    ASSERT_LT(readable.size(), 3000);
    DBEngine::RepairDatabase(dbPath);
    DatabasePtr repaired = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    QList<int> kept;
    RecordsetPtr rs = repaired->OpenRecordset("select ObjectID from Object order by ObjectID");
    while (!rs->IsEOF()) {
        kept << rs->Field("ObjectID").toInt();
        rs->MoveNext();
    }
    // Both lists ascend by ID, so equality rules out lost rows, invented rows and rows restored
    // twice.
    EXPECT_EQ(kept, readable);
}

TEST_F(Maintenance, TransactionsCommitRollBackAndNest) {
    db->BeginTrans();
    addObject(1, "a", "C\\");
    db->Rollback();
    EXPECT_EQ(count(db), 0);
    db->BeginTrans(true);
    addObject(1, "a", "C\\");
    // The inner level is undone by itself: object 2 goes, while object 1 stays and is committed
    // with the outer level.
    db->BeginTrans();
    addObject(2, "b", "C\\");
    db->Rollback();
    db->CommitTrans();
    EXPECT_EQ(count(db), 1);
    expectDaoError(jet::NoTransaction, [&] { db->CommitTrans(); });
    // When SQLite has ended the transaction itself (a full disk, here a conflict clause), each
    // Rollback still owed completes without an error, and only those.
    db->BeginTrans();
    // Two levels are open when the conflict clause ends the transaction inside SQLite. The two
    // Rollbacks bring the level to 0, and a third is an error again. Object 4 is gone with the
    // transaction, so the count stays at 1.
    db->BeginTrans();
    addObject(4, "d", "C\\");
    expectDaoError(jet::DuplicateKey, [&] {
        db->Execute("insert or rollback into Object (ObjectID, ObjectName) values (4, 'x')");
    });
    db->Rollback();
    db->Rollback();
    EXPECT_EQ(db->TransactionLevel(), 0);
    expectDaoError(jet::NoTransaction, [&] { db->Rollback(); });
    EXPECT_EQ(count(db), 1);
    // The default workspace's transaction covers its databases.
    WorkspacePtr ws = DBEngine::DefaultWorkspace();
    ws->BeginTrans();
    // Added through db although the transaction was begun on the workspace, which shows that the
    // one covers the other.
    addObject(3, "c", "C\\");
    ws->Rollback();
    EXPECT_EQ(count(db), 1);
    // A transaction rolled back takes its tables with it.
    db->BeginTrans();
    db->AppendTable({"Scratch", {FieldDef{"X", DataType::Long}}, {}});
    EXPECT_TRUE(db->HasTable("Scratch"));
    db->Rollback();
    EXPECT_FALSE(db->HasTable("Scratch"));
}

TEST_F(Maintenance, AnImmediateTransactionKeepsOtherWritersOutButNotReaders) {
    // A new identifier is read and its row inserted inside one write transaction, so another writer
    // cannot take the same number meanwhile.
    const daotest::ScopedBusyTimeout brief(50);
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    db->BeginTrans(true);
    // The table is empty, so MAX gives Null, which toInt turns into 0, and the first ID is 1.
    const int next =
        db->OpenRecordset("select MAX(ObjectID) as MaxObjId from Object")->Field("MaxObjID").toInt() + 1;
    EXPECT_EQ(count(other), 0);  // readers still read
    expectDaoError(jet::Locked, [&] { other->BeginTrans(true); });
    db->Execute(QString("insert into Object (ObjectID, ObjectName) values (%1, 'mine')").arg(next));
    db->CommitTrans();
    EXPECT_EQ(count(other), 1);
    // The lock goes with the commit, so the writer refused above now gets its turn.
    other->BeginTrans(true);
    other->CommitTrans();
    other->Close();
}
