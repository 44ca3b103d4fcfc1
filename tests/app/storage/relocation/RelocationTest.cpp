// Relocating registered files between fake media: pairs, the list, the records that follow
// each file, and what a failing copy, a name collision, a pause, a killed run, a read that does
// not return and a medium that goes leave.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QMap>
#include <QSignalSpy>
#include <QTimer>

#include "app/common/Temporaries.h"
#include "app/database/settings/KlvSettings.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/relocation/Relocation.h"
#include "app/storage/runs/RunMedia.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DBEngine.h"
#include "support/BlockedRead.h"
#include "support/ForkChild.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/relocation/RelocationFixture.h"

using namespace klv;
using namespace std::chrono_literals;
using relocationtest::Relocate;

TEST_F(Relocate, PairsInBothLayouts) {
    QString compressed = at("src/Tax/c.doc");
    writeFile("src/Tax/c.doc", "c");
    ASSERT_TRUE(ZlibInt().Compress(compressed, compressed + ".klc"));
    QFile::remove(compressed);
    addFile(7, "c", "src/Tax/c.doc");
    struct Case {
        qint32 id;
        QString destPath;
        bool flat;
        QString destination;
    };
    const QList<Case> cases = {
        {1, at("usb/Arch"), true, at("usb/Arch/a.doc")},
        {1, at("usb/Arch/"), true, at("usb/Arch/a.doc")},
        {1, at("usb/Arch"), false, at("usb/Arch/Tax/a.doc")},
        {1, at("usb/Arch/"), false, at("usb/Arch/Tax/a.doc")},
        {7, at("usb/Arch"), true, at("usb/Arch/c.doc.klc")},
        {1, at("usb") + "/", true, at("usb/a.doc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destPath.toStdString());
        const RelocationPair pair = GetRelocationPair(c.id, c.destPath, c.flat);
        EXPECT_EQ(pair.destination, c.destination);
        EXPECT_EQ(pair.text(), pair.source + "::" + c.destination);
    }
    EXPECT_EQ(GetRelocationPair(7, at("usb"), true).source, at("src/Tax/c.doc.klc"));
    EXPECT_FALSE(GetRelocationPair(6, at("usb"), true).valid());
    EXPECT_FALSE(GetRelocationPair(99, at("usb"), true).valid());
}

// The list is read from the catalogue alone; a row whose document is not there is the run's to
// pass over, looked for off the window's thread.
TEST_F(Relocate, TheListHoldsEachMasterOnceAndTheRunPassesOverOneWithoutAFile) {
    const QList<RelocationRow> rows = CollectRelocationRows({2, 1, 5, 6, 99, 4});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].objectId, 1);
    EXPECT_EQ(rows[0].name, "Tax a");
    EXPECT_EQ(rows[0].description, "the first");
    EXPECT_EQ(rows[1].objectId, 6);
    EXPECT_EQ(rows[2].objectId, 4);
    RelocationRun run(rows, at("usb"), true, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[1].outcome, RowOutcome::NoPair);
    EXPECT_EQ(reports[2].outcome, RowOutcome::Moved);
    EXPECT_EQ(where(6), stored("src/gone.doc"));
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << "passed over without a word";
}

TEST_F(Relocate, TheFamilyFollowsTheFileToTheMedium) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    RelocationRun run(CollectRelocationRows({1, 4}), at("usb/Arch"), false, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(readFile("usb/Arch/Tax/a.doc"), "tax a");
    EXPECT_EQ(readFile("usb/Arch/Tax/b.doc"), "tax b");
    EXPECT_FALSE(QFile::exists(at("src/Tax/a.doc")));
    EXPECT_FALSE(QFile::exists(at("src/Tax/b.doc")));
    for (int id : {1, 2}) {
        EXPECT_EQ(where(id), stored("usb/Arch/Tax/a.doc"));
        EXPECT_EQ(identity(id), "STICK:Box 1");
    }
    EXPECT_EQ(where(4), stored("usb/Arch/Tax/b.doc"));
    ASSERT_EQ(news.size(), 2);
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>({1, 2}));
    // Nothing of the program's temporary form is left in the folders written.
    EXPECT_EQ(QDir(at("usb/Arch/Tax")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"a.doc", "b.doc"}));

    // A second run over the same rows finds them in place (below the folder) and changes nothing.
    RelocationRun again(CollectRelocationRows({1, 4}), at("usb/Arch"), false, {}, kRowAtATime);
    const QList<RowReport> second = runAll(again);
    EXPECT_EQ(second[0].outcome, RowOutcome::AlreadyThere);
    EXPECT_EQ(second[1].outcome, RowOutcome::AlreadyThere);
    EXPECT_EQ(readFile("usb/Arch/Tax/a.doc"), "tax a");
}

TEST_F(Relocate, ADriveWithoutALabelFileGivesEmptyIdentity) {
    mount("plain", DriveType::Removable, "BARE");
    RelocationRun run(CollectRelocationRows({1}), at("plain"), true, {}, kRowAtATime);
    runAll(run);
    EXPECT_EQ(where(1), stored("plain/a.doc"));
    EXPECT_EQ(identity(1), ":");
}

