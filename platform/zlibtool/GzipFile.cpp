#include "platform/zlibtool/GzipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/zlibtool/ZlibToolError.h"

namespace zlibtool {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr int kGzipWindow = 15 + 16;  // deflate window of 32 KiB inside a gzip wrapper
constexpr int kOsUnix = 3;

[[noreturn]] void Fail(int number, const char* message) { throw ZlibToolError(number, message); }

// A failed write or sync: a full device says so, anything else is an I/O error.
[[noreturn]] void FailWrite(int err) {
    if (err == ENOSPC || err == EDQUOT) Fail(kErrDiskFull, kMsgDiskFull);
    Fail(kErrIo, kMsgIo);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Reads up to `size` bytes, fewer only at the end of the file.
std::size_t ReadFull(int fd, unsigned char* buf, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(kErrIo, kMsgIo);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The output under a temporary name beside it; removed unless committed.
class TempOutput {
public:
    explicit TempOutput(std::string finalPath) : final_(std::move(finalPath)) {}
    ~TempOutput() {
        fd_.reset();
        if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    }

    void open() {
        std::random_device rd;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
            std::string name = final_ + suffix;
            // 0666 so the umask decides, as for a file created afresh.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_.reset(fd);
                temp_ = std::move(name);
                return;
            }
            if (errno == EEXIST) continue;
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                Fail(kErrPermissionDenied, kMsgPermissionDenied);
            if (errno == ENOSPC || errno == EDQUOT) Fail(kErrDiskFull, kMsgDiskFull);
            Fail(kErrPathFileAccess, kMsgPathFileAccess);
        }
        Fail(kErrPathFileAccess, kMsgPathFileAccess);
    }

    void write(const unsigned char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_.get(), data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                FailWrite(errno);
            }
            done += static_cast<std::size_t>(n);
        }
        written_ += static_cast<std::int64_t>(size);
    }

    std::int64_t written() const { return written_; }

    void commit() {
        if (::fsync(fd_.get()) != 0) FailWrite(errno);
        if (::close(fd_.release()) != 0) FailWrite(errno);
        if (::rename(temp_.c_str(), final_.c_str()) != 0) Fail(kErrPathFileAccess, kMsgPathFileAccess);
        committed_ = true;
    }

private:
    std::string final_;
    std::string temp_;
    Fd fd_;
    std::int64_t written_ = 0;
    bool committed_ = false;
};

// Calls the host's pump at most once per interval.
class Pump {
public:
    explicit Pump(const GzipJob& job) : job_(job), last_(std::chrono::steady_clock::now()) {}
    void maybe() {
        if (!job_.pump) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < job_.pumpInterval) return;
        job_.pump();
        last_ = std::chrono::steady_clock::now();
    }

private:
    const GzipJob& job_;
    std::chrono::steady_clock::time_point last_;
};

struct Input {
    Fd fd;
    struct stat st {};
};

// Opens the input and makes sure the output may be replaced: only a regular file is ever
// replaced, and never the input itself under another name.
void OpenInput(const GzipJob& job, Input& in) {
    in.fd.reset(::open(job.inPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd.get() < 0) {
        if (errno == EACCES || errno == EPERM) Fail(kErrPermissionDenied, kMsgPermissionDenied);
        Fail(kErrFileNotFound, kMsgFileNotFound);
    }
    if (::fstat(in.fd.get(), &in.st) != 0) Fail(kErrIo, kMsgIo);
    if (!S_ISREG(in.st.st_mode)) Fail(kErrFileNotFound, kMsgFileNotFound);
    if (job.outPath.empty()) Fail(kErrPathFileAccess, kMsgPathFileAccess);
    struct stat out {};
    if (::stat(job.outPath.c_str(), &out) == 0) {
        if (!S_ISREG(out.st_mode)) Fail(kErrPathFileAccess, kMsgPathFileAccess);
        if (out.st_dev == in.st.st_dev && out.st_ino == in.st.st_ino)
            Fail(kErrPathFileAccess, kMsgPathFileAccess);
    }
    std::error_code ec1, ec2;
    const auto a = std::filesystem::weakly_canonical(job.inPath, ec1);
    const auto b = std::filesystem::weakly_canonical(job.outPath, ec2);
    if (!ec1 && !ec2 && a == b) Fail(kErrPathFileAccess, kMsgPathFileAccess);
}

void CopyFileTimes(const struct stat& from, const std::string& to) {
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);  // failures are of no consequence
}

