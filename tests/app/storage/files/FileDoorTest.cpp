// The door the window's file calls go through: the call runs off the window's thread while the
// window is served, its questions are asked on the window's thread, a call that does not answer
// ends at the limit or at Cancel with one message, and its path is refused until it returns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/storage/files/FileDoor.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/BlockedRead.h"
#include "support/CleanState.h"
#include "support/RaisedError.h"
#include "support/WindowClock.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/share/docs/plan.doc");

// A disk call that does not return until the test lets it go (or a few seconds passed).
class Held {
public:
    void hold() {
        std::unique_lock<std::mutex> lock(lock_);
        ++holding_;
        free_.wait_for(lock, 5s, [this] { return let_; });
        --holding_;
    }
    void letGo() {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            let_ = true;
        }
        free_.notify_all();
    }
    int holding() {
        const std::lock_guard<std::mutex> lock(lock_);
        return holding_;
    }

private:
    std::mutex lock_;
    std::condition_variable free_;
    bool let_ = false;
    int holding_ = 0;
};

class FileDoorTest : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        Prompt::install(&prompt_);
    }
    void TearDown() override {
        EXPECT_EQ(prompt_.verify(), QString());
        CleanState::TearDown();
    }
    ScriptedPrompt prompt_;
};

}  // namespace

// The call runs on another thread than the window's, its value and its errors come back as
// they were, and off the window's thread it runs where it is asked.
TEST_F(FileDoorTest, TheCallRunsOffTheWindowsThreadAndItsResultComesBack) {
    ASSERT_TRUE(OnWindowThread());
    const std::thread::id window = std::this_thread::get_id();
    EXPECT_NE(ThroughDoor(kPath, [] { return std::this_thread::get_id(); }), window);
    EXPECT_EQ(ThroughDoor(kPath, [] { return 42; }), 42);
    EXPECT_EQ(klvtest::NumberRaised<FsoError>([] {
                  RunThroughDoor(kPath, [] { throw FsoError(fsoerr::PathNotFound, QStringLiteral("gone")); });
              }),
              fsoerr::PathNotFound);
    std::thread::id inner;
    std::thread([&] { inner = ThroughDoor(kPath, [] { return std::this_thread::get_id(); }); }).join();
    EXPECT_NE(inner, std::thread::id());
    EXPECT_EQ(prompt_.waits(), QStringList());
}

// A call that does not return: past half a second the wait names the path with Cancel, the
// window is served all along, and Cancel ends the wait at once with the one message; the path
// is refused at once while the call is out, and taken again once it returned.
TEST_F(FileDoorTest, CancelEndsAWaitForADiskThatDoesNotAnswer) {
    auto held = std::make_shared<Held>();
    prompt_.cancelWait();
    klvtest::WindowClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    QString message;
    try {
        RunThroughDoor(kPath, [held] { held->hold(); });
        ADD_FAILURE() << "the wait did not end";
    } catch (const DiskDidNotAnswer& e) {
        message = e.description();
    }
    EXPECT_EQ(message, kPath + QStringLiteral(": the disk did not answer"));
    EXPECT_GE(elapsed.elapsed(), 500);
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_EQ(prompt_.waits(), QStringList{QStringLiteral("Waiting for the disk: ") + kPath});
    EXPECT_LT(clock.longestPause(), 400) << "the window was not served";

    // Refused at once, nothing run, while the first call is still out.
    ASSERT_EQ(held->holding(), 1);
    bool ran = false;
    elapsed.restart();
    EXPECT_THROW(RunThroughDoor(kPath, [&ran] { ran = true; }), DiskDidNotAnswer);
    EXPECT_LT(elapsed.elapsed(), 200);
    EXPECT_FALSE(ran);
    // Another path is no concern of it.
    EXPECT_EQ(ThroughDoor(QStringLiteral("/share/docs/other.doc"), [] { return 1; }), 1);

    held->letGo();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(ThroughDoor(kPath, [] { return 2; }), 2);
}

