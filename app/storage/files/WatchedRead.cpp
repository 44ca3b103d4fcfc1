#include "app/storage/files/WatchedRead.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <QDir>

#include "app/common/LongOperation.h"
#include "app/storage/files/ReadsBehind.h"
#include "platform/fileio/ProcessId.h"
#include "platform/fso/FileActs.h"

namespace klv {

namespace {

using Clock = std::chrono::steady_clock;

// A read that has not moved for this long after Stop was asked is given up; one that moves
// finishes its item.
constexpr std::chrono::milliseconds kStopGrace{250};
constexpr std::chrono::milliseconds kWaitTurn{20};
// Reads side by side: a batch's copies, and room beside a read that stalls.
constexpr int kReadingThreads = 4;

thread_local bool tReading = false;
// The work a reading thread runs now.
thread_local WatchedWork* tWork = nullptr;

std::atomic<ReadClock> gClock{&Clock::now};
Clock::time_point now() { return gClock.load(std::memory_order_relaxed)(); }

int systemOpen(const QByteArray& path, int flags) { return ::open(path.constData(), flags); }
ssize_t systemRead(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
int systemFlush(int fd, const QString&, const QString&) { return ::fdatasync(fd) == 0 ? 0 : errno; }

// Into a buffer kept for the thread: a fresh one costs a page fault for each of its pages.
ssize_t readIntoScratch(const std::function<ssize_t(int, void*, std::size_t)>& read, int fd,
                        std::size_t size) {
    thread_local std::vector<char> scratch(std::size_t(1) << 20);
    return read(fd, scratch.data(), std::min(size, scratch.size()));
}

// The kernel reads the pages and hands them to /dev/null, which takes them without a copy: a
// look ahead then costs no copy of the document into the program.
ssize_t systemReadAndDrop(int fd, std::size_t size) {
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0) {
        const ssize_t n = ::sendfile(sink, fd, nullptr, size);
        if (n >= 0 || (errno != EINVAL && errno != ENOSYS)) return n;
    }
    // A file the kernel cannot hand over so is read as any other.
    return readIntoScratch(systemRead, fd, size);
}

// The page cache's count of the file's pages it holds (cachestat, Linux 6.5 on); a kernel without
// it, or one that keeps the answer from this process, makes the look ahead read as before.
bool systemInMemory(int fd, qint64 size) {
#ifndef SYS_cachestat
#define SYS_cachestat 451
#endif
    struct {
        quint64 offset = 0, length = 0;  // 0: to the end
    } range;
    struct {
        quint64 cached, dirty, writeback, evicted, recentlyEvicted;
    } pages{};
    if (::syscall(SYS_cachestat, fd, &range, &pages, 0) != 0) return false;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    return page > 0 && qint64(pages.cached) >= (size + page - 1) / page;
}

ssize_t systemCopyRange(int in, int out, std::size_t size) {
    return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
}

// What tests may change. Never destroyed: a thread left blocked may still reach it at exit.
struct Hooks {
    std::mutex lock;
    DocumentFileCalls calls{systemOpen,        systemRead,     systemFlush,
                            systemReadAndDrop, systemInMemory, systemCopyRange};
    std::chrono::milliseconds stall{std::chrono::seconds(30)};
};
Hooks& hooks() {
    static Hooks* h = new Hooks;
    return *h;
}

Clock::rep ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

}  // namespace

ScopedReadClock::ScopedReadClock(ReadClock clock) : previous_(gClock.exchange(clock)) {}

ScopedReadClock::~ScopedReadClock() { gClock.store(previous_); }

DocumentFileCalls CurrentDocumentFileCalls() {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    return hooks().calls;
}

ScopedDocumentFileCalls::ScopedDocumentFileCalls(DocumentFileCalls replacement) {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    DocumentFileCalls& calls = hooks().calls;
    previous_ = calls;
    // Asked before the calls are moved out of replacement.
    const bool readStoodIn = bool(replacement.read);
    const bool dropStoodIn = bool(replacement.readAndDrop);
    if (replacement.open) calls.open = std::move(replacement.open);
    if (replacement.read && !replacement.readAndDrop)
        calls.readAndDrop = [read = replacement.read](int fd, std::size_t size) {
            return readIntoScratch(read, fd, size);
        };
    if (replacement.read) calls.read = std::move(replacement.read);
    if (replacement.flush) calls.flush = std::move(replacement.flush);
    if ((readStoodIn || dropStoodIn) && !replacement.inMemory)
        calls.inMemory = [](int, qint64) { return false; };
    if (readStoodIn && !replacement.copyRange) calls.copyRange = nullptr;
    if (replacement.readAndDrop) calls.readAndDrop = std::move(replacement.readAndDrop);
    if (replacement.copyRange) calls.copyRange = std::move(replacement.copyRange);
    if (replacement.inMemory) calls.inMemory = std::move(replacement.inMemory);
}

ScopedDocumentFileCalls::~ScopedDocumentFileCalls() {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    hooks().calls = previous_;
}

std::chrono::milliseconds DocumentReadStall() {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    return hooks().stall;
}

ScopedDocumentReadStall::ScopedDocumentReadStall(std::chrono::milliseconds stall) {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    previous_ = hooks().stall;
    hooks().stall = stall;
}

ScopedDocumentReadStall::~ScopedDocumentReadStall() {
    const std::lock_guard<std::mutex> hold(hooks().lock);
    hooks().stall = previous_;
}

QString ReadGivenUpText(ReadGivenUp why, const ReadWatch& watch) {
    if (why == ReadGivenUp::Stopped) return QStringLiteral(": reading it was stopped.");
    return QStringLiteral(": reading it made no progress for %1 seconds.")
        .arg(QString::number(double(watch.stall.count()) / 1000.0));
}

ReadWasGivenUp ReadGivenUpError(const QString& document, ReadGivenUp why, const ReadWatch& watch) {
    return ReadWasGivenUp(document + ReadGivenUpText(why, watch), why, false);
}

ReadWasGivenUp ReadGivenUpError(const QString& document, ReadGivenUp why, const ReadWatch& watch,
                                const WatchedWork& work) {
    const QString written = work.stalledWriting();
    if (written.isEmpty()) return ReadGivenUpError(document, why, watch);
    if (why == ReadGivenUp::Stopped)
        return ReadWasGivenUp(written + QStringLiteral(": writing it was stopped."), why, false);
    return ReadWasGivenUp(written + QStringLiteral(": writing it made no progress for %1 seconds.")
                                        .arg(QString::number(double(watch.stall.count()) / 1000.0)),
                          why, false);
}

void WatchedWork::markGivenUp() {
    {
        const std::lock_guard<std::mutex> hold(writingLock_);
        stalledWriting_ = writing_;
    }
    givenUp_.store(true, std::memory_order_release);
}

QString WatchedWork::stalledWriting() const {
    const std::lock_guard<std::mutex> hold(writingLock_);
    return stalledWriting_;
}

WritingTo::WritingTo(const QString& path) : work_(tWork) {
    if (!work_) return;
    const std::lock_guard<std::mutex> hold(work_->writingLock_);
    before_ = std::exchange(work_->writing_, path);
}

WritingTo::~WritingTo() {
    if (!work_) return;
    const std::lock_guard<std::mutex> hold(work_->writingLock_);
    work_->writing_ = before_;
}

namespace {

// What a layer component's calls on its output stand for on this thread, and the writing they
// make of it while the component is at them.
struct ComponentOutput {
    QString path;
    int depth = 0;
    std::unique_ptr<WritingTo> writing;
};
thread_local ComponentOutput tComponentOutput;

}  // namespace

ComponentOutputIs::ComponentOutputIs(const QString& path) {
    if (!tWork) return;
    before_ = std::exchange(tComponentOutput.path, path);
}

ComponentOutputIs::~ComponentOutputIs() {
    if (!tWork) return;
    // A component that ended inside its calls (it threw) is out of them now.
    tComponentOutput.writing.reset();
    tComponentOutput.depth = 0;
    tComponentOutput.path = before_;
}

void ComponentAtOutput(bool at) {
    ComponentOutput& o = tComponentOutput;
    if (!tWork || o.path.isEmpty()) return;
    if (at) {
        if (o.depth++ == 0) o.writing = std::make_unique<WritingTo>(o.path);
    } else if (o.depth > 0 && --o.depth == 0) {
        o.writing.reset();
    }
}

WatchedWork::WatchedWork() : moved_(ticks(now())) {}

void WatchedWork::started() { moved_.store(ticks(now()), std::memory_order_relaxed); }

void WatchedWork::advance(qint64 bytes) {
    progress_.fetch_add(bytes, std::memory_order_relaxed);
    moved_.store(ticks(now()), std::memory_order_relaxed);
}

Clock::time_point WatchedWork::moved() const {
    return Clock::time_point(Clock::duration(moved_.load(std::memory_order_relaxed)));
}

bool OnReadingThread() { return tReading; }

void NoteReadProgress(qint64 bytes) {
    if (tWork) tWork->advance(bytes);
}

bool ReadEndAsked() { return tWork && tWork->endWanted(); }

WatchedWork* WorkOnThisThread() { return tWork; }

struct WatchedReads::Read {
    std::shared_ptr<WatchedWork> work;
    std::chrono::milliseconds stall{};
    const WatchedReads* group = nullptr;
    // Under the readers' lock.
    enum class State { Queued, Running, Done } state = State::Queued;
    ReadGivenUp givenUp = ReadGivenUp::No;
    // The read its thread takes up next, straight on, while it runs (WatchedReads::follow).
    std::shared_ptr<Read> follower;
};

namespace {

using Read = WatchedReads::Read;

// The read a reading thread runs now.
thread_local Read* tRead = nullptr;

// A document by its device and inode, or by its cleaned path before anything about it is known.
using DocumentKey = std::variant<std::pair<dev_t, ino_t>, QString>;

// The reading threads and the reads they share. A thread whose read was given up leaves once its
// call returns; it no longer counts, so another is started for what waits.
class Readers {
public:
    static Readers& instance() {
        static std::atomic<Readers*> readers{nullptr};
        // Asked several times a document, by every thread: no lock once they are made.
        if (Readers* const made = readers.load(std::memory_order_acquire);
            made && made->pid_ == fileio::ProcessId())
            return *made;
        static std::mutex lock;
        const std::lock_guard<std::mutex> hold(lock);
        // A process made by fork has none of its parent's threads: it gets readers of its own.
        Readers* made = readers.load(std::memory_order_acquire);
        if (!made || made->pid_ != fileio::ProcessId()) {
            made = new Readers;
            readers.store(made, std::memory_order_release);
        }
        return *made;
    }

