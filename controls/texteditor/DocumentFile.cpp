#include "controls/texteditor/DocumentFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

#include "controls/texteditor/FileCall.h"
#include "platform/rtf/RtfWriter.h"

namespace vetext {

namespace {

// Read a piece at a time, so a slow share that still moves is no stall.
constexpr qint64 kPiece = 1 << 20;

// A save file that takes no more bytes once its call was given up: the writer then cancels it,
// which removes its temporary and leaves the old file.
class SaveUnlessGivenUp : public QSaveFile {
public:
    SaveUnlessGivenUp(const QString& path, const FileCall& call) : QSaveFile(path), call_(call) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (call_.givenUp()) return -1;
        return QSaveFile::writeData(data, size);
    }

private:
    const FileCall& call_;
};

}  // namespace

bool IsPlainTextName(const QString& path) {
    return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

std::optional<QByteArray> ReadDocumentBytes(const QString& path, FileCall& call) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes;
    for (;;) {
        const QByteArray piece = file.read(kPiece);
        if (file.error() != QFileDevice::NoError || call.givenUp()) return std::nullopt;
        if (piece.isEmpty()) return bytes;
        bytes += piece;
        call.moved();
    }
}

rtf::RtfReadResult DocumentFromBytes(const QByteArray& bytes, QTextDocument& doc) {
    return rtf::ReadRtf(bytes, doc);
}

QString DocumentText(const QString& path, const QTextDocument& doc) {
    // The writer's RTF is plain ASCII, so it passes through the UTF-8 text writer unchanged.
    return IsPlainTextName(path) ? doc.toPlainText() : QString::fromLatin1(rtf::WriteRtf(doc));
}

klv::FsoStatus WriteDocumentText(const QString& path, const QString& text, const FileCall& call) {
    if (klv::fso::FolderExists(path) || klv::fso::IsReadOnly(path))
        return klv::FsoStatus::error(klv::fsoerr::PermissionDenied);
    SaveUnlessGivenUp file(path, call);
    return klv::fso::WriteTextFile(file, text);
}

}  // namespace vetext
