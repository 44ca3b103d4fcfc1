#include "app/archive/CopyPipeline.h"

#include <fcntl.h>
#if defined(__x86_64__)
#include <nmmintrin.h>
#define KLV_CRC_INSTRUCTION 1  // elsewhere the table does it
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/storage/files/WatchedRead.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/FileOperation.h"
#include "platform/fileio/ProcessId.h"
#include "platform/fileio/Pump.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

using fileio::Fd;

// Reads go through a buffer small enough to stay in the processor's cache for the checksum.
constexpr std::size_t kReadBuffer = 256 << 10;
// Parts are read side by side only when each is large: handing a small one to another thread
// costs more than it saves on a busy machine.
constexpr qint64 kMinPart = 8 << 20;
constexpr int kParts = 4;
constexpr int kReadThreads = kParts;
constexpr int kFlushThreads = 16;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

}  // namespace

std::vector<char>& ReadBuffer() {
    // Kept for the thread: a fresh buffer costs a page fault for each of its pages.
    thread_local std::vector<char> buffer(kReadBuffer);
    return buffer;
}

namespace {

// CRC-32C (Castagnoli, reflected).
constexpr quint32 kCrcPoly = 0x82F63B78u;

// a times b modulo the polynomial, both as reflected polynomials.
quint32 multModP(quint32 a, quint32 b) {
    quint32 m = 1u << 31;
    quint32 p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = b & 1 ? (b >> 1) ^ kCrcPoly : b >> 1;
    }
    return p;
}

struct CrcTables {
    std::array<quint32, 32> x2n{};  // x^(2^k) modulo the polynomial
    std::array<quint32, 256> bytes{};
    bool instruction = false;
    CrcTables() {
        quint32 p = 1u << 30;  // x^1
        x2n[0] = p;
        for (int k = 1; k < 32; ++k) x2n[k] = p = multModP(p, p);
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ kCrcPoly : c >> 1;
            bytes[i] = c;
        }
#ifdef KLV_CRC_INSTRUCTION
        instruction = __builtin_cpu_supports("sse4.2");
#endif
    }
};

const CrcTables& crcTables() {
    static const CrcTables tables;
    return tables;
}

// x^(8 * bytes) modulo the polynomial: what appending that many bytes multiplies a CRC by.
quint32 shiftFor(qint64 bytes) {
    const CrcTables& t = crcTables();
    quint32 p = 1u << 31;  // x^0
    for (int k = 3; bytes > 0; bytes >>= 1, ++k)
        if (bytes & 1) p = multModP(t.x2n[k & 31], p);
    return p;
}

// The raw register over data (no inversions), by table.
quint32 crcBytes(quint32 c, const unsigned char* data, std::size_t size) {
    const CrcTables& t = crcTables();
    while (size--) c = t.bytes[(c ^ *data++) & 0xff] ^ (c >> 8);
    return c;
}

#ifdef KLV_CRC_INSTRUCTION
__attribute__((target("sse4.2"))) quint64 crcWords(quint64 c, const unsigned char* data, std::size_t words) {
    for (; words > 0; --words, data += 8) {
        quint64 v;
        std::memcpy(&v, data, 8);
        c = _mm_crc32_u64(c, v);
    }
    return c;
}

// Three independent runs over thirds of the data keep the instruction's pipeline full; their
// results are joined as CRCs of consecutive pieces are.
__attribute__((target("sse4.2"))) quint32 crcInstruction(quint32 crc, const unsigned char* data,
                                                         std::size_t size) {
    constexpr std::size_t kLane = 4096;
    while (size >= 3 * kLane) {
        const std::size_t lane = std::min<std::size_t>(size / 3, 64 * kLane) & ~std::size_t(7);
        quint64 a = ~crc, b = ~0u, c = ~0u;
        const unsigned char* pa = data;
        const unsigned char* pb = data + lane;
        const unsigned char* pc = data + 2 * lane;
        for (std::size_t i = 0; i < lane; i += 8) {
            quint64 va, vb, vc;
            std::memcpy(&va, pa + i, 8);
            std::memcpy(&vb, pb + i, 8);
            std::memcpy(&vc, pc + i, 8);
            a = _mm_crc32_u64(a, va);
            b = _mm_crc32_u64(b, vb);
            c = _mm_crc32_u64(c, vc);
        }
        const quint32 shift = shiftFor(qint64(lane));
        crc = multModP(shift, multModP(shift, ~quint32(a)) ^ ~quint32(b)) ^ ~quint32(c);
        data += 3 * lane;
        size -= 3 * lane;
    }
    quint64 c = ~crc;
    c = crcWords(c, data, size / 8);
    return ~crcBytes(quint32(c), data + (size & ~std::size_t(7)), size & 7);
}
#endif

// Threads that wait for tasks; one more is started while none is idle, up to the limit.
class Pool {
public:
    explicit Pool(int limit) : limit_(limit), pid_(fileio::ProcessId()) {}

    pid_t pid() const { return pid_; }

