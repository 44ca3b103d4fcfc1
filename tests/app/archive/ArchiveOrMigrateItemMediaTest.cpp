// Media that fill up, go, are swapped or stop answering during a job or a run: the job fails
// naming why, the run stops with one message, and nothing is trusted to a medium that went.
#include <atomic>
#include <optional>
#include <thread>

#include "app/archive/ArchMigRun.h"
#include "app/storage/files/ReadsBehind.h"
#include "support/BlockedRead.h"
#include "support/SmallDisk.h"
#include "support/StalledLook.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"

using namespace klv;
using archivetest::Archive;
using archivetest::NamedCopies;

namespace {

// A scripted prompt that also does something while a message is shown, as a user can.
class ActingPrompt : public ScriptedPrompt {
public:
    std::function<void(const QString& text)> whileShown;
    MsgResult message(const MessageRequest& request) override {
        if (whileShown) whileShown(request.text);
        return ScriptedPrompt::message(request);
    }
};

}  // namespace

TEST_F(Archive, AFullMediumFailsTheJobAndKeepsTheOriginal) {
    klvtest::SmallDisk disk(64 * 1024);
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    contents[1] = klvtest::IncompressibleBytes(200 * 1024);
    writeFile("docs/Work/Plan.doc", contents[1]);
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1);
    QString dir = disk.path();
    item.Destination = MakeStoredPath(dbPath, dir, false) + "/";
    item.VolName = "SMALL";
    disk.beginFull();
    const int result = run(item, options("Migrate", false, true));
    disk.endLimit();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    expectNothingLost();
}

