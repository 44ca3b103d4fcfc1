#include "app/search/SearchResultRows.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "platform/dao/IdList.h"
#include "platform/dao/QueryDef.h"

namespace klv {

namespace {

const char* const kTitles[] = {"Name", "Status", "Date", "Location", "Description", "Database", "ID", ""};

// The icon of an item by its kind; a file's by its type.
QString iconKeyOf(const AdvancedResultRow& r, ImageList* images) {
    if (r.ObjectType == QLatin1String(objtype::ElectronicFiles)) return GetFileIconKey(r.FilePath, images);
    if (r.ObjectType == QLatin1String(objtype::InternetLinks)) return QString::fromLatin1(iconkey::Internet);
    if (r.ObjectType == QLatin1String(objtype::Folder)) return QString::fromLatin1(iconkey::Folder);
    if (r.ObjectType == QLatin1String(objtype::Cabinet)) return QString::fromLatin1(iconkey::Cabinet);
    static const QHash<QString, const char*> memos{{memotype::Notes, iconkey::Notes},
                                                   {memotype::Reminder, iconkey::Reminder},
                                                   {memotype::ToDo, iconkey::ToDo},
                                                   {memotype::PaperDocs, iconkey::PaperDocs},
                                                   {memotype::MiscItems, iconkey::MiscItems}};
    return QString::fromLatin1(memos.value(r.Type, iconkey::Memo));
}

// Rows let go in their thousands are freed off the window's thread (about a millisecond for each
// thousand read): the next list need not wait for the last. They hold only strings and dates.
constexpr qsizetype kFreedAside = 2000;
// ... and only once the search that follows has drawn its first rows: freed beside it, their
// hundreds of thousands of small blocks go back to the allocator while that search reads and
// draws, and its own allocations wait on the allocator and gather those blocks up in its stead
// (a new word's first screen took two to four times as long).
constexpr int kFreeAfterMs = 250;

}  // namespace

SearchResultRows::SearchResultRows(QList<Field> columns, Reader reader, ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), reader_(std::move(reader)), images_(images) {
    freeLater_.setSingleShot(true);
    freeLater_.setInterval(kFreeAfterMs);
    connect(&freeLater_, &QTimer::timeout, this, &SearchResultRows::freeLetGo);
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this, &SearchResultRows::onObjectsChanged);
    connect(&DocumentPresence::instance(), &DocumentPresence::answered, this, &SearchResultRows::followLooks);
}

void SearchResultRows::followLooks(const QStringList& looks) {
    const QSet<QString> answered(looks.begin(), looks.end());
    const int status = int(columns_.indexOf(Status));
    for (int p = 0; p < rows_.size(); ++p) {
        if (!rows_.at(p).built()) continue;
        AdvancedResultRow& item = made(rows_.at(p).made).item;
        if (item.restored.look.isEmpty() || !answered.contains(item.restored.look)) continue;
        if (FollowRestoredMark(item.status, item.restored) && status >= 0)
            emit dataChanged(index(p, status), index(p, status));
    }
}

QString SearchResultRows::textOf(const AdvancedResultRow& r, int column) const {
    switch (columns_.at(column)) {
        case Name:
            return r.name;
        case Status:
            return r.status;
        case Date:
            return r.date.isValid() ? FormatGeneralDate(r.date) : QString();
        case Location:
            return r.location;
        case Description:
            return r.description;
        case Database:
            return r.dbPath;
        case ID:
            return QString::number(r.ObjectID);
        case Blank:
            break;
    }
    return QString();
}

void SearchResultRows::reindex() {
    index_.clear();
    for (int i = 0; i < rows_.size(); ++i) index_[rows_.at(i).dbPath].insert(rows_.at(i).ObjectID, i);
}

int SearchResultRows::placeOf(const QString& dbPath, qint32 id) const {
    const auto of = index_.constFind(dbPath);
    return of == index_.constEnd() ? -1 : of->value(id, -1);
}

SearchResultRows::~SearchResultRows() { freeLetGo(); }

