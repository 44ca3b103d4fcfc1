// The Migration rows of archived and migrated versions, and the marks they put on items.
#pragma once

// A version is recorded after its copy was verified, in one write transaction with the marks
// of every row of its master, so the database never names a copy that is not there nor marks
// an item without its version. The texts are checked against their columns before anything is
// copied (VersionFitError), so a recording never fails on a value that cannot be stored.

#include <QString>
#include <optional>

#include "app/archive/ArchMigItem.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The number of a version text ("Ver12" gives 12); nothing when it is not "Ver" and a number.
std::optional<int> VersionNumber(const QString& version);

// The next version of a kind ("A" or "M") of a master: Ver1 when there is none, else one more
// than the largest number among them (a text that is no number counts as none).
QString NextVersion(const dao::DatabasePtr& db, qint32 masterId, const QString& kind);

// What the version row and the marks of a job would hold, for the fit check.
struct VersionValues {
    QString source;
    QString destination;  // the folder of the copy, stored form
    QString uniqueName;   // migrations
    QString version;
    QString label;
    QString volName;
    QString storeType;
    bool isArchive = true;
};

// Empty when every value fits its column; else the reason, naming the column, e.g. "Archived
// holds 4 characters: A-100".
QString VersionFitError(const VersionValues& values);

// Records the version of a verified copy (compressed: the copy as it lies carries compression)
// and marks the job's row and every row of its master, in one write transaction. A new version
// is numbered here; a replacement rewrites its row. False when nothing was recorded (an archive
// with logNewVersions off, or a replaced version whose row is gone). Errors go to the caller,
// with nothing written.
bool RecordArchMigVersion(const dao::DatabasePtr& db, bool isArchive, const QString& comment,
                          ArchMigItem& item, const VersionValues& values, bool compressed,
                          bool logNewVersions);

}  // namespace klv
