// What the explorer's list shows for one cabinet or folder: its folders and its items, read
// with a few queries whatever their number, values bound.
#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "app/database/QueryStrings.h"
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
    // may outlive a connection. With readAhead, what follows the first rows is read meanwhile
    // on a connection of its own, off this thread.
    ContainerRowSource(std::function<dao::DatabasePtr()> database, QString containerPath, RowContext context,
                       bool descending, bool readAhead = false);
    ~ContainerRowSource() override;

    // The first rows along the index of type, container and name, so a large folder's first
    // rows cost what a small folder's do; then the rest. Read ahead, the rest comes once it is
    // read (nothing until then), at most max rows a call; else, or when reading ahead fails, page
    // by page along the same index. Without that index the whole folder comes at once.
    QVector<ListEntry> firstRows(int max, bool& complete) override;
    QVector<ListEntry> nextRows(int max, bool& complete) override;
    void waitForRows() override;
    int rowsRead() const override;
    // The rows in the container, whatever their kind, once the reader ahead has counted them.
    int expectedRows() override;
    // The folders and the items in two queries.
    QVector<ListEntry> allRows() override;
    QVector<ItemRow> buildRows(const QVector<qint32>& ids) override;
    QHash<qint32, QString> columnTexts(int column) override;
    // Read ahead, the texts are read on a connection of their own, off this thread.
    std::future<ColumnRanks> columnRanksAhead(int column, QVector<qint32> ids = {}, int order = 0) override;

private:
    struct ReadAhead;
    struct ReadAheadJob;
    void startReadAhead(const dao::DatabasePtr& db);
    // Keeps the rows read ahead that follow those given, to hand on a slice at a time; false
    // when reading ahead failed.
    bool takeReadAhead();
    QVector<ListEntry> nextPages(int max, bool& complete);
    // Reads a page, keeping the entries the filter shows; moves the place past every row read.
    int readPage(const dao::DatabasePtr& db, const ComposedQuery& query, bool folders,
                 QVector<ListEntry>& entries);

    std::function<dao::DatabasePtr()> database_;
    QString container_;
    RowContext context_;
    bool descending_;
    // Where reading goes on: the part (folders first when ascending, items first when
    // descending) and the last row read of it, by name and ObjectID.
    enum class Part { Folders, Items, Done };
    enum From { Start, Continue };
    Part part_ = Part::Done;
    From from_ = Start;
    QString lastName_;
    qint32 lastId_ = 0;
    int read_ = 0;
    bool stepped_ = false;
    bool readAhead_ = false;
    QVector<qint32> given_;  // the first rows' ObjectIDs, to find them in what is read ahead
    std::shared_ptr<ReadAhead> ahead_;
    std::vector<std::shared_ptr<ReadAhead>> textReaders_;
    std::future<QVector<ListEntry>> aheadRows_;
    // What was read ahead and is still to be handed on, from aheadAt_.
    QVector<ListEntry> aheadLeft_;
    qsizetype aheadAt_ = 0;
    bool handingOn_ = false;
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