template <typename... Held>
void SearchResultRows::letGo(Held&... held) {
    if (rows_.size() < kFreedAside) {
        (held.clear(), ...);
        return;
    }
    // A list let go before and still held goes now: at most one is kept waiting.
    freeLetGo();
    letGo_.push_back(std::make_shared<std::tuple<Held...>>(std::move(held)...));
    ((held = Held()), ...);
    freeLater_.start();
}

void SearchResultRows::freeLetGo() {
    freeLater_.stop();
    if (letGo_.empty()) return;
    ++*freeing_;
    std::thread([held = std::exchange(letGo_, {}), freeing = freeing_]() mutable {
        held.clear();
#ifdef __GLIBC__
        // The blocks freed wait in the allocator's fast lists until the next large allocation
        // gathers them up, on whichever thread makes it: the window's next search or paint would
        // pay for them (milliseconds for a list of thousands). mallopt gathers them up first, here.
        mallopt(M_GRAIN, 0);
#endif
        --*freeing;
    }).detach();
}

bool SearchResultRows::lettingGo() const { return !letGo_.empty() || *freeing_ > 0; }

void SearchResultRows::clear() {
    beginResetModel();
    letGo(rows_, index_, listed_, made_);
    madeCount_ = 0;
    touched_.clear();
    endResetModel();
}

void SearchResultRows::append(const QList<AdvancedResultRow>& rows) {
    QList<const AdvancedResultRow*> fresh;
    QSet<QString> seen;
    for (const AdvancedResultRow& r : rows) {
        const QString key = r.key();
        if (placeOf(r.dbPath, r.ObjectID) >= 0 || seen.contains(key)) continue;
        seen.insert(key);
        fresh << &r;
    }
    if (fresh.isEmpty()) return;
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size() + fresh.size() - 1));
    for (const AdvancedResultRow* r : std::as_const(fresh)) {
        index_[r->dbPath].insert(r->ObjectID, int(rows_.size()));
        Row& row = rows_.emplaceBack();
        row.dbPath = r->dbPath;
        row.ObjectID = r->ObjectID;
        row.ofCurrent = r->ofCurrent;
        detail::MadeRow& fields = madeOf(int(rows_.size()) - 1);
        fields.item = *r;
        fields.iconKey = iconKeyOf(*r, images_);
    }
    endInsertRows();
}

void SearchResultRows::addIds(const QList<qint32>& ids) {
    const QString current = dbstate().CurrentDbPath;
    QHash<qint32, int>& places = index_[current];
    for (qint32 id : ids) {
        if (places.contains(id)) continue;
        Row row;
        row.dbPath = current;
        row.ofCurrent = true;
        row.ObjectID = id;
        places.insert(id, int(rows_.size()));
        rows_ << std::move(row);
    }
}

void SearchResultRows::setIds(const QList<qint32>& ids) {
    beginResetModel();
    letGo(rows_, index_, listed_, made_);
    madeCount_ = 0;
    touched_.clear();
    rows_.reserve(ids.size());
    addIds(ids);
    endResetModel();
}

void SearchResultRows::appendIds(const QList<qint32>& ids) { appendCurrent(ids, -1); }

void SearchResultRows::appendListed(const QList<ListedColumns>& rows) {
    QList<qint32> ids;
    ids.reserve(rows.size());
    for (const ListedColumns& c : rows) ids << c.ObjectID;
    listed_ << rows;
    // Kept as long as the list lives: without the room the batch grew by.
    if (rows.capacity() > rows.size()) listed_.last().squeeze();
    appendCurrent(ids, qint32(listed_.size() - 1));
}

void SearchResultRows::appendCurrent(const QList<qint32>& ids, qint32 batch) {
    // Each row made in its place: a search may hand thousands of ids at a time.
    const QString current = dbstate().CurrentDbPath;
    const int first = int(rows_.size());
    QList<qsizetype> fresh;  // places in ids
    fresh.reserve(ids.size());
    QHash<qint32, int>& places = index_[current];
    places.reserve(places.size() + ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (places.contains(ids[i])) continue;
        places.insert(ids[i], first + int(fresh.size()));
        fresh << i;
    }
    if (fresh.isEmpty()) return;
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    // Left to grow by itself: reserved to the exact size each batch, the list would copy every row
    // it holds again for every batch told.
    for (qsizetype i : std::as_const(fresh)) {
        Row& row = rows_.emplaceBack();
        row.dbPath = current;
        row.ofCurrent = true;
        row.ObjectID = ids[i];
        // An item with news since the list began may have been read before them: it is read again.
        if (batch >= 0 && listed_.at(batch).at(i).read && !touched_.contains(ids[i])) {
            row.listedBatch = batch;
            row.listedAt = qint32(i);
        }
    }
    endInsertRows();
}

