/*
 * Makes a new catalogue in a scratch folder, hands it over as bytes, and later writes those bytes
 * beside their destination, where the caller's function moves them into place. The two steps share
 * nothing but the bytes, so making the catalogue does not touch the destination. The first step
 * reports failures in a box, the second returns them as text.
 */
#include "app/registration/NewCatalogueFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "app/common/Temporaries.h"
#include "app/registration/NewDatabase.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/FileError.h"
#include "platform/fileio/Sync.h"
#include "platform/fileio/TempOutput.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

QString cannotWriteIn(const QString& path) {
    return QStringLiteral("A new database cannot be written in the folder of ") + path + QLatin1Char('.');
}

}  // namespace

std::optional<QByteArray> NewCatalogueBytes(const QString& path, QObject* owner) {
    const auto cannotWrite = [&] {
        MsgBox(cannotWriteIn(path), MsgButtons::OK, MsgIcon::Critical, QString(), owner);
        return std::nullopt;
    };
    ScratchFolder scratch;
    if (scratch.path().isEmpty()) return cannotWrite();
    const QString made = scratch.filePath(QStringLiteral("new.klv"));
    if (!CreateNewDatabase(made, false)) return std::nullopt;  // it said why
    QFile file(made);
    if (!file.open(QIODevice::ReadOnly)) return cannotWrite();
    const QByteArray bytes = file.readAll();
    // A failed read also yields an empty array, so no bytes at all counts as a failure.
    if (bytes.isEmpty()) return cannotWrite();
    return bytes;
}

QString NewCatalogueNotPlaced(const QString& path, const QString& why) {
    return QStringLiteral("The new database could not take the place of ") + path + QStringLiteral(": ") +
           why;
}

QString PlaceNewCatalogue(const QByteArray& bytes, const QString& path, const CataloguePlacing& place) {
    const QString folder = QFileInfo(path).absolutePath();
    // Noted before the temporary exists, so that one left by a killed program can be found at the
    // next start.
    NoteTemporariesIn(folder);
    const fileio::Output target{QFile::encodeName(path).toStdString()};  // a new file's mode
    fileio::TempOutput out(target);
    if (out.open() != 0) return cannotWriteIn(path);
    // Declared outside the try block because place fills it during commit and the handler reads it
    // after commit has thrown. When set, it replaces the text made from the error number.
    QString refused;
    try {
        out.write(bytes.constData(), std::size_t(bytes.size()));
        out.commit([&](const std::string& temporary) {
            return place(QFile::decodeName(temporary.c_str()), refused);
        });
    } catch (const fileio::FileError& e) {
        return refused.isEmpty()
                   ? NewCatalogueNotPlaced(path, QString::fromLocal8Bit(std::strerror(e.error())))
                   : refused;
    } catch (const NumberedError& e) {
        return NewCatalogueNotPlaced(path, e.description());
    }
    // Reached only when commit has returned normally; the flush makes the new directory entry
    // itself durable, not just the file's contents.
    fileio::SyncFolder(QFile::encodeName(folder).toStdString());
    return QString();
}

}  // namespace klv
