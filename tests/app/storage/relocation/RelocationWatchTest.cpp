// Relocation on the one loop of the runs: its reads watched off the window's thread (the stall
// limit, Stop), its destination's medium checked, and what lies at a destination looked at again
// right before the document is placed there.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>

#include "app/common/Temporaries.h"
#include "app/storage/relocation/Relocation.h"
#include "app/storage/runs/RunMedia.h"
#include "support/BlockedRead.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;
using namespace std::chrono_literals;
using mediatest::MediaDbTest;

namespace {

class RelocationWatch : public MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("src", DriveType::Fixed, "DATA");
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        writeFile("src/Tax/b.doc", "tax b");
        addFile(4, "Tax b", "src/Tax/b.doc");
        writeFile("src/big.doc", QByteArray(3 << 20, 'y'));
        addFile(7, "big", "src/big.doc");
        addFile(6, "Gone", "src/gone.doc");
    }
    // Runs from position as the loop's driver does until the run rests (count(), or where Stop left
    // it); each row's report as last told.
    QMap<int, RowReport> runAll(RelocationRun& run, bool untilStopped = false) {
        QMap<int, RowReport> told;
        run.itemEnded = [&](int index, const RowReport& report) { told[index] = report; };
        for (int position = 0; position < run.count();) {
            position = run.runFrom(position);
            if (untilStopped && run.stopWanted && run.stopWanted()) break;
        }
        run.itemEnded = {};
        return told;
    }
    QString where(int id) const { return objectField(id, "FilePath"); }
    // The program's temporaries left below folder.
    static QStringList temporariesIn(const QString& folder) {
        QStringList left;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString f = it.next(); IsProgramFileName(QFileInfo(f).fileName())) left << f;
        return left;
    }

    static constexpr BatchRun::Limits kOneBatch{std::numeric_limits<int>::max(), -1, -1, false};
};

}  // namespace

// A document on a share that stops answering, its open or its read held: the run waits for it no
// longer than the stall limit, the window answering meanwhile, and the row fails alone with why;
// once the call returns, nothing it made is left at the destination.
TEST_F(RelocationWatch, AReadThatStallsIsGivenUpAtTheLimitAndLeavesNothing) {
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
        const QMap<int, RowReport> reports = runAll(run);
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
TEST_F(RelocationWatch, StopEndsTheWaitForAReadThatDoesNotReturn) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "OTHER");
    const ScopedDocumentReadStall stall(60s);
    klvtest::BlockedRead blocked(at("src/big.doc"));
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({7, 4}), disk.path(), true, {}, {1, -1, -1, false});
    bool stop = false;
    run.stopWanted = [&] { return stop; };
    // Pressed while the window waits for the read.
    QTimer::singleShot(200, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    const QMap<int, RowReport> reports = runAll(run, true);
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
TEST_F(RelocationWatch, AMediumGoneMidRunStopsItAndNothingIsWrittenThere) {
    writeFile("src/Mail/a.doc", "mail a");
    addFile(3, "Mail a", "src/Mail/a.doc");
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
                          {1, -1, -1, false});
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
TEST_F(RelocationWatch, AFileThatCameToTheDestinationSinceItWasLookedAtIsNotReplaced) {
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
