#include "app/storage/media/MediaLabelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <cerrno>

#include "app/storage/files/FileDoor.h"
#include "platform/fso/Fso.h"
#include "platform/rtf/RtfCodePages.h"

namespace klv {

namespace {

constexpr QChar kByteOrderMark{0xFEFF};

// The length of the well-formed UTF-8 character at i, or 0 when the bytes there are none.
int utf8Length(const QByteArray& b, qsizetype i) {
    const auto at = [&](qsizetype k) { return k < b.size() ? uchar(b[k]) : 0; };
    const uchar c = at(i);
    auto cont = [&](qsizetype k, uchar lo = 0x80, uchar hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const uchar lo = c == 0xE0 ? 0xA0 : 0x80;
        const uchar hi = c == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const uchar lo = c == 0xF0 ? 0x90 : 0x80;
        const uchar hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

// The type of the entry itself, a link not followed; 0 when there is none.
mode_t entryType(const QByteArray& native) {
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The bytes of a regular file of at most kMaxLabelFileBytes; nothing for anything else. A link
// may lead anywhere, a pipe would block the reader for ever, a device or a huge file would be
// read without end.
std::optional<QByteArray> readSmallRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (entryType(native) != S_IFREG) return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // Checked again on the opened file: the entry may have been swapped since.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // One byte more than allowed shows a file too large, whatever its size said before.
    QByteArray bytes(kMaxLabelFileBytes + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += n;
    }
    if (done > kMaxLabelFileBytes) return std::nullopt;
    bytes.truncate(done);
    return bytes;
}

bool writeLabelFile(const QString& folder, const QString& volumeName, const QString& label) {
    if (!fso::FolderExists(folder)) return false;
    const QString path = MediaLabelFilePath(folder);
    // Only a regular file is ever replaced: a link would be written through to its target.
    const mode_t type = entryType(QFile::encodeName(path));
    if (type != 0 && type != S_IFREG) return false;
    const QString content = volumeName + QLatin1Char(':') + label;
    // A leading U+FEFF would read back as a byte-order mark and be dropped; a mark before it
    // keeps it.
    const QString text = content.startsWith(kByteOrderMark) ? kByteOrderMark + content : content;
    if (text.toUtf8().size() > kMaxLabelFileBytes) return false;
    const bool existed = type == S_IFREG;
    // The program's own read-only mark is lifted for the replacement and put back whatever happens.
    if (existed && fso::IsReadOnly(path)) (void)fso::SetAttributes(path, attr::Normal);
    const bool written = fso::WriteTextFile(path, text).ok();
    if (written || existed) (void)fso::SetAttributes(path, attr::ReadOnly);
    return written && ReadLabelFile(folder) == content;
}

}  // namespace

QString MediaLabelFilePath(const QString& folder) { return fso::BuildPath(folder, kMediaLabelFileName); }

QString DecodeLabelFileText(const QByteArray& bytes) {
    QString out;
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size()) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x80) {
            out += QChar(c);
            ++i;
            continue;
        }
        if (const int n = utf8Length(bytes, i)) {
            // A U+FEFF inside the text is a character of it, not a byte-order mark.
            out += QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
                       .decode(QByteArrayView(bytes).sliced(i, n));
            i += n;
            continue;
        }
        out += QChar(rtf::DecodeAnsiByte(1252, c));
        ++i;
    }
    return out;
}

std::optional<QString> ReadLabelFile(const QString& folder) {
    const QString path = MediaLabelFilePath(folder);
    const std::optional<QByteArray> bytes = ThroughDoor(path, [path] { return readSmallRegularFile(path); });
    if (!bytes) return std::nullopt;
    QString text = DecodeLabelFileText(*bytes);
    // Other programs end the line (LF or CR LF): the break is no part of the label.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

bool WriteLabelFile(const QString& folder, const QString& volumeName, const QString& label) {
    return ThroughDoor(MediaLabelFilePath(folder),
                       [folder, volumeName, label] { return writeLabelFile(folder, volumeName, label); });
}

}  // namespace klv
