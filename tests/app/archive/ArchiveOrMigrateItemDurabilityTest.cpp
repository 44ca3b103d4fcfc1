// What reaches the medium and when: copies flushed before the rows that name them, copies that
// do not read back never trusted, batches committed whole or not at all, and kills that leave
// every document readable.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QTimer>

#include "FlushLog.h"
#include "app/archive/ArchMigRun.h"
#include "app/archive/CopyBatch.h"
#include "app/archive/DurableBatch.h"
#include "app/common/Temporaries.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/storage/layers/LayerComponents.h"
#include "platform/com/ComFactory.h"
#include "platform/fso/FileActs.h"
#include "support/BlockedRead.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "support/TurnReadClock.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"
#include "tests/app/storage/FakeComponents.h"

using namespace klv;
using archivetest::Archive;

// A page cache survives a killed run, so what reaches the medium is watched in the flushes.
TEST_F(Archive, ACopyWhoseOriginalGoesIsOnTheMediumBeforeItIsReadBackAndBeforeTheOriginalGoes) {
    const QString catalogue = QFileInfo(dbPath).canonicalFilePath();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        writeFile("docs/Work/Plan.doc", contents[1]);
        daotest::FlushLog log;
        QStringList staged;
        bool stagedFlushed = false;
        bool originalThere = false;
        QStringList flushedWhenRecorded;
        ArchMigJob o = options("Archive", compress, true);
        o.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Copied) {
                // Only the staged copy lies on the medium yet; it is read back next.
                staged = files("usb");
                const QStringList flushed = log.paths();
                stagedFlushed = staged.size() == 1 &&
                                flushed.contains(QFileInfo(at("usb/" + staged[0])).canonicalFilePath());
            } else if (s == ArchiveStep::Recorded) {
                originalThere = QFile::exists(at("docs/Work/Plan.doc"));
                flushedWhenRecorded = log.paths();
            }
        };
        ArchMigItem item = job(1);
        ASSERT_EQ(run(item, o), 1);
        EXPECT_TRUE(stagedFlushed) << staged.join("|").toStdString() << "\n"
                                   << flushedWhenRecorded.join("\n").toStdString();
        // The version's copy under its own name, and its folder, before the commit; the original
        // still there then.
        EXPECT_TRUE(originalThere);
        EXPECT_TRUE(archivetest::FlushedBeforeCommit(
            flushedWhenRecorded, QFileInfo(FindStoredFile(versions(1).value(0).path)).canonicalFilePath(),
            catalogue));
        EXPECT_FALSE(QFile::exists(at("docs/Work/Plan.doc")));
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
    }
}

TEST_F(Archive, ACopyWhoseOriginalStaysIsOnTheMediumWithItsFolderBeforeTheCommitThatNamesIt) {
    const QString catalogue = QFileInfo(dbPath).canonicalFilePath();
    daotest::FlushLog log;
    // The copy's flushes and its folder's are held until the run does something else: one that
    // was not waited for shows as unfinished when the next began, whichever thread came first.
    log.holdFlushesIn(QFileInfo(at("usb")).canonicalFilePath() + "/Work");
    ArchMigItem item = job(1);
    ASSERT_EQ(run(item, options("Archive")), 1);
    const QString copy = QFileInfo(FindStoredFile(versions(1).value(0).path)).canonicalFilePath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(archivetest::FlushedBeforeCommit(log.paths(), copy, catalogue));
}

