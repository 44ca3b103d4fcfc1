// What the explorer's list shows for one cabinet or folder: its folders and its items,
// read with a few queries whatever their number, values bound.
#pragma once

#include <QString>
#include <QVector>

#include "app/explorer/ItemRows.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The folders and items directly inside containerPath, ordered by name: folders A to Z, then
// items A to Z; descending gives the exact reverse (items Z to A, then folders Z to A). The
// filter narrows the items, never the folders. Three queries in all: the folders, the items
// joined with their master records, and the association marks of those masters. A query that
// fails leaves its rows out; an item whose master record is gone is left out.
QVector<ItemRow> LoadContainerRows(const dao::DatabasePtr& db, const QString& containerPath,
                                   const RowContext& context, bool descending);

// The record of an object, and for a reference row the master it shows (the record itself
// for a master row). False when the object's record, or its master's, is gone. Engine errors
// go to the caller.
bool ReadRowAndMaster(const dao::DatabasePtr& db, qint32 objectId, ObjectRecord& row, ObjectRecord& master);

}  // namespace klv
