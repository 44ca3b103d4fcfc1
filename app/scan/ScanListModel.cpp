/*
 * Feeds one table from either of two row lists: scan results, or listed rows handed over complete.
 * Showing one list empties the other, and scanList() decides which one the accessors read. Scan
 * rows get their icon and date on demand, cached by path in details_; missing dates queue in
 * wanted_ and are read together once control is back in the event loop, then announced with
 * dataChanged. Sorting by date and row() need the dates at once, so they read them directly and
 * take those paths off the queue.
 */
#include "app/scan/ScanListModel.h"

#include <algorithm>
#include <numeric>

#include <QTimer>
#include <utility>

#include "app/common/HandlerGuard.h"
#include "app/common/PlainToolTip.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ImageList.h"
#include "app/storage/files/FileDoor.h"

namespace klv {

ScanListModel::ScanListModel(ImageList* icons, QObject* parent)
    : QAbstractTableModel(parent), icons_(icons) {}

// A date read still pending from the previous list does no harm: it finds wanted_ empty, or takes
// paths of the new rows, which need reading anyway.
void ScanListModel::showScan(const QList<ScanRow>& rows) {
    beginResetModel();
    owner_ = ListOwner::Look;
    rows_.clear();
    details_.clear();
    wanted_.clear();
    scanRows_ = rows;
    endResetModel();
}

void ScanListModel::showInvalid(ListOwner owner, const QList<ListedRow>& rows) {
    beginResetModel();
    owner_ = owner;
    scanRows_.clear();
    details_.clear();
    wanted_.clear();
    rows_ = rows;
    for (ListedRow& r : rows_) r.iconKey = GetFileIconKey(r.path, icons_);
    endResetModel();
}

// Looks the row up by path and fills the entry on first use. The reference points into details_,
// so don't hold it across renameRow or a new list, which drop entries.
const ScanListModel::Details& ScanListModel::details(int r) const {
    const ScanRow& row = scanRows_.at(r);
    auto it = details_.find(row.Path);
    if (it == details_.end()) {
        Details d;
        d.iconKey = GetFileIconKey(row.Path, icons_);
        if (row.Modified.isValid()) {
            d.date = FormatShortDate(row.Modified);
        } else {
            // Read soon after, not now: the view may be painting.
            d.dateRead = false;
            // Only the first path queued starts the timer, so painting 40 undated rows leads to
            // one read of 40 paths. The test must come before the path is appended.
            if (wanted_.isEmpty())
                QTimer::singleShot(0, const_cast<ScanListModel*>(this), &ScanListModel::readWantedDates);
            wanted_ << row.Path;
        }
        // Storing the entry even without its date keeps the next paint from queuing the same path
        // again.
        it = details_.insert(row.Path, d);
    }
    return it.value();
}

// Fills the dates of entries already in details_ and adds none. Returns false only for an empty
// list; after a failed read it still returns true, with the dates blank and marked as read.
bool ScanListModel::readDates(const QStringList& paths) const {
    if (paths.isEmpty()) return false;
    QHash<QString, QDate> dates;
    try {
        // The work holds its own copy of the paths and touches no member; the results go into
        // details_ only after it has returned.
        dates = ThroughDoor(QString(), [paths] {
            QHash<QString, QDate> read;
            for (const QString& path : paths) {
                DoorAt(path);
                read.insert(path, ListedFileDate(path));
            }
            return read;
        });
    } catch (...) {
        // A disk that did not answer is said once; its rows show no date, and are not asked again.
        ReportCurrentException(QStringLiteral("ScanList"));
    }
    for (const QString& path : paths) {
        const auto it = details_.find(path);
        // The entry can be gone by now: renameRow drops it while the old path may still be queued.
        if (it == details_.end()) continue;
        const QDate date = dates.value(path);
        it->date = date.isValid() ? FormatShortDate(date) : QString();
        it->dateRead = true;
    }
    return true;
}

void ScanListModel::readWantedDates() {
    // The queue is emptied before reading, so a path wanted from now on finds it empty and starts
    // a new timer.
    const QStringList paths = std::exchange(wanted_, {});
    if (!scanList() || !readDates(paths) || rowCount() == 0) return;
    emit dataChanged(index(0, 2), index(rowCount() - 1, 2), {Qt::DisplayRole});
}

// Returns a complete row, so a missing date is read here and now. Calling details() may itself
// have just queued the path, hence the removal from wanted_ before the read.
ListedRow ScanListModel::row(int r) const {
    if (!scanList()) return rows_.at(r);
    const ScanRow& row = scanRows_.at(r);
    if (!details(r).dateRead) {
        wanted_.removeAll(row.Path);
        readDates({row.Path});
    }
    const Details& d = details(r);
    return ListedRow{row.Name(), row.Path, d.date, d.iconKey, QString(), row.ObjectID, row.Path};
}

QString ScanListModel::nameAt(int r) const { return scanList() ? scanRows_.at(r).Name() : rows_.at(r).name; }
QString ScanListModel::pathAt(int r) const { return scanList() ? scanRows_.at(r).Path : rows_.at(r).path; }
qint32 ScanListModel::idAt(int r) const { return scanList() ? scanRows_.at(r).ObjectID : rows_.at(r).id; }

void ScanListModel::removeTypes(const QSet<QString>& excludedTypes) {
    if (excludedTypes.isEmpty()) return;
    beginResetModel();
    const auto excluded = [&](const QString& name) {
        const QString key = ExcludedTypeKey(name);
        // A name that yields no type key is kept, whatever the excluded set holds.
        return !key.isEmpty() && excludedTypes.contains(key);
    };
    scanRows_.removeIf([&](const ScanRow& r) { return excluded(r.Name()); });
    rows_.removeIf([&](const ListedRow& r) { return excluded(r.name); });
    endResetModel();
}

void ScanListModel::removeItemRows(const QList<qint32>& ids) {
    if (scanList() || ids.isEmpty()) return;
    const QSet<qint32> gone(ids.cbegin(), ids.cend());
    // From the end, one run of neighbouring rows at a time, so a view keeps its selection.
    for (int last = int(rows_.size()) - 1; last >= 0; --last) {
        if (!gone.contains(rows_.at(last).id)) continue;
        int first = last;
        while (first > 0 && gone.contains(rows_.at(first - 1).id)) --first;
        // Working upwards leaves the numbers of the rows still to be checked unchanged. With rows
        // 1, 2 and 4 of six to go, row 4 is removed first, then 1 to 2 as one run.
        beginRemoveRows(QModelIndex(), first, last);
        rows_.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

void ScanListModel::renameRow(int r, const QString& newPath) {
    if (scanList()) {
        // The picture follows the new name's type; the date is the file's still.
        details_.remove(scanRows_.at(r).Path);
        // The cached details had to go first, because they are keyed by the old path, which is
        // lost here.
        scanRows_[r].Path = newPath;
    } else {
        ListedRow& row = rows_[r];
        row.path = newPath;
        row.second = newPath;
        row.name = newPath.section(QLatin1Char('/'), -1);
    }
    emit dataChanged(index(r, 0), index(r, 2));
}

int ScanListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(scanList() ? scanRows_.size() : rows_.size());
}
int ScanListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// The text used for display, editing and sorting alike. For a scan row, column 2 may be blank at
// first, with its date read queued by this very call.
QString ScanListModel::cell(int r, int column) const {
    if (scanList()) {
        const ScanRow& row = scanRows_.at(r);
        switch (column) {
            case 0:
                return row.Name();
            case 1:
                return row.Path;
            case 2:
                return details(r).date;
            case kIdColumn:
                return QString::number(row.ObjectID);
            default:
                return QString();
        }
    }
    const ListedRow& row = rows_.at(r);
    switch (column) {
        case 0:
            return row.name;
        case 1:
            return row.second;
        case 2:
            return row.third;
        case kIdColumn:
            return QString::number(row.id);
        default:
            return QString();
    }
}

QString ScanListModel::iconKey(int r) const { return scanList() ? details(r).iconKey : rows_.at(r).iconKey; }

QVariant ScanListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::ToolTipRole) return index.column() == 1 ? PlainToolTip(cell(index.row(), 1)) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) return cell(index.row(), index.column());
    if (role == Qt::DecorationRole && index.column() == 0 && icons_)
        return icons_->icon(iconKey(index.row()));
    return {};
}

