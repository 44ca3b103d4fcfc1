// A run's next job prepared while the job before it copies: it runs its last steps in its turn,
// or afresh when anything changed meanwhile, and one whose turn never comes leaves nothing behind.
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <QLockFile>

#include "app/archive/ArchMigRun.h"
#include "app/common/Temporaries.h"
#include "app/storage/layers/LayerComponents.h"
#include "platform/com/ComFactory.h"
#include "platform/fso/FileActs.h"
#include "support/BlockedRead.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"

using namespace klv;
using archivetest::Archive;
using archivetest::kKey;
using archivetest::NamedCopies;

// A run prepares its next archive job while a copy is made: the row read, the document locked,
// its copy begun. One whose turn never comes (Stop asked, or the medium gone before it) leaves
// nothing behind: no copy or temporary on the medium, no row, no lock file, no claim on the
// document, which the next run archives as ever.
TEST_F(Archive, AJobPreparedAheadWhoseTurnNeverComesLeavesNothingBehind) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    const QString usb = at("usb");
    struct Case {
        const char* what;
        bool stop;      // else the medium goes
        int firstDone;  // the first job's rows, committed with the piece once the medium is still there
        // The outcomes told, as if nothing had been prepared: the second job fails in its turn as
        // its medium went, and the piece's commit then fails the first.
        QStringList told;
    };
    for (const Case& c : {Case{"Stop asked", true, 1, {"0:1"}},
                          Case{"the medium gone", false, 0, {"0:1", "1:0", "0:0", "1:0"}}}) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        // Their folders there already: the next job's copy is made while the first is.
        ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
        const QStringList docsBefore = files("docs");
        ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(usb)));
        run.params = options("Archive");
        std::atomic<int> verified{0};
        run.params.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Verified) ++verified;
        };
        bool stop = false;
        run.stopWanted = [&] { return stop; };
        QStringList told;
        run.itemEnded = [&](int index, const ArchMigItem& item) {
            told << QString("%1:%2").arg(index).arg(item.Result);
            if (index != 0 || told.size() > 1) return;
            if (c.stop)
                stop = true;
            else
                fake.remove(usb);
        };
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        // Stop pauses the run: the user then ends it.
        for (int position = 0; position < run.count() && !stop;) position = run.runFrom(position);
        ASSERT_TRUE(klvtest::ReadsReturned());
        // The second job's copy was begun ahead (ended when it was not wanted, or made): it is
        // nowhere now.
        EXPECT_GE(verified.load(), 1);
        EXPECT_LE(verified.load(), 2);
        EXPECT_EQ(run.jobs()[0].Result, c.firstDone);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_EQ(run.jobs()[2].Result, 0);
        EXPECT_EQ(versions(1).size(), c.firstDone);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(files("usb"), c.firstDone ? QStringList{"Work/Plan.doc"} : QStringList{});
        EXPECT_EQ(files("docs"), docsBefore);
        EXPECT_EQ(told, c.told);
        if (!c.stop) {
            ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
            EXPECT_TRUE(prompt.messageTexts()[0].contains("no longer the medium this run began on"))
                << prompt.messageTexts()[0].toStdString();
        }
        // Nothing holds the document: it is archived as ever.
        mount("usb", DriveType::Removable, "STICK");
        ArchMigJobRun again({job(3)}, RunMedia(NoteMedium(usb)));
        again.params = options("Archive");
        for (int position = 0; position < again.count();) position = again.runFrom(position);
        EXPECT_EQ(again.jobs()[0].Result, 1);
        EXPECT_EQ(versions(3).size(), 1);
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        QDir(usb + "/Work").removeRecursively();
        QDir(usb + "/Mail").removeRecursively();
    }
}

// The next job is prepared while a copy is made only when it shares nothing with it: a reference
// to the document being archived (the same version numbers, the same place) is judged in its
// turn, once the job before it is recorded, as if nothing were prepared.
TEST_F(Archive, AJobOfTheSameDocumentAsTheOneUnderWayIsJudgedInItsTurn) {
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")));
    ArchMigJobRun run({job(1), job(2)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    prompt.clear();
    prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Current Mounted Volume already has an archived version.\r\n"
                                                 "Cannot create new version on this media."});
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_EQ(versions(1).size(), 1);
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    expectNothingLost();
}