TEST_F(Relocate, ACompressedDocumentArrivesPlain) {
    const QString c = at("src/Tax/c.doc");
    writeFile("src/Tax/c.doc", "compressed c");
    ASSERT_TRUE(ZlibInt().Compress(c, c + ".klc"));
    QFile::remove(c);
    addFile(7, "c", "src/Tax/c.doc");
    RelocationRun run(CollectRelocationRows({7}), at("usb"), true, {}, kRowAtATime);
    EXPECT_EQ(runAll(run)[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(readFile("usb/c.doc"), "compressed c");
    EXPECT_FALSE(QFile::exists(at("usb/c.doc.klc")));
    EXPECT_FALSE(QFile::exists(c + ".klc"));
    EXPECT_EQ(where(7), stored("usb/c.doc"));
}

TEST_F(Relocate, AFailingCopyKeepsTheSourceAndItsRecords) {
    // Compressed data that does not unpack: the copy fails.
    writeFile("src/Tax/bad.doc.klc", "this is no compressed data");
    addFile(7, "bad", "src/Tax/bad.doc");
    prompt.answer(MsgResult::OK);  // the error box
    RelocationRun run(CollectRelocationRows({7, 4}), at("usb"), true, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(run);
    EXPECT_NE(reports[0].outcome, RowOutcome::Moved);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(prompt.questions()[0].text.contains(QLatin1String(".klv-")))
        << prompt.questions()[0].text.toStdString();
    EXPECT_EQ(readFile("src/Tax/bad.doc.klc"), "this is no compressed data");
    EXPECT_EQ(where(7), stored("src/Tax/bad.doc"));
    EXPECT_FALSE(QFile::exists(at("usb/bad.doc")));
    EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList({"b.doc", "klv.lbl"}));
    // The run went on with the next row.
    EXPECT_EQ(reports[1].outcome, RowOutcome::Moved);
}

// A medium with no room left would fail every row after the one that met it: the run stops there
// and says so once, with the rows it did not do, rather than a box for each.
TEST_F(Relocate, AFullMediumStopsTheRunOnceWithOneMessage) {
    klvtest::SmallDisk disk(64 * 1024);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    writeFile("src/big.doc", QByteArray(256 * 1024, 'x'));
    addFile(7, "big", "src/big.doc");
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({7, 4, 3}), disk.path(), true, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 1) << "the rows after it were not come to";
    EXPECT_EQ(reports[0].outcome, RowOutcome::Failed);
    EXPECT_TRUE(reports[0].why.contains("No space left on device")) << reports[0].why.toStdString();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.question(0).text.contains("No space left on device"))
        << prompt.question(0).text.toStdString();
    EXPECT_TRUE(prompt.question(0).text.endsWith("The run stopped: 3 items were not done."))
        << prompt.question(0).text.toStdString();
    EXPECT_EQ(readFile("src/big.doc").size(), 256 * 1024);
    EXPECT_EQ(where(7), stored("src/big.doc"));
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(Relocate, TwoDocumentsOfOneNameNeverShareAFile) {
    struct Case {
        bool registeredThere;  // another document is already stored where the first would go
        bool oneGroup;         // the first placed, its records not yet written, when the second comes
        const char* first;
        const char* second;
    };
    const QList<Case> cases = {
        {true, false, "usb/a (2).doc", "usb/a (3).doc"},
        {true, true, "usb/a (2).doc", "usb/a (3).doc"},
        {false, false, "usb/a.doc", "usb/a (2).doc"},
        {false, true, "usb/a.doc", "usb/a (2).doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("registered there %1, one group %2")
                         .arg(c.registeredThere)
                         .arg(c.oneGroup)
                         .toStdString());
        if (c.registeredThere) {
            writeFile("usb/a.doc", "registered elsewhere");
            addFile(8, "Other a", "usb/a.doc");
        }
        RelocationRun run(CollectRelocationRows({1, 3}), at("usb"), true, {},
                          c.oneGroup ? kOneBatch : kRowAtATime);
        const QList<RowReport> reports = runAll(run);
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[0].destination, at(c.first));
        EXPECT_EQ(reports[1].destination, at(c.second));
        if (c.registeredThere) {
            EXPECT_EQ(readFile("usb/a.doc"), "registered elsewhere");
        }
        EXPECT_EQ(readFile(c.first), "tax a");
        EXPECT_EQ(readFile(c.second), "mail a");
        EXPECT_EQ(where(1), stored(c.first));
        EXPECT_EQ(where(3), stored(c.second));
        // Back where they were for the next case.
        QFile::rename(at(c.first), at("src/Tax/a.doc"));
        QFile::rename(at(c.second), at("src/Mail/a.doc"));
        for (int id : {1, 2}) setWhere(id, "src/Tax/a.doc");
        setWhere(3, "src/Mail/a.doc");
        db()->Execute("delete from Object where ObjectID = 8");
        QFile::remove(at("usb/a.doc"));
    }
}