// zlib's stream state, ended on every path.
struct Deflater {
    z_stream zs{};
    explicit Deflater(int level) {
        if (deflateInit2(&zs, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fail(kErrOutOfMemory, kMsgOutOfMemory);
    }
    ~Deflater() { deflateEnd(&zs); }
};

struct Inflater {
    z_stream zs{};
    Inflater() {
        if (inflateInit2(&zs, kGzipWindow) != Z_OK) Fail(kErrOutOfMemory, kMsgOutOfMemory);
    }
    ~Inflater() { inflateEnd(&zs); }
};

}  // namespace

std::int64_t CompressFile(const GzipJob& job) {
    if (job.level < 0 || job.level > 9) Fail(kErrPropertyValue, kMsgPropertyValue);
    Input in;
    OpenInput(job, in);
    TempOutput out(job.outPath);
    out.open();

    Deflater d(job.level);
    // The header names the input's modification time, as gzip writes it; no file name.
    gz_header header{};
    const auto mtime = in.st.st_mtim.tv_sec;
    header.time = mtime > 0 && mtime <= 0xFFFFFFFFll ? static_cast<uLong>(mtime) : 0;
    header.os = kOsUnix;
    if (deflateSetHeader(&d.zs, &header) != Z_OK) Fail(kErrIo, kMsgIo);

    Pump pump(job);
    std::vector<unsigned char> inBuf(kChunk);
    std::vector<unsigned char> outBuf(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        pump.maybe();
        const std::size_t got = ReadFull(in.fd.get(), inBuf.data(), inBuf.size());
        flush = got < inBuf.size() ? Z_FINISH : Z_NO_FLUSH;
        d.zs.next_in = inBuf.data();
        d.zs.avail_in = static_cast<uInt>(got);
        do {
            d.zs.next_out = outBuf.data();
            d.zs.avail_out = static_cast<uInt>(outBuf.size());
            const int rc = deflate(&d.zs, flush);
            if (rc == Z_STREAM_ERROR) Fail(kErrIo, kMsgIo);
            out.write(outBuf.data(), outBuf.size() - d.zs.avail_out);
        } while (d.zs.avail_out == 0);
    } while (flush != Z_FINISH);

    out.commit();
    CopyFileTimes(in.st, job.outPath);
    return out.written();
}

std::int64_t DecompressFile(const GzipJob& job) {
    Input in;
    OpenInput(job, in);
    TempOutput out(job.outPath);
    out.open();

    Inflater f;
    Pump pump(job);
    std::vector<unsigned char> inBuf(kChunk);
    std::vector<unsigned char> outBuf(kChunk);
    bool inMember = false;
    bool sawMember = false;
    for (;;) {
        pump.maybe();
        if (f.zs.avail_in == 0) {
            const std::size_t got = ReadFull(in.fd.get(), inBuf.data(), inBuf.size());
            if (got == 0) break;
            f.zs.next_in = inBuf.data();
            f.zs.avail_in = static_cast<uInt>(got);
        }
        // Data after a member's end must be another member, as gzip reads them.
        if (!inMember) {
            if (sawMember && inflateReset(&f.zs) != Z_OK) Fail(kErrIo, kMsgIo);
            inMember = true;
        }
        do {
            f.zs.next_out = outBuf.data();
            f.zs.avail_out = static_cast<uInt>(outBuf.size());
            const int rc = inflate(&f.zs, Z_NO_FLUSH);
            if (rc == Z_MEM_ERROR) Fail(kErrOutOfMemory, kMsgOutOfMemory);
            if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
                Fail(kErrDamaged, kMsgDamaged);
            out.write(outBuf.data(), outBuf.size() - f.zs.avail_out);
            if (rc == Z_STREAM_END) {
                inMember = false;
                sawMember = true;
                break;
            }
        } while (f.zs.avail_out == 0);
    }
    // An empty input, or one that ends inside a member, is not a whole compressed file.
    if (inMember || !sawMember) Fail(kErrDamaged, kMsgDamaged);

    out.commit();
    CopyFileTimes(in.st, job.outPath);
    return out.written();
}

}  // namespace zlibtool