// A medium that stopped answering is as good as gone: its look, made under the run's watch, ends
// at the stall limit, and the run stops there as it would for a medium removed.
TEST_F(Archive, AMediumRemovedOrReplacedMidRunStopsItAndNothingIsTrustedToIt) {
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    enum class When { BetweenJobs, BeforeCommit };
    struct Case {
        const char* what;
        When when;
        std::function<void()> change;
        const char* said = "no longer the medium this run began on";
    };
    const QString usb = at("usb");
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    std::optional<klvtest::StalledVolumeTable> stalled;
    const std::vector<Case> cases{
        {"stopped answering after a mount", When::BetweenJobs,
         [&] {
             fake.setReady(usb, true);
             stalled.emplace(usb);
             stalled->gate.shut();
         },
         ": the disk did not answer"},
        {"unmounted", When::BetweenJobs, [&] { fake.remove(usb); }},
        {"another file system", When::BetweenJobs,
         [&] { fake.add(usb, DriveType::Removable).device = "/dev/sdz1"; }},
        {"not ready", When::BetweenJobs, [&] { fake.setReady(usb, false); }},
        // Media of one make share device and file system: their names and label files differ.
        {"another name", When::BetweenJobs, [&] { fake.add(usb, DriveType::Removable, "OTHER"); }},
        {"another label file", When::BetweenJobs,
         [&] {
             mount("usb", DriveType::Removable, "STICK");
             label("usb", "STICK:Box 2");
         }},
        {"unmounted before the commit", When::BeforeCommit, [&] { fake.remove(usb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        QList<ArchMigItem> jobs{job(1), job(3), job(4)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        // A migration that removes its originals, and only commits at the end of the piece.
        run.params = options("Migrate", false, false);
        bool changed = false;
        if (c.when == When::BetweenJobs) {
            run.params.removeOriginal = true;
            run.itemEnded = [&](int index, const ArchMigItem&) {
                if (index == 0 && !std::exchange(changed, true)) c.change();
            };
        } else {
            run.batch().beforeCommit = [&] {
                if (!std::exchange(changed, true)) c.change();
            };
        }
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(run.stopped().isEmpty());
        // Said once, clearly, with the jobs not done, and nothing more was tried.
        const bool firstKept = c.when == When::BetweenJobs;
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains(c.said)) << prompt.messageTexts()[0].toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith(
            QString("The run stopped: %1 items were not done.").arg(firstKept ? 2 : 3)))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(run.jobs()[0].Result, firstKept ? 1 : 0);
        for (int i = 1; i < 3; ++i) EXPECT_EQ(run.jobs()[i].Result, 0) << i;
        // No version but the first job's, no original gone but its, nothing made beside the medium.
        EXPECT_EQ(versions(1).size(), firstKept ? 1 : 0);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_TRUE(versions(4).isEmpty());
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        EXPECT_EQ(readFile("docs/notes.txt"), contents[4]);
        EXPECT_EQ(files("usb").size(), firstKept ? 1 : 0) << files("usb").join(",").toStdString();
        if (stalled) {
            stalled->gate.letGo();
            ASSERT_TRUE(klvtest::ReadsReturned());
            stalled.reset();
        }
        expectNothingLost();
        // The next case starts with the first document back and no version.
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No'");
        writeFile("docs/Work/Plan.doc", contents[1]);
        for (const QString& f : files("usb")) QFile::remove(at("usb/" + f));
        fake.setReady(usb, true);
        label("usb", "STICK:Box 1");
    }
}

// A run's archive job looks at its destination in its copy's step: a destination that stops
// answering there (its drive's readiness) holds the run only until the stall limit, the job fails
// naming the destination, nothing is written there, and the look is left to return on its own.
TEST_F(Archive, ADestinationThatStopsAnsweringInARunFailsTheJobAtTheLimitNamingIt) {
    // Only this test's mounts count: another test's mount on the machine would make the run compare
    // its medium afresh, stop at the stalled look there and leave the job's own look untried.
    fake.ignoreKernelMounts();
    addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
    const QString usb = at("usb");
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    std::optional<klvtest::StalledVolumeTable> stalled;
    ArchMigJobRun run({job(1), job(3), job(4)}, RunMedia(NoteMedium(usb)));
    run.params = options("Archive");
    run.itemEnded = [&](int index, const ArchMigItem&) {
        if (index > 0 || stalled) return;
        stalled.emplace(usb);
        stalled->gate.shut();
    };
    prompt.clear();
    for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    ASSERT_TRUE(stalled);
    // The run went on while the look still waited.
    EXPECT_EQ(stalled->gate.holding(), 1);
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_EQ(prompt.messageTexts()[0],
              "Cannot Archive report.doc :" + usb + ": reading it made no progress for 0.5 seconds.");
    EXPECT_EQ(run.jobs()[0].Result, 1);
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_TRUE(versions(3).isEmpty());
    EXPECT_EQ(files("usb").size(), run.jobs()[2].Result == 1 ? 2 : 1) << files("usb").join(",").toStdString();
    stalled->gate.letGo();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(files("usb").size(), run.jobs()[2].Result == 1 ? 2 : 1) << files("usb").join(",").toStdString();
    expectNothingLost();
}

// A job's look at its destination inside its copy meets another look there that holds the
// destination and was given up (another operation's look, or the next job's prepared meanwhile).
// Given up as stalled, it has stalled for this job too, whether the job waited behind it or found
// it given up already: the job fails at the limit naming the destination. Given up by its own
// operation's Stop, it is no stall and no Stop of this run: the job meets it in its turn as any look
// there that has not returned, never "reading it was stopped.".
TEST_F(Archive, ADestinationLookGivenUpElsewhereIsThisJobsStallOnlyWhenItStalled) {
    const QString usb = at("usb");
    ASSERT_TRUE(QDir().mkpath(at("usb/Mail")));
    ScopedDocumentReadStall limit(std::chrono::milliseconds(500));
    const QString stalled =
        "Cannot Archive report.doc :" + usb + ": reading it made no progress for 0.5 seconds.";
    enum class Holder { StallsWhileWaitedFor, StalledBefore, StoppedWhileWaitedFor, StoppedBefore };
    struct Case {
        const char* what;
        Holder holder;
    };
    for (const Case& c : {Case{"stalls while the job waits behind it", Holder::StallsWhileWaitedFor},
                          Case{"stalled before the job looks", Holder::StalledBefore},
                          Case{"stopped while the job waits behind it", Holder::StoppedWhileWaitedFor},
                          Case{"stopped before the job looks", Holder::StoppedBefore}}) {
        SCOPED_TRACE(c.what);
        // The other look: it holds the destination and does not return while the gate is shut.
        klvtest::LookGate gate;
        gate.shut();
        ReadWatch otherWatch;
        otherWatch.pump = [] {};
        otherWatch.stop = [&] { return c.holder == Holder::StoppedBefore; };
        auto other = std::make_unique<WatchedReads>(otherWatch);
        other->start(std::make_shared<klvtest::HeldPathClaim>(usb, gate));
        for (int i = 0; gate.holding() == 0 && i < 500; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(gate.holding(), 1);
        const bool stopped = c.holder == Holder::StoppedBefore || c.holder == Holder::StoppedWhileWaitedFor;
        if (c.holder == Holder::StalledBefore || c.holder == Holder::StoppedBefore) {
            ASSERT_EQ(other->wait(0), stopped ? ReadGivenUp::Stopped : ReadGivenUp::Stalled);
        }
        // Its operation stops it once the job's copy waits behind it, well within the job's limit.
        std::optional<ScopedDocumentReadStall> longer;
        std::thread stopper;
        if (c.holder == Holder::StoppedWhileWaitedFor) {
            longer.emplace(std::chrono::seconds(5));
            stopper = std::thread([&] {
                for (int i = 0; ReadsWaitingBehindAnother() == 0 && i < 500; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                other->release(0);
            });
        }
        ArchMigJobRun run({job(3)}, RunMedia(NoteMedium(usb)));
        run.params = options("Archive");
        prompt.clear();
        for (int i = 0; i < 4; ++i) prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        if (stopper.joinable()) stopper.join();
        const QStringList told = stopped
                                     ? QStringList{usb + "/: the disk did not answer", "Path not accessible."}
                                     : QStringList{stalled};
        EXPECT_EQ(prompt.messageTexts(), told);
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(files("usb"), QStringList{});
        other.reset();
        gate.letGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    expectNothingLost();
}

// The destination's look in a copy's step holds its claim only while it looks: a document whose
// read stalls after it fails its own job, and the next job's look at the same destination is made.
TEST_F(Archive, ADocumentThatStallsInARunLeavesTheDestinationToTheNextJob) {
    const QString plan = at("docs/Work/Plan.doc");
    // Wide enough that the healthy job's copy never pauses that long on a busy disk.
    ScopedDocumentReadStall limit(std::chrono::milliseconds(2000));
    klvtest::BlockedRead stuck(plan, true);
    // Their folders there already: both jobs look at the destination in their copies.
    ASSERT_TRUE(QDir().mkpath(at("usb/Work")) && QDir().mkpath(at("usb/Mail")));
    ArchMigJobRun run({job(1), job(3)}, RunMedia(NoteMedium(at("usb"))));
    run.params = options("Archive");
    prompt.clear();
    prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Cannot Archive Plan.doc :" + plan +
                                                 ": reading it made no progress for 2 seconds."});
    EXPECT_EQ(run.jobs()[0].Result, 0);
    EXPECT_EQ(run.jobs()[1].Result, 1);
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(versions(3).size(), 1);
    stuck.release();
    ASSERT_TRUE(klvtest::ReadsReturned());
    expectNothingLost();
}

// The medium is checked again after a question: one taken away or swapped while the user
// answers whether a file on it is to be overwritten gets no copy, and that file stays as it was.
TEST_F(Archive, AMediumGoneWhileItsOverwriteIsAskedFailsTheJobAndKeepsTheFileThere) {
    const QString usb = at("usb");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Another of the same make mounted in its place: only its label file tells.
    const auto another = [&] {
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 2");
    };
    for (const Case& c :
         {Case{"unmounted", [&] { fake.remove(usb); }}, Case{"another label file", another}}) {
        SCOPED_TRACE(c.what);
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        writeFile("usb/Work/Plan.doc", "someone else's file");
        ActingPrompt asked;
        const ScopedPrompt scoped(asked);
        asked.whileShown = [&](const QString& text) {
            if (text.endsWith(" Exists! Press OK to Overwrite.")) c.change();
        };
        asked.answer(MsgResult::OK).answer(MsgResult::OK);
        QList<ArchMigItem> jobs{job(1)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        run.params = options("Archive", false, true);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        ASSERT_EQ(asked.messageTexts().size(), 2) << asked.messageTexts().join("|").toStdString();
        EXPECT_EQ(asked.messageTexts()[0], at("usb/Work/Plan.doc") + " Exists! Press OK to Overwrite.");
        EXPECT_TRUE(asked.messageTexts()[1].contains("no longer the medium this run began on"))
            << asked.messageTexts()[1].toStdString();
        EXPECT_FALSE(run.stopped().isEmpty());
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("usb/Work/Plan.doc"), "someone else's file");
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        expectNothingLost();
    }
}

TEST_F(Archive, AMediumUnmountedMidRunLeavesItsBareFolderUntouched) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "STICK");
    QList<ArchMigItem> jobs{job(1), job(3)};
    for (ArchMigItem& j : jobs) {
        QString dir = disk.path();
        j.Destination = MakeStoredPath(dbPath, dir, false) + "/";
    }
    ArchMigJobRun run(jobs, RunMedia(NoteMedium(disk.path())));
    run.params = options("Migrate", false, true);
    // As "umount -l" leaves it: the mount table may still be read as before, the folder is bare.
    run.itemEnded = [&](int index, const ArchMigItem&) {
        if (index == 0) {
            ASSERT_EQ(::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH), 0);
        }
    };
    for (int i = 0; i < 3; ++i) prompt.answer(MsgResult::OK);
    int position = 0;
    while (position < run.count()) position = run.runFrom(position);
    EXPECT_FALSE(run.stopped().isEmpty());
    EXPECT_EQ(run.jobs()[1].Result, 0);
    EXPECT_TRUE(versions(3).isEmpty());
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_TRUE(
        QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A medium gone between a check and the work it allowed, its files taken along as an unmount
// leaves it: what then fails there (the copy that can no longer be put in place, the folder of
// the batch's copies that can no longer be flushed) is the medium's going, told once as the
// run's stop, never as an error of its own.
TEST_F(Archive, AFailureOnAMediumThatWentMeanwhileIsTheOneStopMessage) {
    const QString usb = at("usb");
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    enum class When { MidCopy, BeforeTheCommit };
    struct Case {
        const char* operation;
        When when;
    };
    for (const Case& c : {Case{"Archive", When::MidCopy}, Case{"Migrate", When::MidCopy},
                          Case{"Archive", When::BeforeTheCommit}}) {
        SCOPED_TRACE(std::string(c.operation) +
                     (c.when == When::MidCopy ? " mid-copy" : " before the commit"));
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        QList<ArchMigItem> jobs{job(1), job(3)};
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(usb)));
        run.params = options(c.operation, false, QString(c.operation) == "Migrate");
        std::atomic<bool> gone = false;
        const auto go = [&] {
            if (gone.exchange(true)) return;
            fake.remove(usb);
            QDir().rename(usb, at("usb-away"));
            QDir().mkpath(usb);
        };
        // Told on the thread that copies the first job's document, while the run waits for it (the
        // second job's copy may be under way beside it).
        const NamedCopies named(at("docs"));
        if (c.when == When::MidCopy)
            run.params.onStep = [&](ArchiveStep s) {
                if (s == ArchiveStep::CopyChunk && NamedCopies::copying() == "Work/Plan.doc") go();
            };
        else
            run.itemEnded = [&](int index, const ArchMigItem&) {
                if (index == 1) go();
            };
        prompt.clear();
        prompt.answer(MsgResult::OK);
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_TRUE(gone);
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].contains(usb + " is no longer the medium this run began on"))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 2 items were not done."))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(run.jobs()[0].Result, 0);
        EXPECT_EQ(run.jobs()[1].Result, 0);
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        EXPECT_EQ(files("usb"), QStringList{});
        QDir(usb).removeRecursively();
        QDir(at("usb-away")).removeRecursively();
    }
}

