// What the synchronization wizard keeps between its showings and works out from its fields: the
// folders last chosen for each side, and where a document copied to a side is written.
#pragma once

#include <QString>

namespace klv {

// The folders last chosen with each side's directory button, for the rest of the run; never saved.
struct SyncFolders {
    QString LastSyncSourceFolder;
    QString LastSyncTargetFolder;
};
SyncFolders& syncfolders();
void ResetSyncFolders();

// The file a document copied to a side is written to: below the side's root directory, at the
// place the origin has below its own drive. Empty when there is no root, or the origin's path
// would lead out of the root ("..").
QString SyncDestinationPath(const QString& rootDirectory, const QString& originPath);

}  // namespace klv
