/*
 * Builds the two lists a restore is chosen from: one proposed request per selected item, and the
 * versions of one item with the place each copy is read from. Both go through versionsOf, which
 * reads the version rows of one kind and sorts them by number, so the proposal is simply the last
 * one. Nothing is kept between calls: each list opens the current catalogue itself and comes back
 * empty when that fails. Only the version list looks for the copies; the proposals rest on
 * catalogue rows alone.
 */
#include "app/archive/restore/RestoreList.h"

#include <QSet>
#include <algorithm>
#include <optional>

#include "app/archive/VersionRecords.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// RestoreKindOf compares these words exactly, case included, so a From text spelled otherwise maps
// to 0.
const QString kArchive = QStringLiteral("Archive");
const QString kMigrate = QStringLiteral("Migrate");

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

// The number serves only for sorting; the row keeps the version text as stored.
struct Version {
    int number;
    RestoreVersionRow row;
    QString destination, uniqueName, source;  // where its copy lies, as its row stores it
};

QList<Version> versionsOf(const dao::DatabasePtr& db, qint32 master, const QString& type) {
    QList<Version> out;
    for (dao::RecordsetPtr rs = QueryMigrationVersions(db, master, type, QString(), QString()); !rs->IsEOF();
         rs->MoveNext()) {
        Version v;
        v.row.from = type == QLatin1String("A") ? kArchive : kMigrate;
        v.row.version = fieldText(rs, QStringLiteral("Version"));
        // A version text that yields no number gets -1, so it sorts ahead of Ver0 and up and is
        // proposed only when no numbered version exists.
        v.number = VersionNumber(v.row.version).value_or(-1);
        v.destination = fieldText(rs, QStringLiteral("Destination"));
        v.uniqueName = fieldText(rs, QStringLiteral("UniqueName"));
        v.source = fieldText(rs, QStringLiteral("Source"));
        v.row.description = fieldText(rs, QStringLiteral("Comment"));
        out << v;
    }
    // Numbers compare as numbers: Ver10 comes after Ver9.
    std::stable_sort(out.begin(), out.end(),
                     [](const Version& a, const Version& b) { return a.number < b.number; });
    return out;
}

}  // namespace

int RestoreKindOf(const QString& from) {
    if (from == kArchive) return statusbit::Archived;
    if (from == kMigrate) return statusbit::Migrated;
    return 0;
}

QList<RestoreRow> ListRestoreItems(const QList<qint32>& ids) {
    QList<RestoreRow> rows;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return rows;
    QSet<qint32> masters;
    for (qint32 id : ids) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, id);
        if (!row || row->ObjectType == QLatin1String(objtype::Memo) ||
            row->ObjectType == QLatin1String(objtype::InternetLinks))
            continue;
        const std::optional<ObjectRecord> master = ReadObjectByID(db, row->masterID);
        // The first selected entry of an item wins. With reference 8 selected before its master 5,
        // the one row has masterId 5 and ObjectID 8, and entry 5 is then skipped.
        if (!master || masters.contains(master->ObjectID)) continue;
        masters.insert(master->ObjectID);
        RestoreRow r;
        r.masterId = master->ObjectID;
        r.name = master->ObjectName;
        r.item.ObjectID = id;
        r.item.To = QStringLiteral("Orig");
        QString type;
        // The master's marks decide, not the selected entry's. With both marks set only archived
        // versions are considered, even if a migrated one has a higher number.
        if (master->Status & statusbit::Archived) {
            r.item.From = kArchive;
            type = QStringLiteral("A");
        } else if (master->Status & statusbit::Migrated) {
            r.item.From = kMigrate;
            type = QStringLiteral("M");
        } else {
            r.item.From = QStringLiteral("Not Restorable");
        }
        if (!type.isEmpty()) {
            const QList<Version> versions = versionsOf(db, master->ObjectID, type);
            // A marked item without version rows keeps its From text and an empty Version.
            if (!versions.isEmpty()) r.item.Version = versions.last().row.version;
        }
        rows << r;
    }
    return rows;
}

QList<RestoreVersionRow> ListRestoreVersions(qint32 masterId) {
    QList<RestoreVersionRow> out;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return out;
    QList<Version> versions;
    for (const QString& type : {QStringLiteral("A"), QStringLiteral("M")})
        versions += versionsOf(db, masterId, type);
    // Where each copy is read from. One kept beside the catalogue is found by looking there: through
    // the door, in one call for them all, and shown as its path names it when that does not answer.
    const QString dbPath = dbstate().CurrentDbPath;
    const auto beside = [](const Version& v) {
        return StoredPathOf(v.destination).form == StoredPathForm::Relative;
    };
    // Stays empty both when no copy lies beside the catalogue and when the look was not answered;
    // the loop below tells the two apart with beside.
    std::optional<QStringList> found;
    if (std::any_of(versions.cbegin(), versions.cend(), beside))
        found = UnlessNotAnswering([&] {
            // The lambda holds its own copies of the path and the list, so it does not depend on
            // this function's locals.
            return ThroughDoor(QString(), [dbPath, versions] {
                QStringList places;
                for (const Version& v : versions) {
                    DoorAt(NamedPlace(dbPath, StoredPathOf(v.destination)));
                    // One place is added per version, relative or not, because the results are
                    // matched to the versions by index.
                    places << VersionCopyPath(dbPath, v.destination, v.uniqueName, v.source);
                }
                return places;
            });
        });
    for (qsizetype i = 0; i < versions.size(); ++i) {
        Version& v = versions[i];
        if (found)
            v.row.restoreFrom = found->value(i);
        else if (beside(v))
            v.row.restoreFrom = NamedPlace(
                dbPath, StoredPathOf(VersionCopyStoredPath(v.destination, v.uniqueName, v.source)));
        else
            v.row.restoreFrom = VersionCopyPath(dbPath, v.destination, v.uniqueName, v.source);
        out << v.row;
    }
    return out;
}

}  // namespace klv
