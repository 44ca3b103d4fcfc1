#include "platform/zlibtool/GzipFile.h"

#include <zlib.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/fileio/FileError.h"
#include "platform/fileio/FilePair.h"
#include "platform/fileio/Pump.h"
#include "platform/fileio/TempOutput.h"
#include "platform/zlibtool/ZlibToolError.h"

namespace zlibtool {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr int kGzipWindow = 15 + 16;  // deflate window of 32 KiB inside a gzip wrapper
constexpr int kOsUnix = 3;

[[noreturn]] void Fail(int number, const char* message) { throw ZlibToolError(number, message); }

bool PermissionError(int err) { return err == EACCES || err == EPERM || err == EROFS; }
bool SpaceError(int err) { return err == ENOSPC || err == EDQUOT; }

// The run-time library's number for each case in which an operation cannot start.
[[noreturn]] void FailCheck(const klv::fileio::Check& check) {
    using klv::fileio::Refusal;
    switch (check.refusal) {
        case Refusal::InputMissing:
            if (PermissionError(check.error)) Fail(kErrPermissionDenied, kMsgPermissionDenied);
            Fail(kErrFileNotFound, kMsgFileNotFound);
        case Refusal::InputUnreadable:
            Fail(kErrIo, kMsgIo);
        case Refusal::InputNotAFile:
            Fail(kErrFileNotFound, kMsgFileNotFound);
        case Refusal::OutputUnreachable:
            if (PermissionError(check.error)) Fail(kErrPermissionDenied, kMsgPermissionDenied);
            Fail(kErrPathFileAccess, kMsgPathFileAccess);
        case Refusal::OutputReadOnly:
            Fail(kErrPermissionDenied, kMsgPermissionDenied);
        case Refusal::None:
        case Refusal::OutputUnnamed:
        case Refusal::OutputNotAFile:
        case Refusal::SameFile:
            break;
    }
    Fail(kErrPathFileAccess, kMsgPathFileAccess);
}

// A temporary output that cannot be created beside the output.
[[noreturn]] void FailCreate(int err) {
    if (PermissionError(err)) Fail(kErrPermissionDenied, kMsgPermissionDenied);
    if (SpaceError(err)) Fail(kErrDiskFull, kMsgDiskFull);
    Fail(kErrPathFileAccess, kMsgPathFileAccess);
}

// A failed read or write: a full device says so, a rename that fails is an access error,
// anything else is an I/O error.
template <typename F>
auto ZlibToolFailures(F&& operation) -> decltype(operation()) {
    using Step = klv::fileio::FileError::Step;
    try {
        return operation();
    } catch (const klv::fileio::FileError& e) {
        if (e.step() == Step::Replace) Fail(kErrPathFileAccess, kMsgPathFileAccess);
        if (e.step() == Step::Write && SpaceError(e.error())) Fail(kErrDiskFull, kMsgDiskFull);
        Fail(kErrIo, kMsgIo);
    }
}

std::optional<DiskSpace> FileSystemSpace(int fd) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return std::nullopt;
    return DiskSpace{static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize),
                     static_cast<std::int64_t>(vfs.f_blocks) * static_cast<std::int64_t>(vfs.f_frsize)};
}

// The input opened and the output's temporary file made beside it.
struct Files {
    klv::fileio::Input in;
    klv::fileio::Output target;
    klv::fileio::TempOutput out{target};

    explicit Files(const GzipJob& job) {
        if (const auto check = klv::fileio::OpenFilePair(job, in, target); !check) FailCheck(check);
        if (const int err = out.open()) FailCreate(err);
    }
};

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

std::int64_t Compress(const GzipJob& job) {
    if (job.level < 0 || job.level > 9) Fail(kErrPropertyValue, kMsgPropertyValue);
    Files files(job);
    auto& [in, target, out] = files;

    Deflater d(job.level);
    // The header names the input's modification time, as gzip writes it; no file name.
    gz_header header{};
    const auto mtime = in.st.st_mtim.tv_sec;
    header.time = mtime > 0 && mtime <= 0xFFFFFFFFll ? static_cast<uLong>(mtime) : 0;
    header.os = kOsUnix;
    if (deflateSetHeader(&d.zs, &header) != Z_OK) Fail(kErrIo, kMsgIo);

    klv::fileio::Pump pump(job);
    std::vector<unsigned char> inBuf(kChunk);
    std::vector<unsigned char> outBuf(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        pump.maybe();
        const std::size_t got = in.read(inBuf.data(), inBuf.size());
        flush = got < inBuf.size() ? Z_FINISH : Z_NO_FLUSH;
        d.zs.next_in = inBuf.data();
        d.zs.avail_in = static_cast<uInt>(got);
        do {
            d.zs.next_out = outBuf.data();
            d.zs.avail_out = static_cast<uInt>(outBuf.size());
            const int rc = deflate(&d.zs, flush);
            if (rc == Z_STREAM_ERROR) Fail(kErrIo, kMsgIo);
            out.write(outBuf.data(), outBuf.size() - d.zs.avail_out);
            pump.maybe();
        } while (d.zs.avail_out == 0);
    } while (flush != Z_FINISH);

    out.commit();
    klv::fileio::CopyFileTimes(in.st, target);
    return out.written();
}

std::int64_t Decompress(const GzipJob& job) {
    Files files(job);
    auto& [in, target, out] = files;

    Inflater f;
    klv::fileio::Pump pump(job);
    const auto room = [&](int fd) {
        const klv::fileio::AtOutput at(job.outputCalls);
        return job.space ? job.space(fd) : FileSystemSpace(fd);
    };
    std::vector<unsigned char> inBuf(kChunk);
    std::vector<unsigned char> outBuf(kChunk);
    bool inMember = false;
    bool sawMember = false;
    for (;;) {
        pump.maybe();
        if (f.zs.avail_in == 0) {
            const std::size_t got = in.read(inBuf.data(), inBuf.size());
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
            const std::size_t got = outBuf.size() - f.zs.avail_out;
            // Stopped while the disk still has room to spare; the temporary goes with the error.
            if (const std::optional<DiskSpace> space = room(out.fd());
                space && space->free - static_cast<std::int64_t>(got) < KeptFree(space->size))
                Fail(kErrNoRoom, kMsgNoRoom);
            out.write(outBuf.data(), got);
            // By time, not by input: a chunk of a file that packs well unpacks into many.
            pump.maybe();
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
    klv::fileio::CopyFileTimes(in.st, target);
    return out.written();
}

}  // namespace

std::int64_t KeptFree(std::int64_t diskSize) {
    constexpr std::int64_t kMost = 64ll * 1024 * 1024;
    return std::min(kMost, std::max<std::int64_t>(diskSize, 0) / 10);
}

std::int64_t CompressFile(const GzipJob& job) {
    return ZlibToolFailures([&] { return Compress(job); });
}

std::int64_t DecompressFile(const GzipJob& job) {
    return ZlibToolFailures([&] { return Decompress(job); });
}

}  // namespace zlibtool
