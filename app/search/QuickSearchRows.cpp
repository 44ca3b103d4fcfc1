/*
 * Feeds a table view with search results, holding just the ObjectID of each found item until its
 * texts are asked for. setIds and appendIds store bare rows; data() goes through row(), which has
 * build() read a run of unbuilt rows from the current database in one query. index_ maps each id
 * to its position in rows_, so whatever moves, adds or removes rows must bring it up to date
 * before the view is told that the change is done. News from the current database rereads or
 * removes the rows concerned. Sorting by a text column builds all rows first.
 */
#include "app/search/QuickSearchRows.h"

#include <QCollator>
#include <algorithm>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "app/explorer/PlainTextPreview.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// The icon of an item by its kind; a file's by its type.
QString iconKeyOf(const ObjectRecord& r, ImageList* images) {
    if (r.ObjectType == QLatin1String(objtype::ElectronicFiles)) return GetFileIconKey(r.FilePath, images);
    if (r.ObjectType == QLatin1String(objtype::InternetLinks)) return QString::fromLatin1(iconkey::Internet);
    if (r.ObjectType == QLatin1String(objtype::Folder)) return QString::fromLatin1(iconkey::Folder);
    if (r.ObjectType == QLatin1String(objtype::Cabinet)) return QString::fromLatin1(iconkey::Cabinet);
    // What matched none of the kinds above is looked up by its Type; a Type not in the table gets
    // the plain memo icon.
    static const QHash<QString, const char*> memos{{memotype::Notes, iconkey::Notes},
                                                   {memotype::Reminder, iconkey::Reminder},
                                                   {memotype::ToDo, iconkey::ToDo},
                                                   {memotype::PaperDocs, iconkey::PaperDocs},
                                                   {memotype::MiscItems, iconkey::MiscItems}};
    return QString::fromLatin1(memos.value(r.Type, iconkey::Memo));
}

// What a text column shows; the blank ones nothing.
QString columnText(const QuickSearchRow& r, int column) {
    switch (column) {
        case QuickSearchRows::Name:
            return r.name;
        case QuickSearchRows::Status:
            return r.status;
        case QuickSearchRows::Location:
            return r.location;
        case QuickSearchRows::Description:
            return r.description;
        default:
            return QString();
    }
}

}  // namespace

QuickSearchRows::QuickSearchRows(ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this, &QuickSearchRows::onObjectsChanged);
}

void QuickSearchRows::setIds(const QList<qint32>& ids) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(ids.size());
    for (qint32 id : ids) rows_.append(QuickSearchRow{id});
    // Must come before endResetModel, as views may query the model as soon as the reset ends.
    reindex();
    endResetModel();
}

// Adds a later batch without disturbing rows already built. Ids already listed, or repeated within
// the batch, are dropped first, because the exact row range must be announced before inserting:
// with 10, 11, 12 listed, a batch of 12, 13, 13, 14 leaves 13 and 14, announced as rows 3 to 4.
void QuickSearchRows::appendIds(const QList<qint32>& ids) {
    QList<qint32> fresh;
    for (qint32 id : ids) {
        if (!index_.contains(id) && !fresh.contains(id)) fresh << id;
    }
    if (fresh.isEmpty()) return;
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size() + fresh.size() - 1));
    for (qint32 id : fresh) {
        index_.insert(id, int(rows_.size()));
        rows_.append(QuickSearchRow{id});
    }
    endInsertRows();
}

void QuickSearchRows::reindex() {
    index_.clear();
    index_.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) index_.insert(rows_[i].id, i);
}

// Reads the given rows whether or not they were built before, which is how changed items are
// refreshed. Records are gathered by ObjectID, so the order in which the query returns them does
// not matter.
void QuickSearchRows::build(const QList<int>& positions) const {
    if (positions.isEmpty()) return;
    QList<qint32> ids;
    for (int p : positions) ids << rows_[p].id;
    QHash<qint32, ObjectRecord> records;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (db) {
        dao::RecordsetPtr rs = QueryObjectsByIDs(db, ids);
        if (rs->RecordCount() > 0) {
            const ObjectColumns columns(*rs);
            for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
                ObjectRecord r = columns.read(*rs);
                records.insert(r.ObjectID, std::move(r));
            }
        }
    }
    const QString dbPath = dbstate().CurrentDbPath;
    for (int p : positions) {
        QuickSearchRow& row = rows_[p];
        // Set even when no record came back; otherwise row() would query for the same id at each
        // repaint.
        row.built = true;
        const auto it = records.constFind(row.id);
        if (it == records.constEnd()) continue;  // gone meanwhile: its news removes it
        row.name = it->ObjectName;
        row.objectType = it->ObjectType;
        row.iconKey = iconKeyOf(*it, images_);
        row.status = ItemStatusText(*it, dbPath);
        row.location = it->ObjectContainer;
        row.description = GetPlainTextPreview(it->Description);
    }
}

