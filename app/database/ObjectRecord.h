// One Object row as plain values, read off a recordset: what the row builders and the row
// refresh work from, so nothing keeps a recordset open.
#pragma once

#include <QDateTime>
#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// A missing text column (Null) reads as "", a missing number as 0 and a missing date as an
// invalid QDateTime, so a row with gaps never stops a list from filling.
struct ObjectRecord {
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    QString ObjectType;
    QString ObjectName;
    QString ObjectContainer;
    QString Type;
    bool TypeIsNull = false;
    QString FilePath;
    QString Description;
    QString Restored;
    QString Published;
    int Status = 0;
    QDateTime RegisteredOn;
    QDateTime Modified;
    QDateTime ObjDate1;
    QDateTime ObjDate2;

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
    int at_[16];
};

// The current row of rs, every column by its own name.
ObjectRecord ReadObjectRecord(const dao::Recordset& rs);

}  // namespace klv
