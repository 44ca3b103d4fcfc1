// Archiving or migrating one document: copy, verify, record, and only then remove the original.
#pragma once

// A job copies the stored file of one document to the destination as a version of it: an
// archive keeps the document's name and mirrors its folders below the chosen folder, a
// migration stores it under a generated name in the chosen folder itself. The order never
// changes: the copy is verified (its plain bytes read back have the source's size and
// checksum), then the version row and the marks of the item's rows are written in one
// transaction, then the original goes when asked and no other document's row names it; a
// removal that fails then is a warning, not a failed job. An original that cannot be removed
// from the start (read-only, or in a folder that cannot be written) refuses the job before any
// copy. A job killed at any point leaves the
// document readable from its original or from a verified version that a row names. The
// document is locked (StoredFileLock) while it is copied or removed. The rows are committed
// only once the copy is on the medium; in a run, with the rows of other jobs (DurableBatch),
// and always before the original goes.

#include <QString>
#include <memory>

#include "app/archive/ArchMigItem.h"
#include "app/storage/files/FileDoor.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// A job of a run whose first steps were taken while the job before it was copied: its row read,
// its target found, and its copy handed to a reading thread, which locks its document while it
// copies it. Nothing of it is told, written to the catalogue or put in place until it runs in
// its turn.
class PreparedArchMig {
public:
    PreparedArchMig();
    // Never run: abandoned.
    ~PreparedArchMig();
    // Not to run: its copy is asked to end and waited for (Stop and the stall limit end the
    // wait), what it made goes, and its lock with the copy's last step.
    void abandon();

    struct State;

private:
    friend std::unique_ptr<PreparedArchMig> PrepareArchiveOrMigrateItem(const ArchMigItem&, const ArchMigJob&,
                                                                        const dao::DatabasePtr&, qint32,
                                                                        const QString&,
                                                                        const VerifiedCopyUnderWay*);
    friend void ArchiveOrMigrateItem(ArchMigItem&, const ArchMigJob&, std::unique_ptr<PreparedArchMig>);
    std::unique_ptr<State> state_;
};

// Prepares a run's archive job ahead of its turn, while the job of busyMaster with busyTarget
// runs on db (ArchMigJob::whileCopying), on that same connection: the current database is not
// opened again, which could tell and close it in the middle of that job. Nothing when the job is not the
// usual one of an archive run (removing its original, replacing a version, searching sub-folders), when it
// names the same master or target, or when anything on its way would be told or asked: it then runs as ever.
// Its copy goes in order behind busyCopy, that job's, on the same reading thread when it can.
std::unique_ptr<PreparedArchMig> PrepareArchiveOrMigrateItem(const ArchMigItem& item, const ArchMigJob& job,
                                                             const dao::DatabasePtr& db, qint32 busyMaster,
                                                             const QString& busyTarget,
                                                             const VerifiedCopyUnderWay* busyCopy = nullptr);

// Runs one job against the current database; item.Result is 1 when it succeeded. Messages go
// through the prompt layer; nothing is thrown. Without a current database nothing happens and
// Result keeps its value. prepared: the job as PrepareArchiveOrMigrateItem made it from item.
void ArchiveOrMigrateItem(ArchMigItem& item, const ArchMigJob& job,
                          std::unique_ptr<PreparedArchMig> prepared = nullptr);

// The stored name of a migrated copy in the folder (a usable path): three characters of the
// item's name (its first, the last before its extension's dot, its last) and a hexadecimal
// number, without extension. No stored form of it exists in the folder and no Migration row
// uses it. Throws NumberedError 5 when the name has no character at the middle position (a
// name of three characters without extension, or ".doc"). The folder is looked at through look
// (at once without one), between the catalogue's reads.
QString MakeMigrateUniqueName(const dao::DatabasePtr& db, const QString& objectName, const QString& folder,
                              const FileLook& look = {});

// The number of "/" in a path, and its last level+1 elements ("" when level is larger).
int CountPathSeparators(const QString& path);
QString GetPathTail(const QString& path, int level);

}  // namespace klv
