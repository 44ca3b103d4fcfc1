// The advanced search's result rows: "Name", "Status", "Date", "Location", "Description",
// "Database" and "ID", rows of several catalogues in one list.
#pragma once

// A row is keyed by its catalogue's full path and its ObjectID, so the same ID of two
// catalogues, or two catalogues with one file name, never meet. Sorting compares dates as dates
// and IDs as numbers. Rows of the current database follow item news: a changed item is read
// again, a removed one leaves the list; other catalogues are never changed by the program.

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

#include "app/common/CurrentDatabase.h"
#include "app/search/MultiDatabaseSearch.h"

namespace klv {

class ImageList;

class AdvancedSearchRows : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, Date, Location, Description, Database, ID, ColumnCount };
    enum Role { IconKeyRole = Qt::UserRole, SortRole };

    explicit AdvancedSearchRows(ImageList* images = nullptr, QObject* parent = nullptr);

    void clear();
    // Adds the rows whose key is not listed yet.
    void append(const QList<AdvancedResultRow>& rows);
    const AdvancedResultRow& at(int row) const { return rows_.at(row); }
    // The icon key of a row: the file type's for a file, else its kind's.
    QString iconKey(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void onObjectsChanged(const QList<qint32>& ids, ItemChange what);

    ImageList* images_;
    QList<AdvancedResultRow> rows_;
    QList<QString> icons_;
    QSet<QString> keys_;
};

}  // namespace klv
