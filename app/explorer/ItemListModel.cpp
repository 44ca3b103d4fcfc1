#include "app/explorer/ItemListModel.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <numeric>

#include "app/database/ObjectTypes.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ImageList.h"

namespace klv {

namespace {

// Rows built together when one of them is first shown: one query for a screenful.
constexpr int kBuildBlock = 64;
// How long after its first rows a list takes the rest.
constexpr std::chrono::milliseconds kRestDelay{30};
// How often a list whose rows are read elsewhere looks whether they are there.
constexpr std::chrono::milliseconds kWaitStep{15};
// Rows a list with a source keeps built: several screens.
constexpr size_t kBuiltLimit = 4096;

// The zero date, where rows without a date stand in a date order.
const ListDate& zeroDate() {
    static const ListDate zero{QDate(1899, 12, 30), QTime(0, 0)};
    return zero;
}

// The date as a value: its day and time in a zone without shifts, so nothing is converted.
QDateTime dateValue(const ListDate& d) {
    return QDateTime(d.day, d.time.isValid() ? d.time : QTime(0, 0), Qt::UTC);
}

// A date as one number that orders as the date does.
qint64 packedDate(const ListDate& date) {
    const ListDate& d = date.isValid() ? date : zeroDate();
    return d.day.toJulianDay() * qint64(86400000) + (d.time.isValid() ? d.time.msecsSinceStartOfDay() : 0);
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

// Each text's place among the distinct texts ordered without regard to case: equal ranks for
// texts that differ only in case. Few distinct texts (types, status letters) make this cheap.
QVector<int> ranksOf(const QVector<QString>& texts) {
    QHash<QString, int> distinct;  // folded text: its number in the order first met
    QVector<int> rank(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QString folded = texts.at(i).toCaseFolded();
        auto it = distinct.constFind(folded);
        if (it == distinct.constEnd()) it = distinct.insert(folded, int(distinct.size()));
        rank[i] = *it;
    }
    QVector<std::pair<QString, int>> ordered;
    ordered.reserve(distinct.size());
    for (auto it = distinct.constBegin(); it != distinct.constEnd(); ++it)
        ordered.append({it.key(), it.value()});
    std::sort(ordered.begin(), ordered.end());
    QVector<int> place(distinct.size());
    for (int i = 0; i < ordered.size(); ++i) place[ordered.at(i).second] = i;
    for (int& r : rank) r = place.at(r);
    return rank;
}

}  // namespace

ColumnRanks RankColumnTexts(const QHash<qint32, QString>& texts) {
    // The empty text is ranked with the others, for the rows without one.
    QVector<QString> values;
    values.reserve(texts.size() + 1);
    values.append(QString());
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) values.append(it.value());
    const QVector<int> rank = ranksOf(values);
    ColumnRanks ranks;
    ranks.empty = rank.at(0);
    ranks.byId.reserve(texts.size());
    int i = 1;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        ranks.byId.insert(it.key(), rank.at(i++));
    return ranks;
}

namespace {

// The order of rows by their keys (new row i = old row order[i]): smaller keys first for order 0,
// larger first otherwise; equal keys keep their order.
template <typename Key>
QVector<int> stableOrder(const QVector<Key>& keys, int order) {
    QVector<int> p(keys.size());
    std::iota(p.begin(), p.end(), 0);
    if (order == 0)
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return keys.at(a) < keys.at(b); });
    else
        std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return keys.at(b) < keys.at(a); });
    return p;
}

}  // namespace

QVector<int> OrderByRanks(const ColumnRanks& ranks, const QVector<qint32>& ids, int order) {
    QVector<int> rank(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) rank[i] = ranks.byId.value(ids.at(i), ranks.empty);
    return stableOrder(rank, order);
}

const QStringList& ItemListModel::Headers() {
    static const QStringList headers{QStringLiteral("Name"),        QStringLiteral("Status"),
                                     QStringLiteral("Date"),        QStringLiteral("Type"),
                                     QStringLiteral("Description"), QString(),
                                     QStringLiteral("ID")};
    return headers;
}

