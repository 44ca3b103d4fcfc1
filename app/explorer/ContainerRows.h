// What the explorer's list shows for one cabinet or folder: its folders and its items, read
// with a few queries whatever their number, values bound.
#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "app/explorer/ItemListModel.h"
#include "app/explorer/ItemRows.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The rows of one container, ordered by name: folders A to Z, then items A to Z; descending
// gives the exact reverse (items Z to A, then folders Z to A); equal names by ObjectID. The
// filter narrows the items, never the folders (ListsItem). An item whose master record is gone
// is left out; a query that fails leaves its rows out.
class ContainerRowSource : public ItemRowSource {
public:
    // database gives the open database each time rows are read (nothing: no rows); the list
    // may outlive a connection.
    ContainerRowSource(std::function<dao::DatabasePtr()> database, QString containerPath, RowContext context,
                       bool descending);

    // The folders and the first items, read along the index of type, container and name so a
    // large folder's first rows cost what a small one's do.
    QVector<ListEntry> firstRows(int max, bool& complete) override;
    // The folders and the items in two queries.
    QVector<ListEntry> allRows() override;
    QVector<ItemRow> buildRows(const QVector<qint32>& ids) override;
    QHash<qint32, QString> columnTexts(int column) override;

private:
    std::function<dao::DatabasePtr()> database_;
    QString container_;
    RowContext context_;
    bool descending_;
};

// Every row of a container as the list fills it (ContainerRowSource), built.
QVector<ItemRow> LoadContainerRows(const dao::DatabasePtr& db, const QString& containerPath,
                                   const RowContext& context, bool descending);

// The rows of these objects as a fill builds them, whatever their kind and the filter, in any
// order: a few queries for any number. An object whose record, or master's, is gone is left out.
// Engine errors go to the caller.
QVector<ItemRow> BuildListRows(const dao::DatabasePtr& db, const QVector<qint32>& ids,
                               const RowContext& context);

// The record of an object, and for a reference row the master it shows (the record itself
// for a master row). False when the object's record, or its master's, is gone. Engine errors
// go to the caller.
bool ReadRowAndMaster(const dao::DatabasePtr& db, qint32 objectId, ObjectRecord& row, ObjectRecord& master);

}  // namespace klv