    // after: the read whose thread takes this one up once it is over, when it runs and moves.
    void post(const std::shared_ptr<Read>& read, bool first, const std::shared_ptr<Read>& after = nullptr) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (after && after->state == Read::State::Running && after->givenUp == ReadGivenUp::No &&
                !after->follower && now() - after->work->moved() < kStopGrace) {
                // No thread is woken for it, and the one under way never sleeps in between.
                after->follower = read;
                return;
            }
            if (first)
                queue_.push_front(read);
            else
                queue_.push_back(read);
            if (int(queue_.size()) > idle_ && threads_ < kReadingThreads) startThread();
        }
        // Told outside the lock: a thread woken inside it would first wait for the lock.
        ready_.notify_one();
    }

    ReadGivenUp wait(const std::shared_ptr<Read>& read, const ReadWatch& watch) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            const auto over = [&] {
                return read->givenUp != ReadGivenUp::No || read->state == Read::State::Done;
            };
            if (over() || done_.wait_for(hold, kWaitTurn, over)) return read->givenUp;
            hold.unlock();
            // The window repaints and takes presses (Stop, a close) while the document is read.
            if (watch.pump)
                watch.pump();
            else
                LongOperation::pump();
            const bool stop = watch.stop && watch.stop();
            hold.lock();
            look(read->group, stop);
        }
    }

    // The group is done with the read: unless it finished, it is given up. True when it had
    // finished, so its results are the group's to clean.
    bool release(Read& read) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (read.givenUp != ReadGivenUp::No) return false;
        if (read.state == Read::State::Done) return true;
        giveUp(read, ReadGivenUp::Stopped);
        return false;
    }

    int underWay() { return underWay_.load(std::memory_order_acquire); }
    int waitingBehind() {
        const std::lock_guard<std::mutex> hold(lock_);
        return waitingBehind_;
    }

    // The claims of one document by one read at a time (ClaimDocumentRead).
    enum class Claimed { Yes, HeldByAnother, HeldByOneGivenUp };
    // holderWhy: why the holder was given up, with HeldByOneGivenUp.
    Claimed claim(const DocumentKey& key, bool wait, const QString& path, ReadGivenUp* holderWhy = nullptr) {
        std::unique_lock<std::mutex> hold(lock_);
        Read* const me = tRead;
        Clock::rep holderMoved = 0;
        bool waited = false;
        // Counted while it waits; let go of under the lock.
        struct Waiting {
            int& count;
            bool in = false;
            ~Waiting() {
                if (in) --count;
            }
        } waiting{waitingBehind_};
        for (;;) {
            const auto it = claims_.find(key);
            if (it == claims_.end()) {
                if (me) claims_.emplace(key, Claim{me, 1});
                return Claimed::Yes;
            }
            Claim& c = it->second;
            if (c.holder == me) {
                ++c.count;
                return Claimed::Yes;
            }
            // This read given up, or the one it waited for: to this one it stalled as well.
            const bool behind = !(me && me->givenUp != ReadGivenUp::No);
            const ReadGivenUp why = !behind                                          ? me->givenUp
                                    : waited && c.holder->givenUp != ReadGivenUp::No ? c.holder->givenUp
                                                                                     : ReadGivenUp::No;
            if (why != ReadGivenUp::No) {
                ReadWatch watch;
                watch.stall = me->stall;
                throw ReadWasGivenUp(path + ReadGivenUpText(why, watch), why, behind);
            }
            if (c.holder->givenUp != ReadGivenUp::No) {
                if (holderWhy) *holderWhy = c.holder->givenUp;
                return Claimed::HeldByOneGivenUp;
            }
            if (!wait || !me) return Claimed::HeldByAnother;
            // Not wanted any more (a copy dropped): it waits no longer for the document.
            if (me->work->endAsked()) throw FsoErrorFromErrno(ECANCELED, path);
            waited = true;
            if (!waiting.in) {
                waiting.in = true;
                ++waitingBehind_;
            }
            // The read it waits for moves: so does this one.
            if (const Clock::rep moved = ticks(c.holder->work->moved()); moved != holderMoved) {
                holderMoved = moved;
                me->work->advance(0);
            }
            claimsChanged_.wait_for(hold, kWaitTurn);
        }
    }

    void letGo(const DocumentKey& key) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = claims_.find(key);
        if (it == claims_.end() || it->second.holder != tRead) return;
        if (--it->second.count == 0) claims_.erase(it);
        claimsChanged_.notify_all();
    }

    bool finished(const Read& read) {
        const std::lock_guard<std::mutex> hold(lock_);
        return read.state == Read::State::Done && read.givenUp == ReadGivenUp::No;
    }
    ReadGivenUp givenUp(const Read& read) {
        const std::lock_guard<std::mutex> hold(lock_);
        return read.givenUp;
    }