// The position must be within rows_. The reference returned points into rows_, so it holds only
// until rows are added, removed or sorted.
const QuickSearchRow& QuickSearchRows::row(int r) const {
    if (!rows_[r].built) {
        // The screenful from this row on, in one query.
        QList<int> batch;
        // Row r is itself unbuilt, so it is the first in the batch and is always built on return;
        // built rows on the way are skipped and do not count towards kBatch.
        for (int p = r; p < rows_.size() && batch.size() < kBatch; ++p) {
            if (!rows_[p].built) batch << p;
        }
        build(batch);
    }
    return rows_[r];
}

int QuickSearchRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int QuickSearchRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuickSearchRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    // These two roles need only the id, so they are answered before row() and cause no database
    // read.
    if (role == KeyRole) return ListItemKey(rows_[index.row()].id);
    if (role == ObjectIdRole) return rows_[index.row()].id;
    const QuickSearchRow& r = row(index.row());
    if (role == IconKeyRole) return r.iconKey;
    if (role == Qt::DecorationRole && index.column() == Name && images_) return images_->icon(r.iconKey);
    // Sorts as a number, while the display below gives the same id as text.
    if (role == SortRole && index.column() == ID) return r.id;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SortRole) return {};
    return index.column() == ID ? QString::number(r.id) : columnText(r, index.column());
}

QVariant QuickSearchRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In column order, two of them blank; ColumnCount must not exceed the titles given here.
    static const char* titles[] = {"Name", "Status", "Location", "Description", "", "", "ID"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QString();
}

void QuickSearchRows::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    if (column != ID) {
        QList<int> unbuilt;
        for (int p = 0; p < rows_.size(); ++p) {
            if (!rows_[p].built) unbuilt << p;
        }
        // The comparison below reads the rows' fields directly, without row(), so all must be
        // built by now. 10000 unbuilt rows take three queries, of 4096, 4096 and 1808.
        for (qsizetype at = 0; at < unbuilt.size(); at += 4096) build(unbuilt.mid(at, 4096));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares digits by value, so "Item 9" comes before "Item 10".
    collator.setNumericMode(true);
    const auto text = [column](const QuickSearchRow& r) { return columnText(r, column); };
    emit layoutAboutToBeChanged();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const QuickSearchRow& a, const QuickSearchRow& b) {
        const bool less = column == ID ? a.id < b.id : collator.compare(text(a), text(b)) < 0;
        // Descending order swaps the operands rather than negating less: for equal texts both are
        // false, as stable_sort requires, and such rows keep their former order.
        const bool more = column == ID ? b.id < a.id : collator.compare(text(b), text(a)) < 0;
        return order == Qt::AscendingOrder ? less : more;
    });
    reindex();
    emit layoutChanged();
}

void QuickSearchRows::onObjectsChanged(const QList<qint32>& ids, ItemChange what) {
    // A new item does not join the results by itself; rows come only through setIds and appendIds.
    if (what == ItemChange::Added) return;
    QList<int> changed;
    QList<qint32> removed;
    for (qint32 id : ids) {
        const int p = rowOfId(id);
        if (p < 0) continue;
        if (what == ItemChange::Removed) {
            removed << id;
        } else {
            changed << p;
        }
    }
    if (!changed.isEmpty()) {
        build(changed);
        for (int p : changed) emit dataChanged(index(p, 0), index(p, ColumnCount - 1));
    }
    for (qint32 id : removed) {
        // Looked up again, since each removal shifts the rows after it: with rows 2 and 5 to go,
        // the second is at 4 once the first is out.
        const int p = rowOfId(id);
        beginRemoveRows(QModelIndex(), p, p);
        rows_.remove(p);
        reindex();
        endRemoveRows();
    }
}

}  // namespace klv
