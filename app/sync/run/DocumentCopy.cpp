#include "app/sync/run/DocumentCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void failWith(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

ssize_t systemRead(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
int systemFlush(int fd, const QString&, const QString&) { return ::fdatasync(fd) == 0 ? 0 : errno; }

std::mutex& callsLock() {
    static std::mutex lock;
    return lock;
}
DocumentFileCalls& calls() {
    static DocumentFileCalls c{systemRead, systemFlush};
    return c;
}
DocumentFileCalls currentCalls() {
    const std::lock_guard<std::mutex> hold(callsLock());
    return calls();
}

// A read that has not moved for this long after a stop was asked is given up; one that moves
// finishes its item.
constexpr std::chrono::milliseconds kStopGrace{250};
constexpr std::chrono::milliseconds kWaitTurn{20};
constexpr std::size_t kBuffer = 1 << 20;

// How long a read has gone without progress, and whether that gives it up: one look each turn.
class ReadProgress {
public:
    explicit ReadProgress(qint64 progress) : seen_(progress), moved_(Clock::now()) {}
    ReadGivenUp look(qint64 progress, const ReadWatch& watch) {
        const Clock::time_point now = Clock::now();
        if (progress != seen_) {
            seen_ = progress;
            moved_ = now;
        }
        if (now - moved_ >= watch.stall) return ReadGivenUp::Stalled;
        if (watch.stop && watch.stop() && now - moved_ >= kStopGrace) return ReadGivenUp::Stopped;
        return ReadGivenUp::No;
    }

private:
    using Clock = std::chrono::steady_clock;
    qint64 seen_;
    Clock::time_point moved_;
};

// Reads every byte of fd through the read call, handing each block to take; EINTR is retried.
template <typename Take>
void readAll(int fd, const QString& path, const DocumentFileCalls& c, WatchedWork& work, Take take) {
    thread_local std::vector<char> buffer(kBuffer);
    for (;;) {
        const ssize_t n = c.read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno, path);
        }
        if (n == 0) return;
        take(buffer.data(), std::size_t(n));
        work.advance(n);
    }
}

// The copy's work on its thread: from an open origin into an open temporary.
class CopyWork : public WatchedWork {
public:
    CopyWork(QString found, QString temp, QString placed, int in, int out)
        : found_(std::move(found)), temp_(std::move(temp)), placed_(std::move(placed)), in_(in), out_(out) {}