detail::MadeRow& SearchResultRows::madeOf(int p) const {
    Row& row = rows_[p];
    if (!row.built()) {
        if (madeCount_ % kMadeBlock == 0) made_.push_back(std::make_unique<detail::MadeRow[]>(kMadeBlock));
        row.made = madeCount_++;
        detail::MadeRow& bare = made(row.made);
        bare.item.dbPath = row.dbPath;
        bare.item.ofCurrent = row.ofCurrent;
        bare.item.ObjectID = row.ObjectID;
    }
    return made(row.made);
}

bool SearchResultRows::make(int p, const ObjectRecord& record) const {
    std::optional<AdvancedResultRow> fresh = reader_(record, rows_.at(p).dbPath);
    if (!fresh) return false;
    fresh->ofCurrent = true;
    detail::MadeRow& made = madeOf(p);
    made.iconKey = iconKeyOf(*fresh, images_);
    made.item = std::move(*fresh);
    return true;
}

QList<int> SearchResultRows::build(const QList<int>& positions) const {
    if (positions.isEmpty()) return {};
    QList<bool> read(positions.size(), false);
    QList<qint32> ids;
    QHash<qint32, qsizetype> asked;  // where in positions each item to read is asked for
    for (qsizetype i = 0; i < positions.size(); ++i) {
        Row& row = rows_[positions[i]];
        const qint32 id = row.ObjectID;
        // Made from the columns a search handed, when it did.
        if (row.listedBatch >= 0) {
            read[i] = make(positions[i], listed_.at(row.listedBatch).at(row.listedAt).record());
            row.listedBatch = -1;
            continue;
        }
        ids << id;
        asked.insert(id, i);
    }
    if (const dao::DatabasePtr db = ids.isEmpty() ? nullptr : OpenCurrentDatabase()) {
        // The columns a row shows, read in one pass: a search may list tens of thousands. Each row
        // is made as it comes.
        const ComposedQuery q{QStringLiteral("PARAMETERS [pIds] string;select ") +
                                  ListedColumnsOf(QStringLiteral("o")) +
                                  QStringLiteral(" from Object as o where o.ObjectID in ") +
                                  dao::IdListIn(QStringLiteral("pIds")),
                              {{QStringLiteral("pIds"), dao::IdListText(ids)}}};
        ReadComposed(db, q, [&](const dao::RowValues& v) {
            const auto at = asked.constFind(v.Int(0));
            if (at == asked.constEnd()) return;
            read[*at] = make(positions[*at], ReadListedColumns(v).record());
        });
    }
    QList<int> gone;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        madeOf(positions[i]);
        if (!read[i]) gone << positions[i];
    }
    return gone;
}

const AdvancedResultRow& SearchResultRows::at(int r) const {
    if (!rows_.at(r).built()) {
        // A row a search handed its columns with is made alone: nothing is read for it, and the
        // rows below the screen are not made before it is drawn. The others from this one on are
        // read in one query; an item gone meanwhile is removed by its news.
        QList<int> batch{r};
        const int most = r > 0 && rows_.at(r - 1).built() ? kBatch : kFirstRead;
        for (int p = r + 1; rows_.at(r).listedBatch < 0 && p < rows_.size() && batch.size() < most; ++p) {
            if (!rows_.at(p).built() && rows_.at(p).listedBatch < 0) batch << p;
        }
        dropLater(build(batch));
    }
    return made(rows_.at(r).made).item;
}

void SearchResultRows::dropLater(const QList<int>& positions) const {
    if (positions.isEmpty()) return;
    if (dropping_.isEmpty()) {
        // Not while the rows are drawn or looked through: at the next turn.
        QMetaObject::invokeMethod(const_cast<SearchResultRows*>(this), &SearchResultRows::dropMarked,
                                  Qt::QueuedConnection);
    }
    for (int p : positions) dropping_ << rows_.at(p).ObjectID;
}

