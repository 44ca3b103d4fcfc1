// The reading threads every run reads documents on: each read judged by its own time without
// progress, a read waiting for a thread never blamed for the ones holding them, Stop giving up
// only reads that do not move, and one document read by one thread at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/Fd.h"
#include "support/BlockedRead.h"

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

namespace {

using SteadyClock = std::chrono::steady_clock;

// A clock the test moves by hand, counting the times the waiting (test's) thread reads it: each
// of those is one look at the reads under way.
struct HandClock {
    static inline std::atomic<SteadyClock::rep> ticks{0};
    static inline std::atomic<int> looks{0};
    static inline std::atomic<std::thread::id> watcher;

    static SteadyClock::time_point now() {
        if (std::this_thread::get_id() == watcher) ++looks;
        return SteadyClock::time_point(SteadyClock::duration(ticks.load()));
    }
    static void forward(std::chrono::milliseconds by) {
        ticks += std::chrono::duration_cast<SteadyClock::duration>(by).count();
    }
    // Until the waiting thread looked again at least `more` times (a few seconds at most: a fault
    // then fails the test rather than hang it). False when it did not.
    static bool looked(int more) {
        const int target = looks + more;
        for (int i = 0; i < 1000; ++i) {
            if (looks >= target) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

class ByHand : public ::testing::Test {
protected:
    void SetUp() override {
        HandClock::ticks = 0;
        HandClock::looks = 0;
        HandClock::watcher = std::this_thread::get_id();
    }
    ScopedReadClock clock_{&HandClock::now};
};

}  // namespace

// A read is judged by the time since its own progress and its own start: never by how long it
// has run, nor by how long it waited for a thread; Stop does not leave a read queued behind
// threads held by reads that do not move.
TEST_F(ByHand, AReadIsTimedFromItsOwnStartAndProgress) {
    ASSERT_TRUE(klvtest::ReadsReturned());
    // Moves on for 40 seconds in steps of one, each seen by a look: longer than its 30-second
    // limit, never 30 seconds without progress.
    class Moving : public WatchedWork {
    public:
        void run() override {
            for (int i = 0; i < 40 && !givenUpMeanwhile(); ++i) {
                HandClock::forward(1s);
                NoteReadProgress(1);
                HandClock::looked(1);
            }
        }
    };
    ReadWatch thirty;
    thirty.stall = 30s;
    EXPECT_EQ(RunWatched(std::make_shared<Moving>(), thirty), ReadGivenUp::No);

    // Every thread held by a read that stalls at 10 seconds; a read handed over meanwhile waits 11
    // seconds for a thread, longer than its own limit of 5, then runs.
    ReadWatch ten;
    ten.stall = 10s;
    WatchedReads holding(ten);
    std::vector<std::shared_ptr<TestWork>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_shared<TestWork>());
        holding.start(held.back());
    }
    const auto running = [](int n) {
        for (int i = 0; i < 1000 && ReadsUnderWay() < n; ++i) std::this_thread::sleep_for(5ms);
        return ReadsUnderWay() >= n;
    };
    // Their time runs from their start: they are all under way before it moves.
    ASSERT_TRUE(running(4));
    auto queued = std::make_shared<TestWork>();
    std::thread driver([&] {
        HandClock::looked(2);
        HandClock::forward(11s);
        // Once it runs, a look or two before it ends.
        running(5);
        HandClock::looked(2);
        queued->letGo();
    });
    ReadWatch five;
    five.stall = 5s;
    EXPECT_EQ(RunWatched(queued, five), ReadGivenUp::No);
    driver.join();
    for (int i = 0; i < holding.count(); ++i) EXPECT_EQ(holding.wait(i), ReadGivenUp::Stalled) << i;
    for (const auto& w : held) w->letGo();
    EXPECT_TRUE(klvtest::ReadsReturned());