TEST_F(Relocate, AnUnregisteredFileThereIsReplacedOnlyWhenAsked) {
    writeFile("usb/b.doc", "stray");
    RelocationRun keep(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
    keep.replaceExisting = false;
    EXPECT_EQ(runAll(keep)[0].outcome, RowOutcome::DestinationExists);
    EXPECT_EQ(readFile("usb/b.doc"), "stray");
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));

    RelocationRun replace(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
    EXPECT_EQ(runAll(replace)[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(readFile("usb/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("usb/b.doc"));
}

TEST_F(Relocate, ASourceThatCouldNotGoAfterwardsIsRefused) {
    // A read-only document, or one in a folder it cannot be removed from: moving it would leave
    // two copies, so the row stops before anything is placed.
    for (bool readOnlyFile : {true, false}) {
        SCOPED_TRACE(readOnlyFile ? "read-only file" : "unwritable folder");
        attributes.clear(at("src/Tax/b.doc"));
        attributes.setUnwritable(at("src/Tax"), false);
        if (readOnlyFile)
            attributes.setAttributes(at("src/Tax/b.doc"), attr::ReadOnly);
        else
            attributes.setUnwritable(at("src/Tax"));
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
        EXPECT_EQ(runAll(run).value(0).outcome, RowOutcome::Failed);
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts()[0].contains("Permission denied: " + at("src/Tax/b.doc")))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
        EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
        EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
    }
}

TEST_F(Relocate, AFailedCommitLeavesNoCopiesBehind) {
    // A reader of the catalogue keeps the group's commit from taking place.
    dao::DBEngine::SetBusyTimeout(50);
    ReleaseConnection();
    dao::DatabasePtr reader;
    RelocationRun run(CollectRelocationRows({3, 4}), at("usb"), true, {}, kOneBatch);
    run.onStep = [&](RelocationStep s) {
        if (s != RelocationStep::Placed || reader) return;
        reader = dao::DBEngine::OpenDatabase(dbPath, false, false, DatabaseConnectText());
        reader->BeginTrans();
        reader->OpenRecordset("select count(*) from Object")->MoveLast();
    };
    prompt.answer(MsgResult::OK);  // the commit's error
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 2);
    for (const RowReport& r : reports) EXPECT_EQ(r.outcome, RowOutcome::Failed);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    reader->Rollback();
    reader->Close();
    EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
    EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
}

TEST_F(Relocate, AGroupWhoseTransactionTheEngineEndsKeepsEveryDocumentWithItsRecords) {
    // In mid-group the engine rolls the group's transaction back by itself, as it may on a full
    // disk; the families after it must not be written on their own.
    ASSERT_EQ(sqlite3_exec(db()->connection()->db(),
                           "CREATE TRIGGER engine_ends BEFORE UPDATE OF FilePath ON Object WHEN NEW.ObjectID "
                           "= 3 BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({1, 3, 4}), at("usb"), true, {}, kOneBatch);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 3);
    for (const RowReport& r : reports) EXPECT_EQ(r.outcome, RowOutcome::Failed);
    EXPECT_EQ(where(1), stored("src/Tax/a.doc"));
    EXPECT_EQ(where(2), stored("src/Tax/a.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
    EXPECT_EQ(readFile("src/Tax/a.doc"), "tax a");
    EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
}

TEST_F(Relocate, ARunResumesFromItsPosition) {
    RelocationRun run(CollectRelocationRows({1, 3, 4}), at("usb"), false, {}, kRowAtATime);
    EXPECT_EQ(run.runFrom(0), 1);
    EXPECT_EQ(where(1), stored("usb/Tax/a.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc")) << "not yet";
    // Paused there, it goes on with the next row.
    EXPECT_EQ(run.runFrom(1), 2);
    EXPECT_EQ(run.runFrom(2), 3);
    EXPECT_EQ(where(3), stored("usb/Mail/a.doc"));
    EXPECT_EQ(where(4), stored("usb/Tax/b.doc"));
}

TEST_F(Relocate, ARowRemovedBeforeTheRunIsLeftWhereItIs) {
    RelocationRun run(CollectRelocationRows({1, 3, 4}), at("usb"), false, {}, kRowAtATime);
    run.removeRow(1);
    ASSERT_EQ(run.count(), 2);
    EXPECT_EQ(run.rows()[1].objectId, 4);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[1].outcome, RowOutcome::Moved);
    EXPECT_EQ(where(4), stored("usb/Tax/b.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc")) << "the removed row is left where it is";
}

TEST_F(Relocate, ARecordsFailureRemovesTheCopy) {
    // The rows cannot be rewritten: the copy goes, the source and its records stay.
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
    run.onStep = [&](RelocationStep s) {
        if (s == RelocationStep::Placed) db()->Execute("DROP TABLE Object");
    };
    // Without table Object nothing can be rewritten; the table comes back for the checks.
    const RowReport report = runAll(run).value(0);
    EXPECT_EQ(report.outcome, RowOutcome::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts()[0],
              "Error moving file: " + at("src/Tax/b.doc") + "\r\nto: " + at("usb/b.doc"));
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_FALSE(QFile::exists(at("usb/b.doc")));
}

// In one group: an old file another document or a version still names stays, the others go;
// a row deleted while its document was being placed fails alone.
TEST_F(Relocate, AGroupsOldFilesGoOnlyWhereNothingElseNamesThem) {
    writeFile("src/Mail/c.doc", "mail c");
    addFile(7, "Mail c", "src/Mail/c.doc");
    writeFile("src/Mail/d.doc", "mail d");
    addFile(8, "Mail d", "src/Mail/d.doc");
    addFile(9, "Mail a, filed again", "src/Mail/a.doc");
    addRow("Migration", {{"ObjectID", 4},
                         {"Type", "A"},
                         {"Version", "1"},
                         {"Source", "s"},
                         {"Destination", stored("src/Tax")},
                         {"UniqueName", "b.doc"}});
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({3, 4, 7, 8}), at("usb"), true, {}, kOneBatch);
    run.onStep = [&](RelocationStep s) {
        if (s == RelocationStep::Placed) db()->Execute("delete from Object where ObjectID = 8");
    };
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[1].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[2].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[3].outcome, RowOutcome::Failed);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"Error moving file: " + at("src/Mail/d.doc") + "\r\nto: " + at("usb/d.doc")});
    EXPECT_EQ(where(3), stored("usb/a.doc"));
    EXPECT_EQ(where(4), stored("usb/b.doc"));
    EXPECT_EQ(where(7), stored("usb/c.doc"));
    EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a") << "another document names it";
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b") << "a version names it";
    EXPECT_FALSE(QFile::exists(at("src/Mail/c.doc")));
    EXPECT_EQ(readFile("usb/c.doc"), "mail c");
    EXPECT_EQ(readFile("src/Mail/d.doc"), "mail d");
    EXPECT_FALSE(QFile::exists(at("usb/d.doc")));
}

TEST_F(Relocate, AKilledRunLosesNothingAndTheNextRunFinishes) {
    const QList<RelocationStep> steps = {RelocationStep::Placed, RelocationStep::RecordsRewritten,
                                         RelocationStep::SourceRemoved};
    for (RelocationStep stop : steps) {
        SCOPED_TRACE(int(stop));
        ReleaseConnection();
        const pid_t child = klvtest::ForkChild(
            [&] {
                RelocationRun run(CollectRelocationRows({1, 3, 4}), at("usb"), false, {}, kRowAtATime);
                int seen = 0;
                run.onStep = [&](RelocationStep s) {
                    // The second row is killed at the step.
                    if (s == stop && ++seen == 2) ::_exit(0);
                };
                runAll(run);
            },
            1);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Every document is where its records say.
        for (int id : {1, 3, 4}) EXPECT_TRUE(QFile::exists(ResolvePath(dbPath, where(id)))) << id;
        EXPECT_EQ(where(1), stored("usb/Tax/a.doc"));

        RelocationRun again(CollectRelocationRows({1, 3, 4}), at("usb"), false, {}, kRowAtATime);
        runAll(again);
        EXPECT_EQ(readFile("usb/Tax/a.doc"), "tax a");
        EXPECT_EQ(readFile("usb/Mail/a.doc"), "mail a");
        EXPECT_EQ(readFile("usb/Tax/b.doc"), "tax b");
        EXPECT_EQ(where(3), stored("usb/Mail/a.doc"));
        EXPECT_EQ(where(4), stored("usb/Tax/b.doc"));
        // Killed after its records, before its old file went: the next run removes that file.
        EXPECT_FALSE(QFile::exists(at("src/Mail/a.doc")));
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Custom")->Field(0).toInt(), 1)
            << "only the version row is left";
        // Back to the start for the next round.
        for (const char* f : {"Tax/a.doc", "Mail/a.doc", "Tax/b.doc"}) {
            QDir().mkpath(QFileInfo(at(QString("src/") + f)).absolutePath());
            QFile::remove(at(QString("src/") + f));
            QFile::rename(at(QString("usb/") + f), at(QString("src/") + f));
        }
        for (int id : {1, 2})
            db()->Execute(QString("update Object set FilePath = '%1' where ObjectID = %2")
                              .arg(stored("src/Tax/a.doc"))
                              .arg(id));
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 3").arg(stored("src/Mail/a.doc")));
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 4").arg(stored("src/Tax/b.doc")));
    }
}

TEST_F(Relocate, AKilledCopyLeavesOnlyATemporaryThatAStartUpRemoves) {
    klvtest::SmallDisk disk(8 * 1024 * 1024);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "OTHER");
    writeFile("src/big.doc", QByteArray(3 * 1024 * 1024, 'y'));
    addFile(7, "big", "src/big.doc");
    ReleaseConnection();
    const pid_t child = klvtest::ForkChild(
        [&] {
            RelocationRun run(CollectRelocationRows({7}), disk.path(), true, {}, kRowAtATime);
            run.onStep = [](RelocationStep s) {
                if (s == RelocationStep::CopyChunk) ::_exit(0);
            };
            runAll(run);
        },
        1);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(where(7), stored("src/big.doc"));
    EXPECT_EQ(readFile("src/big.doc").size(), 3 * 1024 * 1024);
    const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QString(".klv-%1-").arg(child))) << left[0].toStdString();
    EXPECT_GE(RemoveStaleTemporaries(), 1);
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    RelocationRun again(CollectRelocationRows({7}), disk.path(), true, {}, kRowAtATime);
    EXPECT_EQ(runAll(again)[0].outcome, RowOutcome::Moved);
    QString moved = disk.path() + "/big.doc";
    EXPECT_EQ(where(7), MakeStoredPath(dbPath, moved, false));
}

