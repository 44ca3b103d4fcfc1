// The quick links list's model: rows keyed "O:" + ObjectID in the columns "Name ", "Type",
// "Description", three blank ones and "ID".
#pragma once

#include <QAbstractTableModel>
#include <QVector>

#include "app/explorer/ItemRows.h"

namespace klv {

class ImageList;

class QuickLinksModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Type, Description, Blank1, Blank2, Blank3, ID, ColumnCount };
    enum Role { KeyRole = Qt::UserRole, IconKeyRole, ObjectIdRole };

    // images gives each row its picture by its icon key; it must outlive the model.
    explicit QuickLinksModel(ImageList* images, QObject* parent = nullptr);

    void setRows(QVector<ItemRow> rows);
    const ItemRow& row(int r) const { return rows_.at(r); }
    // Removes the rows at these positions; the others keep their order.
    void removeRowsAt(QList<int> positions);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ImageList* images_;
    QVector<ItemRow> rows_;
};

}  // namespace klv
