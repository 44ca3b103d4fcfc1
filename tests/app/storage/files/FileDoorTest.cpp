// The door the window's file calls go through: the call runs off the window's thread while the
// window is served, its questions are asked on the window's thread, a call that does not answer
// ends at the limit or at Cancel with one message, and its path is refused until it returns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/storage/files/FileDoor.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/BlockedRead.h"
#include "support/CleanState.h"
#include "support/RaisedError.h"
#include "support/WindowTurns.h"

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

// The scripted prompt, telling too how many of the waits it showed are still open.
class WaitsPrompt : public ScriptedPrompt {
public:
    std::unique_ptr<WaitNotice> wait(const WaitRequest& request) override {
        class Open : public WaitNotice {
        public:
            Open(std::unique_ptr<WaitNotice> shown, std::shared_ptr<int> open)
                : shown_(std::move(shown)), open_(std::move(open)) {
                ++*open_;
            }
            ~Open() override { --*open_; }
            bool cancelled() override { return shown_->cancelled(); }

        private:
            std::unique_ptr<WaitNotice> shown_;
            std::shared_ptr<int> open_;
        };
        return std::make_unique<Open>(ScriptedPrompt::wait(request), open_);
    }
    int openWaits() const { return *open_; }

private:
    // Shared with the waits, which may outlive the prompt.
    std::shared_ptr<int> open_ = std::make_shared<int>(0);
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
    WaitsPrompt prompt_;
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
    const klvtest::WindowTurns turns([held] { return held->holding() > 0; });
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
    EXPECT_GE(turns.whileHeld(), klvtest::WindowTurns::kServed) << "the window was not served";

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

// With a limit longer than the half second, the wait shows before the call is given up at the
// limit; once the message comes, that wait is closed: no Cancel is left beside it that does nothing.
TEST_F(FileDoorTest, ACallGivenUpAtTheLimitLeavesNoWaitOpen) {
    const ScopedDocumentReadStall limit(1200ms);
    auto held = std::make_shared<Held>();
    EXPECT_THROW(RunThroughDoor(kPath, [held] { held->hold(); }), DiskDidNotAnswer);
    EXPECT_EQ(prompt_.waits(), QStringList{QStringLiteral("Waiting for the disk: ") + kPath});
    // The call is still out, and what it holds does not keep the wait.
    EXPECT_EQ(held->holding(), 1);
    EXPECT_EQ(prompt_.openWaits(), 0);
    held->letGo();
    EXPECT_TRUE(klvtest::ReadsReturned());
}

// Once Cancel is pressed a call is judged by whether it moves, not by the stall limit: one held
// from its start ends within about a second with the one message however long the limit, and
// one that moves only by its chunks (told from another thread while its own waits) is not given
// up while they come: it ends at its next step.
TEST_F(FileDoorTest, AfterCancelACallIsGivenUpOnlyOnceItStopsMoving) {
    const ScopedDocumentReadStall limit(20s);
    constexpr int kChunks = 10;
    struct Case {
        const char* what;
        bool chunks;
    };
    for (const Case& c : {Case{"held from its start", false}, Case{"moving by chunks", true}}) {
        SCOPED_TRACE(c.what);
        prompt_.clear();
        prompt_.cancelWait();
        auto held = std::make_shared<Held>();
        auto told = std::make_shared<std::atomic<int>>(0);
        const auto call = [held, told, chunks = c.chunks] {
            if (!chunks) {
                held->hold();
                return;
            }
            // Every chunk comes within the moment a call may stand still, for longer than it.
            WatchedWork* const work = WorkOnThisThread();
            std::thread([work, told] {
                for (int i = 0; i < kChunks; ++i) {
                    std::this_thread::sleep_for(200ms);
                    work->advance(1);
                    ++*told;
                }
            }).join();
            EndIfAsked();
        };
        QElapsedTimer elapsed;
        elapsed.start();
        bool notAnswered = false;
        bool cancelled = false;
        try {
            RunThroughDoor(kPath, call);
        } catch (const DiskDidNotAnswer&) {
            notAnswered = true;
        } catch (const DoorCancelled&) {
            cancelled = true;
        }
        EXPECT_EQ(prompt_.waits(), QStringList{QStringLiteral("Waiting for the disk: ") + kPath});
        EXPECT_EQ(prompt_.openWaits(), 0);
        if (c.chunks) {
            EXPECT_TRUE(cancelled) << "given up while its chunks came";
            EXPECT_EQ(*told, kChunks);
        } else {
            EXPECT_TRUE(notAnswered);
            // Far below the limit, whatever the load.
            EXPECT_LT(elapsed.elapsed(), 5000);
        }
        held->letGo();
        EXPECT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(prompt_.messageTexts(), QStringList());
    }
}

// Every reading thread ran a door call: works run there afterwards ask the process's prompt, not
// the question relay of a call that is over. The door calls are out together, each started from
// the wait of the one before, so that each holds a thread of its own.
TEST_F(FileDoorTest, AReadingThreadAsksTheProcesssPromptOnceItsDoorCallIsOver) {
    ASSERT_TRUE(klvtest::ReadsReturned());
    constexpr int kThreads = 4;  // the reading threads
    std::mutex lock;
    std::condition_variable changed;
    int out = 0;
    std::set<std::thread::id> doorThreads;
    // Counts itself in and waits for the others (a few seconds at most).
    const auto together = [&](std::set<std::thread::id>& threads) {
        std::unique_lock<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        ++out;
        changed.notify_all();
        changed.wait_for(hold, 5s, [&] { return out % kThreads == 0; });
    };
    std::function<void(int)> call = [&](int n) {
        if (n + 1 < kThreads)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&call, n] { call(n + 1); }, Qt::QueuedConnection);
        RunThroughDoor(kPath + QString::number(n), [&] { together(doorThreads); });
    };
    call(0);
    ASSERT_EQ(out, kThreads);
    ASSERT_EQ(int(doorThreads.size()), kThreads);

    // A work on each of those threads asks a question, one at a time.
    for (int i = 0; i < kThreads; ++i) prompt_.answer(MsgResult::Yes);
    std::set<std::thread::id> askingThreads;
    std::mutex asking;
    class Asks : public WatchedWork {
    public:
        explicit Asks(std::function<void()> ask) : ask_(std::move(ask)) {}
        void run() override { ask_(); }

    private:
        std::function<void()> ask_;
    };
    std::atomic<int> answered{0};
    WatchedReads reads;
    for (int i = 0; i < kThreads; ++i)
        reads.start(std::make_shared<Asks>([&, i] {
            together(askingThreads);
            const std::lock_guard<std::mutex> one(asking);
            try {
                if (MsgBox(QStringLiteral("Question %1").arg(i), MsgButtons::YesNo) == MsgResult::Yes)
                    ++answered;
            } catch (...) {
            }
        }));
    reads.waitAll();
    EXPECT_EQ(askingThreads, doorThreads);
    EXPECT_EQ(answered, kThreads);
    QStringList asked = prompt_.messageTexts();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Question 0"), QStringLiteral("Question 1"),
                                  QStringLiteral("Question 2"), QStringLiteral("Question 3")}));
}
