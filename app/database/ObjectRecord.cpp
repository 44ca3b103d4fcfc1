#include "app/database/ObjectRecord.h"

#include <QVariant>

#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

enum Column {
    cObjectID,
    cMasterID,
    cObjectType,
    cObjectName,
    cObjectContainer,
    cType,
    cFilePath,
    cDescription,
    cRestored,
    cPublished,
    cStatus,
    cRegisteredOn,
    cModified,
    cObjDate1,
    cObjDate2,
    cArguments,
    cVolName,
    cLabel,
    cStoreType,
    cKeywords,
    cMigrated,
    cArchived,
    cFavourite,
    cLastAccessed,
    cAddressedBy,
    cAddressTo,
    cCount
};

const char* const kNames[cCount] = {
    "ObjectID",    "MasterID",  "ObjectType",   "ObjectName",  "ObjectContainer", "Type",     "FilePath",
    "Description", "Restored",  "Published",    "Status",      "RegisteredOn",    "Modified", "ObjDate1",
    "ObjDate2",    "Arguments", "VolName",      "Label",       "StoreType",       "Keywords", "Migrated",
    "Archived",    "Favourite", "LastAccessed", "AddressedBy", "AddressTo"};

}  // namespace

ObjectColumns::ObjectColumns(const dao::Recordset& rs, const QString& prefix) {
    static_assert(sizeof(at_) / sizeof(at_[0]) >= cCount);
    const QStringList names = rs.FieldNames();
    for (int c = 0; c < cCount; ++c) {
        const QString wanted = prefix + QLatin1String(kNames[c]);
        at_[c] = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).compare(wanted, Qt::CaseInsensitive) == 0) {
                at_[c] = i;
                break;
            }
        }
    }
}

ObjectRecord ObjectColumns::read(const dao::Recordset& rs) const {
    auto value = [&](int c) { return at_[c] < 0 ? QVariant() : rs.Field(at_[c]); };
    auto text = [&](int c) {
        const QVariant v = value(c);
        return v.isNull() ? QString() : v.toString();
    };
    auto date = [&](int c) {
        const QVariant v = value(c);
        return v.isNull() ? QDateTime() : v.toDateTime();
    };
    ObjectRecord r;
    r.ObjectID = value(cObjectID).toInt();
    r.masterID = value(cMasterID).toInt();
    r.ObjectType = text(cObjectType);
    r.ObjectName = text(cObjectName);
    r.ObjectContainer = text(cObjectContainer);
    const QVariant type = value(cType);
    r.TypeIsNull = type.isNull();
    r.Type = r.TypeIsNull ? QString() : type.toString();
    const QVariant filePath = value(cFilePath);
    r.FilePathIsNull = filePath.isNull();
    r.FilePath = r.FilePathIsNull ? QString() : filePath.toString();
    r.Description = text(cDescription);
    r.Restored = text(cRestored);
    r.Published = text(cPublished);
    const QVariant status = value(cStatus);
    r.StatusIsNull = status.isNull();
    r.Status = status.toInt();
    r.RegisteredOn = date(cRegisteredOn);
    r.Modified = date(cModified);
    r.ObjDate1 = date(cObjDate1);
    r.ObjDate2 = date(cObjDate2);
    r.Arguments = text(cArguments);
    r.VolName = text(cVolName);
    r.Label = text(cLabel);
    r.StoreType = text(cStoreType);
    r.Keywords = text(cKeywords);
    r.Migrated = text(cMigrated);
    r.Archived = text(cArchived);
    r.Favourite = text(cFavourite);
    r.LastAccessed = date(cLastAccessed);
    r.AddressedBy = text(cAddressedBy);
    r.AddressTo = text(cAddressTo);
    return r;
}

ObjectRecord ReadObjectRecord(const dao::Recordset& rs) { return ObjectColumns(rs).read(rs); }

std::optional<ObjectRecord> ReadObjectByID(const dao::DatabasePtr& db, qint32 objectId) {
    const dao::RecordsetPtr rs = QueryObjectByID(db, objectId);
    if (rs->IsEOF()) return std::nullopt;
    return ReadObjectRecord(*rs);
}

QHash<qint32, ObjectRecord> ReadObjectsByIDs(const dao::DatabasePtr& db, const QList<qint32>& ids) {
    QHash<qint32, ObjectRecord> rows;
    if (ids.isEmpty()) return rows;
    const dao::RecordsetPtr rs = QueryObjectsByIDs(db, ids);
    if (rs->IsEOF()) return rows;
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        ObjectRecord r = columns.read(*rs);
        rows.insert(r.ObjectID, std::move(r));
    }
    return rows;
}

QHash<qint32, ObjectRecord> ReadObjectsWithMasters(const dao::DatabasePtr& db, const QList<qint32>& ids) {
    QHash<qint32, ObjectRecord> rows = ReadObjectsByIDs(db, ids);
    QList<qint32> masters;
    for (const ObjectRecord& r : std::as_const(rows))
        if (!rows.contains(r.masterID) && !masters.contains(r.masterID)) masters << r.masterID;
    rows.insert(ReadObjectsByIDs(db, masters));
    return rows;
}

qint32 TakeDatesIntoHeldMaster(const dao::DatabasePtr& db, const QString& container, const QString& name,
                               const std::function<QVariant(const char* column)>& dateOf) {
    const dao::RecordsetPtr rs = QueryObjectsByContainerAndName(db, container, name, QString());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (rs->Field(QStringLiteral("MasterID")).toInt() != rs->Field(QStringLiteral("ObjectID")).toInt())
            continue;
        rs->Edit();
        for (const char* column : {"Modified", "ObjDate1", "ObjDate2"})
            rs->SetField(QLatin1String(column), dateOf(column));
        rs->Update();
        return rs->Field(QStringLiteral("ObjectID")).toInt();
    }
    return 0;
}

}  // namespace klv
