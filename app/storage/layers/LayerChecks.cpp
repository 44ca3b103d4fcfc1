/*
 * Reads files back from disk and judges them by length and CRC-32 or by their layout. Content is
 * streamed in chunks through a running Digest, taken of raw bytes or of what inflate yields, so a
 * compressed and a plain file are compared without holding either whole in memory. A digest counts
 * only when its ok flag is set, after the last read succeeded. Encrypted files are judged by
 * sizes, header and tag alone, as no key is used here. File and stream errors come back as false
 * or an unset flag, without a reason.
 */
#include "app/storage/layers/LayerChecks.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>

#include <cstring>
#include <vector>

namespace klv {

namespace {

constexpr qint64 kHeaderSize = 4;
constexpr qint64 kTrailerSize = 128;
constexpr char kKeyCheckTag[8] = {'V', 'e', 'D', 'e', 's', 'K', 'C', 'V'};
constexpr qint64 kChunk = 256 * 1024;

struct Digest {
    bool ok = false;
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 size = 0;
    void add(const unsigned char* data, std::size_t n) {
        crc = crc32_z(crc, data, n);
        size += static_cast<qint64>(n);
    }
};

// Reads from the current position to the end; a read error leaves ok false, so a partial digest is
// not taken for a whole one.
Digest DigestOf(QFile& f) {
    Digest d;
    std::vector<unsigned char> buf(kChunk);
    for (;;) {
        const qint64 n = f.read(reinterpret_cast<char*>(buf.data()), kChunk);
        if (n < 0) return d;
        if (n == 0) break;
        d.add(buf.data(), static_cast<std::size_t>(n));
    }
    d.ok = true;
    return d;
}

Digest DigestOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return DigestOf(f);
}

// The digest of what the gzip file holds, every member of it.
Digest DigestOfGzip(const QString& path) {
    Digest d;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return d;
    z_stream zs{};
    // 15 is the largest window and 16 more accepts the gzip wrapper only, so inflate checks each
    // member's CRC-32 and length itself.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return d;
    std::vector<unsigned char> in(kChunk);
    std::vector<unsigned char> out(kChunk);
    bool inMember = false;
    bool sawMember = false;
    bool failed = false;
    while (!failed) {
        if (zs.avail_in == 0) {
            const qint64 n = f.read(reinterpret_cast<char*>(in.data()), kChunk);
            if (n < 0) failed = true;
            if (n <= 0) break;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        if (!inMember) {
            // A further member may start in the middle of the buffer: inflateReset keeps next_in
            // and avail_in, so its bytes are not lost.
            if (sawMember && inflateReset(&zs) != Z_OK) failed = true;
            inMember = true;
        }
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible, as when the last call filled the
            // output exactly and used up the input; more input is read then.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                failed = true;
                break;
            }
            d.add(out.data(), out.size() - zs.avail_out);
            if (rc == Z_STREAM_END) {
                inMember = false;
                sawMember = true;
                break;
            }
        } while (zs.avail_out == 0);
    }
    inflateEnd(&zs);
    // Input that ends inside a member leaves inMember true, and an empty file leaves sawMember
    // false; both are refused.
    d.ok = !failed && !inMember && sawMember;
    return d;
}

}  // namespace

FileStamp FileStamp::Of(const QString& path) {
    FileStamp s;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.exists = true;
    s.device = static_cast<quint64>(st.st_dev);
    s.inode = static_cast<quint64>(st.st_ino);
    s.size = static_cast<qint64>(st.st_size);
    return s;
}

bool FileStamp::replacedBy(const FileStamp& after) const {
    if (!after.exists) return false;
    // Size is not compared: a file rewritten in place keeps its device and inode and does not
    // count as replaced.
    return !exists || device != after.device || inode != after.inode;
}

qint64 EncryptedFileSize(qint64 plainLength) {
    // Rounds the data up to whole 8-byte blocks: 10 plain bytes give 4 + 16 + 128 = 148, and 0
    // give 132.
    return kHeaderSize + (plainLength + 7) / 8 * 8 + kTrailerSize;
}

EncryptedFileFacts ReadEncryptedFileFacts(const QString& path) {
    EncryptedFileFacts facts;
    // Only a regular file: opening a FIFO would wait for a writer.
    if (!FileStamp::Of(path).exists) return facts;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return facts;
    const qint64 size = f.size();
    // The trailer is itself a multiple of 8, so the remainder tests the data blocks alone.
    if (size < kHeaderSize + kTrailerSize || (size - kHeaderSize) % 8 != 0) return facts;
    const QByteArray header = f.read(kHeaderSize);
    if (header.size() != kHeaderSize || !f.seek(size - kTrailerSize)) return facts;
    const QByteArray tag = f.read(sizeof kKeyCheckTag);
    if (tag.size() != sizeof kKeyCheckTag) return facts;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    // The top byte is widened before its shift, so a length of 2 GiB or more does not turn
    // negative.
    const qint64 length = h[0] | h[1] << 8 | h[2] << 16 | static_cast<qint64>(h[3]) << 24;
    if (length > size - kHeaderSize - kTrailerSize) return facts;
    facts.valid = true;
    facts.plainLength = length;
    facts.keyChecked = std::memcmp(tag.constData(), kKeyCheckTag, sizeof kKeyCheckTag) == 0;
    return facts;
}

bool CompressedCopyMatches(const QString& compressed, const QString& plain) {
    const Digest packed = DigestOfGzip(compressed);
    if (!packed.ok) return false;
    const Digest original = DigestOfFile(plain);
    return original.ok && original.size == packed.size && original.crc == packed.crc;
}

bool IsWholeGzipFile(const QString& path) { return DigestOfGzip(path).ok; }

bool HoldsPlainOf(int fd, const QString& compressed) {
    const Digest packed = DigestOfGzip(compressed);
    QFile f;
    // The descriptor's offset is shared with the caller, so it is rewound first and stands
    // elsewhere afterwards; the descriptor itself stays open.
    if (!packed.ok || ::lseek(fd, 0, SEEK_SET) != 0 ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    const Digest plain = DigestOf(f);
    return plain.ok && plain.size == packed.size && plain.crc == packed.crc;
}

}  // namespace klv
