#include "app/archive/CopyPipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/fileio/Fd.h"
#include "platform/fileio/FileOperation.h"
#include "platform/fileio/Pump.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

using fileio::Fd;

// Reads go through a buffer small enough to stay in the processor's cache for the checksum.
constexpr std::size_t kReadBuffer = 256 << 10;
constexpr qint64 kMinPart = 256 << 10;
constexpr int kParts = 4;
constexpr std::size_t kCopyChunk = 4 << 20;
constexpr int kReadThreads = kParts;
constexpr int kFlushThreads = 16;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

// Threads that wait for tasks; one more is started while none is idle, up to the limit.
class Pool {
public:
    explicit Pool(int limit) : limit_(limit), pid_(::getpid()) {}

    pid_t pid() const { return pid_; }

    void post(std::function<void()> task) {
        const std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(task));
        if (idle_ > 0 || threads_ >= limit_) {
            wake_.notify_one();
            return;
        }
        ++threads_;
        std::thread([this] { loop(); }).detach();
    }

private:
    void loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(hold, [&] { return !queue_.empty(); });
            --idle_;
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            hold.unlock();
            task();
            hold.lock();
        }
    }

    const int limit_;
    const pid_t pid_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    int threads_ = 0;
    int idle_ = 0;
};

// The pools live as long as the process; a child made by fork has none of their threads, so it
// makes its own.
Pool& pool(SideBySide::Kind kind) {
    static std::mutex lock;
    static Pool* pools[2] = {nullptr, nullptr};
    const std::lock_guard<std::mutex> hold(lock);
    Pool*& p = pools[kind == SideBySide::Kind::Reads ? 0 : 1];
    if (!p || p->pid() != ::getpid())
        p = new Pool(kind == SideBySide::Kind::Reads ? kReadThreads : kFlushThreads);
    return *p;
}

// The checksum of length bytes from offset (to the end of the file when length is -1).
FileChecksum readRange(int fd, qint64 offset, qint64 length, const QString& path,
                       const std::function<void()>& pump) {
    fileio::FileOperation operation;
    operation.pump = pump;
    fileio::Pump pumping(operation);
    std::vector<char> buffer(kReadBuffer);
    FileChecksum sum;
    sum.crc = crc32_z(0, nullptr, 0);
    while (length < 0 || sum.size < length) {
        const std::size_t want =
            length < 0 ? buffer.size()
                       : std::size_t(std::min<qint64>(qint64(buffer.size()), length - sum.size));
        const ssize_t n = ::pread(fd, buffer.data(), want, offset + sum.size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, path);
        }
        if (n == 0) break;
        sum.crc = crc32_z(sum.crc, reinterpret_cast<const Bytef*>(buffer.data()), std::size_t(n));
        sum.size += n;
        pumping.maybe();
    }
    return sum;
}

void flushOne(int fd, const QString& path, bool folder) {
    if ((folder ? ::fsync(fd) : ::fdatasync(fd)) != 0) throwErrno(errno, path);
}

}  // namespace

struct SideBySide::State {
    std::mutex lock;
    std::condition_variable done;
    int pending = 0;
    std::exception_ptr failed;
};

SideBySide::SideBySide(Kind kind) : kind_(kind), state_(std::make_shared<State>()) {}

SideBySide::~SideBySide() {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->done.wait(hold, [&] { return state_->pending == 0; });
}

void SideBySide::run(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        ++state_->pending;
    }
    pool(kind_).post([state = state_, task = std::move(task)] {
        std::exception_ptr failed;
        try {
            task();
        } catch (...) {
            failed = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(state->lock);
        if (failed && !state->failed) state->failed = failed;
        if (--state->pending == 0) state->done.notify_all();
    });
}

void SideBySide::wait(const std::function<void()>& pump) {
    std::unique_lock<std::mutex> hold(state_->lock);
    for (;;) {
        if (!pump) {
            state_->done.wait(hold, [&] { return state_->pending == 0; });
            break;
        }
        // A long wait keeps the window answering.
        if (state_->done.wait_for(hold, std::chrono::milliseconds(20), [&] { return state_->pending == 0; }))
            break;
        hold.unlock();
        pump();
        hold.lock();
    }
    if (std::exception_ptr failed = std::exchange(state_->failed, nullptr)) std::rethrow_exception(failed);
}

PartedChecksum::PartedChecksum(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

void PartedChecksum::start() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno(errno, path_);
    const qint64 size = st.st_size;
    const int n = int(std::clamp<qint64>(size / kMinPart, 1, kParts));
    parts_.assign(std::size_t(n), Part{});
    const qint64 each = size / n;
    for (int i = 0; i < n; ++i) {
        parts_[i].offset = i * each;
        // The last part reads on to the end, however long the file is by then.
        parts_[i].length = i + 1 < n ? each : -1;
    }
    // The first part is read by finish(), where the pump can be offered.
    for (std::size_t i = 1; i < parts_.size(); ++i)
        tasks_.run(
            [this, i] { parts_[i].sum = readRange(fd_, parts_[i].offset, parts_[i].length, path_, {}); });
}

FileChecksum PartedChecksum::finish(const std::function<void()>& pump) {
    if (parts_.empty()) start();
    Part& first = parts_.front();
    first.sum = readRange(fd_, first.offset, first.length, path_, pump);
    tasks_.wait(pump);
    FileChecksum sum = first.sum;
    for (std::size_t i = 1; i < parts_.size(); ++i) {
        // A part cut short (the file shrank) leaves the size short, so no checksum can match.
        sum.crc = quint32(crc32_combine64(sum.crc, parts_[i].sum.crc, parts_[i].sum.size));
        sum.size += parts_[i].sum.size;
    }
    parts_.clear();
    return sum;
}

qint64 CopyFileBytes(int in, int out, const QString& source, const QString& destination,
                     const std::function<void()>& pump, const std::function<void()>& onChunk) {
    fileio::FileOperation operation;
    operation.pump = pump;
    fileio::Pump pumping(operation);
    qint64 total = 0;
    bool kernel = true;
    std::vector<char> buffer;
    const auto chunkDone = [&](ssize_t n) {
        total += n;
        if (onChunk) onChunk();
        pumping.maybe();
    };
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
            if (n > 0) {
                chunkDone(n);
                continue;
            }
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
                throwErrno(errno, destination);
            kernel = false;  // across file systems that cannot: by hand from here on
            buffer.resize(kReadBuffer);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, source);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, std::size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throwErrno(errno, destination);
            }
            done += w;
        }
        chunkDone(n);
    }
    return total;
}

void FlushSideBySide::file(const QString& path) {
    tasks_.run([path] {
        Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) throwErrno(errno, path);
        flushOne(fd.get(), path, false);
    });
}

void FlushSideBySide::file(int fd, const QString& path) {
    tasks_.run([fd, path] { flushOne(fd, path, false); });
}

void FlushSideBySide::folder(const QString& path) {
    tasks_.run([path] {
        Fd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0) throwErrno(errno, path);
        flushOne(fd.get(), path, true);
    });
}

void FlushSideBySide::wait() { tasks_.wait(); }

}  // namespace klv
