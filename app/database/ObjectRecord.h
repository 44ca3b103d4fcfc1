// One Object row as plain values, read off a recordset: the one place the program reads the
// Object table's columns, so nothing keeps a recordset open or names a column twice.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

// A missing text column (Null) reads as "", a missing number as 0 and a missing date as an
// invalid QDateTime, so a row with gaps never stops a list from filling. Where a reader must
// tell Null from "" (a memo's status, a row's Type), a flag says so.
struct ObjectRecord {
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    QString ObjectType;
    QString ObjectName;
    QString ObjectContainer;
    QString Type;
    bool TypeIsNull = false;
    QString FilePath;  // a memo's status text or storage place, a file's stored path
    bool FilePathIsNull = false;
    QString Description;
    QString Restored;
    QString Published;
    int Status = 0;  // a reminder's or to-do's repeat code
    bool StatusIsNull = false;
    QDateTime RegisteredOn;
    QDateTime Modified;
    QDateTime ObjDate1;
    QDateTime ObjDate2;
    QString Arguments;  // a reminder's sticky-note flag ("Yes")
    QString VolName;
    QString Label;
    QString StoreType;  // the kind of drive a file was registered on ("Fixed", "Network", ...)
    QString Keywords;
    QString Migrated;   // "No" unless a migrated version exists
    QString Archived;   // "No" unless an archived version exists
    QString Favourite;  // "Yes" for a quick link
    QDateTime LastAccessed;
    QString AddressedBy;  // a memo's two boxes of additional information
    QString AddressTo;

    bool isReference() const { return masterID != ObjectID; }
};

// Where each column of an ObjectRecord stands in a recordset, looked up once per result:
// the columns named prefix + the column's name (a prefix tells a joined master's columns
// from the row's own). A column the result lacks keeps its empty value.
class ObjectColumns {
public:
    ObjectColumns(const dao::Recordset& rs, const QString& prefix = QString());
    ObjectRecord read(const dao::Recordset& rs) const;

private:
    int at_[28];
};

// The current row of rs, every column by its own name.
ObjectRecord ReadObjectRecord(const dao::Recordset& rs);

// The row with this ObjectID; nothing when there is none. Engine errors go to the caller.
std::optional<ObjectRecord> ReadObjectByID(const dao::DatabasePtr& db, qint32 objectId);

// The rows with these ObjectIDs, read in one query, by ObjectID; ids without a row are missing.
// Engine errors go to the caller.
QHash<qint32, ObjectRecord> ReadObjectsByIDs(const dao::DatabasePtr& db, const QList<qint32>& ids);

// ReadObjectsByIDs, and with them the masters of those rows, in two queries.
QHash<qint32, ObjectRecord> ReadObjectsWithMasters(const dao::DatabasePtr& db, const QList<qint32>& ids);

// An item a catalogue holds already is only brought up to date: its master row named name in
// container takes the dates (Modified, ObjDate1, ObjDate2) dateOf gives. That row's ObjectID, or
// 0 when there is no such master row. Engine errors go to the caller.
qint32 TakeDatesIntoHeldMaster(const dao::DatabasePtr& db, const QString& container, const QString& name,
                               const std::function<QVariant(const char* column)>& dateOf);

}  // namespace klv
