/*
 * Examines the catalogue file chosen as a synchronization target and works out where documents lie
 * or are to be written. The look ends early for an open catalogue; otherwise it fills its result
 * step by step. The path functions report refusal by an empty string, so a caller must test for it
 * before using the path. The remembered folders live in one static object shared by all callers.
 */
#include "app/sync/SyncSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/common/FileIdentity.h"
#include "app/common/SeenFile.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"

namespace klv {

SyncFolders& syncfolders() {
    static SyncFolders folders;
    return folders;
}

void ResetSyncFolders() { syncfolders() = {}; }

SyncTargetLook LookAtSyncTarget(const QString& path, const CatalogueFiles& open) {
    SyncTargetLook look;
    if (open.contains(path)) {
        look.openCatalogue = true;
        return look;
    }
    // An existing catalogue is written in place, with its journal beside it.
    const QFileInfo file(path);
    look.exists = file.exists();
    if (look.exists) look.old = JudgedAs(LookAtFile(path));
    // Its writability is tried with a file made and deleted there: not by a look given up.
    EndIfAsked();
    // An existing file needs both itself and its folder writable; for a new one the path itself is
    // tried.
    look.readOnly =
        look.exists ? !file.isWritable() || !CanWriteToPath(file.absolutePath()) : !CanWriteToPath(path);
    if (const std::optional<Volume> volume = DriveOf(path)) look.drive = volume->type;
    look.stored = FindStoredFile(path);
    return look;
}

QString SyncDestinationPath(const QString& rootDirectory, const QString& originPath) {
    if (rootDirectory.isEmpty() || originPath.isEmpty()) return {};
    const QString below = GetPathAfterDrive(originPath);
    if (below.isEmpty()) return {};
    const QString root = QDir::cleanPath(rootDirectory);
    // Cleaning folds ".." before the check below: root "/mnt/b" with "../x" gives "/mnt/x", which
    // is refused.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + below);
    // Held to the root whatever the stored path spelled.
    if (!path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) return {};
    return path;
}

QString SyncDocumentPlace(const QString& dbPath, const QString& stored) {
    return SyncDocumentPlace(dbPath, StoredPathOf(stored));
}

QString SyncDocumentPlace(const QString& dbPath, const StoredPath& stored) {
    if (stored.text.isEmpty()) return {};
    const QString resolved = ResolvePath(dbPath, stored);
    // A resolved path that isn't absolute ends here as empty, without trying the relative case.
    if (!resolved.isEmpty()) return resolved.startsWith(QLatin1Char('/')) ? resolved : QString();
    if (stored.form != StoredPathForm::Relative || dbPath.isEmpty()) return {};
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Whole components are compared, split at either slash: "..\x" is refused, "a..b" passes.
    if (stored.text.split(separators).contains(QStringLiteral(".."))) return {};
    return QDir::cleanPath(fso::BuildPath(fso::GetParentFolderName(dbPath), stored.text));
}

}  // namespace klv