// Stop asked while what is complete is put on the medium: the flushes of a commit and of a
// batch's copies put in place are waited for however long the medium takes over them (only the
// stall limit gives up one that does not answer), so what is complete is kept, never thrown
// away as if its disk had not answered.
TEST_F(Archive, StopWaitsForTheFlushesThatKeepWhatIsComplete) {
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")));
    const QString folder = QFileInfo(at("usb/Work")).canonicalFilePath();
    const auto slow = std::chrono::seconds(1);
    struct Case {
        const char* what;
        bool commit;  // else a batch's copy put in place
    };
    for (const Case& c : {Case{"a commit", true}, Case{"a copy put in place", false}}) {
        SCOPED_TRACE(c.what);
        daotest::FlushLog log;
        bool stop = false;
        ReadWatch watch;
        watch.stop = [&] { return stop; };
        // A slow medium: its flushes end only after the window took many turns with one held, far
        // beyond the moment Stop gives up a read that does not move.
        const klvtest::TurnReadClock clock([&] { return log.holding() > 0; });
        QTimer slowMedium;
        QObject::connect(&slowMedium, &QTimer::timeout, [&] {
            if (clock.turnsWhileHeld() >= clock.turnsFor(slow)) log.letHeldGo();
        });
        slowMedium.start(10);
        log.holdFlushesUntilLetGo(folder);
        if (c.commit) {
            writeFile("usb/Work/copy.doc", "a copy");
            bool committed = false, rolledBack = false;
            {
                DurableBatch batch;
                batch.watch = watch;
                batch.open(db());
                batch.add({{at("usb/Work/copy.doc")}, [&] { committed = true; }, [&] { rolledBack = true; }});
                stop = true;
                EXPECT_NO_THROW(batch.commit());
            }
            EXPECT_TRUE(committed);
            EXPECT_FALSE(rolledBack);
        } else {
            CopyBatch batch(watch);
            QString key;
            const int plan = batch.stage(at("docs/Work/Plan.doc"), at("usb/Work/Plan.doc"), SeenFile(), key);
            // The copy is made before Stop is asked; only its flush waits for the medium.
            ASSERT_TRUE(klvtest::ReadsReturned());
            ASSERT_EQ(batch.failure(plan), nullptr);
            stop = true;
            EXPECT_NO_THROW(batch.place());
            EXPECT_EQ(batch.placed(plan), at("usb/Work/Plan.doc"));
            EXPECT_EQ(readFile("usb/Work/Plan.doc"), contents[1]);
        }
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(slow));
        log.letHeldGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
}

