#include "app/storage/media/MediaLabelFile.h"

#include <QFile>

#include "platform/fso/Fso.h"
#include "platform/rtf/RtfCodePages.h"

namespace klv {

namespace {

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
            out += QString::fromUtf8(bytes.mid(i, n));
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
    if (!fso::FileExists(path)) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return DecodeLabelFileText(bytes);
}

bool WriteLabelFile(const QString& folder, const QString& volumeName, const QString& label) {
    if (!fso::FolderExists(folder)) return false;
    const QString path = MediaLabelFilePath(folder);
    const QString content = volumeName + QLatin1Char(':') + label;
    const bool existed = fso::FileExists(path);
    // The program's own read-only mark is lifted for the replacement and put back whatever happens.
    if (existed && fso::IsReadOnly(path)) (void)fso::SetAttributes(path, attr::Normal);
    const bool written = fso::WriteTextFile(path, content).ok();
    if (written || existed) (void)fso::SetAttributes(path, attr::ReadOnly);
    return written && ReadLabelFile(folder) == content;
}

}  // namespace klv