TEST_F(Relocate, AGroupsSourcesGoOnlyOnceItsRecordsAreCommitted) {
    ReleaseConnection();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RelocationRun run(CollectRelocationRows({1, 3, 4}), at("usb"), true, {}, kOneBatch);
        int placed = 0;
        run.onStep = [&](RelocationStep s) {
            if (s == RelocationStep::Placed && ++placed == 3) ::_exit(0);
        };
        runAll(run);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Killed before the group's commit: every document keeps its old place and records.
    EXPECT_EQ(where(1), stored("src/Tax/a.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
    EXPECT_EQ(readFile("src/Tax/a.doc"), "tax a");
    EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");

    RelocationRun again(CollectRelocationRows({1, 3, 4}), at("usb"), true, {}, kOneBatch);
    const QList<RowReport> reports = runAll(again);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(readFile("usb/a.doc"), "tax a");
    EXPECT_EQ(readFile("usb/a (2).doc"), "mail a");
    EXPECT_EQ(readFile("usb/b.doc"), "tax b");
    EXPECT_EQ(where(1), stored("usb/a.doc"));
    EXPECT_EQ(where(3), stored("usb/a (2).doc"));
    EXPECT_FALSE(QFile::exists(at("src/Tax/a.doc")));
    EXPECT_FALSE(QFile::exists(at("src/Mail/a.doc")));
}

namespace {

// What the medium held when a folder was flushed, and whether the records named the document yet.
struct Flushed {
    QString folder;
    bool there;
    QString recorded;
};

}  // namespace

TEST_F(Relocate, ADocumentIsOnItsMediumBeforeItsRecordsNameIt) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "a copy" : "a second name");
        const int id = copied ? 7 : 4;
        if (copied) {
            // Compressed: it arrives plain, through a copy under a temporary name.
            writeFile("src/c.doc", "plain c");
            ASSERT_TRUE(ZlibInt().Compress(at("src/c.doc"), at("src/c.doc.klc")));
            QFile::remove(at("src/c.doc"));
            addFile(7, "c", "src/c.doc");
        }
        QList<Flushed> flushed;
        const QString moved = at(copied ? "usb/c.doc" : "usb/b.doc");
        RelocationRun run(CollectRelocationRows({id}), at("usb"), true, {}, kRowAtATime);
        run.flush = [&](const QString& folder) {
            flushed.append({folder, QFile::exists(moved), where(id)});
            return 0;
        };
        EXPECT_EQ(runAll(run)[0].outcome, RowOutcome::Moved);
        ASSERT_EQ(flushed.size(), 1);
        EXPECT_EQ(flushed[0].folder, at("usb"));
        EXPECT_TRUE(flushed[0].there) << "under its own name";
        EXPECT_EQ(flushed[0].recorded, stored(copied ? "src/c.doc" : "src/Tax/b.doc")) << "not named yet";
        EXPECT_EQ(where(id), stored(copied ? "usb/c.doc" : "usb/b.doc"));
    }
    // A medium that cannot take it: the row stops, nothing is left there, nothing moved.
    RelocationRun failing(CollectRelocationRows({3}), at("usb"), true, {}, kRowAtATime);
    failing.flush = [](const QString&) { return EIO; };
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(runAll(failing)[0].outcome, RowOutcome::Failed);
    EXPECT_TRUE(prompt.messageTexts().value(0).contains(at("usb/a.doc")))
        << prompt.messageTexts().value(0).toStdString();
    EXPECT_FALSE(QFile::exists(at("usb/a.doc")));
    EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");
    EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
    // A group's documents: each folder is flushed once, before any record names them.
    QList<Flushed> flushed;
    RelocationRun group(CollectRelocationRows({1, 3}), at("usb"), false, {}, kOneBatch);
    group.flush = [&](const QString& folder) {
        flushed.append({folder, QFile::exists(at("usb/Mail/a.doc")), where(3)});
        return 0;
    };
    for (const RowReport& r : runAll(group)) EXPECT_EQ(r.outcome, RowOutcome::Moved);
    ASSERT_EQ(flushed.size(), 2);
    EXPECT_EQ(QStringList({flushed[0].folder, flushed[1].folder}),
              QStringList({at("usb/Tax"), at("usb/Mail")}));
    EXPECT_TRUE(flushed[0].there);
    EXPECT_EQ(flushed[0].recorded, stored("src/Mail/a.doc"));
    EXPECT_EQ(where(3), stored("usb/Mail/a.doc"));
}

