#include "app/sync/SyncSettings.h"

#include <QDir>

#include "app/storage/paths/StoredPaths.h"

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

}  // namespace klv