    void run() override {
        try {
            readAll(in_.get(), found_, calls_, *this, [&](const char* data, std::size_t n) {
                for (std::size_t done = 0; done < n;) {
                    const ssize_t w = ::write(out_, data + done, n - done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        failWith(errno, placed_);
                    }
                    done += std::size_t(w);
                }
                size_ += qint64(n);
            });
            // The medium starts writing now; the copies of a run are flushed together.
            ::sync_file_range(out_, 0, 0, SYNC_FILE_RANGE_WRITE);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void givenUp() override {
        ::close(out_);
        ::unlink(native(temp_).constData());
    }

    DocumentFileCalls calls_ = currentCalls();
    std::exception_ptr error_;
    qint64 size_ = 0;

private:
    QString found_;
    QString temp_;
    QString placed_;
    fileio::Fd in_;
    int out_;
};

class CompareWork : public WatchedWork {
public:
    CompareWork(int a, int b, QString pathA, QString pathB)
        : a_(a), b_(b), pathA_(std::move(pathA)), pathB_(std::move(pathB)) {}
    void run() override {
        try {
            thread_local std::vector<char> other(kBuffer);
            bool same = true;
            readAll(a_.get(), pathA_, calls_, *this, [&](const char* data, std::size_t n) {
                if (!same) return;
                std::size_t got = 0;
                while (got < n) {
                    const ssize_t r = calls_.read(b_.get(), other.data() + got, n - got);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += std::size_t(r);
                }
                same = got == n && std::memcmp(data, other.data(), n) == 0;
            });
            char extra = 0;
            ssize_t r;
            while ((r = calls_.read(b_.get(), &extra, 1)) < 0 && errno == EINTR) {
            }
            same_ = same && r == 0;
        } catch (...) {
            same_ = false;
        }
    }

    DocumentFileCalls calls_ = currentCalls();
    bool same_ = false;

private:
    fileio::Fd a_;
    fileio::Fd b_;
    QString pathA_;
    QString pathB_;
};

// The thread the reads run on, kept for the next one: a thread and its buffer made for every
// document cost more than a small document's copy. A read given up keeps its thread (forsake()),
// so the next one gets a new one; so does a process made by fork, which has none of its parent's
// threads.
class Worker {
public:
    static void post(std::function<void()> job) {
        const std::lock_guard<std::mutex> hold(guard());
        std::shared_ptr<Worker>& w = current();
        if (!w || w->pid_ != ::getpid()) {
            w = std::make_shared<Worker>();
            w->pid_ = ::getpid();
            std::thread([w = w] { w->serve(); }).detach();
        }
        w->give(std::move(job));
    }
    // The job under way does not return: the next job goes to a thread of its own.
    static void forsake() {
        const std::lock_guard<std::mutex> hold(guard());
        current().reset();
    }

private:
    static std::mutex& guard() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Worker>& current() {
        static std::shared_ptr<Worker> w;
        return w;
    }
    void give(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    pid_t pid_ = 0;
};

QString givenUpText(ReadGivenUp why, const ReadWatch& watch) {
    if (why == ReadGivenUp::Stopped) return QStringLiteral(": reading it was stopped.");
    return QStringLiteral(": reading it made no progress for %1 seconds.")
        .arg(QString::number(double(watch.stall.count()) / 1000.0));
}

}  // namespace

ScopedDocumentFileCalls::ScopedDocumentFileCalls(DocumentFileCalls replacement) {
    const std::lock_guard<std::mutex> hold(callsLock());
    previous_ = calls();
    if (replacement.read) calls().read = std::move(replacement.read);
    if (replacement.flush) calls().flush = std::move(replacement.flush);
}

ScopedDocumentFileCalls::~ScopedDocumentFileCalls() {
    const std::lock_guard<std::mutex> hold(callsLock());
    calls() = previous_;
}

ReadGivenUp RunWatched(const std::shared_ptr<WatchedWork>& work, const ReadWatch& watch) {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool givenUp = false;
    };
    auto shared = std::make_shared<Shared>();
    Worker::post([work, shared] {
        work->run();
        std::unique_lock<std::mutex> hold(shared->lock);
        shared->finished = true;
        if (shared->givenUp) {
            hold.unlock();
            work->givenUp();
            return;
        }
        shared->done.notify_all();
    });

    ReadProgress read(work->progress());
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            if (shared->done.wait_for(hold, kWaitTurn, [&] { return shared->finished; }))
                return ReadGivenUp::No;
        }
        // The window repaints and takes presses (Stop, a close) while the document is read.
        LongOperation::pump();
        const ReadGivenUp why = read.look(work->progress(), watch);
        if (why == ReadGivenUp::No) continue;
        std::lock_guard<std::mutex> hold(shared->lock);
        // Finished meanwhile: its result stands.
        if (shared->finished) return ReadGivenUp::No;
        shared->givenUp = true;
        Worker::forsake();
        return why;
    }
}

namespace {

// A copy's origin open and its temporary made beside its place, the user's alone until it is
// complete and flushed; the read not begun. Throws FsoError.
std::shared_ptr<CopyWork> prepareCopy(const QString& found, const QString& target, const QString& replaced,
                                      StagedCopy& c) {
    c.placed = target;
    for (StoredFileNaming::Layer l : StoredFileNaming::Layers(found))
        c.placed = StoredFileNaming::WithLayer(c.placed, l);
    const QString folder = QFileInfo(c.placed).absolutePath();
    NoteTemporariesIn(folder);
    const QString temp = folder + QLatin1Char('/') + QString::fromStdString(fileio::TempFileName());
    // Without waiting, and only a regular file: a FIFO would hold the run for ever.
    struct stat from {};
    fileio::Fd in(OpenDocumentForReading(found, from));
    const int out = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) failWith(errno, c.placed);
    if (::fchmod(out, 0600) != 0) {
        const int error = errno;
        ::close(out);
        ::unlink(native(temp).constData());
        failWith(error, c.placed);
    }
    // A replaced file keeps its permissions, a new one takes the origin's.
    struct stat there {};
    const QString old = replaced.isEmpty() ? c.placed : replaced;
    c.mode = (::stat(native(old).constData(), &there) == 0 ? there.st_mode : from.st_mode) & 07777;
    c.times[0] = from.st_atim;
    c.times[1] = from.st_mtim;
    c.size = from.st_size;
    c.temp = temp;
    c.fd = out;
    return std::make_shared<CopyWork>(found, temp, c.placed, in.release(), out);
}

}  // namespace

StagedCopy StageStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                           const QString& replaced) {
    StagedCopies one;
    const int index = one.start(found, target, replaced);
    one.wait(watch);
    return one.take(index);
}

// One copy of a batch, shared with the reading thread.
struct StagedCopies::Job {
    QString found;
    StagedCopy copy;
    std::shared_ptr<CopyWork> work;
    std::atomic<bool> taken{false};  // a reading thread took it (or the batch dropped it)
    bool finished = false;           // under the batch's lock
    bool givenUp = false;
    QString why;
};

struct StagedCopies::Shared {
    std::mutex lock;
    std::condition_variable done;
};