private:
    Readers() : pid_(fileio::ProcessId()) {}

    void startThread() {
        ++threads_;
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        tReading = true;
        std::unique_lock<std::mutex> hold(lock_);
        // Taken up under the lock; run outside it.
        std::shared_ptr<Read> read;
        for (;;) {
            if (!read) {
                ++idle_;
                ready_.wait(hold, [&] { return !queue_.empty(); });
                --idle_;
                read = std::move(queue_.front());
                queue_.pop_front();
                takeUp(read);
                hold.unlock();
            }
            tWork = read->work.get();
            tRead = read.get();
            try {
                // Every act on a user's file asks, right before it acts, whether its call still may.
                const fso::ScopedGivenUpQuestion asked(
                    [work = read->work.get()] { return work->endWanted(); });
                read->work->run();
            } catch (...) {
                // The work keeps its own errors; nothing may end this thread.
            }
            tWork = nullptr;
            tRead = nullptr;
            hold.lock();
            // Out of every call now: what it read may be read again.
            letGoOf(read.get());
            read->state = Read::State::Done;
            std::erase(running_, read);
            const bool left = read->givenUp != ReadGivenUp::No;
            // Given up, it handed its follower on to the queue already; one given up meanwhile
            // never runs.
            std::shared_ptr<Read> next = std::move(read->follower);
            if (left || (next && (next->state != Read::State::Queued || next->givenUp != ReadGivenUp::No)))
                next.reset();
            // The follower is taken up in this same hold of the lock: the waiter woken below finds
            // the lock free, rather than this thread taking it again in the middle of its wake.
            if (next) takeUp(next);
            // What the work holds goes outside the lock (removing a file may wait too), and the
            // waiter is told there, so it need not wait for the lock.
            hold.unlock();
            done_.notify_all();
            if (!left) {
                std::exchange(read, std::move(next)).reset();
                underWay_.fetch_sub(1, std::memory_order_acq_rel);
                if (!read) hold.lock();
                continue;
            }
            // Given up: what it made goes, and this thread, replaced meanwhile, ends.
            try {
                read->work->givenUp();
            } catch (...) {
            }
            read.reset();
            underWay_.fetch_sub(1, std::memory_order_acq_rel);
            return;
        }
    }

    // Under the lock: the read runs on this thread from now on (its time counted from now).
    void takeUp(const std::shared_ptr<Read>& read) {
        read->state = Read::State::Running;
        underWay_.fetch_add(1, std::memory_order_acq_rel);
        read->work->started();
        running_.push_back(read);
    }

    // Under the lock: the read's claims end.
    void letGoOf(const Read* read) {
        if (std::erase_if(claims_, [&](const auto& c) { return c.second.holder == read; }) > 0)
            claimsChanged_.notify_all();
    }

    // Under the lock.
    void giveUp(Read& read, ReadGivenUp why) {
        if (read.givenUp != ReadGivenUp::No || read.state == Read::State::Done) return;
        read.givenUp = why;
        read.work->markGivenUp();
        // A work waiting for a claim hears it at once.
        claimsChanged_.notify_all();
        if (read.state == Read::State::Queued) {
            // Never started: it never runs.
            std::erase_if(queue_, [&](const std::shared_ptr<Read>& r) { return r.get() == &read; });
            read.state = Read::State::Done;
        } else {
            // Its thread stays with it; what waits gets another, its follower first.
            std::erase_if(running_, [&](const std::shared_ptr<Read>& r) { return r.get() == &read; });
            --threads_;
            if (int(queue_.size()) > idle_ && threads_ < kReadingThreads) startThread();
            unfollow(read);
        }
        done_.notify_all();
    }

    // Under the lock: the read's follower, still wanted, waits for a thread of its own, first.
    void unfollow(Read& read) {
        const std::shared_ptr<Read> follower = std::move(read.follower);
        if (!follower || follower->state != Read::State::Queued || follower->givenUp != ReadGivenUp::No)
            return;
        queue_.push_front(follower);
        if (int(queue_.size()) > idle_ && threads_ < kReadingThreads)
            startThread();
        else
            ready_.notify_one();
    }

    // Under the lock: every read under way is judged by its own time without progress; with
    // Stop asked, the group's reads that do not move are given up too.
    void look(const WatchedReads* group, bool stop) {
        const Clock::time_point at = now();
        const std::vector<std::shared_ptr<Read>> running = running_;
        for (const std::shared_ptr<Read>& r : running) {
            const auto quiet = at - r->work->moved();
            if (quiet >= r->stall)
                giveUp(*r, ReadGivenUp::Stalled);
            else if (stop && r->group == group && quiet >= kStopGrace)
                giveUp(*r, ReadGivenUp::Stopped);
            // One that stopped moving for a moment holds up no read behind it, nor one that moves
            // a read Stop was asked for: that read has a thread of its own, as it would have had.
            else if (quiet >= kStopGrace || (stop && r->follower && r->follower->group == group))
                unfollow(*r);
        }
        if (!stop || threads_ < kReadingThreads) return;
        // Every thread is held by a read that does not move: the group's reads that wait for one
        // are not started.
        const bool moving =
            std::any_of(running_.begin(), running_.end(),
                        [&](const std::shared_ptr<Read>& r) { return at - r->work->moved() < kStopGrace; });
        if (moving) return;
        const std::deque<std::shared_ptr<Read>> queued = queue_;
        for (const std::shared_ptr<Read>& r : queued)
            if (r->group == group) giveUp(*r, ReadGivenUp::Stopped);
    }

    const pid_t pid_;
    std::mutex lock_;
    std::condition_variable ready_;  // a read waits for a thread
    std::condition_variable done_;   // a read ended or was given up
    std::condition_variable claimsChanged_;
    struct Claim {
        Read* holder;  // its claims end before it is destroyed
        int count;
    };
    std::map<DocumentKey, Claim> claims_;
    std::deque<std::shared_ptr<Read>> queue_;
    std::vector<std::shared_ptr<Read>> running_;
    int threads_ = 0;  // the threads that count: not those left to a read given up
    int idle_ = 0;
    std::atomic<int> underWay_{0};  // works taken up and not yet over, given up ones included
    int waitingBehind_ = 0;         // claims waiting for another read's
};

}  // namespace

