// Renaming cabinets, folders and items with the container paths below them, and making the
// cabinet and folder rows for the directory levels of a file being registered.
#pragma once

// A rename is one transaction: the row's new name and, for a cabinet or folder, the new
// ObjectContainer of every row below it are written together or not at all, and the news goes
// out after the commit (the rows as changed, the old path as moved to the new one), so the
// tree re-keys its nodes and every open list follows. A clash is decided by an exact lookup
// of the siblings that ignores case, values bound, the object itself excepted: a change of
// case alone is a rename like any other.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/CurrentDatabase.h"

namespace klv {

// What a rename announces: the rows it changed and, for a cabinet or folder, its old and new
// own path.
struct RenameNews {
    QList<qint32> changed;
    std::optional<PathChange> moved;
};
// Announces the news of a rename (nothing for none).
void AnnounceRename(const RenameNews& news);

// Renames the object, or for a reference row its master. 0 when the object now has the new
// name (or had it already), 1 when the rename was refused or failed: the Cancel value of a
// label edit. Refusals: an empty name ("A name cannot be empty."); a "\" in the name of a
// cabinet or folder ("The name of a cabinet or folder cannot contain \"\\\"."); a sibling of
// that name, or rows already filed below the new path ("Error Renaming Cabinet/Folder - " name
// " exists", "Error Renaming Object - " name " exists"). Outer blanks of a cabinet's or folder's
// new name are dropped. A database that does not open or a row that is gone is a silent 1;
// any other error is shown in the standard error box and changes nothing.
// A caller that renames inside its own transaction passes heldNews: the news goes there instead
// of out, and the caller announces it (AnnounceRename) once its transaction is committed.
int RenameObject(qint32 objectId, const QString& newName, RenameNews* heldNews = nullptr);

// The label edit of a tree node: renames the cabinet or folder whose own path is path (the
// node's key); 1 when there is none.
int RenameContainerAt(const QString& path, const QString& newName);

// Gives the rows below the cabinet or folder objectId the paths of its new name, without
// renaming the row itself, and returns the new path; "" when nothing was done (the same name,
// an unnamed or missing row, or a database that does not open). One transaction; errors go to
// the caller. RenameObject is the whole rename; this is its step for callers that write the
// row themselves.
QString RenameContainerPath(qint32 objectId, const QString& newName);

// Makes sure that a cabinet and folder row exists for each directory level of filePath below
// its drive (the mount point that holds it), inside containerPath, and returns the container
// path the file goes into. A container path that names no cabinet or folder is not used: the
// first level becomes a cabinet. A file at the root of its drive, or a path without a drive,
// gives containerPath itself. "" when a level could not be made (dbclass::CreateContainer has
// shown why): nothing is registered into a wrong place.
QString CreateContainerPath(const QString& containerPath, const QString& filePath);

}  // namespace klv