// Stop asked while a large copy is made ends the copy of the job prepared beside it at its next
// chunk: the run does not wait for a copy it throws away, however steadily that copy moves. With
// layers too: the checksum read before them ends as the copy's own chunks do, and no layer is
// begun.
TEST_F(Archive, StopEndsTheCopyOfAJobPreparedAheadAtItsNextChunk) {
    // Ten chunks each, their checksums read in parts side by side; larger than a run reads ahead,
    // so only the copies open them.
    for (const auto& [id, relative] :
         {std::pair{1, "docs/Work/Plan.doc"}, std::pair{3, "docs/Mail/report.doc"}}) {
        contents[id] = Text(relative, 40 << 20);
        writeFile(relative, contents[id]);
    }
    const QString prepared = at("docs/Mail/report.doc");
    struct Case {
        const char* what;
        bool compress;
        bool encrypt;
    };
    for (const Case& c :
         {Case{"plain", false, false}, Case{"compressed", true, false}, Case{"encrypted", false, true}}) {
        SCOPED_TRACE(c.what);
        // Their folders there already: the second job's copy is begun while the first is made.
        ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
        const NamedCopies named(at("docs"));
        // The prepared copy, once its document is open, waits there until it is not wanted (however
        // long the first job takes), moving all the while: never still for long enough for Stop
        // to give it up.
        std::atomic<int> preparedOpens{0};
        const ScopedDocumentFileCalls slow(
            {.open = [&, open = CurrentDocumentFileCalls().open](const QByteArray& path, int flags) {
                const int fd = open(path, flags);
                if (QFile::decodeName(path) != prepared) return fd;
                ++preparedOpens;
                for (int i = 0; !ReadEndAsked() && i < 1000; ++i) {
                    NoteReadProgress();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return fd;
            }});
        // The layers begun for the prepared copy.
        std::atomic<int> preparedLayers{0};
        const ScopedComponentFactory layers([&](const QString& progId) {
            if (NamedCopies::copying() == "Mail/report.doc") ++preparedLayers;
            return com::CreateObject(progId);
        });
        runKey = c.encrypt ? kKey : QString();
        ArchMigJobRun run({job(1), job(3)}, RunMedia(NoteMedium(at("usb"))));
        run.params = options("Archive", c.compress);
        std::atomic<int> verified{0};
        std::atomic<int> preparedChunks{0};
        std::atomic<bool> stop{false};
        run.params.onStep = [&](ArchiveStep s) {
            if (s == ArchiveStep::Verified) ++verified;
            if (s == ArchiveStep::CopyChunk && NamedCopies::copying() == "Mail/report.doc") ++preparedChunks;
        };
        run.stopWanted = [&] { return stop.load(); };
        run.itemEnded = [&](int index, const ArchMigItem&) {
            if (index == 0) stop = true;
        };
        for (int position = 0; position < run.count() && !stop;) position = run.runFrom(position);
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_GE(preparedOpens.load(), 1);
        EXPECT_LE(preparedChunks.load(), 1);
        EXPECT_EQ(preparedLayers.load(), 0);
        EXPECT_EQ(verified.load(), 1);
        EXPECT_EQ(run.jobs()[0].Result, 1);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_TRUE(versions(3).isEmpty());
        // No temporary either.
        const QString suffixes = QString(c.compress ? ".klc" : "") + (c.encrypt ? ".kle" : "");
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc" + suffixes});
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No'");
        QDir(at("usb/Work")).removeRecursively();
        QDir(at("usb/Mail")).removeRecursively();
    }
}

// A piece of a run that outlasts its while ends only after the job prepared in it had its turn:
// a copy made ahead is never thrown away to be made again in the next piece.
TEST_F(Archive, APieceThatEndsOnItsWhileKeepsTheCopyMadeAheadForItsJob) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
    const NamedCopies named(at("docs"));
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    std::atomic<int> copied{0};
    run.params.onStep = [&](ArchiveStep s) {
        if (s == ArchiveStep::Copied) ++copied;
        // The first job outlasts the piece's while; the second is prepared meanwhile.
        if (s == ArchiveStep::Verified && NamedCopies::copying() == "Work/Plan.doc")
            std::this_thread::sleep_for(std::chrono::milliseconds(ArchMigJobRun::kBatchMs + 100));
    };
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(copied.load(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.jobs()[i].Result, 1) << i;
    for (int id : {1, 3, 4}) EXPECT_EQ(versions(id).size(), 1) << id;
    EXPECT_EQ(files("usb"), (QStringList{"Mail/report.doc", "Work/Plan.doc", "Work/notes.doc"}));
    expectNothingLost();
}

// A job prepared ahead takes the run's own connection: a catalogue file that vanished is told,
// and its connection closed, when a job's turn comes, never in the middle of the job before it.
TEST_F(Archive, AJobPreparedAheadNeverOpensTheCatalogueAgain) {
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(at("usb"))));
    ArchMigJob j = options("Archive");
    j.batch = &run.batch();
    j.media = &run.media();
    const ArchMigItem item = job(3);
    const dao::DatabasePtr connection = db();
    ASSERT_TRUE(QFile::rename(dbPath, dbPath + ".away"));
    auto prepared = PrepareArchiveOrMigrateItem(item, j, connection, 1, at("usb/Work/Plan.doc"));
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(HasOpenConnection());
    if (prepared) prepared->abandon();
    ASSERT_TRUE(QFile::rename(dbPath + ".away", dbPath));
    EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
    expectNothingLost();
}

