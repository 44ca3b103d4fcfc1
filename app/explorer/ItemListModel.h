// The item list's model: plain rows keyed "O:" + ObjectID in the columns "Name", "Status",
// "Date", "Type", "Description", a blank one and "ID", sorted by value where a column holds one.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

#include "app/explorer/ItemRows.h"
#include "app/explorer/RowRefresh.h"

namespace klv {

class ImageList;

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, Date, Type, Description, Blank, ID, ColumnCount };
    enum Role {
        SortRole = Qt::UserRole,  // dates as QDateTime, the ID as a number, other columns as text
        KeyRole,                  // "O:" + ObjectID
        IconKeyRole,
        ObjectIdRole,
    };

    // images gives each row its picture by its icon key; it must outlive the model.
    explicit ItemListModel(ImageList* images = nullptr, QObject* parent = nullptr);
    ~ItemListModel() override;

    // Replaces every row.
    void setRows(QVector<ItemRow> rows);
    void clear();
    const QVector<ItemRow>& rows() const { return rows_; }
    const ItemRow& row(int r) const { return rows_.at(r); }
    // The row of the key, or -1.
    int rowOfKey(const QString& key) const;
    int rowOfId(qint32 objectId) const { return rowOf_.value(objectId, -1); }
    // Puts new contents into a row; its key stays.
    void replaceRow(int r, const ItemRow& row);
    void removeRowAt(int r);

    // Orders the rows by their dates, earlier first for order 0, later first otherwise. A row
    // without a date counts as the zero date (30 December 1899). Equal dates keep their order.
    void sortByDate(int order);
    // Orders the rows by the text of a column, without regard to case (the "ID" column by
    // number). Equal texts keep their order.
    void sortByText(int column, int order);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // By SortRole: "Date" by date, "ID" by number, the rest by text.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static const QStringList& Headers();

    // The row refresh by key: the row is built again as a fill builds it, its key kept; a key
    // without a row changes nothing.
    void refreshObjectRow(const QString& key, const RefreshedObject& object);
    void removeObjectRow(const QString& key) { removeRowAt(rowOfKey(key)); }

private:
    // Reorders the rows into the order of permutation (new row i = old row permutation[i]).
    void reorder(const QVector<int>& permutation);
    void reindex();

    ImageList* images_;
    QVector<ItemRow> rows_;
    QHash<qint32, int> rowOf_;
};

}  // namespace klv
