// The reading threads every run reads documents on: each read judged by its own time without
// progress, a read waiting for a thread never blamed for the ones holding them, and Stop giving
// up only reads that do not move.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/storage/files/WatchedRead.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

// Work that does not move until let go, or that moves every few milliseconds for a while.
class TestWork : public WatchedWork {
public:
    explicit TestWork(std::chrono::milliseconds moving = 0ms) : moving_(moving) {}
    void run() override {
        if (moving_ > 0ms) {
            for (auto end = std::chrono::steady_clock::now() + moving_;
                 std::chrono::steady_clock::now() < end;) {
                std::this_thread::sleep_for(10ms);
                advance(1);
            }
        } else {
            std::unique_lock<std::mutex> hold(lock_);
            go_.wait_for(hold, 5s, [&] { return let_; });
        }
        ran = true;
    }
    void givenUp() override { cleaned = true; }
    void letGo() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            let_ = true;
        }
        go_.notify_all();
    }
    std::atomic<bool> ran{false};
    std::atomic<bool> cleaned{false};

private:
    std::chrono::milliseconds moving_;
    std::mutex lock_;
    std::condition_variable go_;
    bool let_ = false;
};

}  // namespace

// Every reading thread is held by a read that stalls: a read handed over after them waits for a
// thread without its own time running, gets one once a stalled read is given up at its limit,
// and finishes.
TEST(WatchedRead, AReadWaitingForAThreadIsNotBlamedForTheOnesHoldingIt) {
    ReadWatch slow;
    slow.stall = 1000ms;
    WatchedReads stalled(slow);
    std::vector<std::shared_ptr<TestWork>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_shared<TestWork>());
        stalled.start(held.back());
    }
    std::this_thread::sleep_for(100ms);
    // Its own limit is shorter than the time it waits for a thread.
    ReadWatch quick;
    quick.stall = 400ms;
    auto healthy = std::make_shared<TestWork>(300ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunWatched(healthy, quick), ReadGivenUp::No);
    EXPECT_TRUE(healthy->ran);
    EXPECT_LT(clock.elapsed(), 3000);
    for (int i = 0; i < stalled.count(); ++i) EXPECT_EQ(stalled.wait(i), ReadGivenUp::Stalled) << i;
    // Those given up clean up once their calls return.
    for (const auto& w : held) w->letGo();
    for (int i = 0; i < 500 && ReadsUnderWay() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ReadsUnderWay(), 0);
    for (const auto& w : held) EXPECT_TRUE(w->cleaned);
}

// Once Stop is asked a read that does not move is given up at once, and one that moves finishes.
TEST(WatchedRead, StopGivesUpOnlyAReadThatDoesNotMove) {
    struct Case {
        const char* what;
        std::chrono::milliseconds moving;
        ReadGivenUp expected;
    };
    for (const Case& c :
         {Case{"not moving", 0ms, ReadGivenUp::Stopped}, Case{"moving", 600ms, ReadGivenUp::No}}) {
        SCOPED_TRACE(c.what);
        ReadWatch watch;
        watch.stall = 60s;
        watch.stop = [] { return true; };
        auto work = std::make_shared<TestWork>(c.moving);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(RunWatched(work, watch), c.expected);
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(work->ran.load(), c.expected == ReadGivenUp::No);
        work->letGo();
    }
}
