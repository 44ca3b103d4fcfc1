#include "app/shell/quicklinks/QuickLinksModel.h"

#include <algorithm>

#include "app/common/PlainToolTip.h"
#include "app/explorer/ImageList.h"

namespace klv {

QuickLinksModel::QuickLinksModel(ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

void QuickLinksModel::setRows(QVector<ItemRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void QuickLinksModel::removeRowsAt(QList<int> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int r : positions) {
        if (r < 0 || r >= rows_.size()) continue;
        beginRemoveRows(QModelIndex(), r, r);
        rows_.removeAt(r);
        endRemoveRows();
    }
}

int QuickLinksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int QuickLinksModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuickLinksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ItemRow& r = rows_.at(index.row());
    switch (role) {
        case Qt::ToolTipRole:
            return PlainToolTip(data(index, Qt::DisplayRole).toString());
        case Qt::DisplayRole:
            switch (index.column()) {
                case Name:
                    return r.name;
                case Type:
                    return r.type;
                case Description:
                    return r.description;
                case ID:
                    return QString::number(r.id);
                default:
                    return {};
            }
        case Qt::DecorationRole:
            if (index.column() == Name && images_) return images_->icon(r.iconKey);
            return {};
        case KeyRole:
            return ListItemKey(r.id);
        case IconKeyRole:
            return r.iconKey;
        case ObjectIdRole:
            return r.id;
        default:
            return {};
    }
}

QVariant QuickLinksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[ColumnCount] = {"Name ", "Type", "Description", "", "", "", "ID"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section]) : QVariant();
}

}  // namespace klv