TEST_F(Relocate, ADocumentAnotherProcessIsChangingIsNotMoved) {
    // A compression or encryption elsewhere holds the document's lock.
    QLockFile transform(at("src/Tax/" + StoredFileLockName("b.doc")));
    ASSERT_TRUE(transform.tryLock(0));
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({4, 3}), at("usb"), true, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(run);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Failed);
    EXPECT_TRUE(prompt.messageTexts().value(0).contains("another process is changing " + at("src/Tax/b.doc")))
        << prompt.messageTexts().value(0).toStdString();
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
    EXPECT_FALSE(QFile::exists(at("usb/b.doc")));
    EXPECT_EQ(reports[1].outcome, RowOutcome::Moved) << "the others go on";
    // Once it is let go, the document moves.
    transform.unlock();
    RelocationRun again(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
    EXPECT_EQ(runAll(again)[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(readFile("usb/b.doc"), "tax b");
}

// An old file that could not go is named; the next run removes it, unless it changed since.
TEST_F(Relocate, AnOldFileThatCouldNotGoIsNamedAndTheNextRunRemovesIt) {
    enum class Since { Nothing, Changed, FiledAgain };
    for (const Since since : {Since::Nothing, Since::Changed, Since::FiledAgain}) {
        const bool changedSince = since == Since::Changed;
        SCOPED_TRACE(since == Since::Nothing ? "as it was moved"
                     : changedSince          ? "changed since"
                                             : "filed again");
        db()->Execute("delete from Object where ObjectID = 9");
        writeFile("src/Tax/b.doc", "tax b");
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 4").arg(stored("src/Tax/b.doc")));
        QFile::remove(at("usb/b.doc"));
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
        run.onStep = [&](RelocationStep s) {
            if (s == RelocationStep::RecordsRewritten)
                attributes.setAttributes(at("src/Tax/b.doc"), attr::ReadOnly);
        };
        EXPECT_EQ(runAll(run)[0].outcome, RowOutcome::Moved);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"The document was moved, but its old file could not be removed: " +
                              at("src/Tax/b.doc") + "\r\nPermission denied"});
        EXPECT_EQ(where(4), stored("usb/b.doc"));
        EXPECT_TRUE(QFile::exists(at("src/Tax/b.doc")));
        attributes.clear(at("src/Tax/b.doc"));
        if (changedSince) {
            // Another file under that name (the moved one may share its data with the new place).
            QFile::remove(at("src/Tax/b.doc"));
            writeFile("src/Tax/b.doc", "a new document under the old name");
        }
        // Another item filed at the old place meanwhile: the file is its document now.
        if (since == Since::FiledAgain) addFile(9, "Tax b, filed again", "src/Tax/b.doc");

        RelocationRun next(CollectRelocationRows({3}), at("usb"), false, {}, kRowAtATime);
        runAll(next);
        EXPECT_EQ(QFile::exists(at("src/Tax/b.doc")), since != Since::Nothing);
        EXPECT_EQ(readFile("usb/b.doc"), "tax b");
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Custom")->Field(0).toInt(), 1)
            << "forgotten either way";
    }
}