// A job prepared ahead and dropped without a word (its run destroyed before its turn) ends its
// copy before its document's lock goes: nobody takes the document while that copy still reads it.
TEST_F(Archive, AJobPreparedAheadThatIsDroppedEndsItsCopyBeforeItsLockGoes) {
    // Ten chunks.
    contents[3] = Text("report", 40 << 20);
    writeFile("docs/Mail/report.doc", contents[3]);
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(at("usb"))));
    ArchMigJob j = options("Archive");
    j.batch = &run.batch();
    j.media = &run.media();
    std::atomic<int> chunks{0};
    j.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::CopyChunk) return;
        ++chunks;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    auto prepared = PrepareArchiveOrMigrateItem(job(3), j, db(), 1, at("usb/Work/Plan.doc"));
    ASSERT_TRUE(prepared);
    for (int i = 0; chunks == 0 && i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(chunks.load(), 0);
    prepared.reset();
    // Over by now (its work returned: no chunk follows), its temporary gone with it. Its thread
    // may still be on its way back to wait for the next work.
    const int atReset = chunks.load();
    EXPECT_LT(atReset, 10);
    EXPECT_TRUE(files("usb").isEmpty()) << files("usb").join(",").toStdString();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(chunks.load(), atReset);
    expectNothingLost();
}