WatchedReads::WatchedReads(ReadWatch watch) : watch_(std::move(watch)) {}

WatchedReads::~WatchedReads() {
    for (const std::shared_ptr<Read>& read : reads_) Readers::instance().release(*read);
}

int WatchedReads::start(std::shared_ptr<WatchedWork> work, bool waitedForAtOnce) {
    return hand(std::move(work), waitedForAtOnce, nullptr);
}

int WatchedReads::follow(std::shared_ptr<WatchedWork> work, const WatchedReads& before, int index) {
    return hand(std::move(work), false, before.reads_.at(std::size_t(index)));
}

int WatchedReads::hand(std::shared_ptr<WatchedWork> work, bool first, const std::shared_ptr<Read>& after) {
    auto read = std::make_shared<Read>();
    read->work = std::move(work);
    read->stall = watch_.stall;
    read->group = this;
    reads_.push_back(read);
    Readers::instance().post(read, first, after);
    return int(reads_.size()) - 1;
}

ReadGivenUp WatchedReads::wait(int index) {
    return Readers::instance().wait(reads_.at(std::size_t(index)), watch_);
}

void WatchedReads::waitAll() {
    for (int i = 0; i < count(); ++i) wait(i);
}

bool WatchedReads::finished(int index) const {
    return Readers::instance().finished(*reads_.at(std::size_t(index)));
}

