/*
 * Holds search results as a flat Qt table and keeps it in step with news of the current database.
 * Rows enter through append, which skips keys already listed, and leave through clear or a removal
 * notice. Three containers must move together: the rows, their icon keys at the same positions,
 * and the set of row keys. The views read through data, while sort rearranges the stored rows
 * themselves, so a row number is good only until the next change.
 */
#include "app/search/AdvancedSearchRows.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ImageList.h"

namespace klv {

namespace {

// Indexed by Column, so the order here must follow that enum.
const char* const kHeaders[] = {"Name", "Status", "Date", "Location", "Description", "Database", "ID"};

// Memos use their lowercased subtype as the key, so a Type of "Notes" gives "notes"; a kind not
// named here gets the cabinet.
QString keyOf(const AdvancedResultRow& r, ImageList* images) {
    if (r.ObjectType == QLatin1String(objtype::ElectronicFiles)) return GetFileIconKey(r.FilePath, images);
    if (r.ObjectType == QLatin1String(objtype::InternetLinks)) return QString::fromLatin1(iconkey::Internet);
    if (r.ObjectType == QLatin1String(objtype::Memo)) return r.Type.toLower();
    if (r.ObjectType == QLatin1String(objtype::Folder)) return QString::fromLatin1(iconkey::Folder);
    return QString::fromLatin1(iconkey::Cabinet);
}

// Serves both display and the text comparison in sort. A row without a valid date shows an empty
// cell.
QString textOf(const AdvancedResultRow& r, int column) {
    switch (column) {
        case AdvancedSearchRows::Name:
            return r.name;
        case AdvancedSearchRows::Status:
            return r.status;
        case AdvancedSearchRows::Date:
            return r.date.isValid() ? FormatGeneralDate(r.date) : QString();
        case AdvancedSearchRows::Location:
            return r.location;
        case AdvancedSearchRows::Description:
            return r.description;
        case AdvancedSearchRows::Database:
            return r.dbPath;
        case AdvancedSearchRows::ID:
            return QString::number(r.ObjectID);
    }
    return QString();
}

}  // namespace

AdvancedSearchRows::AdvancedSearchRows(ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this,
            &AdvancedSearchRows::onObjectsChanged);
}

// An added item is ignored: whether it meets the criteria is known only by searching again.
void AdvancedSearchRows::onObjectsChanged(const QList<qint32>& ids, ItemChange what) {
    if (what == ItemChange::Added || rows_.isEmpty()) return;
    const QString current = dbstate().CurrentDbPath;
    const QSet<qint32> touched(ids.begin(), ids.end());
    // Opened once for the whole pass, and only for a change. On a removal it stays null, so fresh
    // stays empty below and the touched rows are dropped.
    const dao::DatabasePtr db = what == ItemChange::Changed ? OpenCurrentDatabase() : dao::DatabasePtr();
    // Runs from the end so that removing row p leaves the positions still to be visited unchanged.
    for (int p = int(rows_.size()) - 1; p >= 0; --p) {
        const AdvancedResultRow& r = rows_.at(p);
        // The path is compared as well as the flag, since another database may have become current
        // after the row was listed, and IDs repeat between catalogues.
        if (!r.ofCurrent || r.dbPath != current || !touched.contains(r.ObjectID)) continue;
        std::optional<AdvancedResultRow> fresh;
        if (db) {
            if (const std::optional<ObjectRecord> record = ReadObjectByID(db, r.ObjectID))
                fresh = ResultRowOf(*record, current, true);
        }
        // The row read again has the same path and ID, so its key in keys_ still holds.
        if (fresh) {
            rows_[p] = *fresh;
            icons_[p] = keyOf(*fresh, images_);
            emit dataChanged(index(p, 0), index(p, ColumnCount - 1));
            continue;
        }
        beginRemoveRows(QModelIndex(), p, p);
        // Must precede removeAt: r refers into rows_ and is no longer usable once its row is gone.
        keys_.remove(r.key());
        rows_.removeAt(p);
        icons_.removeAt(p);
        endRemoveRows();
    }
}

// The keys go too; otherwise a later append would skip the items listed before.
void AdvancedSearchRows::clear() {
    beginResetModel();
    rows_.clear();
    icons_.clear();
    keys_.clear();
    endResetModel();
}

void AdvancedSearchRows::append(const QList<AdvancedResultRow>& rows) {
    QList<AdvancedResultRow> fresh;
    // Each key is recorded at once, so a duplicate within the same batch is dropped as well.
    for (const AdvancedResultRow& r : rows) {
        if (keys_.contains(r.key())) continue;
        keys_.insert(r.key());
        fresh << r;
    }
    if (fresh.isEmpty()) return;
    // The range is inclusive: with 3 rows listed and 2 fresh ones it is 3 to 4. An empty batch has
    // returned already, as it would put the last before the first.
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size() + fresh.size() - 1));
    for (const AdvancedResultRow& r : fresh) {
        rows_ << r;
        icons_ << keyOf(r, images_);
    }
    endInsertRows();
}

QString AdvancedSearchRows::iconKey(int row) const { return icons_.at(row); }

int AdvancedSearchRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int AdvancedSearchRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AdvancedSearchRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const AdvancedResultRow& r = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return textOf(r, index.column());
        case Qt::DecorationRole:
            if (index.column() == Name && images_) return images_->icon(icons_.at(index.row()));
            return {};
        case IconKeyRole:
            return icons_.at(index.row());
        // Dates and IDs go out as typed values, so 9 sorts before 10.
        case SortRole:
            if (index.column() == Date) return r.date;
            if (index.column() == ID) return r.ObjectID;
            return textOf(r, index.column());
    }
    return {};
}

QVariant AdvancedSearchRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

void AdvancedSearchRows::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    QCollator collator(UserLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value: "Box 2" comes before "Box 10".
    collator.setNumericMode(true);
    // Sorts positions, not rows, so that one permutation serves both lists. IDs 30, 10, 20
    // ascending give 1, 2, 0.
    QList<int> order_(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    const auto less = [&](int a, int b) {
        const AdvancedResultRow& x = rows_.at(a);
        const AdvancedResultRow& y = rows_.at(b);
        if (column == Date) return x.date < y.date;
        if (column == ID) return x.ObjectID < y.ObjectID;
        return collator.compare(textOf(x, column), textOf(y, column)) < 0;
    };
    // Descending swaps the arguments instead of reversing the result, so equal rows keep their
    // present order in both directions.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
    emit layoutAboutToBeChanged();
    QList<AdvancedResultRow> rows;
    QList<QString> icons;
    for (int i : order_) {
        rows << rows_.at(i);
        icons << icons_.at(i);
    }
    rows_ = rows;
    icons_ = icons;
    emit layoutChanged();
}

}  // namespace klv
