// What the synchronization wizard keeps between its showings and works out from its fields: the
// folders last chosen for each side, and where a document copied to a side is written.
#pragma once

#include <QString>
#include <optional>

#include "platform/fso/FileActs.h"
#include "platform/volumes/Volumes.h"

namespace klv {

class CatalogueFiles;
struct StoredPath;

// The folders last chosen with each side's directory button, for the rest of the run; never saved.
struct SyncFolders {
    QString LastSyncSourceFolder;
    QString LastSyncTargetFolder;
};
SyncFolders& syncfolders();
void ResetSyncFolders();

// What the wizard needs to know of the other catalogue's file once it is chosen, found in one look
// (the window's thread makes it through the door).
struct SyncTargetLook {
    // One of the open catalogue's files, under another spelling or a link: nothing else is looked at.
    bool openCatalogue = false;
    bool exists = false;
    // The file there as this look judged it, right after the user chose to replace it: what a new
    // catalogue made there replaces, and only while it is so (nothing judged: nothing was there).
    fso::JudgedFile old;
    // It cannot be written in place, with its journal beside it (a new one: made at the path).
    bool readOnly = false;
    std::optional<DriveType> drive;
    // The first of its stored names found there (FindStoredFile); empty when none is.
    QString stored;
};
// open: the open catalogue's files, looked at before (on the window's thread, as its reads are).
SyncTargetLook LookAtSyncTarget(const QString& path, const CatalogueFiles& open);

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
