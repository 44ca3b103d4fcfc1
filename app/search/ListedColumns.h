// The columns of an item that a result list shows: read with the row a search matched, or by the
// item's ObjectID when the list shows it. One select list and one reader serve both.
#pragma once

#include <QByteArray>

#include "app/database/ObjectRecord.h"

namespace dao {
class RowValues;
}

namespace klv {

// Only what a list row is made of, so that the rows a search hands before they are shown stay small:
// the texts are kept as the engine handed them, and made into strings only when the row is made
// (record()). The rows a search reads together share one block of texts, so that reading tens of
// thousands of rows does not ask for memory row by row. A search that did not read an item's row
// hands its ObjectID alone (read false).
struct ListedColumns {
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    qint32 Status = 0;
    bool StatusIsNull = false;
    bool read = false;
    // From textsAt on, each text column in select order: its length in bytes (marked Null when it
    // is), then its UTF-8 bytes.
    qsizetype textsAt = 0;
    QByteArray texts;

    ObjectRecord record() const;
};

// The select list of those columns of the Object row named alias: ObjectID, MasterID and
// ObjectType first, in that order.
QString ListedColumnsOf(const QString& alias);
// The columns of a row read through that select list.
ListedColumns ReadListedColumns(const dao::RowValues& v);
// The same, its texts appended to block; texts is left for the caller to set to block once every
// row that shares it is read.
ListedColumns ReadListedColumns(const dao::RowValues& v, QByteArray& block);

}  // namespace klv

// Numbers and one shared block: a list of them grows by moving its memory.
Q_DECLARE_TYPEINFO(klv::ListedColumns, Q_RELOCATABLE_TYPE);
