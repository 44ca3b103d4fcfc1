// Removing one archived or migrated version of an item: its Migration row, its stored copy on
// the medium that holds it, and the item's version flags once the last version of a kind goes.
#pragma once

// The database is written before the copy is deleted, in one transaction, so a failing write
// leaves the version and its copy as they were. A medium that is not mounted (the user gives
// up in the mount prompt) or a copy already gone still removes the version; the copy, if any,
// stays on the medium. When the last version of a kind goes, the item's Status loses that
// kind's bit and its Migrated or Archived text becomes "No", so the item no longer counts as
// restorable from it; while versions of the kind remain, the item's row is not written.
//
// The copy is found only through the stored-path resolver (a path that climbs with ".." is
// never followed) and deleted only when, with the version gone, no item (one re-linked to that
// copy included) and no other version names it (StoredFileUse). A copy outside the catalogue's
// folder and medium goes only after the user agreed (No is the default); a read-only copy, or
// the open catalogue, is never deleted. Each copy kept is told.

#include <QString>

#include "platform/dao/DaoTypes.h"

class QObject;

namespace klv {

enum class RemovalOutcome {
    Removed,
    NotFound,    // the version has no Migration row (already removed): nothing changed
    Cancelled,   // the user kept the item's only version
    NoDatabase,  // the database does not open: nothing changed
    ReadOnly,    // nothing changed
    Failed,      // an engine error, shown; nothing changed
};

struct RemovalResult {
    RemovalOutcome outcome = RemovalOutcome::Failed;
    QString copyPath;          // where the copy was looked for
    bool copyDeleted = false;  // a stored copy was found there and deleted
    bool kindEmptied = false;  // it was the last version of its kind; the flags were written
};

// Removes the version (type "A" or "M", version name) of the master row masterId of the
// current database. The item's only version goes only after the user agreed ("Remove last
// version?"). A copy that cannot be deleted is told; the version is removed all the same.
// Never throws.
RemovalResult RemoveVersion(qint32 masterId, const QString& type, const QString& version,
                            QObject* owner = nullptr);

}  // namespace klv
