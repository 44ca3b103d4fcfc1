// The columns of an item that a result list shows: read with the row a search matched, or by the
// item's ObjectID when the list shows it. One select list and one reader serve both.
#pragma once

#include <QDateTime>
#include <QString>

#include "app/database/ObjectRecord.h"

namespace dao {
class RowValues;
}

namespace klv {

// Only what a list row is made of, so that the rows a search hands before they are shown stay small.
// A search that did not read an item's row hands its ObjectID alone (read false).
struct ListedColumns {
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    QString ObjectType;
    QString ObjectName;
    QString ObjectContainer;
    QString Type;
    QString FilePath;
    QString Description;
    QString Restored;
    QString Published;
    QDateTime RegisteredOn;
    QDateTime Modified;
    int Status = 0;
    bool TypeIsNull = false;
    bool FilePathIsNull = false;
    bool StatusIsNull = false;
    bool read = false;

    ObjectRecord record() const;
};

// The select list of those columns of the Object row named alias: ObjectID, MasterID and
// ObjectType first, in that order.
QString ListedColumnsOf(const QString& alias);
// The columns of a row read through that select list.
ListedColumns ReadListedColumns(const dao::RowValues& v);

}  // namespace klv

// Strings, dates and numbers only: a list of them grows by moving its memory.
Q_DECLARE_TYPEINFO(klv::ListedColumns, Q_RELOCATABLE_TYPE);
