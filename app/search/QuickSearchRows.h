// The quick search's result rows: the found items in the columns "Name", "Status", "Location",
// "Description", two blank ones and "ID", following item news.
#pragma once

// A search may find tens of thousands of items: the list holds their ObjectIDs and reads the
// records of the rows it shows, a screenful at a time, in one query each. Sorting reads the rest.
// "ID" sorts as a number. Rows follow the one door of item news: a changed item is read again,
// a removed one leaves the list.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include "app/common/CurrentDatabase.h"

namespace klv {

class ImageList;

struct QuickSearchRow {
    qint32 id = 0;
    bool built = false;
    QString name;
    QString iconKey;
    QString status;
    QString location;
    QString description;
    QString objectType;
};

class QuickSearchRows : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, Location, Description, Blank1, Blank2, ID, ColumnCount };
    enum Role { KeyRole = Qt::UserRole, IconKeyRole, ObjectIdRole, SortRole };
    // Rows read at a time.
    static constexpr int kBatch = 256;

    explicit QuickSearchRows(ImageList* images = nullptr, QObject* parent = nullptr);

    void setIds(const QList<qint32>& ids);
    // Adds rows for the ids the list does not hold yet, at its end.
    void appendIds(const QList<qint32>& ids);
    void clear() { setIds({}); }
    qint32 idAt(int row) const { return rows_.at(row).id; }
    // The row, read now when it was not.
    const QuickSearchRow& row(int r) const;
    // The row of the key "O:" + ObjectID, or -1.
    int rowOfId(qint32 id) const { return index_.value(id, -1); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void onObjectsChanged(const QList<qint32>& ids, ItemChange what);
    // Reads the records of these rows (positions) in one query.
    void build(const QList<int>& positions) const;
    void reindex();

    ImageList* images_;
    mutable QVector<QuickSearchRow> rows_;
    QHash<qint32, int> index_;
};

}  // namespace klv
