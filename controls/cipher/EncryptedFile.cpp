#include "controls/cipher/EncryptedFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "controls/cipher/CipherError.h"
#include "controls/cipher/DesEngine.h"
#include "controls/cipher/ProgressRule.h"
#include "platform/fileio/FileError.h"
#include "platform/fileio/FilePair.h"
#include "platform/fileio/Pump.h"
#include "platform/fileio/TempOutput.h"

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

// The shared file handling reports its failures in its own terms; the control's are
// CipherErrors: a full device is error 61, as the run-time library and the compression
// control call it, any other failed read or write error 57 naming the file.
template <typename F>
auto CipherFailures(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const klv::fileio::FileError& e) {
        if (e.step() == klv::fileio::FileError::Step::Write && (e.error() == ENOSPC || e.error() == EDQUOT))
            throw CipherError(kErrDiskFull, kMsgDiskFull);
        ThrowIo(klv::fileio::FileError::Verb(e.step()), e.path(), e.error());
    }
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
        klv::fileio::Pump pump(*job);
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

namespace {

std::int64_t Encrypt(const DesEngine& engine, const FileJob& job) {
    RequireKey(engine);
    klv::fileio::Input in;
    klv::fileio::Output target;
    if (!klv::fileio::OpenFilePair(job, in, target)) return 0;
    const auto plain = static_cast<std::uint64_t>(in.st.st_size);
    if (plain > kMaxPlain) throw CipherError(kErrTooLarge, kMsgTooLarge);

    std::uint8_t trailer[kTrailerSize];
    MakeKeyCheckTrailer(engine.keyBytes(), trailer, &job);

    klv::fileio::TempOutput out(target);
    if (out.open() != 0) return 0;

    std::uint8_t header[kHeaderSize];
    PutLe32(header, static_cast<std::uint32_t>(plain));
    out.write(header, sizeof header);

    ProgressRule progress(plain, job.status);
    klv::fileio::Pump pump(job);
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t done = 0;
    std::uint64_t left = plain;
    while (left > 0) {
        pump.maybe();
        const std::size_t want = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
        // The header already holds the length, so a file that shrank meanwhile is a failure.
        if (in.read(buf.data(), want) != want) ThrowIo("cannot read", job.inPath, EIO);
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
    klv::fileio::CopyFileTimes(in.st, target);
    return result;
}

std::int64_t Decrypt(const DesEngine& engine, const FileJob& job) {
    RequireKey(engine);
    klv::fileio::Input in;
    klv::fileio::Output target;
    if (!klv::fileio::OpenFilePair(job, in, target)) return 0;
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

    klv::fileio::TempOutput out(target);
    if (out.open() != 0) return 0;
    if (::lseek(in.fd.get(), static_cast<off_t>(kHeaderSize), SEEK_SET) < 0)
        ThrowIo("cannot read", job.inPath, errno);

    // Progress counts every block after the header, the trailer included.
    const std::uint64_t blocksBytes = size - kHeaderSize;
    ProgressRule progress(blocksBytes, job.status);
    klv::fileio::Pump pump(job);
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t done = 0;
    std::uint64_t left = plain;
    std::uint64_t dataLeft = (plain + 7) & ~std::uint64_t{7};
    while (dataLeft > 0) {
        pump.maybe();
        const std::size_t want = dataLeft < kChunk ? static_cast<std::size_t>(dataLeft) : kChunk;
        if (in.read(buf.data(), want) != want) ThrowIo("cannot read", job.inPath, EIO);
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
    if (plain != 0) klv::fileio::CopyFileTimes(in.st, target);
    return static_cast<std::int64_t>(plain);
}

}  // namespace

std::int64_t EncryptFile(const DesEngine& engine, const FileJob& job) {
    return CipherFailures([&] { return Encrypt(engine, job); });
}

std::int64_t DecryptFile(const DesEngine& engine, const FileJob& job) {
    return CipherFailures([&] { return Decrypt(engine, job); });
}

}  // namespace vedes
