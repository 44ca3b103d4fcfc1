#include "app/sync/SyncSettings.h"

#include <QDir>
#include <QRegularExpression>

#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"

namespace klv {

SyncFolders& syncfolders() {
    static SyncFolders folders;
    return folders;
}

void ResetSyncFolders() { syncfolders() = {}; }

QString SyncDestinationPath(const QString& rootDirectory, const QString& originPath) {
    if (rootDirectory.isEmpty() || originPath.isEmpty()) return {};
    const QString below = GetPathAfterDrive(originPath);
    if (below.isEmpty()) return {};
    const QString root = QDir::cleanPath(rootDirectory);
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
    if (!resolved.isEmpty()) return resolved.startsWith(QLatin1Char('/')) ? resolved : QString();
    if (stored.form != StoredPathForm::Relative || dbPath.isEmpty()) return {};
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (stored.text.split(separators).contains(QStringLiteral(".."))) return {};
    return QDir::cleanPath(fso::BuildPath(fso::GetParentFolderName(dbPath), stored.text));
}

}  // namespace klv
