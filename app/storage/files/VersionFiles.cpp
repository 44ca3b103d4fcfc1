/*
 * Turns the stored paths of versions into places on this computer, and makes or removes the
 * folders their copies go into. VersionCopyPath prefers a file that is found and otherwise works
 * out where it would lie, through ResolveFolderPath for relative paths. MadeFolders notes what
 * MissingFolders reports before CreateDirectoryPath makes it, so that removeEmpty can undo it.
 */
#include "app/storage/files/VersionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/storage/files/StoredFileUse.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fileio/Sync.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

QString VersionCopyPath(const QString& dbPath, const QString& destination, const QString& uniqueName,
                        const QString& source) {
    const QString stored = VersionCopyStoredPath(destination, uniqueName, source);
    const QString found = ResolvePath(dbPath, stored);
    if (!found.isEmpty()) return found;
    // A copy on the catalogue's own medium that is not there (yet): below the folder as it resolves.
    if (StoredPathOf(stored).form == StoredPathForm::Relative) {
        const QString folder = ResolveFolderPath(dbPath, fso::GetParentFolderName(stored));
        if (!folder.isEmpty()) return fso::BuildPath(folder, fso::GetFileName(stored));
    }
    return StoredPlace(dbPath, stored);
}

QString ResolveFolderPath(const QString& dbPath, const QString& stored) {
    if (StoredPathOf(stored).form != StoredPathForm::Relative) {
        QString place = StoredPlace(dbPath, stored);
        // Another computer's folder that no share reaches stays as stored: no place here.
        return StoredPathOf(place).form == StoredPathForm::Plain && place.startsWith(QLatin1Char('/'))
                   ? QDir::cleanPath(place)
                   : QString();
    }
    // Whole path parts are compared: "a/../b" is refused, "a..b/c" is not.
    if (dbPath.isEmpty() || stored.split(QLatin1Char('/')).contains(QLatin1String(".."))) return QString();
    const QString inFolder = QDir::cleanPath(fso::BuildPath(fso::GetParentFolderName(dbPath), stored));
    if (fso::FolderExists(inFolder)) return inFolder;
    const auto medium = volumes::VolumeOf(dbPath);
    if (!medium) return inFolder;
    return QDir::cleanPath(fso::BuildPath(medium->root, stored));
}

QStringList MissingFolders(const QString& path) {
    QStringList missing;
    for (QString f = path; !f.isEmpty() && !QFileInfo(f).exists();) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        // At the root the parent is the path itself, and the loop would not end without this.
        if (up == f) break;
        f = up;
    }
    return missing;
}

bool AskDriveNotReady(const std::function<void()>& beforeAsking) {
    if (beforeAsking) beforeAsking();
    if (MsgBox(QStringLiteral("Drive is not ready."), MsgButtons::RetryCancel, MsgIcon::Critical) ==
        MsgResult::Cancel)
        return false;
    // The drive may have been mounted meanwhile.
    volumes::LookAgain();
    return true;
}

QString CreateDirectoryPath(const QString& path, const std::function<void()>& beforeAsking) {
    const QString folder = QDir::cleanPath(path);
    for (;;) {
        const DriveState state = DriveStateOf(folder);
        if (state == DriveState::Ready) break;
        if (!AskDriveNotReady(beforeAsking)) return QString();
    }
    // Taken before the creation, since afterwards nothing would be missing.
    const QStringList made = MissingFolders(folder);
    fso::CreateFolder(folder).check();
    for (const QString& f : made) {
        // A new folder's entry lies in its parent, so the parent is flushed: for new /m/a and
        // /m/a/b these are /m and /m/a.
        if (fileio::SyncFolder(QFile::encodeName(QFileInfo(f).path()).toStdString()) != 0)
            FsoStatus::error(fsoerr::DeviceIOError).check();
    }
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool MadeFolders::make(const QString& folder, const std::function<void()>& beforeAsking) {
    // Noted before anything is made, so folders left by a creation that throws partway are still
    // removed.
    made_ << MissingFolders(QDir::cleanPath(folder));
    return !CreateDirectoryPath(folder, beforeAsking).isEmpty();
}

void MadeFolders::removeEmpty() {
    // rmdir refuses a folder that is not empty, which spares those in use. Going backwards empties
    // /m/a of /m/a/b before its own turn; failures are ignored.
    for (auto it = made_.crbegin(); it != made_.crend(); ++it) QDir().rmdir(*it);
    made_.clear();
}

}  // namespace klv