ReadGivenUp WatchedReads::givenUp(int index) const {
    return Readers::instance().givenUp(*reads_.at(std::size_t(index)));
}

bool WatchedReads::release(int index) { return Readers::instance().release(*reads_.at(std::size_t(index))); }

int ReadsUnderWay() { return Readers::instance().underWay(); }

int ReadsWaitingBehindAnother() { return Readers::instance().waitingBehind(); }

namespace {

void claimDocument(const DocumentKey& key, const QString& path) {
    ReadGivenUp holderWhy = ReadGivenUp::No;
    switch (Readers::instance().claim(key, true, path, &holderWhy)) {
        case Readers::Claimed::Yes:
        case Readers::Claimed::HeldByAnother:  // off a reading thread: nothing is claimed
            return;
        case Readers::Claimed::HeldByOneGivenUp:
            throw ReadWasGivenUp(path + QStringLiteral(": an earlier read of it has not returned."),
                                 holderWhy, true);
    }
}

}  // namespace

void ClaimDocumentRead(const QString& path, const struct stat& st) {
    claimDocument(std::pair(st.st_dev, st.st_ino), path);
}

void ClaimDocumentPath(const QString& path) { claimDocument(QDir::cleanPath(path), path); }

DocumentPathClaim::DocumentPathClaim(const QString& path) : key_(QDir::cleanPath(path)) {
    claimDocument(key_, path);
}

DocumentPathClaim::~DocumentPathClaim() { Readers::instance().letGo(key_); }

DocumentReadIfFree::DocumentReadIfFree(const struct stat& st) : device_(st.st_dev), inode_(st.st_ino) {
    held_ = OnReadingThread() &&
            Readers::instance().claim(std::pair(device_, inode_), false, QString()) == Readers::Claimed::Yes;
}

DocumentReadIfFree::~DocumentReadIfFree() {
    if (held_) Readers::instance().letGo(std::pair(device_, inode_));
}

ReadGivenUp RunWatched(const std::shared_ptr<WatchedWork>& work, const ReadWatch& watch) {
    if (OnReadingThread()) {
        work->run();
        return ReadGivenUp::No;
    }
    WatchedReads one(watch);
    one.start(work, true);
    return one.wait(0);
}

}  // namespace klv
