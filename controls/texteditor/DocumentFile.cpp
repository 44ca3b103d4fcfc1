#include "controls/texteditor/DocumentFile.h"

#include <QFile>
#include <QTextDocument>

#include "platform/rtf/RtfWriter.h"

namespace vetext {

bool IsPlainTextName(const QString& path) {
    return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

std::optional<rtf::RtfReadResult> ReadDocumentFile(const QString& path, QTextDocument& doc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return rtf::ReadRtf(bytes, doc);
}

klv::FsoStatus WriteDocumentFile(const QString& path, const QTextDocument& doc) {
    // The writer's RTF is plain ASCII, so it passes through the UTF-8 text writer unchanged.
    const QString text = IsPlainTextName(path) ? doc.toPlainText() : QString::fromLatin1(rtf::WriteRtf(doc));
    return klv::fso::WriteTextFile(path, text);
}

}  // namespace vetext
