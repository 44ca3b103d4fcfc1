#include "app/scan/ScanListModel.h"

#include <algorithm>
#include <numeric>

#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ImageList.h"

namespace klv {

ScanListModel::ScanListModel(ImageList* icons, QObject* parent)
    : QAbstractTableModel(parent), icons_(icons) {}

void ScanListModel::showScan(const QList<ScanRow>& rows) {
    beginResetModel();
    owner_ = ListOwner::Look;
    rows_.clear();
    rows_.reserve(rows.size());
    for (const ScanRow& r : rows) {
        rows_.append(ListedRow{r.Name, r.Path, FormatShortDate(r.Modified), GetFileIconKey(r.Path, icons_),
                               QString(), r.ObjectID, r.Path});
    }
    endResetModel();
}

void ScanListModel::showInvalid(ListOwner owner, const QList<ListedRow>& rows) {
    beginResetModel();
    owner_ = owner;
    rows_ = rows;
    for (ListedRow& r : rows_) r.iconKey = GetFileIconKey(r.path, icons_);
    endResetModel();
}

void ScanListModel::removeTypes(const QSet<QString>& excludedTypes) {
    if (excludedTypes.isEmpty()) return;
    beginResetModel();
    rows_.removeIf([&](const ListedRow& r) {
        const QString key = ExcludedTypeKey(r.name);
        return !key.isEmpty() && excludedTypes.contains(key);
    });
    endResetModel();
}

void ScanListModel::renameRow(int r, const QString& newPath) {
    ListedRow& row = rows_[r];
    row.path = newPath;
    row.second = newPath;
    row.name = newPath.section(QLatin1Char('/'), -1);
    emit dataChanged(index(r, 0), index(r, 1));
}

int ScanListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}
int ScanListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString ScanListModel::cell(const ListedRow& r, int column) const {
    switch (column) {
        case 0:
            return r.name;
        case 1:
            return r.second;
        case 2:
            return r.third;
        case kIdColumn:
            return QString::number(r.id);
        default:
            return QString();
    }
}

QVariant ScanListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ListedRow& r = rows_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        if (role == Qt::ToolTipRole && index.column() != 1) return {};
        return cell(r, index.column());
    }
    if (role == Qt::DecorationRole && index.column() == 0 && icons_) return icons_->icon(r.iconKey);
    return {};
}

QVariant ScanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const bool scan = owner_ != ListOwner::ValidateDb && owner_ != ListOwner::ValidateVolume;
    switch (section) {
        case 0:
            return QStringLiteral("Name");
        case 1:
            return scan ? QStringLiteral("Path") : QStringLiteral("Location");
        case 2:
            return scan ? QStringLiteral("Date") : QStringLiteral("File Path");
        case kIdColumn:
            return QStringLiteral("ID");
        default:
            return QString();
    }
}

Qt::ItemFlags ScanListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only a scan's file names are renamed in place.
    if (index.column() == 0 && owner_ == ListOwner::Look) f |= Qt::ItemIsEditable;
    return f;
}

bool ScanListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0 || owner_ != ListOwner::Look) return false;
    // The row changes only once the file has its new name (renameRow).
    emit renameRequested(index.row(), value.toString());
    return false;
}

void ScanListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> oldRows;
    for (const QModelIndex& i : before) oldRows.append(i.row());
    QList<int> perm(rows_.size());
    std::iota(perm.begin(), perm.end(), 0);
    QList<QString> keys(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) keys[i] = cell(rows_.at(i), column);
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        const int c = keys.at(a).compare(keys.at(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    QList<ListedRow> sorted;
    sorted.reserve(rows_.size());
    QList<int> newPlace(rows_.size());
    for (int i = 0; i < perm.size(); ++i) {
        sorted.append(rows_.at(perm.at(i)));
        newPlace[perm.at(i)] = i;
    }
    rows_ = std::move(sorted);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(newPlace.at(oldRows.at(i)), before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace klv