// A job prepared ahead whose place the job before it took meanwhile (two names of one place,
// through a link the first name's folder does not show) runs afresh in its turn and meets what
// the run would have met without it, never a place "taken meanwhile".
TEST_F(Archive, AJobPreparedAheadWhosePlaceWasTakenRunsAfreshInItsTurn) {
    addDocument(4, "Plan.doc", "docs/Copy/Work/Plan.doc", Text("another plan"));
    // The first job's copy goes to usb/<docs>/Work/Plan.doc; the second's, named
    // usb/<docs>/Copy/Work/Plan.doc, is the same file: Copy leads back to usb/<docs>.
    const QString firstTarget =
        QFileInfo(fso::BuildPath(at("usb"), GetPathAfterDrive(at("docs/Work/Plan.doc")))).path();
    const QString secondFolder =
        QFileInfo(fso::BuildPath(at("usb"), GetPathAfterDrive(at("docs/Copy/Work/Plan.doc")))).path();
    ASSERT_TRUE(QDir().mkpath(firstTarget));
    ASSERT_TRUE(QFile::link(QFileInfo(firstTarget).path(), QFileInfo(secondFolder).path()));
    ASSERT_EQ(QFileInfo(secondFolder).canonicalFilePath(), QFileInfo(firstTarget).canonicalFilePath());
    ArchMigJobRun run({job(1), job(4)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    // The second job's copy is made, its place looked at and found free, before the first job's
    // copy is put there.
    const NamedCopies named(at("docs"));
    std::atomic<bool> secondMade{false};
    run.params.onStep = [&](ArchiveStep s) {
        if (s != ArchiveStep::Verified) return;
        if (NamedCopies::copying() == "Copy/Work/Plan.doc") secondMade = true;
        for (int i = 0; NamedCopies::copying() == "Work/Plan.doc" && !secondMade && i < 500; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    prompt.clear();
    for (int i = 0; i < 2; ++i) prompt.answer(MsgResult::OK);
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_TRUE(secondMade);
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_FALSE(prompt.messageTexts()[0].contains("taken meanwhile"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].endsWith("is version Ver1 of item 1; it is not overwritten."))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(plainOf(secondFolder + "/Plan.doc"), contents[1]);
    expectNothingLost();
}

// In a run each document's copy holds its lock, taken before the document is looked at and let
// go once the copy is read back, whatever the copy ends with. A document another process is
// changing is left to it: its job fails saying so, as the job that looks first tells it, and the
// run goes on.
TEST_F(Archive, ARunLocksEachDocumentForItsCopyAndLeavesOneAnotherProcessIsChanging) {
    addDocument(4, "notes.doc", "docs/Work/notes.doc", Text("notes"));
    const QString plan = "Work/Plan.doc", report = "Mail/report.doc", notes = "Work/notes.doc";
    const auto lockOf = [&](const QString& document) {
        const QString path = at("docs/" + document);
        return fso::BuildPath(fso::GetParentFolderName(path), StoredFileLockName(fso::GetFileName(path)));
    };
    struct Case {
        const char* what;
        bool heldByAnother;  // else its copy does not read back
        const char* told;
        // The documents found locked as their copies were made, and as they were read back (two
        // copies may be under way at once, so in no set order between documents).
        QStringList locked;
    };
    for (const Case& c :
         {Case{"another process changes it", true, "another process is changing", {plan, plan, notes, notes}},
          Case{"its copy does not read back",
               false,
               "does not read back as the document",
               {plan, plan, report, notes, notes}}}) {
        SCOPED_TRACE(c.what);
        QDir(at("usb")).removeRecursively();
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Archived = 'No', Migrated = 'No'");
        const QStringList docsBefore = files("docs");
        QLockFile other(lockOf(report));
        if (c.heldByAnother) {
            ASSERT_TRUE(other.tryLock(0));
        }
        const NamedCopies named(at("docs"));
        ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(at("usb"))));
        run.params = options("Archive");
        QStringList locked;
        std::mutex lockedMutex;  // steps are told on the copies' reading threads
        run.params.onStep = [&](ArchiveStep s) {
            if (s != ArchiveStep::Copied && s != ArchiveStep::Verified) return;
            const QString copying = NamedCopies::copying();
            if (!QLockFile(lockOf(copying)).tryLock(0)) {
                const std::lock_guard hold(lockedMutex);
                locked << copying;
            }
            if (c.heldByAnother || s != ArchiveStep::Copied || copying != report) return;
            // The copy as the medium keeps it: one byte changed.
            for (const QString& f : files("usb/Mail")) {
                QFile copy(at("usb/Mail/" + f));
                ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
                copy.seek(copy.size() / 2);
                copy.putChar('#');
            }
        };
        prompt.clear();
        for (int i = 0; i < 2; ++i) prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(run.jobs()[0].Result, 1);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_EQ(run.jobs()[2].Result, 1);
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains(c.told)) << prompt.messageTexts()[0].toStdString();
        QStringList expected = c.locked;
        expected.sort();
        locked.sort();
        EXPECT_EQ(locked, expected) << locked.join(", ").toStdString();
        EXPECT_EQ(files("usb"), (QStringList{plan, notes}));
        // Let go: no lock file of the run is left, and each document can be locked again.
        if (c.heldByAnother) other.unlock();
        EXPECT_EQ(files("docs"), docsBefore);
        for (const QString& d : {plan, report, notes})
            EXPECT_TRUE(QLockFile(lockOf(d)).tryLock(0)) << qPrintable(d);
        expectNothingLost();
    }
}