    // Only when a thread takes the task now: one held by a read that stalled is not waited for.
    bool tryPost(std::function<void()>& task) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (int(queue_.size()) >= idle_ && threads_ >= limit_) return false;
            postLocked(std::move(task));
        }
        wake_.notify_one();
        return true;
    }

    void post(std::function<void()> task) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            postLocked(std::move(task));
        }
        // Told outside the lock: a thread woken inside it would first wait for the lock.
        wake_.notify_one();
    }

private:
    void postLocked(std::function<void()> task) {
        queue_.push_back(std::move(task));
        if (int(queue_.size()) <= idle_ || threads_ >= limit_) return;
        ++threads_;
        std::thread([this] { loop(); }).detach();
    }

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
    const int index = int(kind);
    Pool*& p = pools[index];
    if (!p || p->pid() != fileio::ProcessId()) {
        constexpr int limits[2] = {kReadThreads, kFlushThreads};
        p = new Pool(limits[index]);
    }
    return *p;
}

// The checksum of length bytes from offset (to the end of the file when length is -1). work, the
// watched work the range is read for (on whichever thread), hears of each chunk, and ends the
// read at the next one once it is not wanted any more.
FileChecksum readRange(int fd, qint64 offset, qint64 length, const QString& path,
                       const std::function<void()>& pump, WatchedWork* work) {
    fileio::FileOperation operation;
    operation.pump = pump;
    fileio::Pump pumping(operation);
    std::vector<char>& buffer = ReadBuffer();
    FileChecksum sum;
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
        sum.crc = Crc32c(sum.crc, buffer.data(), std::size_t(n));
        sum.size += n;
        if (work) {
            work->advance(n);
            if (work->endWanted()) throwErrno(ECANCELED, path);
        }
        pumping.maybe();
    }
    return sum;
}

void flushOne(int fd, const QString& path, bool folder) {
    if ((folder ? ::fsync(fd) : ::fdatasync(fd)) != 0) throwErrno(errno, path);
}

}  // namespace

quint32 Crc32c(quint32 crc, const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
#ifdef KLV_CRC_INSTRUCTION
    if (crcTables().instruction) return crcInstruction(crc, bytes, size);
#endif
    return ~crcBytes(~crc, bytes, size);
}

quint32 Crc32cCombine(quint32 first, quint32 second, qint64 secondSize) {
    return multModP(shiftFor(secondSize), first) ^ second;
}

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

void SideBySide::run(std::function<void()> task) { pool(kind_).post(wrap(std::move(task))); }

bool SideBySide::tryRun(std::function<void()> task) {
    std::function<void()> wrapped = wrap(std::move(task));
    if (pool(kind_).tryPost(wrapped)) return true;
    const std::lock_guard<std::mutex> hold(state_->lock);
    --state_->pending;
    return false;
}

std::function<void()> SideBySide::wrap(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        ++state_->pending;
    }
    return [state = state_, task = std::move(task)]() mutable {
        std::exception_ptr failed;
        try {
            task();
        } catch (...) {
            failed = std::current_exception();
        }
        // What the task holds goes before its waiter hears that it is done.
        task = nullptr;
        const std::lock_guard<std::mutex> hold(state->lock);
        if (failed && !state->failed) state->failed = failed;
        if (--state->pending == 0) state->done.notify_all();
    };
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

int SideBySide::pending() const {
    const std::lock_guard<std::mutex> hold(state_->lock);
    return state_->pending;
}

PartedChecksum::PartedChecksum(int fd, QString path)
    : fd_(fd), path_(std::move(path)), work_(WorkOnThisThread()) {}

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
    // The first part is read by finish(), where the pump can be offered; so is any part no thread
    // is free for (threads held by a read that stalled never hold this one).
    for (std::size_t i = 1; i < parts_.size(); ++i)
        parts_[i].aside = tasks_.tryRun([this, i] {
            parts_[i].sum = readRange(fd_, parts_[i].offset, parts_[i].length, path_, {}, work_);
        });
}

FileChecksum PartedChecksum::finish(const std::function<void()>& pump) {
    if (parts_.empty()) start();
    for (Part& part : parts_)
        if (!part.aside) part.sum = readRange(fd_, part.offset, part.length, path_, pump, work_);
    tasks_.wait(pump);
    FileChecksum sum = parts_.front().sum;
    for (std::size_t i = 1; i < parts_.size(); ++i) {
        // A part cut short (the file shrank) leaves the size short, so no checksum can match.
        sum.crc = Crc32cCombine(sum.crc, parts_[i].sum.crc, parts_[i].sum.size);
        sum.size += parts_[i].sum.size;
    }
    parts_.clear();
    return sum;
}

void FlushSideBySide::file(const QString& path, const QString& shownAs) {
    tasks_.run([path, shown = shownAs.isEmpty() ? path : shownAs] {
        Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) throwErrno(errno, shown);
        flushOne(fd.get(), shown, false);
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

void FlushSideBySide::wait() {
    if (!OnReadingThread()) {
        tasks_.wait();
        return;
    }
    // A medium that takes long over many flushes still moves; one that answers none is given up.
    int left = tasks_.pending();
    tasks_.wait([&] {
        if (const int now = tasks_.pending(); now < left) {
            left = now;
            NoteReadProgress();
        }
    });
}

}  // namespace klv