    // Every thread held by another run's reads, which do not move: with Stop asked, a read of
    // this run waiting for a thread is given up, not left waiting for their limit.
    ReadWatch minute;
    minute.stall = 60s;
    WatchedReads others(minute);
    held.clear();
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_shared<TestWork>());
        others.start(held.back());
    }
    ASSERT_TRUE(running(4));
    HandClock::forward(1s);
    ReadWatch stopped;
    stopped.stall = 60s;
    stopped.stop = [] { return true; };
    WatchedReads mine(stopped);
    auto waiting = std::make_shared<TestWork>();
    mine.start(waiting);
    // Should it wait anyway, the others are given up after a while and it runs: a failure, not a hang.
    std::atomic<bool> answered{false};
    std::thread rescue([&] {
        for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::sleep_for(10ms);
        if (!answered) HandClock::forward(120s);
    });
    EXPECT_EQ(mine.wait(0), ReadGivenUp::Stopped);
    answered = true;
    rescue.join();
    EXPECT_FALSE(waiting->ran);
    for (const auto& w : held) w->letGo();
    waiting->letGo();
    EXPECT_TRUE(klvtest::ReadsReturned());
}

namespace {

// The file calls of a test, seeing one file whatever path reaches it: its opens counted, and its
// reads held while the gate is shut (5 s at most, so a fault fails the test rather than hang it).
// Shared with the calls, which a thread given up may make after the test ended.
struct OneFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::atomic<int> opens{0};
    std::mutex lock;
    std::condition_variable opened;
    bool shut = false;
    // Run in place of the first read of the file while it is set.
    std::function<void()> onFirstRead;
    std::atomic<bool> firstRead{true};

    bool isIt(int fd) const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
    }
    void hold() {
        std::unique_lock<std::mutex> held(lock);
        opened.wait_for(held, 5s, [&] { return !shut; });
    }
    void setShut(bool s) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            shut = s;
        }
        opened.notify_all();
    }
};

DocumentFileCalls callsSeeing(const std::shared_ptr<OneFile>& file) {
    return {[file](const QByteArray& name, int flags) -> int {
                const int fd = ::open(name.constData(), flags);
                if (fd >= 0 && file->isIt(fd)) ++file->opens;
                return fd;
            },
            [file](int fd, void* buffer, std::size_t size) -> ssize_t {
                if (file->isIt(fd)) {
                    if (file->onFirstRead && file->firstRead.exchange(false)) file->onFirstRead();
                    file->hold();
                }
                return ::read(fd, buffer, size);
            },
            {}};
}

// Reads a document whole as a run does; how many such reads have it open at once.
class ReadDocument : public WatchedWork {
public:
    explicit ReadDocument(QString path) : path_(std::move(path)) {}
    void run() override {
        started = true;
        try {
            struct stat st {};
            const fileio::Fd fd(OpenDocumentForReading(path_, st));
            maxOpen = std::max(maxOpen.load(), ++openNow);
            const DocumentFileCalls calls = CurrentDocumentFileCalls();
            std::vector<char> buffer(4096);
            for (ssize_t n; (n = calls.read(fd.get(), buffer.data(), buffer.size())) > 0;) {
                bytes.append(buffer.data(), n);
                advance(n);
            }
            --openNow;
        } catch (const NumberedError& e) {
            error = e.description();
        }
    }
    static inline std::atomic<int> openNow{0};
    static inline std::atomic<int> maxOpen{0};
    std::atomic<bool> started{false};
    QByteArray bytes;
    QString error;

private:
    QString path_;
};

struct Document {
    QTemporaryDir dir;
    QString path;
    QByteArray content = QByteArray(100000, 'd');
    std::shared_ptr<OneFile> file = std::make_shared<OneFile>();

    Document() {
        path = dir.filePath("report.doc");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        file->device = st.st_dev;
        file->inode = st.st_ino;
    }
    // The same file by another name: itself, a hard link or a symbolic link.
    QString reachedAs(const QString& how) const {
        const QString other = dir.filePath("other " + how + ".doc");
        if (how == "hard link") {
            EXPECT_EQ(::link(QFile::encodeName(path), QFile::encodeName(other)), 0);
        }
        if (how == "symbolic link") {
            EXPECT_TRUE(QFile::link(path, other));
        }
        return how == "its path" ? path : other;
    }
};

}  // namespace

