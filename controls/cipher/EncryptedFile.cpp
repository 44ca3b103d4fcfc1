#include "controls/cipher/EncryptedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "controls/cipher/CipherError.h"
#include "controls/cipher/DesEngine.h"
#include "controls/cipher/ProgressRule.h"

namespace vedes {

namespace {

constexpr std::size_t kChunk = 256 * 1024;  // a multiple of 8
constexpr std::uint64_t kMaxPlain = 0xFFFFFFFFull;
constexpr std::uint64_t kHeaderSize = 4;

// Key check value layout inside the trailer; the rest stays zero.
constexpr char kTag[8] = {'V', 'e', 'D', 'e', 's', 'K', 'C', 'V'};
constexpr std::size_t kIterOffset = 8;
constexpr std::size_t kSaltOffset = 12;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kDigestOffset = kSaltOffset + kSaltSize;
constexpr std::size_t kDigestSize = 32;
constexpr std::uint32_t kIterations = 100000;
// A file may ask for more rounds than we write, but never so many that the check hangs.
constexpr std::uint32_t kMaxIterations = 1000000;

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
    throw CipherError(kErrIo, "Device I/O error: " + what + " " + path + ": " + std::strerror(err));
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

// Reads up to `size` bytes, fewer only at end of file; -1 on error.
ssize_t ReadFull(int fd, std::uint8_t* buf, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool PreadFull(int fd, std::uint8_t* buf, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buf + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Where the output is written: the output itself, or the file its symlink leads to (a link
// is written through and stays a link), and what is there now.
struct Output {
    std::string path;
    bool exists = false;
    struct stat st {};
};

// The output under a short temporary name beside it (so outputs of the longest names the
// file system allows still work), renamed into place when complete and removed otherwise.
// A replaced file keeps its owner and permissions.
class TempOutput {
public:
    explicit TempOutput(const Output& target) : target_(target) {}
    ~TempOutput() {
        fd_.reset();
        if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    }

    // False when no file can be created beside the output.
    bool open() {
        const auto slash = target_.path.rfind('/');
        const std::string dir =
            slash == std::string::npos ? std::string() : target_.path.substr(0, slash + 1);
        // A file replaced may have been private: the data stays so until its mode is restored.
        // A new file gets 0666 less the umask, as a file created afresh does.
        const mode_t mode = target_.exists ? 0600 : 0666;
        std::random_device rd;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".vedes%08x.tmp", static_cast<unsigned>(rd()));
            std::string temp = dir + name;
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.reset(fd);
                temp_ = std::move(temp);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    void write(const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_.get(), data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowIo("cannot write", target_.path, errno);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void commit() {
        if (target_.exists) {
            // The owner first: a change of owner clears set-id bits that the mode then restores.
            // Only a privileged caller can give a file away; otherwise it stays ours.
            if (target_.st.st_uid != ::geteuid() || target_.st.st_gid != ::getegid())
                (void)!::fchown(fd_.get(), target_.st.st_uid, target_.st.st_gid);
            if (::fchmod(fd_.get(), target_.st.st_mode & 07777) != 0)
                ThrowIo("cannot write", target_.path, errno);
        }
        if (::fsync(fd_.get()) != 0) ThrowIo("cannot write", target_.path, errno);
        if (::close(fd_.release()) != 0) ThrowIo("cannot write", target_.path, errno);
        if (::rename(temp_.c_str(), target_.path.c_str()) != 0)
            ThrowIo("cannot replace", target_.path, errno);
        committed_ = true;
    }

private:
    const Output& target_;
    std::string temp_;
    Fd fd_;
    bool committed_ = false;
};

// Calls the host's pump at most once per interval.
class Pump {
public:
    explicit Pump(const FileJob& job) : job_(job), last_(std::chrono::steady_clock::now()) {}
    void maybe() {
        if (!job_.pump) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < job_.pumpInterval) return;
        job_.pump();
        last_ = std::chrono::steady_clock::now();
    }

private:
    const FileJob& job_;
    std::chrono::steady_clock::time_point last_;
};

struct Input {
    Fd fd;
    struct stat st {};
};

// Where the output goes; false when it cannot be opened for writing: a link that leads
// nowhere, something other than a regular file, or a read-only file.
bool ResolveOutput(const std::string& path, Output& out) {
    if (path.empty()) return false;
    out.path = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT;
    out.st = link;
    if (S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) return false;
        out.path = real;
        std::free(real);
        if (::stat(out.path.c_str(), &out.st) != 0) return false;
    }
    out.exists = true;
    // Only a regular file is ever replaced; a directory or device stays as it is.
    if (!S_ISREG(out.st.st_mode)) return false;
    // A file without write permission is read-only for everyone, a privileged caller
    // included; one this caller may not write is left alone too.
    if ((out.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::faccessat(AT_FDCWD, out.path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Opens the input and finds the output: false for the cases the operations answer with 0
// (missing input, a directory, an output that cannot be opened, the same file on both sides).
bool OpenFiles(const FileJob& job, Input& in, Output& out) {
    in.fd.reset(::open(job.inPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd.get() < 0 || ::fstat(in.fd.get(), &in.st) != 0 || !S_ISREG(in.st.st_mode)) return false;
    if (!ResolveOutput(job.outPath, out)) return false;
    // One file under two names (a link, "..", a hard link) is one device and inode.
    return !out.exists || out.st.st_dev != in.st.st_dev || out.st.st_ino != in.st.st_ino;
}

void CopyFileTimes(const struct stat& from, const std::string& to) {
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);  // failures are of no consequence
}

void KeyDigest(const std::uint8_t key[8], const std::uint8_t* salt, std::uint32_t iterations,
               std::uint8_t digest[kDigestSize], const FileJob* job) {
    // The parity bits play no part in DES, so keys that differ only there, which
    // decrypt alike, must pass the check alike.
    struct Effective {
        std::uint8_t bytes[8];
        ~Effective() { OPENSSL_cleanse(bytes, sizeof bytes); }
    } effective;
    for (int i = 0; i < 8; ++i) effective.bytes[i] = key[i] & 0xFE;
    const auto derive = [&] {
        return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(effective.bytes), sizeof effective.bytes, salt,
                                 static_cast<int>(kSaltSize), static_cast<int>(iterations), EVP_sha256(),
                                 static_cast<int>(kDigestSize), digest);
    };
    int ok = 0;
    if (job && job->pump) {
        // The rounds take a noticeable time: they run aside while the host's pump runs here.
        // Should the pump throw, the future still waits for the worker before `effective` goes.
        auto result = std::async(std::launch::async, derive);
        Pump pump(*job);
        while (result.wait_for(job->pumpInterval) != std::future_status::ready) pump.maybe();
        ok = result.get();
    } else {
        ok = derive();
    }
    if (ok != 1) throw CipherError(kErrIo, "Could not compute the key check value.");
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void RequireKey(const DesEngine& engine) {
    if (!engine.hasKey()) throw CipherError(kErrNoKey, kMsgNoKey);
}

}  // namespace

void MakeKeyCheckTrailer(const std::uint8_t key[8], std::uint8_t trailer[kTrailerSize], const FileJob* job) {
    std::memset(trailer, 0, kTrailerSize);
    std::memcpy(trailer, kTag, sizeof kTag);
    PutLe32(trailer + kIterOffset, kIterations);
    if (RAND_bytes(trailer + kSaltOffset, static_cast<int>(kSaltSize)) != 1)
        throw CipherError(kErrIo, "Could not obtain random bytes for the key check value.");
    KeyDigest(key, trailer + kSaltOffset, kIterations, trailer + kDigestOffset, job);
}

KeyCheck CheckKeyAgainstTrailer(const std::uint8_t trailer[kTrailerSize], const std::uint8_t key[8],
                                const FileJob* job) {
    if (std::memcmp(trailer, kTag, sizeof kTag) != 0) return KeyCheck::None;
    const std::uint32_t iterations = GetLe32(trailer + kIterOffset);
    if (iterations == 0 || iterations > kMaxIterations) return KeyCheck::Damaged;
    std::uint8_t digest[kDigestSize];
    KeyDigest(key, trailer + kSaltOffset, iterations, digest, job);
    const bool same = CRYPTO_memcmp(digest, trailer + kDigestOffset, kDigestSize) == 0;
    OPENSSL_cleanse(digest, sizeof digest);
    return same ? KeyCheck::Matches : KeyCheck::Refuses;
}

std::int64_t EncryptFile(const DesEngine& engine, const FileJob& job) {
    RequireKey(engine);
    Input in;
    Output target;
    if (!OpenFiles(job, in, target)) return 0;
    const auto plain = static_cast<std::uint64_t>(in.st.st_size);
    if (plain > kMaxPlain) throw CipherError(kErrTooLarge, kMsgTooLarge);

    std::uint8_t trailer[kTrailerSize];
    MakeKeyCheckTrailer(engine.keyBytes(), trailer, &job);

    TempOutput out(target);
    if (!out.open()) return 0;

    std::uint8_t header[kHeaderSize];
    PutLe32(header, static_cast<std::uint32_t>(plain));
    out.write(header, sizeof header);

    ProgressRule progress(plain, job.status);
    Pump pump(job);
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t done = 0;
    std::uint64_t left = plain;
    while (left > 0) {
        pump.maybe();
        const std::size_t want = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
        const ssize_t got = ReadFull(in.fd.get(), buf.data(), want);
        if (got < 0) ThrowIo("cannot read", job.inPath, errno);
        // The header already holds the length, so a file that shrank meanwhile is a failure.
        if (static_cast<std::size_t>(got) != want) ThrowIo("cannot read", job.inPath, EIO);
        const std::size_t padded = (want + 7) & ~std::size_t{7};
        std::memset(buf.data() + want, 0, padded - want);
        for (std::size_t o = 0; o < padded;) {
            progress.beforeBlock(done);
            const auto run =
                static_cast<std::size_t>(std::min<std::uint64_t>(progress.quietRun(done), padded - o));
            engine.encryptBlocks(buf.data() + o, run);
            o += run;
            done += run;
        }
        out.write(buf.data(), padded);
        left -= want;
    }
    out.write(trailer, sizeof trailer);
    out.commit();
    OPENSSL_cleanse(buf.data(), buf.size());
    const auto result = static_cast<std::int64_t>(kHeaderSize + done + kTrailerSize);
    if (job.status) job.status(100);
    CopyFileTimes(in.st, target.path);
    return result;
}

std::int64_t DecryptFile(const DesEngine& engine, const FileJob& job) {
    RequireKey(engine);
    Input in;
    Output target;
    if (!OpenFiles(job, in, target)) return 0;
    const auto size = static_cast<std::uint64_t>(in.st.st_size);

    // Checked before anything is written: the header, whole blocks, and a stored length
    // that the data before the trailer can hold.
    if (size < kHeaderSize + kTrailerSize || (size - kHeaderSize) % 8 != 0)
        throw CipherError(kErrNotEncrypted, kMsgNotEncrypted);
    std::uint8_t header[kHeaderSize];
    if (!PreadFull(in.fd.get(), header, sizeof header, 0)) ThrowIo("cannot read", job.inPath, EIO);
    const std::uint64_t plain = GetLe32(header);
    if (plain > size - kHeaderSize - kTrailerSize) throw CipherError(kErrNotEncrypted, kMsgNotEncrypted);

    std::uint8_t trailer[kTrailerSize];
    if (!PreadFull(in.fd.get(), trailer, sizeof trailer, static_cast<off_t>(size - kTrailerSize)))
        ThrowIo("cannot read", job.inPath, EIO);
    switch (CheckKeyAgainstTrailer(trailer, engine.keyBytes(), &job)) {
        case KeyCheck::Refuses:
            throw CipherError(kErrWrongKey, kMsgWrongKey);
        case KeyCheck::Damaged:
            throw CipherError(kErrNotEncrypted, kMsgNotEncrypted);
        case KeyCheck::None:
        case KeyCheck::Matches:
            break;
    }

    TempOutput out(target);
    if (!out.open()) return 0;
    if (::lseek(in.fd.get(), static_cast<off_t>(kHeaderSize), SEEK_SET) < 0)
        ThrowIo("cannot read", job.inPath, errno);

    // Progress counts every block after the header, the trailer included.
    const std::uint64_t blocksBytes = size - kHeaderSize;
    ProgressRule progress(blocksBytes, job.status);
    Pump pump(job);
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t done = 0;
    std::uint64_t left = plain;
    std::uint64_t dataLeft = (plain + 7) & ~std::uint64_t{7};
    while (dataLeft > 0) {
        pump.maybe();
        const std::size_t want = dataLeft < kChunk ? static_cast<std::size_t>(dataLeft) : kChunk;
        const ssize_t got = ReadFull(in.fd.get(), buf.data(), want);
        if (got < 0) ThrowIo("cannot read", job.inPath, errno);
        if (static_cast<std::size_t>(got) != want) ThrowIo("cannot read", job.inPath, EIO);
        for (std::size_t o = 0; o < want;) {
            progress.beforeBlock(done);
            const auto run =
                static_cast<std::size_t>(std::min<std::uint64_t>(progress.quietRun(done), want - o));
            engine.decryptBlocks(buf.data() + o, run);
            o += run;
            done += run;
        }
        const std::size_t keep = left < want ? static_cast<std::size_t>(left) : want;
        out.write(buf.data(), keep);
        left -= keep;
        dataLeft -= want;
    }
    OPENSSL_cleanse(buf.data(), buf.size());
    // The remaining blocks (the trailer) are not decrypted, but still count for progress.
    for (; done < blocksBytes; done += 8) progress.beforeBlock(done);
    out.commit();
    if (job.status) job.status(100);
    if (plain != 0) CopyFileTimes(in.st, target.path);
    return static_cast<std::int64_t>(plain);
}

}  // namespace vedes
