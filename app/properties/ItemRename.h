// The rename that applying a changed name in the Properties dialog runs: the explorer's one
// rename of cabinets, folders and items, behind one function.
#pragma once

// A rename is decided by an exact lookup of the siblings that ignores letter case, with bound
// values, the object itself excepted; a cabinet's or folder's new name goes into the container
// path of every row below it in the same transaction as its own row. A clash says "Error
// Renaming Cabinet/Folder - <name> exists" ("Error Renaming Object - <name> exists" for an
// item) and writes nothing. Called inside the caller's transaction, its writes are part of it
// (the transactions nest).

#include <QString>

namespace klv {

// Renames the object objectId (a master row of the current database) to newName. True when it
// has the new name now; false when the rename was refused or failed (the user was told why).
bool RenameItem(qint32 objectId, const QString& newName);

}  // namespace klv