// A document whose read stalled and was given up is not opened again, through whatever path,
// until that read returned: the next read of it fails at once, naming it. Then it reads again.
TEST(DocumentRead, ADocumentWhoseReadStalledIsNotOpenedAgainUntilItReturns) {
    for (const QString how : {"its path", "hard link", "symbolic link"}) {
        SCOPED_TRACE(how.toStdString());
        Document doc;
        const QString again = doc.reachedAs(how);
        ScopedDocumentFileCalls calls(callsSeeing(doc.file));
        doc.file->setShut(true);
        ReadWatch stop;
        stop.stop = [] { return true; };
        auto stalled = std::make_shared<ReadDocument>(doc.path);
        EXPECT_EQ(RunWatched(stalled, stop), ReadGivenUp::Stopped);

        auto next = std::make_shared<ReadDocument>(again);
        EXPECT_EQ(RunWatched(next, ReadWatch{}), ReadGivenUp::No);
        EXPECT_EQ(next->error, again + ": an earlier read of it has not returned.");
        EXPECT_EQ(doc.file->opens, 1);

        doc.file->setShut(false);
        ASSERT_TRUE(klvtest::ReadsReturned());
        auto later = std::make_shared<ReadDocument>(again);
        EXPECT_EQ(RunWatched(later, ReadWatch{}), ReadGivenUp::No);
        EXPECT_EQ(later->error, "");
        EXPECT_EQ(later->bytes, doc.content);
        EXPECT_EQ(doc.file->opens, 2);
    }
}

// A read of a document that another read holds waits for it, never beside it, and is not taken
// for stalled while the read it waits for moves, however long that takes.
TEST_F(ByHand, AReadWaitingBehindAHealthyReadOfItsDocumentMovesWithIt) {
    Document doc;
    const QString again = doc.reachedAs("hard link");
    ScopedDocumentFileCalls calls(callsSeeing(doc.file));
    ReadDocument::openNow = 0;
    ReadDocument::maxOpen = 0;
    auto first = std::make_shared<ReadDocument>(doc.path);
    auto second = std::make_shared<ReadDocument>(again);
    // The first read moves on for 10 seconds in steps of one, longer than the second's limit of 5;
    // each step is seen by the second before the next.
    doc.file->onFirstRead = [&] {
        for (int i = 0; i < 1000 && !second->started; ++i) std::this_thread::sleep_for(5ms);
        for (int step = 0; step < 10; ++step) {
            HandClock::forward(1s);
            NoteReadProgress(1);
            const auto at = HandClock::now();
            for (int i = 0; i < 400 && second->moved() != at; ++i) std::this_thread::sleep_for(5ms);
        }
    };
    WatchedReads reading(ReadWatch{});
    reading.start(first);
    for (int i = 0; i < 1000 && doc.file->opens == 0; ++i) std::this_thread::sleep_for(5ms);
    ReadWatch five;
    five.stall = 5s;
    EXPECT_EQ(RunWatched(second, five), ReadGivenUp::No);
    EXPECT_EQ(reading.wait(0), ReadGivenUp::No);
    EXPECT_EQ(first->bytes, doc.content);
    EXPECT_EQ(second->bytes, doc.content);
    EXPECT_EQ(second->error, "");
    EXPECT_EQ(ReadDocument::maxOpen, 1);
    EXPECT_EQ(doc.file->opens, 2);
}

namespace {

// Reads what fd holds to its end through readAndDrop; the bytes it says it read.
qint64 dropAll(int fd) {
    qint64 total = 0;
    for (;;) {
        const ssize_t n = CurrentDocumentFileCalls().readAndDrop(fd, 1 << 20);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? -1 : total;
        total += n;
    }
}

}  // namespace