TEST_F(Relocate, TheOpenCatalogueIsNeverRelocated) {
    addRow("Object", {{"ObjectID", 9},
                      {"masterID", 9},
                      {"ObjectName", "catalogue"},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", MakeStoredPath(dbPath, dbPath, false)}});
    EXPECT_TRUE(CollectRelocationRows({9}).isEmpty());
    prompt.answer(MsgResult::OK);
    RelocationRun run({{9, "catalogue", QString()}}, at("usb"), true, {}, kRowAtATime);
    EXPECT_EQ(runAll(run)[0].outcome, RowOutcome::Failed);
    EXPECT_TRUE(QFile::exists(dbPath));
    EXPECT_FALSE(QFile::exists(at("usb/cat.klv")));
    EXPECT_EQ(where(9), MakeStoredPath(dbPath, dbPath, false));

    // A document of the catalogue's name moved into its folder takes a free name beside it.
    db()->Execute("DELETE FROM Object WHERE ObjectID = 9");
    writeFile("src/cat.klv", "a document");
    addFile(10, "namesake", "src/cat.klv");
    RelocationRun namesake(CollectRelocationRows({10}), t, true, {}, kRowAtATime);
    const QList<RowReport> reports = runAll(namesake);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[0].destination, at("cat (2).klv"));
    EXPECT_EQ(readFile("cat (2).klv"), "a document");
    EXPECT_TRUE(OpenKlvDatabase(dbPath)) << "the catalogue is whole";
}

// A compression or encryption in another process waits for the move: the document's lock is
// held from before its copy until its old file is gone, on one file system and across two.
TEST_F(Relocate, TheDocumentsLockIsHeldUntilItsOldFileIsGone) {
    klvtest::SmallDisk disk(8 * 1024 * 1024);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    const QString lockName = at("src/Tax/" + StoredFileLockName("b.doc"));
    for (const QString& destination : {at("usb"), disk.isTmpfs() ? disk.path() : QString()}) {
        if (destination.isEmpty()) continue;
        SCOPED_TRACE(destination.toStdString());
        writeFile("src/Tax/b.doc", "tax b");
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 4").arg(stored("src/Tax/b.doc")));
        RelocationRun run(CollectRelocationRows({4}), destination, true, {}, kRowAtATime);
        QStringList free;
        run.onStep = [&](RelocationStep s) {
            QLockFile other(lockName);
            if (other.tryLock(0)) free << QString::number(int(s));
        };
        ASSERT_EQ(runAll(run)[0].outcome, RowOutcome::Moved);
        EXPECT_EQ(free, QStringList()) << "steps at which another process could take the document";
        EXPECT_FALSE(QFile::exists(at("src/Tax/b.doc")));
        QLockFile after(lockName);
        EXPECT_TRUE(after.tryLock(0)) << "let go once the move is over";
    }
}

// A FIFO under a document's name would hold a copy for ever, and moving it moves no document:
// the row fails with the reason and the entry stays where it is.
TEST_F(Relocate, AnEntryThatIsNoRegularFileIsNeitherMovedNorRead) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("src/Tax/pipe.doc")).constData(), 0600), 0);
    addFile(7, "pipe", "src/Tax/pipe.doc");
    klvtest::SmallDisk disk(1024 * 1024);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    for (const QString& destination : {at("usb"), disk.isTmpfs() ? disk.path() : QString()}) {
        if (destination.isEmpty()) continue;
        SCOPED_TRACE(destination.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run({{7, "pipe", QString()}}, destination, true, {}, kRowAtATime);
        EXPECT_EQ(runAll(run)[0].outcome, RowOutcome::Failed);
        EXPECT_TRUE(prompt.messageTexts().value(0).contains(at("src/Tax/pipe.doc") +
                                                            ": it is a FIFO, not a regular file"))
            << prompt.messageTexts().value(0).toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(at("src/Tax/pipe.doc")).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(where(7), stored("src/Tax/pipe.doc"));
        EXPECT_FALSE(QFileInfo::exists(destination + "/pipe.doc"));
    }
}

// A run reads the drives once per group; a drive the user mounts while asked to make it ready
// is found when they press Retry.
TEST_F(Relocate, ADriveMountedWhileTheRunAsksIsFound) {
    fake.remove("/");
    QDir().mkpath(at("late"));
    prompt.whileAsked = [&](const MessageRequest& r) {
        if (r.text == "Drive is not ready.") fake.add(at("late"), DriveType::Removable, "LATE");
    };
    prompt.answer(MsgResult::Retry);
    RelocationRun run(CollectRelocationRows({1, 4}), at("late/Arch"), true, {}, kOneBatch);
    const QList<RowReport> reports = runAll(run);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Moved);
    EXPECT_EQ(reports[1].outcome, RowOutcome::Moved);
    EXPECT_EQ(prompt.messageTexts(), QStringList({"Drive is not ready."}));
    EXPECT_EQ(readFile("late/Arch/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("late/Arch/b.doc"));
}

// A document on a share that stops answering, its open or its read held: the run waits for it no
// longer than the stall limit, the window answering meanwhile, and the row fails alone with why;
// once the call returns, nothing it made is left at the destination.
TEST_F(Relocate, AReadThatStallsIsGivenUpAtTheLimitAndLeavesNothing) {
    writeFile("src/big.doc", QByteArray(3 << 20, 'y'));
    addFile(7, "big", "src/big.doc");
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "OTHER");
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "the open held" : "the read held");
        const ScopedDocumentReadStall stall(400ms);
        klvtest::BlockedRead blocked(at("src/big.doc"), atOpen);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        bool served = false;
        QTimer::singleShot(100, [&] { served = true; });
        RelocationRun run(CollectRelocationRows({7, 4}), disk.path(), true, {}, kOneBatch);
        QElapsedTimer clock;
        clock.start();
        const QList<RowReport> reports = runAll(run);
        EXPECT_LT(clock.elapsed(), 4000) << "the run went on without the read";
        EXPECT_TRUE(served) << "the window answered while the run waited";
        EXPECT_EQ(blocked.blocked(), 1);
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[0].outcome, RowOutcome::Failed);
        EXPECT_EQ(reports[1].outcome, RowOutcome::Moved);
        EXPECT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts().value(0).contains(at("src/big.doc") +
                                                            ": reading it made no progress for 0.4 seconds."))
            << prompt.messageTexts().value(0).toStdString();
        EXPECT_EQ(where(7), stored("src/big.doc"));
        EXPECT_EQ(readFile("src/big.doc").size(), 3 << 20);

        blocked.release();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(temporariesIn(disk.path()), QStringList());
        EXPECT_FALSE(QFileInfo::exists(disk.path() + "/big.doc"));
        // The next round moves b.doc again.
        QFile::remove(disk.path() + "/b.doc");
        writeFile("src/Tax/b.doc", "tax b");
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 4").arg(stored("src/Tax/b.doc")));
    }
}