StagedCopies::StagedCopies() : shared_(std::make_shared<Shared>()) {}

StagedCopies::~StagedCopies() {
    for (const std::shared_ptr<Job>& job : jobs_) {
        if (!job) continue;
        if (!job->taken.exchange(true)) {
            DiscardStagedCopy(job->copy);  // never read
            continue;
        }
        std::unique_lock<std::mutex> hold(shared_->lock);
        if (job->finished) {
            hold.unlock();
            DiscardStagedCopy(job->copy);
        } else {
            // Its thread removes the temporary when its read returns.
            job->givenUp = true;
        }
    }
}

void StagedCopies::post(const std::shared_ptr<Job>& job) {
    Worker::post([job, shared = shared_] {
        if (job->taken.exchange(true)) return;
        job->work->run();
        std::unique_lock<std::mutex> hold(shared->lock);
        job->finished = true;
        if (job->givenUp) {
            hold.unlock();
            job->work->givenUp();
            return;
        }
        shared->done.notify_all();
    });
}

int StagedCopies::start(const QString& found, const QString& target, const QString& replaced) {
    auto job = std::make_shared<Job>();
    job->found = found;
    job->work = prepareCopy(found, target, replaced, job->copy);
    jobs_.push_back(job);
    post(job);
    return int(jobs_.size()) - 1;
}

void StagedCopies::wait(const ReadWatch& watch) {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const std::shared_ptr<Job>& job = jobs_[i];
        if (!job) continue;
        ReadProgress read(job->work->progress());
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(shared_->lock);
                if (job->givenUp || shared_->done.wait_for(hold, kWaitTurn, [&] { return job->finished; }))
                    break;
            }
            // The window repaints and takes presses (Stop, a close) while documents are read.
            LongOperation::pump();
            const ReadGivenUp why = read.look(job->work->progress(), watch);
            if (why == ReadGivenUp::No) continue;
            {
                std::lock_guard<std::mutex> hold(shared_->lock);
                // Finished meanwhile: its result stands.
                if (job->finished) break;
                job->givenUp = true;
                job->why = job->found + givenUpText(why, watch);
            }
            // Its thread stays with it; the copies after it go to another.
            Worker::forsake();
            for (std::size_t k = i + 1; k < jobs_.size(); ++k)
                if (jobs_[k] && !jobs_[k]->taken.load()) post(jobs_[k]);
            break;
        }
    }
}

StagedCopy StagedCopies::take(int index) {
    std::shared_ptr<Job> job = std::move(jobs_.at(std::size_t(index)));
    if (job->givenUp) throw FsoError(fsoerr::DeviceIOError, job->why);
    StagedCopy c = job->copy;
    if (job->work->error_) {
        DiscardStagedCopy(c);
        std::rethrow_exception(job->work->error_);
    }
    c.size = job->work->size_;
    return c;
}

void DiscardStagedCopy(StagedCopy& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    if (!c.temp.isEmpty()) ::unlink(native(c.temp).constData());
    c.temp.clear();
}

void FinishStagedCopy(StagedCopy& c) {
    try {
        if (const int error = currentCalls().flush(c.fd, c.temp, c.placed); error != 0)
            failWith(error, c.placed);
        if (::fchmod(c.fd, c.mode) != 0) failWith(errno, c.placed);
        const int fd = c.fd;
        c.fd = -1;
        if (::close(fd) != 0) failWith(errno, c.placed);
        if (::utimensat(AT_FDCWD, native(c.temp).constData(), c.times, 0) != 0) failWith(errno, c.placed);
        if (::rename(native(c.temp).constData(), native(c.placed).constData()) != 0)
            failWith(errno, c.placed);
        c.temp.clear();
    } catch (...) {
        DiscardStagedCopy(c);
        throw;
    }
}

void SyncDocumentFolder(const QString& folder) {
    fileio::Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) failWith(errno, folder);
    if (::fsync(fd.get()) != 0) failWith(errno, folder);
}

QString PlaceStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                        const QString& replaced) {
    StagedCopy c = StageStoredCopy(found, target, watch, replaced);
    FinishStagedCopy(c);
    SyncDocumentFolder(QFileInfo(c.placed).absolutePath());
    return c.placed;
}

bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch) {
    try {
        struct stat sa {};
        struct stat sb {};
        fileio::Fd fa(OpenDocumentForReading(a, sa));
        fileio::Fd fb(OpenDocumentForReading(b, sb));
        if (sa.st_size != sb.st_size) return false;
        auto work = std::make_shared<CompareWork>(fa.release(), fb.release(), a, b);
        if (RunWatched(work, watch) != ReadGivenUp::No) return false;
        return work->same_;
    } catch (const FsoError&) {
        return false;
    }
}

}  // namespace klv