// A look ahead reads a document to its end without taking its bytes: a file the kernel can hand
// over (more than one piece of it) and a pipe it cannot, which is read as any other.
TEST(DocumentFileCalls, ReadAndDropReadsToTheEndWhateverTheFileIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 size = (3 << 20) + 5;
    QFile file(dir.filePath("doc.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    const fileio::Fd fd(::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(dropAll(fd.get()), size);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), size);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const fileio::Fd readEnd(pipeFds[0]);
    fileio::Fd writeEnd(pipeFds[1]);
    const QByteArray bytes(40000, 'y');
    ASSERT_EQ(::write(writeEnd.get(), bytes.constData(), bytes.size()), bytes.size());
    ::close(writeEnd.release());
    EXPECT_EQ(dropAll(readEnd.get()), bytes.size());
}

// A test that stands in for reads (to hold one, say) holds a look ahead's reads as well.
TEST(DocumentFileCalls, AReadStoodInForAlsoReadsWhatALookAheadDrops) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("doc.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000, 'x'));
    file.close();
    std::atomic<qint64> seen{0};
    const ScopedDocumentFileCalls calls({{}, [&](int fd, void* buffer, std::size_t size) {
                                             const ssize_t n = ::read(fd, buffer, size);
                                             if (n > 0) seen += n;
                                             return n;
                                         }});
    const fileio::Fd fd(::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(dropAll(fd.get()), 100000);
    EXPECT_EQ(seen.load(), 100000);
}

namespace {

// Work that notes the thread it ran on and whether the work before it had ended by then, moving
// until let go (or for a few seconds at most) unless it is to stand still.
class OrderedWork : public WatchedWork {
public:
    explicit OrderedWork(const OrderedWork* before = nullptr, bool still = false)
        : before_(before), still_(still) {}
    void run() override {
        thread = std::this_thread::get_id();
        afterBefore = !before_ || before_->over;
        started = true;
        for (int i = 0; i < 500 && !let_; ++i) {
            std::this_thread::sleep_for(10ms);
            if (!still_) advance(1);
        }
        ran = true;
        over = true;
    }
    void givenUp() override { cleaned = true; }
    void letGo() { let_ = true; }
    std::atomic<bool> started{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> over{false};
    std::atomic<bool> cleaned{false};
    std::atomic<bool> afterBefore{false};
    std::thread::id thread;

private:
    const OrderedWork* before_;
    const bool still_;
    std::atomic<bool> let_{false};
};

// Waits for read index, a few seconds at most: a read never taken up is then given up, and the
// test fails rather than hangs.
ReadGivenUp waitAtMost(WatchedReads& reads, int index) {
    std::atomic<bool> over{false};
    std::thread guard([&] {
        for (int i = 0; i < 500 && !over; ++i) std::this_thread::sleep_for(10ms);
        if (!over) reads.release(index);
    });
    const ReadGivenUp why = reads.wait(index);
    over = true;
    guard.join();
    return why;
}

bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 500 && !flag; ++i) std::this_thread::sleep_for(10ms);
    return flag;
}

}  // namespace

// A read that follows another is taken up by that read's thread once it is over, straight on; one
// whose read ahead was given up, or had ended, gets a thread of its own; one given up before its
// turn never runs, and the thread goes on.
TEST(WatchedRead, AReadFollowingAnotherRunsOnItsThreadOnceItIsOver) {
    ASSERT_TRUE(klvtest::ReadsReturned());
    enum class Then { BothRun, AheadGivenUp, FollowerGivenUp, AheadOver };
    struct Case {
        const char* what;
        Then then;
    };
    for (const Case& c :
         {Case{"both run", Then::BothRun}, Case{"the read ahead given up", Then::AheadGivenUp},
          Case{"the follower given up", Then::FollowerGivenUp},
          Case{"the read ahead over already", Then::AheadOver}}) {
        SCOPED_TRACE(c.what);
        ReadWatch watch;
        watch.stall = 60s;
        auto ahead = std::make_unique<WatchedReads>(watch);
        auto first = std::make_shared<OrderedWork>();
        ahead->start(first);
        ASSERT_TRUE(waitFor(first->started));
        if (c.then == Then::AheadOver) {
            first->letGo();
            ASSERT_EQ(ahead->wait(0), ReadGivenUp::No);
        }
        WatchedReads behind(watch);
        auto second = std::make_shared<OrderedWork>(first.get());
        behind.follow(second, *ahead, 0);
        std::this_thread::sleep_for(100ms);
        // Behind a read under way it waits for it.
        EXPECT_TRUE(c.then == Then::AheadOver || !second->ran);
        switch (c.then) {
            case Then::BothRun:
                first->letGo();
                second->letGo();
                EXPECT_EQ(waitAtMost(behind, 0), ReadGivenUp::No);
                EXPECT_EQ(second->thread, first->thread);
                EXPECT_TRUE(second->afterBefore);
                break;
            case Then::AheadGivenUp:
                ahead.reset();
                second->letGo();
                EXPECT_EQ(waitAtMost(behind, 0), ReadGivenUp::No);
                EXPECT_NE(second->thread, first->thread);
                first->letGo();
                break;
            case Then::FollowerGivenUp:
                EXPECT_FALSE(behind.release(0));
                first->letGo();
                EXPECT_EQ(ahead->wait(0), ReadGivenUp::No);
                break;
            case Then::AheadOver:
                second->letGo();
                EXPECT_EQ(waitAtMost(behind, 0), ReadGivenUp::No);
                break;
        }
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(second->ran.load(), c.then != Then::FollowerGivenUp);
        EXPECT_FALSE(second->cleaned);
        EXPECT_EQ(first->cleaned.load(), c.then == Then::AheadGivenUp);
    }
}

// A read following one that stops moving is not held up by it: once that read has stood still
// for a moment it gets a thread of its own and finishes, while that read waits for its own limit.
// With Stop asked for it, one behind a read that moves gets a thread of its own at once, as it
// would have had, and is given up when it does not move.
TEST_F(ByHand, AReadFollowingAnotherIsNotHeldUpByIt) {
    ASSERT_TRUE(klvtest::ReadsReturned());
    struct Case {
        const char* what;
        bool stop;  // the read ahead moves, the follower does not; else the other way round
        ReadGivenUp expected;
    };
    for (const Case& c : {Case{"behind a read that stalls", false, ReadGivenUp::No},
                          Case{"Stop asked, behind a read that moves", true, ReadGivenUp::Stopped}}) {
        SCOPED_TRACE(c.what);
        ReadWatch minute;
        minute.stall = 60s;
        WatchedReads ahead(minute);
        auto first = std::make_shared<OrderedWork>(nullptr, !c.stop);
        ahead.start(first);
        ASSERT_TRUE(waitFor(first->started));
        ReadWatch watch = minute;
        if (c.stop) watch.stop = [] { return true; };
        WatchedReads behind(watch);
        auto second = std::make_shared<OrderedWork>(nullptr, c.stop);
        behind.follow(second, ahead, 0);
        // Should the follower wait for the read ahead anyway, that read is given up after a while
        // and the follower runs: a failure, not a hang.
        std::atomic<bool> answered{false};
        std::atomic<bool> startedAtOnce{false};
        std::thread driver([&] {
            if (c.stop) {
                // It runs before the clock moves at all; standing still, it is given up once it moves.
                startedAtOnce = waitFor(second->started);
                HandClock::forward(1s);
            } else {
                HandClock::looked(2);
                HandClock::forward(1s);
                waitFor(second->started);
                second->letGo();
            }
            for (int i = 0; i < 300 && !answered; ++i) std::this_thread::sleep_for(10ms);
            if (!answered) HandClock::forward(120s);
        });
        EXPECT_EQ(behind.wait(0), c.expected);
        answered = true;
        driver.join();
        EXPECT_TRUE(!c.stop || startedAtOnce);
        // The read ahead is still under way: not given up for the one behind it.
        EXPECT_EQ(ahead.givenUp(0), ReadGivenUp::No);
        EXPECT_FALSE(first->over);
        first->letGo();
        second->letGo();
        EXPECT_EQ(ahead.wait(0), ReadGivenUp::No);
        EXPECT_TRUE(klvtest::ReadsReturned());
    }
}

namespace {

// Work on one document: it claims the document, as a read does, then moves (or stands still)
// until let go, or for a few seconds at most; it counts the times it was taken up.
class OnDocument : public WatchedWork {
public:
    OnDocument(QString path, bool still) : path_(std::move(path)), still_(still) {}
    void run() override {
        thread = std::this_thread::get_id();
        ++runs;
        started = true;
        try {
            ClaimDocumentPath(path_);
        } catch (...) {
            return;
        }
        claimed = true;
        for (int i = 0; i < 500 && !let_; ++i) {
            std::this_thread::sleep_for(10ms);
            if (!still_) advance(1);
        }
    }
    void letGo() { let_ = true; }
    std::atomic<int> runs{0};
    std::atomic<bool> started{false};
    std::atomic<bool> claimed{false};
    std::thread::id thread;

private:
    const QString path_;
    const bool still_;
    std::atomic<bool> let_{false};
};

}  // namespace

// A read queued behind a read of the same document that stalls: given up while it waits its turn,
// it never runs, not when the stalled read returns either; still wanted, it is taken off to a
// thread of its own, even when no thread is idle, waits there for the document, and runs once,
// the stalled read's thread not taking it up again once that read returns.
TEST_F(ByHand, AReadBehindAStalledReadOfItsDocumentRunsOnceOrNeverAsItIsWanted) {
    ASSERT_TRUE(klvtest::ReadsReturned());
    const QString document = QStringLiteral("/share/docs/plan.doc");
    struct Case {
        const char* what;
        bool givenUp;  // the read behind, while it waits its turn
        bool noneIdle;
    };
    for (const Case& c : {Case{"given up while queued", true, false}, Case{"still wanted", false, false},
                          Case{"still wanted, no thread idle", false, true}}) {
        SCOPED_TRACE(c.what);
        ReadWatch minute;
        minute.stall = 60s;
        // Every thread held, two of them by reads given up: two threads count, none idle.
        WatchedReads others(minute);
        std::vector<std::shared_ptr<TestWork>> held;
        if (c.noneIdle) {
            for (int i = 0; i < 4; ++i) {
                held.push_back(std::make_shared<TestWork>());
                others.start(held.back());
            }
            for (int i = 0; i < 1000 && ReadsUnderWay() < 4; ++i) std::this_thread::sleep_for(5ms);
            ASSERT_EQ(ReadsUnderWay(), 4);
            others.release(0);
            others.release(1);
        }
        WatchedReads ahead(minute);
        auto first = std::make_shared<OnDocument>(document, true);
        ahead.start(first);
        ASSERT_TRUE(waitFor(first->claimed));
        WatchedReads behind(minute);
        auto second = std::make_shared<OnDocument>(document, false);
        behind.follow(second, ahead, 0);
        if (c.givenUp) {
            EXPECT_FALSE(behind.release(0));
        }
        // The first read stands still past the moment; the looks of the wait see it, then it returns.
        std::atomic<bool> startedBeforeItReturned{false};
        std::thread driver([&] {
            HandClock::looked(2);
            HandClock::forward(1s);
            HandClock::looked(2);
            // Not on a thread whose read returned meanwhile, the first's or one of those holding the others.
            if (!c.givenUp)
                startedBeforeItReturned =
                    waitFor(second->started) &&
                    std::none_of(held.begin(), held.end(), [](const auto& w) { return w->ran.load(); });
            first->letGo();
        });
        EXPECT_EQ(ahead.wait(0), ReadGivenUp::No);
        driver.join();
        second->letGo();
        if (!c.givenUp) {
            EXPECT_EQ(waitAtMost(behind, 0), ReadGivenUp::No);
        }
        for (const auto& w : held) w->letGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(second->runs, c.givenUp ? 0 : 1);
        if (!c.givenUp) {
            EXPECT_TRUE(startedBeforeItReturned) << "held up by another read";
            EXPECT_NE(second->thread, first->thread);
        }
    }
}