// Stop ends the wait for a read that does not return at once, not after the stall limit: the
// row fails as stopped, and the run rests where it was.
TEST_F(Relocate, StopEndsTheWaitForAReadThatDoesNotReturn) {
    writeFile("src/big.doc", QByteArray(3 << 20, 'y'));
    addFile(7, "big", "src/big.doc");
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "OTHER");
    const ScopedDocumentReadStall stall(60s);
    klvtest::BlockedRead blocked(at("src/big.doc"));
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({7, 4}), disk.path(), true, {}, kRowAtATime);
    bool stop = false;
    run.stopWanted = [&] { return stop; };
    QList<RowReport> reports;
    run.itemEnded = [&](int, const RowReport& report) { reports << report; };
    // Pressed while the window waits for the read; the driver goes no further.
    QTimer::singleShot(200, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run.runFrom(0), 1);
    EXPECT_LT(clock.elapsed(), 4000);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].contains(at("src/big.doc") + ": reading it was stopped."))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(where(7), stored("src/big.doc"));
    EXPECT_EQ(where(4), stored("src/Tax/b.doc")) << "not come to";
    blocked.release();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(temporariesIn(disk.path()), QStringList());
}

// The destination's medium is the one noted when its folder was chosen: unmounted or swapped
// while the run goes on, nothing more is placed or recorded there, and the run stops saying why
// once, with the rows it did not do.
TEST_F(Relocate, AMediumGoneMidRunStopsItAndNothingIsWrittenThere) {
    writeFile("src/Tax/c.doc", "tax c");
    addFile(8, "Tax c", "src/Tax/c.doc");
    const QString usb = at("usb");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    for (const Case& c :
         {Case{"unmounted", [&] { fake.remove(usb); }}, Case{"another label file", [&] {
                                                                 mount("usb", DriveType::Removable, "STICK");
                                                                 label("usb", "STICK:Box 2");
                                                             }}}) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4, 3, 8}), usb, true, RunMedia(NoteMedium(usb)),
                          kRowAtATime);
        run.itemEnded = [&](int index, const RowReport&) {
            if (index == 0) c.change();
        };
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        EXPECT_FALSE(run.stopped().isEmpty());
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains("no longer the medium this run began on"))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 2 items were not done."))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(where(4), stored("usb/b.doc"));
        EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
        EXPECT_EQ(where(8), stored("src/Tax/c.doc"));
        EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");
        EXPECT_FALSE(QFileInfo::exists(at("usb/a.doc")));
        EXPECT_FALSE(QFileInfo::exists(at("usb/c.doc")));
        // Back for the next case.
        QFile::rename(at("usb/b.doc"), at("src/Tax/b.doc"));
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = 4").arg(stored("src/Tax/b.doc")));
    }
}

// What a row saw at its destination is what it replaces: a file that came there after the row
// was looked at (another program saving there) is not replaced, and the row fails naming it.
TEST_F(Relocate, AFileThatCameToTheDestinationSinceItWasLookedAtIsNotReplaced) {
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({6, 4}), at("usb"), true, {}, kOneBatch);
    // The first row has no document: told at once, before the second is placed.
    run.itemEnded = [&](int index, const RowReport&) {
        if (index == 0) writeFile("usb/b.doc", "saved meanwhile");
    };
    EXPECT_EQ(run.runFrom(0), 2);
    EXPECT_EQ(readFile("usb/b.doc"), "saved meanwhile");
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].contains(at("usb/b.doc"))) << prompt.messageTexts()[0].toStdString();
}

// What a row replaces at its destination is the file it saw there: one saved there since (in place,
// or as a new file renamed over it) stays, and the row fails saying so.
TEST_F(Relocate, AFileSavedAtTheDestinationSinceItWasLookedAtIsNotReplaced) {
    for (bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "a new file" : "in place");
        writeFile("usb/b.doc", "stray");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({6, 4}), at("usb"), true, {}, kOneBatch);
        // The first row has no document: told at once, after the second was looked at.
        run.itemEnded = [&](int index, const RowReport&) {
            if (index != 0) return;
            writeFile(byRename ? "usb/b.new" : "usb/b.doc", "saved meanwhile");
            if (byRename) {
                ASSERT_EQ(::rename(QFile::encodeName(at("usb/b.new")), QFile::encodeName(at("usb/b.doc"))),
                          0);
            }
        };
        EXPECT_EQ(run.runFrom(0), 2);
        EXPECT_EQ(readFile("usb/b.doc"), "saved meanwhile");
        EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
        EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts()[0].contains(at("usb/b.doc") +
                                                      " changed after the comparison; it was left as it is."))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.doc", "klv.lbl"}));
    }
}

