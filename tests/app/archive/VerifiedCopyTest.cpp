// A copy begun on a reading thread and not wanted any more: it ends without waiting for what it
// waits behind, and leaves nothing.
#include "app/archive/VerifiedCopy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/storage/files/ReadsBehind.h"
#include "app/storage/files/WatchedRead.h"
#include "support/BlockedRead.h"
#include "support/CleanState.h"
#include "support/StalledLook.h"

namespace klv {
namespace {

class VerifiedCopy : public klvtest::CleanState {};

// A copy dropped while its destination's look waits for the folder's claim behind another look
// that does not return ends at once, without Stop (a run stopped for its medium drops it so):
// neither the stall limit nor that look's return is waited for.
TEST_F(VerifiedCopy, ACopyDroppedWhileItWaitsForItsDestinationsClaimEndsAtOnce) {
    QTemporaryDir dir;
    const QString source = dir.filePath("doc.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the document");
    }
    const QString folder = dir.filePath("medium");
    ASSERT_TRUE(QDir().mkpath(folder));
    // No read is ever given up for its time: the clock stands still.
    const ScopedReadClock still(+[] { return std::chrono::steady_clock::time_point{}; });
    // The other look gives up waiting at its gate after 5 seconds: a drop that waits for it fails
    // the test rather than hangs it.
    klvtest::LookGate gate;
    gate.shut();
    ReadWatch quiet;
    quiet.pump = [] {};
    auto other = std::make_unique<WatchedReads>(quiet);
    other->start(std::make_shared<klvtest::HeldPathClaim>(folder, gate));
    for (int i = 0; gate.holding() == 0 && i < 500; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(gate.holding(), 1);

    std::atomic<bool> looked{false};
    VerifiedCopyRequest request;
    request.source = source;
    request.target = folder + "/doc.txt";
    request.destination = folder;
    request.destinationLook = [folder, &looked] {
        const DocumentPathClaim claim(folder);
        looked = true;
        return true;
    };
    request.watch = quiet;
    auto copy = std::make_unique<VerifiedCopyUnderWay>(request);
    // The copy is under way beside the other look, waiting for the folder.
    for (int i = 0; ReadsWaitingBehindAnother() == 0 && i < 500; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ReadsWaitingBehindAnother(), 1);
    ASSERT_EQ(ReadsUnderWay(), 2);
    copy->abandon();
    // Over while the other look still holds the folder.
    EXPECT_EQ(gate.holding(), 1);
    EXPECT_FALSE(looked);
    copy.reset();
    gate.letGo();
    other.reset();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_TRUE(QDir(folder).isEmpty())
        << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
}

}  // namespace
}  // namespace klv
