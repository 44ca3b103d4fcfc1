// What the synchronization wizard keeps between its showings and works out from its fields: the
// folders last chosen for each side, and where a document copied to a side is written.
#pragma once

#include <QString>

namespace klv {

struct StoredPath;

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

// Where a document's stored path puts it on this computer: where its stored file is found, else
// the place it names while nothing is there (a relative path beside the catalogue at dbPath).
// Empty when it names no place here: another computer's path or a share that no mount reaches, a
// relative path climbing out of its folder.
QString SyncDocumentPlace(const QString& dbPath, const QString& stored);
QString SyncDocumentPlace(const QString& dbPath, const StoredPath& stored);

}  // namespace klv
