// Bringing an item's rows up to date after its record changed: RefreshObjectRow, the name by
// which whoever changed an item announces it, and how a list of item rows follows the news.
#pragma once

// There is one route for item news: CurrentDatabase::objectsChanged. RefreshObjectRow rereads
// the record for its status text and announces the object; every open list (the explorer's,
// the reminder and to-do lists, the search and scan windows) hears that one announcement and
// rebuilds or removes its own rows, so a refreshed row looks as it does after a fill.

#include <QList>
#include <QString>

#include "app/database/ObjectRecord.h"
#include "app/explorer/ItemRows.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class ItemListModel;

// What a list is told about an object whose row it shows.
struct RefreshedObject {
    qint32 objectId = 0;  // the row's own ObjectID: its key
    ObjectRecord row;     // the object's own record
    ObjectRecord master;  // the record it shows (row itself for a master row)
    bool associated = false;
    QString dbPath;  // the database the records come from
};

// Rereads the object's record (for a reference, its master's) from the current database and
// returns its status text (ItemStatusText of the master). Unless viewMask is 0, announces the
// object as changed, or as removed when its record (or its master's) is gone, and every open
// list follows. Returns "" without a current database, when the record is gone, and after an
// error, which is shown in a message box and announces nothing. Pass OpenWindowFlags as
// viewMask; 0 asks for the status text alone.
QString RefreshObjectRow(qint32 objectId, int viewMask);

// How a list of item rows follows news of these objects: each row that shows one of them, as
// itself or as its master, is rebuilt from the records as a fill builds it (its key kept), or
// removed when its record is gone. A few queries for any number of rows. Engine errors go to
// the caller.
void RefreshListRows(const dao::DatabasePtr& db, ItemListModel& list, const QList<qint32>& ids,
                     const RowContext& context);

}  // namespace klv