// Without Cancel the call is given up once it made no progress for the runs' stall limit.
TEST_F(FileDoorTest, ACallWithoutProgressEndsAtTheLimit) {
    const ScopedDocumentReadStall limit(300ms);
    auto held = std::make_shared<Held>();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(RunThroughDoor(kPath, [held] { held->hold(); }), DiskDidNotAnswer);
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_LT(elapsed.elapsed(), 1500);
    held->letGo();
    EXPECT_TRUE(klvtest::ReadsReturned());
}

// A question the call asks is asked on the window's thread and its answer goes back to the call;
// the time the user takes to answer is no stall.
TEST_F(FileDoorTest, TheCallsQuestionsAreAskedOnTheWindowsThread) {
    const ScopedDocumentReadStall limit(200ms);
    class SlowUser : public ScriptedPrompt {
    public:
        MsgResult message(const MessageRequest& r) override {
            thread = std::this_thread::get_id();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 600) QCoreApplication::processEvents();
            return ScriptedPrompt::message(r);
        }
        std::thread::id thread;
    } user;
    user.answer(MsgResult::No);
    const ScopedPrompt asking(user);
    const MsgResult answer =
        ThroughDoor(kPath, [] { return MsgBox(QStringLiteral("Replace?"), MsgButtons::YesNo); });
    EXPECT_EQ(answer, MsgResult::No);
    EXPECT_EQ(user.thread, std::this_thread::get_id());
    EXPECT_EQ(user.messageTexts(), QStringList{QStringLiteral("Replace?")});
    EXPECT_EQ(user.verify(), QString());
}

// A call that still moves when Cancel is pressed is asked to end at its next step: the door
// ends with DoorCancelled, which no box shows, and the call saw the request.
TEST_F(FileDoorTest, CancelEndsACallThatMovesAtItsNextStep) {
    prompt_.cancelWait();
    auto sawEnd = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(RunThroughDoor(kPath,
                                [sawEnd] {
                                    for (int i = 0; i < 1000; ++i) {
                                        std::this_thread::sleep_for(10ms);
                                        NoteReadProgress(1);
                                        if (ReadEndAsked()) {
                                            *sawEnd = true;
                                            throw std::runtime_error("ended");
                                        }
                                    }
                                }),
                 DoorCancelled);
    EXPECT_TRUE(*sawEnd);
    EXPECT_LT(elapsed.elapsed(), 1500);
}

// A call whose system calls each return, however slowly (a slow share that still answers), moves
// though it notes no progress: it is not given up at the limit, and Cancel asks it to end at its
// next step rather than saying the disk did not answer.
TEST_F(FileDoorTest, ACallWhoseSystemCallsReturnSlowlyStillMoves) {
    const ScopedDocumentReadStall limit(1000ms);
    // Each step a system call of 300 ms: longer than a moment, shorter than the limit.
    const auto steps = [](int n) {
        for (int i = 0; i < n; ++i) {
            EndIfAsked();
            std::this_thread::sleep_for(300ms);
        }
        return n;
    };
    EXPECT_EQ(ThroughDoor(kPath, [steps] { return steps(6); }), 6) << "given up at the limit";
    EXPECT_EQ(prompt_.waits().size(), 1);

    prompt_.clear();
    prompt_.cancelWait();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(ThroughDoor(kPath, [steps] { return steps(20); }), DoorCancelled);
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(prompt_.messageTexts(), QStringList());
    EXPECT_TRUE(klvtest::ReadsReturned());
}

// With the caller's own Stop (a scan window's Cancel) no wait of the door's own shows, and the
// Stop ends a call that does not answer.
TEST_F(FileDoorTest, TheCallersOwnStopEndsTheWait) {
    auto held = std::make_shared<Held>();
    QElapsedTimer elapsed;
    elapsed.start();
    DoorWatch watch;
    watch.stop = [&] { return elapsed.elapsed() > 700; };
    EXPECT_THROW(RunThroughDoor(
                     kPath, [held] { held->hold(); }, watch),
                 DiskDidNotAnswer);
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(prompt_.waits(), QStringList());
    held->letGo();
    EXPECT_TRUE(klvtest::ReadsReturned());
}
