// A synchronization's copies staged beside their places and never taken (the wizard's run ended
// before it placed them): their temporaries go off the window's thread, which a destination that
// stopped answering never holds beyond the run's watch. Here, beside the wizard, for the file calls
// are seen at the C library's door only in this test program.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <optional>

#include "app/storage/files/WatchedRead.h"
#include "app/sync/run/DocumentCopy.h"
#include "support/BlockedRead.h"
#include "support/CleanState.h"
#include "support/DiskCalls.h"
#include "support/OwnLedger.h"
#include "support/TurnReadClock.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

class StagedCopiesTest : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("a")) && QDir().mkpath(path("s")));
        QFile f(path("a/Plan.doc"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the plan");
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    // What lies at the destination, temporaries included.
    QStringList there() const { return QDir(path("s")).entryList(QDir::Files | QDir::Hidden); }
    // A copy of the document staged at the destination and read whole, never taken.
    void stage(StagedCopies& copies) {
        copies.start(CopyOrigin{path("a/Plan.doc"), {}, {}, {}}, path("s/Plan.doc"), SeenFile());
        copies.wait();
    }

private:
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(StagedCopiesTest, ACopyNeverTakenIsRemovedOffTheWindowsThread) {
    klvtest::DiskCalls disk(path("s"));
    {
        StagedCopies copies(ReadWatch{});
        stage(copies);
    }
    // Seen before the test's own look at the folder.
    const QList<klvtest::DiskCalls::Call> calls = disk.calls();
    const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.op == "unlink"; }))
        << "the copy was made and removed";
    for (const klvtest::DiskCalls::Call& c : onWindow)
        ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    EXPECT_EQ(there(), QStringList());
}

// A destination that stops answering before the copies are dropped holds the window only for the
// run's stall limit, or a moment once Stop was asked, served meanwhile; the temporary stays named
// in the ledger of temporaries for the next start, and goes once the destination answers.
TEST_F(StagedCopiesTest, ADestinationThatDoesNotAnswerHoldsTheDroppingOfItsCopiesOnlyForTheWatch) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "at the limit");
        klvtest::DiskCalls disk(path("s"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        ReadWatch watch;
        watch.stall = 2s;
        if (stop) watch.stop = [] { return true; };
        std::optional<StagedCopies> copies(std::in_place, watch);
        stage(*copies);
        ASSERT_EQ(there().size(), 1);
        disk.stall();
        copies.reset();
        // Given up while the destination still holds the removal, the window served meanwhile.
        EXPECT_EQ(disk.holding(), 1);
        EXPECT_GE(clock.turnsWhileHeld(), 1);
        if (!stop) {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(watch.stall));
        }
        EXPECT_TRUE(klvtest::OwnLedgerFolders().contains(path("s")));
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(there(), QStringList());
    }
}