void SearchResultRows::dropMarked() {
    const QList<qint32> ids = std::exchange(dropping_, {});
    const QString current = dbstate().CurrentDbPath;
    QList<int> gone;
    for (qint32 id : ids) {
        const int p = placeOf(current, id);
        if (p >= 0 && rows_.at(p).built() && rows_.at(p).ofCurrent && !gone.contains(p)) gone << p;
    }
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (int p : gone) removeRow(p);
    if (!ids.isEmpty()) emit notListed(ids);
}

QString SearchResultRows::iconKey(int row) const {
    at(row);
    return made(rows_.at(row).made).iconKey;
}

void SearchResultRows::removeRow(int p) {
    beginRemoveRows(QModelIndex(), p, p);
    rows_.removeAt(p);
    reindex();
    endRemoveRows();
}

void SearchResultRows::onObjectsChanged(const QList<qint32>& ids, ItemChange what) {
    if (what == ItemChange::Added) return;
    // Rows a search read before this are read again, also those it hands later.
    for (qint32 id : ids) touched_.insert(id);
    if (rows_.isEmpty()) return;
    const QString current = dbstate().CurrentDbPath;
    QList<int> touched;
    for (qint32 id : ids) {
        const int p = placeOf(current, id);
        if (p < 0 || !rows_.at(p).ofCurrent) continue;
        rows_[p].listedBatch = -1;
        touched << p;
    }
    if (touched.isEmpty()) return;
    QList<int> gone = touched;
    if (what == ItemChange::Changed) {
        gone = build(touched);
        for (int p : touched) {
            if (!gone.contains(p)) emit dataChanged(index(p, 0), index(p, int(columns_.size()) - 1));
        }
    }
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (int p : gone) removeRow(p);
}

int SearchResultRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int SearchResultRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant SearchResultRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return {};
    const qint32 id = rows_.at(index.row()).ObjectID;
    if (role == KeyRole) return ListItemKey(id);
    if (role == ObjectIdRole) return id;
    const AdvancedResultRow& r = at(index.row());
    const Field field = columns_.at(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return textOf(r, index.column());
        case Qt::DecorationRole:
            if (field == Name && images_) return images_->icon(iconKey(index.row()));
            return {};
        case IconKeyRole:
            return iconKey(index.row());
        case SortRole:
            if (field == Date) return r.date;
            if (field == ID) return r.ObjectID;
            return textOf(r, index.column());
    }
    return {};
}

QVariant SearchResultRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return {};
    return QString::fromLatin1(kTitles[columns_.at(section)]);
}

void SearchResultRows::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columns_.size()) return;
    const Field field = columns_.at(column);
    if (field != ID) {
        QList<int> unbuilt;
        for (int p = 0; p < rows_.size(); ++p) {
            if (!rows_.at(p).built()) unbuilt << p;
        }
        for (qsizetype at = 0; at < unbuilt.size(); at += 4096) dropLater(build(unbuilt.mid(at, 4096)));
    }
    QCollator collator(UserLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto less = [&](const Row& a, const Row& b) {
        if (field == ID) return a.ObjectID < b.ObjectID;
        const AdvancedResultRow& x = made(a.made).item;
        const AdvancedResultRow& y = made(b.made).item;
        if (field == Date) return x.date < y.date;
        return collator.compare(textOf(x, column), textOf(y, column)) < 0;
    };
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    QList<int> sorted(rows_.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(rows_.at(a), rows_.at(b)) : less(rows_.at(b), rows_.at(a));
    });
    QList<Row> moved;
    moved.reserve(rows_.size());
    QList<int> newPlace(rows_.size());
    for (int to = 0; to < sorted.size(); ++to) {
        moved << std::move(rows_[sorted[to]]);
        newPlace[sorted[to]] = to;
    }
    rows_ = std::move(moved);
    // The selection and the current row stay on their items.
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList now;
    now.reserve(kept.size());
    for (const QModelIndex& i : kept) now << index(newPlace.at(i.row()), i.column());
    changePersistentIndexList(kept, now);
    reindex();
    emit layoutChanged({}, VerticalSortHint);
}

}  // namespace klv
