#include "app/archive/restore/RestoreList.h"

#include <QSet>
#include <algorithm>

#include "app/archive/VersionRecords.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/VersionFiles.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

const QString kArchive = QStringLiteral("Archive");
const QString kMigrate = QStringLiteral("Migrate");

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

struct Version {
    int number;
    RestoreVersionRow row;
};

QList<Version> versionsOf(const dao::DatabasePtr& db, qint32 master, const QString& type) {
    QList<Version> out;
    const QString dbPath = dbstate().CurrentDbPath;
    for (dao::RecordsetPtr rs = QueryMigrationVersions(db, master, type, QString(), QString()); !rs->IsEOF();
         rs->MoveNext()) {
        Version v;
        v.row.from = type == QLatin1String("A") ? kArchive : kMigrate;
        v.row.version = fieldText(rs, QStringLiteral("Version"));
        v.number = VersionNumber(v.row.version).value_or(-1);
        v.row.restoreFrom = VersionCopyPath(dbPath, fieldText(rs, QStringLiteral("Destination")),
                                            fieldText(rs, QStringLiteral("UniqueName")),
                                            fieldText(rs, QStringLiteral("Source")));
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
        if (!master || masters.contains(master->ObjectID)) continue;
        masters.insert(master->ObjectID);
        RestoreRow r;
        r.masterId = master->ObjectID;
        r.name = master->ObjectName;
        r.item.ObjectID = id;
        r.item.To = QStringLiteral("Orig");
        QString type;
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
    for (const QString& type : {QStringLiteral("A"), QStringLiteral("M")})
        for (const Version& v : versionsOf(db, masterId, type)) out << v.row;
    return out;
}

}  // namespace klv