TEST_F(Archive, AKilledJobLeavesEveryDocumentReadable) {
    contents[1] = klvtest::IncompressibleBytes(3 << 20);
    writeFile("docs/Work/Plan.doc", contents[1]);
    for (ArchiveStep stop : {ArchiveStep::CopyChunk, ArchiveStep::Copied, ArchiveStep::Verified,
                             ArchiveStep::Recorded, ArchiveStep::OriginalRemoved}) {
        for (const QString& operation : {QString("Archive"), QString("Migrate")}) {
            SCOPED_TRACE(QString("%1 %2").arg(operation).arg(int(stop)).toStdString());
            ReleaseConnection();
            const pid_t child = klvtest::ForkChild(
                [&] {
                    ArchMigItem item = job(1);
                    ArchMigJob j = options(operation, stop != ArchiveStep::CopyChunk, true);
                    j.onStep = [stop](ArchiveStep s) {
                        if (s == stop) ::_exit(0);
                    };
                    ArchiveOrMigrateItem(item, j);
                },
                1);
            ASSERT_GE(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            expectNothingLost();
            // Only the temporary form is left over, and the start-up clean-up takes it.
            RemoveStaleTemporaries();
            const QList<Version> recorded = versions(1);
            for (const QString& f : files("usb")) {
                const bool named = std::any_of(recorded.begin(), recorded.end(), [&](const Version& v) {
                    return FindStoredFile(v.path) == at("usb/" + f);
                });
                EXPECT_TRUE(named) << f.toStdString() << " lies on the medium without a row";
            }
            // Back to the start: the original and no versions.
            writeFile("docs/Work/Plan.doc", contents[1]);
            db()->Execute("delete from Migration");
            QDir(at("usb")).removeRecursively();
            mount("usb", DriveType::Removable, "STICK");
        }
    }
}

TEST_F(Archive, AKilledBatchedRunLeavesEachDocumentWithACompleteVersionOrNone) {
    // Two documents of several chunks each; the run commits their rows together at its end.
    contents[1] = klvtest::IncompressibleBytes(3 << 20);
    contents[3] = klvtest::IncompressibleBytes(2 << 20, 4711);
    struct Case {
        QString operation;
        bool compress, removeOriginal;
    };
    for (const Case& c : {Case{"Archive", false, false}, Case{"Migrate", true, true}}) {
        bool finished = false;
        for (int killAt = 1; !finished; ++killAt) {
            SCOPED_TRACE(QString("%1, killed at event %2").arg(c.operation).arg(killAt).toStdString());
            writeFile("docs/Work/Plan.doc", contents[1]);
            writeFile("docs/Mail/report.doc", contents[3]);
            ReleaseConnection();
            // Ending with 1 means not killed: every point of the run was tried.
            const pid_t child = klvtest::ForkChild(
                [&] {
                    int events = 0;
                    const auto event = [&] {
                        if (++events == killAt) ::kill(::getpid(), SIGKILL);
                    };
                    DurableBatch batch;
                    batch.beforeCommit = event;
                    ArchMigJob j = options(c.operation, c.compress, c.removeOriginal);
                    j.batch = &batch;
                    j.onStep = [&](ArchiveStep) { event(); };
                    for (int id : {1, 3}) {
                        ArchMigItem item = job(id);
                        ArchiveOrMigrateItem(item, j);
                        if (item.Result != 1) ::_exit(2);
                    }
                    batch.commit();
                },
                1);
            ASSERT_GE(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 1);
                finished = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            }
            expectNothingLost();
            const int bit = c.operation == "Archive" ? statusbit::Archived : statusbit::Migrated;
            for (int id : {1, 3}) {
                SCOPED_TRACE(id);
                // Versioned with its row, its marks and a complete copy, or not versioned at all.
                const QList<Version> recorded = versions(id);
                ASSERT_LE(recorded.size(), 1);
                EXPECT_EQ((objectField(id, "Status").toInt() & bit) != 0, !recorded.isEmpty());
                if (!recorded.isEmpty()) {
                    EXPECT_EQ(plainOf(recorded[0].path), contents[id]);
                }
                if (finished) {
                    EXPECT_EQ(recorded.size(), 1);
                }
            }
            db()->Execute("delete from Migration");
            db()->Execute("update Object set Status = 0, Archived = 'No', Migrated = 'No'");
            QDir(at("usb")).removeRecursively();
            mount("usb", DriveType::Removable, "STICK");
            label("usb", "STICK:Box 1");
        }
    }
}

TEST_F(Archive, EachDocumentOfABatchIsLockedWhileCopiedAndNoLockFileOutlivesTheCommit) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    const QStringList before = files("docs");
    DurableBatch batch;
    ArchMigJob j = options("Archive");
    j.batch = &batch;
    QString copying;
    QStringList heldWhileCopied;
    j.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::Copied) return;
        QLockFile other(
            fso::BuildPath(fso::GetParentFolderName(copying), StoredFileLockName(fso::GetFileName(copying))));
        if (!other.tryLock(0)) heldWhileCopied << copying;
    };
    // Documents in two folders, one after the other in one batch.
    for (int id : {1, 4, 3}) {
        ArchMigItem item = job(id);
        copying = item.SourcePath;
        ASSERT_EQ(run(item, j), 1) << id;
    }
    EXPECT_EQ(heldWhileCopied.size(), 3) << heldWhileCopied.join(", ").toStdString();
    ASSERT_TRUE(batch.pending());
    batch.commit();
    EXPECT_EQ(files("docs"), before);
    for (int id : {1, 3, 4}) EXPECT_EQ(versions(id).size(), 1) << id;
    expectNothingLost();
}

