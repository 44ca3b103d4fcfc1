#include "app/storage/files/VersionFiles.h"

#include <QDir>

#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

QString VersionCopyPath(const QString& dbPath, const QString& destination, const QString& uniqueName,
                        const QString& source) {
    QString name = uniqueName;
    if (name.isEmpty()) {
        const qsizetype cut =
            std::max(source.lastIndexOf(QLatin1Char('/')), source.lastIndexOf(QLatin1Char('\\')));
        name = source.mid(cut + 1);
    }
    QString folder = destination;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    if (StoredPathOf(folder).form == StoredPathForm::Relative &&
        !ResolvePath(dbPath, folder + name).isEmpty())
        return ResolvePath(dbPath, folder + name);
    if (StoredPathOf(folder).form == StoredPathForm::Relative) {
        const QString place = ResolveFolderPath(dbPath, folder);
        return place.isEmpty() ? StoredPlace(dbPath, folder + name) : fso::BuildPath(place, name);
    }
    return StoredPlace(dbPath, folder + name);
}

QString ResolveFolderPath(const QString& dbPath, const QString& stored) {
    if (StoredPathOf(stored).form != StoredPathForm::Relative) {
        QString place = StoredPlace(dbPath, stored);
        // Another computer's folder that no share reaches stays as stored: no place here.
        return StoredPathOf(place).form == StoredPathForm::Plain && place.startsWith(QLatin1Char('/'))
                   ? QDir::cleanPath(place)
                   : QString();
    }
    if (dbPath.isEmpty() || stored.split(QLatin1Char('/')).contains(QLatin1String(".."))) return QString();
    const QString inFolder = QDir::cleanPath(fso::BuildPath(fso::GetParentFolderName(dbPath), stored));
    if (fso::FolderExists(inFolder)) return inFolder;
    const auto medium = volumes::VolumeOf(dbPath);
    if (!medium) return inFolder;
    return QDir::cleanPath(fso::BuildPath(medium->root, stored));
}

QString CreateDirectoryPath(const QString& path, const std::function<void()>& beforeAsking) {
    const QString folder = QDir::cleanPath(path);
    for (;;) {
        const DriveState state = DriveStateOf(folder);
        if (state == DriveState::Ready) break;
        if (beforeAsking) beforeAsking();
        if (MsgBox(QStringLiteral("Drive is not ready."), MsgButtons::RetryCancel, MsgIcon::Critical) ==
            MsgResult::Cancel)
            return QString();
    }
    fso::CreateFolder(folder).check();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace klv
