#include "app/explorer/ItemListModel.h"

#include <algorithm>
#include <numeric>

#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ImageList.h"

namespace klv {

namespace {

// The zero date, where rows without a date stand in a date order.
const ListDate& zeroDate() {
    static const ListDate zero{QDate(1899, 12, 30), QTime(0, 0)};
    return zero;
}

// The date as a value: its day and time in a zone without shifts, so nothing is converted.
QDateTime dateValue(const ListDate& d) {
    return QDateTime(d.day, d.time.isValid() ? d.time : QTime(0, 0), Qt::UTC);
}

QString cellText(const ItemRow& r, int column) {
    switch (column) {
        case ItemListModel::Name:
            return r.name;
        case ItemListModel::Status:
            return r.status;
        case ItemListModel::Date:
            return r.date.isValid() ? FormatGeneralDate(dateValue(r.date)) : QString();
        case ItemListModel::Type:
            return r.type;
        case ItemListModel::Description:
            return r.description;
        case ItemListModel::ID:
            return QString::number(r.id);
        default:
            return QString();
    }
}

}  // namespace

const QStringList& ItemListModel::Headers() {
    static const QStringList headers{QStringLiteral("Name"),        QStringLiteral("Status"),
                                     QStringLiteral("Date"),        QStringLiteral("Type"),
                                     QStringLiteral("Description"), QString(),
                                     QStringLiteral("ID")};
    return headers;
}

ItemListModel::ItemListModel(ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

ItemListModel::~ItemListModel() = default;

void ItemListModel::refreshObjectRow(const QString& key, const RefreshedObject& object) {
    const int r = rowOfKey(key);
    if (r < 0) return;
    QVector<ItemRow> built;
    if (object.row.ObjectType == QLatin1String("Folder"))
        AddFolderRows({object.row}, built);
    else
        AddItemRow(object.row, object.master, object.associated, RowContext{images_, object.dbPath, {}},
                   built);
    if (!built.isEmpty()) replaceRow(r, built.first());
}

void ItemListModel::setRows(QVector<ItemRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    reindex();
    endResetModel();
}

void ItemListModel::clear() {
    if (rows_.isEmpty()) return;
    setRows({});
}

int ItemListModel::rowOfKey(const QString& key) const {
    if (!key.startsWith(QLatin1String("O:"))) return -1;
    bool ok = false;
    const qint32 id = key.mid(2).toInt(&ok);
    // The key is the decimal ID as written, without blanks or signs of its own.
    if (!ok || ListItemKey(id) != key) return -1;
    return rowOfId(id);
}

void ItemListModel::replaceRow(int r, const ItemRow& row) {
    if (r < 0 || r >= rows_.size()) return;
    const qint32 id = rows_.at(r).id;
    rows_[r] = row;
    rows_[r].id = id;
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

void ItemListModel::removeRowAt(int r) {
    if (r < 0 || r >= rows_.size()) return;
    beginRemoveRows(QModelIndex(), r, r);
    rows_.removeAt(r);
    reindex();
    endRemoveRows();
}

void ItemListModel::reindex() {
    rowOf_.clear();
    rowOf_.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) rowOf_.insert(rows_.at(i).id, i);
}

void ItemListModel::reorder(const QVector<int>& permutation) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> newRowOf(permutation.size());
    QVector<ItemRow> sorted;
    sorted.reserve(rows_.size());
    for (int i = 0; i < permutation.size(); ++i) {
        sorted.append(std::move(rows_[permutation.at(i)]));
        newRowOf[permutation.at(i)] = i;
    }
    rows_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after.append(index(newRowOf.at(i.row()), i.column()));
    changePersistentIndexList(before, after);
    reindex();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ItemListModel::sortByDate(int order) {
    QVector<int> p(rows_.size());
    std::iota(p.begin(), p.end(), 0);
    auto dateOf = [&](int i) -> const ListDate& {
        const ListDate& d = rows_.at(i).date;
        return d.isValid() ? d : zeroDate();
    };
    if (order == 0)
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return dateOf(a) < dateOf(b); });
    else
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return dateOf(b) < dateOf(a); });
    reorder(p);
}

void ItemListModel::sortByText(int column, int order) {
    QVector<int> p(rows_.size());
    std::iota(p.begin(), p.end(), 0);
    if (column == ID) {
        auto less = [&](int a, int b) { return rows_.at(a).id < rows_.at(b).id; };
        if (order == 0)
            std::stable_sort(p.begin(), p.end(), less);
        else
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return less(b, a); });
    } else {
        // Folded once per row, not once per comparison.
        QVector<QString> keys(rows_.size());
        for (int i = 0; i < rows_.size(); ++i) keys[i] = cellText(rows_.at(i), column).toCaseFolded();
        if (order == 0)
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return keys.at(a) < keys.at(b); });
        else
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return keys.at(b) < keys.at(a); });
    }
    reorder(p);
}

void ItemListModel::sort(int column, Qt::SortOrder order) {
    const int o = order == Qt::AscendingOrder ? 0 : 1;
    if (column == Date)
        sortByDate(o);
    else
        sortByText(column, o);
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ItemRow& r = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return cellText(r, index.column());
        case Qt::DecorationRole:
            if (index.column() == Name && images_) return images_->icon(r.iconKey);
            return {};
        case SortRole:
            if (index.column() == Date) return dateValue(r.date.isValid() ? r.date : zeroDate());
            if (index.column() == ID) return r.id;
            return cellText(r, index.column());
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

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return Headers().at(section);
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace klv
