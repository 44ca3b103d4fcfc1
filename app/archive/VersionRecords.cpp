#include "app/archive/VersionRecords.h"

#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

QString kindOf(bool isArchive) { return isArchive ? QStringLiteral("A") : QStringLiteral("M"); }

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

// The marks a version gives: Status with the kind's bit, and the kind's text column.
void markRow(const dao::RecordsetPtr& rs, bool isArchive, int number) {
    rs->Edit();
    rs->SetField(QStringLiteral("Status"), rs->Field(QStringLiteral("Status")).toInt() |
                                               (isArchive ? statusbit::Archived : statusbit::Migrated));
    rs->SetField(isArchive ? QStringLiteral("Archived") : QStringLiteral("Migrated"),
                 (isArchive ? QStringLiteral("A-") : QStringLiteral("M-")) + QString::number(number));
    rs->Update();
}

}  // namespace

std::optional<int> VersionNumber(const QString& version) {
    if (!version.startsWith(QLatin1String("Ver"))) return std::nullopt;
    bool ok = false;
    const int n = version.mid(3).toInt(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

QString NextVersion(const dao::DatabasePtr& db, qint32 masterId, const QString& kind) {
    int largest = 0;
    for (dao::RecordsetPtr rs = QueryMigrationVersions(db, masterId, kind, QString(), QString());
         !rs->IsEOF(); rs->MoveNext())
        largest = std::max(largest, VersionNumber(fieldText(rs, QStringLiteral("Version"))).value_or(0));
    return QStringLiteral("Ver") + QString::number(largest + 1);
}

QString VersionFitError(const VersionValues& v) {
    struct Column {
        const char* name;
        QString value;
        int width;
        bool mayBeEmpty;
    };
    const int number = VersionNumber(v.version).value_or(0);
    const QString mark =
        (v.isArchive ? QStringLiteral("A-") : QStringLiteral("M-")) + QString::number(number);
    const QList<Column> columns = {
        {"Source", v.source, 255, false},
        {"Destination", v.destination, 255, false},
        {"UniqueName", v.uniqueName, 50, v.isArchive},
        {"Label", v.label, 100, true},
        {"VolName", v.volName, 50, true},
        {"Storetype", v.storeType, 50, false},
        {v.isArchive ? "Archived" : "Migrated", mark, 4, false},
    };
    for (const Column& c : columns) {
        if (c.value.isEmpty() && !c.mayBeEmpty)
            return QString::fromLatin1(c.name) + QStringLiteral(" cannot be empty");
        if (c.value.size() > c.width)
            return QString::fromLatin1(c.name) + QStringLiteral(" holds %1 characters: ").arg(c.width) +
                   c.value;
    }
    return QString();
}

bool RecordArchMigVersion(const dao::DatabasePtr& db, bool isArchive, const QString& comment,
                          ArchMigItem& item, const VersionValues& values, bool compressed,
                          bool logNewVersions) {
    item.IsArchive = isArchive;
    if (!item.Replace && isArchive && !logNewVersions) return false;
    return InWriteTransaction(db, [&]() -> bool {
        const dao::RecordsetPtr object = QueryObjectByID(db, item.ObjectID);
        if (object->IsEOF()) return false;
        const ObjectRecord row = ReadObjectRecord(*object);
        const qint32 master = row.masterID != 0 ? row.masterID : row.ObjectID;
        const QString kind = kindOf(isArchive);

        dao::RecordsetPtr version;
        if (item.Replace) {
            version = QueryMigrationVersions(db, master, kind, item.Version, QString());
            if (version->IsEOF()) return false;
            version->Edit();
        } else {
            // Numbered inside the transaction: a second run cannot take the same number.
            item.Version = NextVersion(db, master, kind);
            version = OpenTable(db, QStringLiteral("Migration"));
            version->AddNew();
            version->SetField(QStringLiteral("ObjectID"), master);
            version->SetField(QStringLiteral("Version"), item.Version);
            version->SetField(QStringLiteral("Destination"), values.destination);
            if (!isArchive) version->SetField(QStringLiteral("UniqueName"), values.uniqueName);
            version->SetField(QStringLiteral("Type"), kind);
        }
        item.Version = fieldText(version, QStringLiteral("Version"));
        if (item.Version.isEmpty()) item.Version = values.version;
        const int number = VersionNumber(item.Version).value_or(0);
        const QString mark =
            (isArchive ? QStringLiteral("A-") : QStringLiteral("M-")) + QString::number(number);
        if (mark.size() > 4)
            throw NumberedError(
                3163, QStringLiteral("The field is too small to accept the amount of data: ") + mark);
        int status =
            (row.StatusIsNull ? 0 : row.Status) | (isArchive ? statusbit::Archived : statusbit::Migrated);
        status = compressed ? status | statusbit::Compressed : status & ~statusbit::Compressed;
        version->SetField(QStringLiteral("Source"), values.source);
        version->SetField(QStringLiteral("ArchMigDate"), QDateTime(Clock::today(), QTime(0, 0)));
        version->SetField(QStringLiteral("Status"), status);
        version->SetField(QStringLiteral("Label"), values.label);
        version->SetField(QStringLiteral("VolName"), values.volName);
        version->SetField(QStringLiteral("Storetype"), values.storeType);
        version->SetField(QStringLiteral("Comment"), comment);
        version->Update();

        // The job's row and every other row of its master carry the same marks. A row whose
        // Status is Null gets none; the others still take its values.
        if (!row.StatusIsNull) markRow(object, isArchive, number);
        const dao::RecordsetPtr marked = QueryObjectByID(db, item.ObjectID);
        const QStringList copied = {QStringLiteral("Status"), QStringLiteral("Restored"),
                                    QStringLiteral("Migrated"), QStringLiteral("Archived")};
        QVariantList markValues;
        for (const QString& field : copied) markValues << marked->Field(field);
        for (dao::RecordsetPtr rs = QueryObjectsByMasterID(db, master); !rs->IsEOF(); rs->MoveNext()) {
            if (rs->Field(QStringLiteral("ObjectID")).toInt() == item.ObjectID) continue;
            rs->Edit();
            for (int i = 0; i < copied.size(); ++i) rs->SetField(copied[i], markValues[i]);
            rs->Update();
        }
        return true;
    });
}

}  // namespace klv