// The old file goes only while it is still the document copied, or another name of the file
// placed: one saved anew after its copy was placed stays, is said, and is left at the next start
// too; one written where it lies is the placed file's content, and its old name goes.
TEST_F(Relocate, AnOldFileSavedAnewAfterItsCopyWasPlacedIsLeftAsItIs) {
    struct Case {
        bool byRename;  // saved as a new file renamed over the old one, as many editors save
        QByteArray placed, left;
        QStringList said;
    };
    const QString source = at("src/Tax/b.doc");
    for (const Case& c : {Case{true,
                               "tax b",
                               "tax b, saved anew",
                               {"The document was moved, but its old file could not be removed: " + source +
                                "\r\nIt changed after it was copied; it was left as it is."}},
                          Case{false, "tax b, saved anew", "<none>", {}}}) {
        SCOPED_TRACE(c.byRename ? "a new file" : "in place");
        QDir(at("usb/Tax")).removeRecursively();
        writeFile("src/Tax/b.doc", "tax b");
        setWhere(4, "src/Tax/b.doc");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        {
            RelocationRun run(CollectRelocationRows({4}), at("usb"), false, {}, kRowAtATime);
            run.onStep = [&](RelocationStep s) {
                if (s != RelocationStep::Placed) return;
                writeFile(c.byRename ? "src/Tax/b.new" : "src/Tax/b.doc", "tax b, saved anew");
                if (c.byRename) {
                    ASSERT_TRUE(::rename(QFile::encodeName(at("src/Tax/b.new")), QFile::encodeName(source)) ==
                                0);
                }
            };
            runAll(run);
        }
        EXPECT_EQ(where(4), stored("usb/Tax/b.doc"));
        EXPECT_EQ(readFile("usb/Tax/b.doc"), c.placed);
        EXPECT_EQ(readFile("src/Tax/b.doc"), c.left);
        EXPECT_EQ(prompt.messageTexts(), c.said);
        // The next run's start leaves it as it is.
        RelocationRun again(CollectRelocationRows({3}), at("usb"), false, {}, kRowAtATime);
        runAll(again);
        EXPECT_EQ(readFile("src/Tax/b.doc"), c.left);
    }
}

// What is placed is the file judged: one put at the document's name after its last look, right
// before the second name is made, is neither placed nor removed, and the row says the old file
// changed. The file judged is linked while it still has a name, else copied from what was opened;
// a compressed one is unpacked from what was opened too.
TEST_F(Relocate, AFileSwappedInAfterTheLastLookIsNeitherPlacedNorRemoved) {
    klvtest::SmallDisk disk(1 << 20);
    struct Case {
        const char* name;
        bool keptAside;    // the file judged still has a name (moved aside), else it was replaced
        bool otherSystem;  // the destination is on another file system
        bool compressed;   // the document is stored compressed
    };
    for (const Case& c : {Case{"moved aside: a second name", true, false, false},
                          Case{"replaced: a copy of what was opened", false, false, false},
                          Case{"compressed, replaced: unpacked from what was opened", false, false, true},
                          // Last: skipped where no tmpfs can be mounted.
                          Case{"another file system: a copy", true, true, false}}) {
        SCOPED_TRACE(c.name);
        if (c.otherSystem && !disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
        if (c.otherSystem) fake.add(disk.path(), DriveType::Removable, "OTHER");
        const QString destination = c.otherSystem ? disk.path("b.doc") : at("usb/b.doc");
        QFile::remove(destination);
        const QString layer = c.compressed ? QStringLiteral(".klc") : QString();
        writeFile("src/Tax/b.doc", "tax b");
        writeFile("src/Tax/b.new", "swapped in");
        if (c.compressed) {
            for (const QString& name : {at("src/Tax/b.doc"), at("src/Tax/b.new")}) {
                ASSERT_TRUE(ZlibInt().Compress(name, name + layer));
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(QFile::rename(name + layer, name));
            }
            ASSERT_TRUE(QFile::rename(at("src/Tax/b.doc"), at("src/Tax/b.doc") + layer));
        }
        setWhere(4, "src/Tax/b.doc");
        const QString sourceName = at("src/Tax/b.doc") + layer;
        const QByteArray source = QFile::encodeName(sourceName);
        const QByteArray swappedIn = readFile("src/Tax/b.new");
        struct stat judged {};
        ASSERT_EQ(::stat(source.constData(), &judged), 0);
        int swapped = 0;
        const ScopedDocumentFileCalls calls({.open = [&](const QByteArray& path, int flags) {
            const int fd = ::open(path.constData(), flags);
            if (path == source && swapped++ == 0) {
                if (c.keptAside) {
                    EXPECT_EQ(
                        ::rename(source.constData(), QFile::encodeName(at("src/Tax/b.old")).constData()), 0);
                }
                EXPECT_EQ(::rename(QFile::encodeName(at("src/Tax/b.new")).constData(), source.constData()),
                          0);
            }
            return fd;
        }});
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4}), c.otherSystem ? disk.path() : at("usb"), true, {},
                          kRowAtATime);
        EXPECT_EQ(runAll(run).value(0).outcome, RowOutcome::Moved);
        EXPECT_EQ(swapped, 1) << "the document was opened once, to be placed";
        QString placedAt = destination;
        EXPECT_EQ(where(4), MakeStoredPath(dbPath, placedAt, false));
        QFile placed(destination);
        ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
        EXPECT_EQ(placed.readAll(), "tax b");
        struct stat there {};
        ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &there), 0);
        EXPECT_EQ(there.st_dev == judged.st_dev && there.st_ino == judged.st_ino,
                  c.keptAside && !c.otherSystem);
        QFile left(sourceName);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        EXPECT_EQ(left.readAll(), swappedIn);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"The document was moved, but its old file could not be removed: " + sourceName +
                              "\r\nIt changed after it was copied; it was left as it is."});
        EXPECT_EQ(temporariesIn(at("usb")) + temporariesIn(disk.path()), QStringList());
    }
}