QVariant ScanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The two validation owners show a location and a file path in columns 1 and 2; the other
    // owners get the path and date headings.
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

// perm lists old row numbers in their new order: {2, 0, 1} puts old row 2 first. Each number must
// occur exactly once, since the rows are moved out of the old list.
template <typename Rows>
void ScanListModel::reorder(Rows& rows, const QList<int>& perm) {
    Rows sorted;
    sorted.reserve(rows.size());
    for (int from : perm) sorted.append(std::move(rows[from]));
    rows = std::move(sorted);
}

void ScanListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal above, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    const int count = rowCount();
    QList<int> perm(count);
    std::iota(perm.begin(), perm.end(), 0);
    if (scanList() && column == 2) {
        // A sort by date reads every date the scan did not, in one go.
        QStringList unread;
        for (int i = 0; i < count; ++i)
            if (!details(i).dateRead) unread << scanRows_.at(i).Path;
        // The details() calls above queued these paths as well; taking them off keeps the timer
        // from reading them a second time.
        for (const QString& path : std::as_const(unread)) wanted_.removeAll(path);
        readDates(unread);
    }
    QList<QString> keys(count);
    for (int i = 0; i < count; ++i) keys[i] = cell(i, column);
    // Rows with equal keys keep their present order in both directions, as the comparison is
    // strict either way.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        const int c = keys.at(a).compare(keys.at(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    if (scanList())
        reorder(scanRows_, perm);
    else
        reorder(rows_, perm);
    // The inverse of perm, from old row to new: {2, 0, 1} becomes {1, 2, 0}, so an index on old
    // row 0 moves to row 1. Without this, selections would stay on the row number instead of
    // following their row.
    QList<int> newPlace(count);
    for (int i = 0; i < count; ++i) newPlace[perm.at(i)] = i;
    QModelIndexList after;
    for (const QModelIndex& i : before) after.append(index(newPlace.at(i.row()), i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace klv