TEST_F(Archive, ABatchThatCannotBeCommittedKeepsNoRowAndNoCopy) {
    DurableBatch batch;
    ArchMigJob j = options("Migrate", true);
    j.batch = &batch;
    // Two versions of one document in one batch: the second is numbered after the first.
    ArchMigItem first = job(1), second = job(1);
    ASSERT_EQ(run(first, j), 1);
    ASSERT_EQ(run(second, j), 1);
    EXPECT_EQ(first.Version, "Ver1");
    EXPECT_EQ(second.Version, "Ver2");
    ASSERT_TRUE(batch.pending());
    ASSERT_EQ(files("usb").size(), 2);
    batch.beforeCommit = [] { throw FsoError(fsoerr::DeviceIOError, "the medium went"); };
    EXPECT_THROW(batch.commit(), FsoError);
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(first.Result, 0);
    EXPECT_EQ(second.Result, 0);
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(objectField(1, "Status").toInt() & statusbit::Migrated, 0);
    EXPECT_TRUE(files("usb").isEmpty());
    expectNothingLost();
}

TEST_F(Archive, ACopyThatDoesNotReadBackAsTheDocumentIsNeverTrusted) {
    struct Case {
        QString name;
        bool compress;
        std::function<void()> arrange;
    };
    // A medium that does not keep what was written: one byte of the copy changes once written.
    const auto spoil = [this] {
        for (const QString& f : files("usb")) {
            QFile copy(at("usb/" + f));
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            copy.seek(copy.size() / 2);
            char c = 0;
            copy.getChar(&c);
            copy.seek(copy.size() / 2);
            copy.putChar(char(c ^ 0x20));
        }
    };
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(1);
        ArchMigJob j = options("Migrate", compress, true);
        j.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Copied) spoil();
        };
        EXPECT_EQ(run(item, j), 0);
        EXPECT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_EQ(files("usb"), QStringList());
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
    // A compressor that reports success but keeps something else is caught as well.
    ScopedComponentFactory lying([](const QString&) {
        return com::ComObject(std::make_unique<FakeLayerComponent>([](const QByteArray& in) {
            QByteArray out = in;
            if (!out.isEmpty()) out[out.size() / 2] = char(out[out.size() / 2] ^ 0x20);
            return out;
        }));
    });
    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options("Migrate", true, true)), 0);
    EXPECT_EQ(files("usb"), QStringList());
    EXPECT_TRUE(versions(1).isEmpty());
    expectNothingLost();
}

TEST_F(Archive, AStatementAfterWhichTheEngineEndedTheBatchFailsItsJobsAndLeavesNoCopy) {
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    // As a full disk does: the engine rolls the whole transaction back by itself.
    rawExec(
        "create trigger full before insert on Migration when new.ObjectID = 3 "
        "begin select raise(rollback, 'database or disk is full'); end");
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Migrate");
    QMap<int, int> shown;  // the last result each job was shown with
    run.itemEnded = [&](int index, const ArchMigItem& job) { shown[index] = job.Result; };
    prompt.answer(MsgResult::OK);
    prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    // The first job's rows went with the batch: it failed, and is shown so; its copy went too.
    EXPECT_EQ(run.jobs()[0].Result, 0);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_EQ(run.jobs()[2].Result, 1);
    EXPECT_EQ(shown, (QMap<int, int>{{0, 0}, {1, 0}, {2, 1}}));
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_TRUE(versions(3).isEmpty());
    ASSERT_EQ(versions(4).size(), 1);
    EXPECT_EQ(files("usb"), QStringList{versions(4)[0].path.mid(at("usb").size() + 1)});
    for (int id : {1, 3}) EXPECT_EQ(objectField(id, "Status").toInt() & statusbit::Migrated, 0) << id;
    expectNothingLost();
}

TEST_F(Archive, AVersionWhoseRowsCannotBeWrittenLeavesNoCopyOnTheMedium) {
    rawExec(
        "create trigger refuse before insert on Migration "
        "begin select raise(abort, 'constraint failed'); end");
    for (const QString operation : {"Migrate", "Archive"}) {
        SCOPED_TRACE(operation.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options(operation, false, operation == "Migrate")), 0);
        EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
}