ItemListModel::ItemListModel(ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {
    connect(&DocumentPresence::instance(), &DocumentPresence::answered, this, &ItemListModel::followLooks);
}

void ItemListModel::followLooks(const QStringList& looks) {
    const QSet<QString> answered(looks.begin(), looks.end());
    for (auto& [id, row] : built_) {
        if (row.restored.look.isEmpty() || !answered.contains(row.restored.look)) continue;
        if (!FollowRestoredMark(row.status, row.restored)) continue;
        const int r = rowOfId(id);
        if (r >= 0) emit dataChanged(index(r, Status), index(r, Status));
    }
}

ItemListModel::~ItemListModel() = default;

void ItemListModel::refreshObjectRow(const QString& key, const RefreshedObject& object) {
    const int r = rowOfKey(key);
    if (r < 0) return;
    QVector<ItemRow> built;
    if (object.row.ObjectType == QLatin1String(objtype::Folder))
        AddFolderRows({object.row}, built);
    else
        AddItemRow(object.row, object.master, object.associated, RowContext{images_, object.dbPath, {}},
                   built);
    if (!built.isEmpty()) replaceRow(r, built.first());
}

ItemListModel::Slot ItemListModel::slotOf(qint32 id, qint32 masterId, const ListDate& date,
                                          const QString& type, RowKind kind) {
    auto it = typeIndex_.constFind(type);
    if (it == typeIndex_.constEnd()) {
        it = typeIndex_.insert(type, qint32(types_.size()));
        types_.append(type);
    }
    return Slot{id, masterId, packedDate(date), *it, kind};
}

void ItemListModel::resetRows() {
    ++generation_;
    ++rowsVersion_;
    source_.reset();
    if (pending_) emit filling(0, -1, true);
    pending_ = false;
    slots_.clear();
    types_.clear();
    typeIndex_.clear();
    built_.clear();
    builtOrder_.clear();
    rowOf_.clear();
    rowOfStale_ = true;
    sortRanks_ = {};
}

void ItemListModel::setRows(QVector<ItemRow> rows) {
    beginResetModel();
    resetRows();
    slots_.reserve(rows.size());
    for (ItemRow& r : rows) {
        slots_.append(slotOf(r.id, r.masterId, r.date, r.type, RowKindOf(r.iconKey)));
        built_.insert_or_assign(r.id, std::move(r));
    }
    endResetModel();
}

void ItemListModel::setSource(std::unique_ptr<ItemRowSource> source) {
    beginResetModel();
    resetRows();
    source_ = std::move(source);
    bool complete = true;
    if (source_) {
        const QVector<ListEntry> first = source_->firstRows(kFirstRows, complete);
        slots_.reserve(first.size());
        for (const ListEntry& e : first) slots_.append(slotOf(e));
    }
    pending_ = !complete;
    endResetModel();
    if (pending_) {
        emit filling(source_->rowsRead(), source_->expectedRows(), false);
        // The first rows are drawn before the rest is read: a view lays them out and draws them
        // on its next turns of the event loop.
        QTimer::singleShot(kRestDelay, this, [this, g = generation_] {
            if (g == generation_) fetchStep();
        });
    }
}

void ItemListModel::fetchStep() {
    if (!pending_) return;
    QElapsedTimer step;
    step.start();
    bool complete = false;
    bool waiting = false;  // the rows are being read elsewhere
    QVector<ListEntry> rows;
    do {
        const QVector<ListEntry> page = source_->nextRows(kStepRows, complete);
        waiting = page.isEmpty() && !complete;
        rows += page;
    } while (!complete && !waiting && rows.size() < kStepMaxRows && step.elapsed() < kStepBudgetMs);
    // One insertion a step: a view lays its rows out again after each.
    appendEntries(rows);
    pending_ = !complete;
    emit filling(source_->rowsRead(), source_->expectedRows(), complete);
    if (pending_) {
        // The window's own events come between two steps.
        QTimer::singleShot(waiting ? kWaitStep : std::chrono::milliseconds(0), this, [this, g = generation_] {
            if (g == generation_) fetchStep();
        });
    }
}

void ItemListModel::appendEntries(const QVector<ListEntry>& entries) {
    rowOfId(0);  // the row index up to date, so it can grow with the rows
    QVector<Slot> added;
    added.reserve(entries.size());
    for (const ListEntry& e : entries) {
        if (rowOf_.contains(e.id)) continue;
        rowOf_.insert(e.id, int(slots_.size() + added.size()));
        added.append(slotOf(e));
    }
    if (added.isEmpty()) return;
    beginInsertRows(QModelIndex(), int(slots_.size()), int(slots_.size() + added.size()) - 1);
    slots_ += added;
    ++rowsVersion_;
    endInsertRows();
}

void ItemListModel::clear() {
    if (slots_.isEmpty() && !source_) return;
    beginResetModel();
    resetRows();
    endResetModel();
}

void ItemListModel::fetchAll() {
    if (!pending_) return;
    bool complete = false;
    while (!complete) {
        source_->waitForRows();
        appendEntries(source_->nextRows(kStepRows * 64, complete));
    }
    pending_ = false;
    emit filling(source_->rowsRead(), source_->expectedRows(), true);
}

void ItemListModel::keepBuilt(ItemRow row) const {
    const qint32 id = row.id;
    built_.insert_or_assign(id, std::move(row));
    builtOrder_.push_back(id);
}

void ItemListModel::buildAround(int r) const {
    const int first = r - r % kBuildBlock;
    const int end = std::min<int>(int(slots_.size()), first + kBuildBlock);
    // Room first, so the block just built stays; what goes may be of this block, so the rows to
    // build are looked for after.
    while (built_.size() + size_t(end - first) > kBuiltLimit && !builtOrder_.empty()) {
        built_.erase(builtOrder_.front());
        builtOrder_.pop_front();
    }
    QVector<qint32> ids;
    for (int i = first; i < end; ++i) {
        if (!built_.count(slots_.at(i).id)) ids << slots_.at(i).id;
    }
    QVector<ItemRow> rows = source_ ? source_->buildRows(ids) : QVector<ItemRow>();
    for (ItemRow& row : rows) keepBuilt(std::move(row));
    // A row whose records are gone shows its key until the news of it comes.
    for (int i = first; i < end; ++i) {
        const Slot& s = slots_.at(i);
        if (built_.count(s.id)) continue;
        ItemRow placeholder;
        placeholder.id = s.id;
        placeholder.masterId = s.masterId;
        placeholder.type = types_.value(s.type);
        keepBuilt(std::move(placeholder));
    }
}

const ItemRow& ItemListModel::row(int r) const {
    const qint32 id = slots_.at(r).id;
    auto it = built_.find(id);
    if (it != built_.end()) return it->second;
    buildAround(r);
    return built_.at(id);
}

const ItemRow* ItemListModel::builtRow(int r) const {
    const auto it = built_.find(slots_.at(r).id);
    return it != built_.end() ? &it->second : nullptr;
}

int ItemListModel::rowOfKey(const QString& key) const {
    if (!key.startsWith(QLatin1String("O:"))) return -1;
    bool ok = false;
    const qint32 id = key.mid(2).toInt(&ok);
    // The key is the decimal ID as written, without blanks or signs of its own.
    if (!ok || ListItemKey(id) != key) return -1;
    return rowOfId(id);
}

int ItemListModel::rowOfId(qint32 objectId) const {
    if (rowOfStale_) {
        rowOf_.clear();
        rowOf_.reserve(slots_.size());
        for (int i = 0; i < slots_.size(); ++i) rowOf_.insert(slots_.at(i).id, i);
        rowOfStale_ = false;
    }
    return rowOf_.value(objectId, -1);
}

void ItemListModel::replaceRow(int r, const ItemRow& row) {
    if (r < 0 || r >= slots_.size()) return;
    const qint32 id = slots_.at(r).id;
    slots_[r] = slotOf(id, row.masterId, row.date, row.type, RowKindOf(row.iconKey));
    ItemRow kept = row;
    kept.id = id;
    keepBuilt(std::move(kept));
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

void ItemListModel::removeRowAt(int r) {
    if (r < 0 || r >= slots_.size()) return;
    beginRemoveRows(QModelIndex(), r, r);
    built_.erase(slots_.at(r).id);
    slots_.removeAt(r);
    ++rowsVersion_;
    rowOfStale_ = true;
    endRemoveRows();
}

void ItemListModel::removeObjectRows(const QList<qint32>& ids) {
    QVector<int> rows;
    for (const qint32 id : ids) {
        const int r = rowOfId(id);
        if (r >= 0) rows << r;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last row up, a run of neighbours at a time, so the rows above keep their numbers.
    for (qsizetype end = rows.size(); end > 0;) {
        qsizetype start = end - 1;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1) --start;
        const int first = rows.at(start);
        const int last = rows.at(end - 1);
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = first; r <= last; ++r) built_.erase(slots_.at(r).id);
        slots_.remove(first, last - first + 1);
        ++rowsVersion_;
        rowOfStale_ = true;
        endRemoveRows();
        end = start;
    }
}

void ItemListModel::reorder(const QVector<int>& permutation) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> newRowOf(permutation.size());
    QVector<Slot> sorted;
    sorted.reserve(slots_.size());
    for (int i = 0; i < permutation.size(); ++i) {
        sorted.append(slots_.at(permutation.at(i)));
        newRowOf[permutation.at(i)] = i;
    }
    slots_ = std::move(sorted);
    ++rowsVersion_;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after.append(index(newRowOf.at(i.row()), i.column()));
    changePersistentIndexList(before, after);
    rowOfStale_ = true;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ItemListModel::sortByDate(int order) {
    fetchAll();
    sortRanks_ = {};  // the last order asked for wins
    QVector<qint64> dates(slots_.size());
    for (int i = 0; i < slots_.size(); ++i) dates[i] = slots_.at(i).date;
    reorder(stableOrder(dates, order));
}

QVector<int> ItemListModel::textRanks(int column) const {
    if (column == Type) {
        // Ranks of the few distinct types, given to every row.
        const QVector<int> typeRank = ranksOf(QVector<QString>(types_.begin(), types_.end()));
        QVector<int> rank(slots_.size());
        for (int i = 0; i < slots_.size(); ++i) rank[i] = typeRank.at(slots_.at(i).type);
        return rank;
    }
    QVector<QString> texts(slots_.size());
    if (source_ && (column == Name || column == Status || column == Description)) {
        // One pass over the records rather than a row built for each.
        const QHash<qint32, QString> byId = source_->columnTexts(column);
        for (int i = 0; i < slots_.size(); ++i) texts[i] = byId.value(slots_.at(i).id);
    } else {
        for (int i = 0; i < slots_.size(); ++i) texts[i] = cellText(row(i), column);
    }
    return ranksOf(texts);
}

void ItemListModel::sortByText(int column, int order) {
    fetchAll();
    sortRanks_ = {};  // the last order asked for wins
    if (source_ && slots_.size() > kSortElsewhereRows &&
        (column == Name || column == Status || column == Description)) {
        // Reading a long list's texts would hold the window up: they are read and the rows
        // ordered elsewhere, and the window only takes the order.
        QVector<qint32> ids(slots_.size());
        for (int i = 0; i < slots_.size(); ++i) ids[i] = slots_.at(i).id;
        sortRanks_ = source_->columnRanksAhead(column, std::move(ids), order);
        sortRowsVersion_ = rowsVersion_;
        if (sortRanks_.valid()) {
            sortColumn_ = column;
            sortOrder_ = order;
            QTimer::singleShot(kWaitStep, this, [this, g = generation_] {
                if (g == generation_) takeSortRanks();
            });
            return;
        }
    }
    if (column == ID) {
        QVector<qint32> ids(slots_.size());
        for (int i = 0; i < slots_.size(); ++i) ids[i] = slots_.at(i).id;
        reorder(stableOrder(ids, order));
        return;
    }
    reorder(stableOrder(textRanks(column), order));
}

void ItemListModel::takeSortRanks() {
    if (!sortRanks_.valid()) return;  // another order was asked for since
    if (sortRanks_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QTimer::singleShot(kWaitStep, this, [this, g = generation_] {
            if (g == generation_) takeSortRanks();
        });
        return;
    }
    QVector<int> order;
    try {
        const ColumnRanks ranks = sortRanks_.get();
        if (sortRowsVersion_ == rowsVersion_ && ranks.order.size() == slots_.size()) {
            order = ranks.order;
        } else {
            // The rows changed while the texts were read.
            QVector<qint32> ids(slots_.size());
            for (int i = 0; i < slots_.size(); ++i) ids[i] = slots_.at(i).id;
            order = OrderByRanks(ranks, ids, sortOrder_);
        }
    } catch (...) {
        // Read here instead.
        order = stableOrder(textRanks(sortColumn_), sortOrder_);
    }
    reorder(order);
}

void ItemListModel::sort(int column, Qt::SortOrder order) {
    const int o = order == Qt::AscendingOrder ? 0 : 1;
    if (column == Date)
        sortByDate(o);
    else
        sortByText(column, o);
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(slots_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Slot& s = slots_.at(index.row());
    switch (role) {
        case KeyRole:
            return ListItemKey(s.id);
        case ObjectIdRole:
            return s.id;
        case Qt::DisplayRole:
            // The ID is held: showing it builds nothing.
            if (index.column() == ID) return QString::number(s.id);
            return cellText(row(index.row()), index.column());
        case Qt::DecorationRole:
            if (index.column() == Name && images_) return images_->icon(row(index.row()).iconKey);
            return {};
        case SortRole: {
            if (index.column() == ID) return s.id;
            const ItemRow& r = row(index.row());
            if (index.column() == Date) return dateValue(r.date.isValid() ? r.date : zeroDate());
            return cellText(r, index.column());
        }
        case IconKeyRole:
            return row(index.row()).iconKey;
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