TEST_F(Archive, AFullMediumStopsTheRunWithOneMessageSayingHowManyJobsWereNotDone) {
    // Two documents that fit, one that does not, in a folder of its own, and three small ones.
    contents[1] = klvtest::IncompressibleBytes(60 * 1024, 1);
    writeFile("docs/Work/Plan.doc", contents[1]);
    contents[3] = klvtest::IncompressibleBytes(60 * 1024, 3);
    writeFile("docs/Mail/report.doc", contents[3]);
    addDocument(4, "big.doc", "docs/Big/big.doc", klvtest::IncompressibleBytes(200 * 1024, 4));
    for (int id : {5, 6, 7})
        addDocument(id, QString("small%1.doc").arg(id), QString("docs/small%1.doc").arg(id),
                    klvtest::IncompressibleBytes(8 * 1024, id));
    struct Case {
        QString operation;
        QStringList left;  // on the medium afterwards; none: the two copies' generated names
    };
    for (const Case& c : {Case{"Migrate", {}}, Case{"Archive", {"Mail", "Work"}}}) {
        SCOPED_TRACE(c.operation.toStdString());
        klvtest::SmallDisk disk(256 * 1024);
        fake.add(disk.path(), DriveType::Removable, "SMALL");
        QList<ArchMigItem> jobs;
        for (int id : {1, 3, 4, 5, 6, 7}) {
            ArchMigItem j = job(id);
            QString dir = disk.path();
            j.Destination = MakeStoredPath(dbPath, dir, false) + "/";
            j.VolName = "SMALL";
            jobs << j;
        }
        ArchMigJobRun run(jobs, RunMedia(NoteMedium(disk.path())));
        run.params = options(c.operation);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        disk.beginFull(100 * 1024);
        int position = 0;
        while (position < run.count()) position = run.runFrom(position);
        disk.endLimit();
        QList<int> results;
        for (const ArchMigItem& j : run.jobs()) results << j.Result;
        EXPECT_EQ(results, (QList<int>{1, 1, 0, 0, 0, 0}));
        EXPECT_FALSE(run.stopped().isEmpty());
        // One message: the cause as the system gave it, the document's own name, and the count.
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        const QString said = prompt.messageTexts()[0];
        EXPECT_TRUE(said.startsWith("Cannot " + c.operation + " big.doc :")) << said.toStdString();
        EXPECT_TRUE(said.contains(disk.isTmpfs() ? "No space left on device" : "File too large"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("The run stopped: 4 items were not done.")) << said.toStdString();
        EXPECT_FALSE(said.contains(".klv-")) << said.toStdString();
        for (int id : {4, 5, 6, 7}) EXPECT_TRUE(versions(id).isEmpty()) << id;
        // Nothing of the jobs not done is on the medium: no temporary, no folder made for it.
        QStringList there =
            QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        there.sort();
        if (c.left.isEmpty()) {
            EXPECT_EQ(there.size(), 2) << there.join(",").toStdString();
            for (const QString& name : there) EXPECT_FALSE(name.startsWith(".klv-")) << name.toStdString();
        } else {
            EXPECT_EQ(there, c.left);
        }
        expectNothingLost();
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No', Archived = 'No'");
    }
}
