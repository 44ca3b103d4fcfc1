#include "app/search/QuickSearch.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/explorer/ItemRows.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/search/ListedColumns.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchText.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetLike.h"
#include "platform/dao/QueryDef.h"

namespace klv {

namespace {

constexpr int kMostCandidates = 200000;
constexpr qsizetype kFirstBatch = 500;
constexpr qsizetype kLaterBatch = 5000;
// Reading every row goes through the items in ranges of ObjectIDs, each a statement of its own: a
// small first range, so that the first rows show at once, then ranges sized to about kScanRangeMs
// of work. The catalogue keeps a rollback journal, so a read holds every commit off until its
// statement ends: between two ranges a note's commit or the index keeper's gets its turn.
constexpr qint64 kFirstScanIds = 16384;
constexpr qint64 kLeastScanIds = 1024;
constexpr qint64 kMostScanIds = 262144;
constexpr qint64 kScanRangeMs = 15;
qint64 fixedScanIds = 0;
std::function<void()> betweenScanRanges;
// A folder of at most this many rows is read whole rather than through the index.
constexpr qsizetype kSmallFolder = 4096;
// From this many keys found on, they are judged by the items' columns the index keeps rather than
// by their own rows. Fewer are read from the items' rows, which their list reads next to show
// them: the index's copy of those columns would be read besides, a page for each key, from pages
// nothing else reads.
constexpr qsizetype kKeptColumnsFrom = 2000;
qsizetype keptColumnsFrom = kKeptColumnsFrom;

using Bindings = QList<std::pair<QString, QVariant>>;

struct FieldColumn {
    const char* name;        // names the parameters
    const char* expression;  // how the matched row's column is written ("o" is the row)
};

// A "*word*" pattern has no literal start for an index to take: the names and keywords are
// written so that the engine reads them row by row ("+"), never through their own index.
FieldColumn columnOf(SearchField field) {
    switch (field) {
        case SearchField::Name:
            return {"ObjectName", "+o.ObjectName"};
        case SearchField::Keywords:
            return {"Keywords", "+o.Keywords"};
        case SearchField::Description:
            return {"Description", "PlainText(o.Description)"};
        case SearchField::Annotation:
            return {"Annotation", "PlainText(a.Annotation)"};
    }
    return {"ObjectName", "+o.ObjectName"};
}

// A search text read once: its words' criteria over the field's column, with the pattern each
// binds, and the patterns grouped as AND binds them (the groups joined by OR).
struct ParsedText {
    WordCriteria words;
    QList<QStringList> groups;
};

ParsedText parse(const TextSearch& search) {
    ParsedText p;
    const QList<SearchTerm> terms = SearchTerms(search.text);
    const FieldColumn column = columnOf(search.field);
    p.words = WordCriteriaFor(terms, QLatin1String(column.name), QLatin1String(column.expression));
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (!terms[i].andWithPrevious || p.groups.isEmpty()) p.groups.append(QStringList());
        p.groups.last() << p.words.patterns[i];
    }
    return p;
}

// The rows a text search reads: its items, or their annotations with them.
QString rowsOf(SearchField field) {
    return field == SearchField::Annotation
               ? QStringLiteral("Annotation as a inner join Object as o on o.ObjectID = a.ObjectID")
               : QStringLiteral("Object as o");
}

// A query's pieces: the parameters it declares, its conditions (joined by "and") and the values.
struct Query {
    QStringList declarations;
    QStringList conditions;
    Bindings bindings;

    void bind(const QString& name, const char* type, const QVariant& value) {
        declarations << QStringLiteral("[%1] %2").arg(name, QLatin1String(type));
        bindings.append({name, value});
    }
    ComposedQuery select(const QString& columnsAndRows) const {
        QString sql;
        if (!declarations.isEmpty())
            sql = QStringLiteral("PARAMETERS ") + declarations.join(QStringLiteral(", ")) + u';';
        sql += QStringLiteral("select ") + columnsAndRows;
        if (!conditions.isEmpty())
            sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
        return ComposedQuery{sql, bindings};
    }
};

// The location limit along the container index: a literal prefix of ObjectContainer.
void limitTo(const QString& location, Query& q) {
    if (location.isEmpty()) return;
    q.bind(QStringLiteral("pLoc"), "string", LikeLiteral(location) + QLatin1Char('*'));
    q.conditions << QStringLiteral("o.ObjectContainer like [pLoc]");
}

// The search text's criteria over its column: its words one bound value, read in one pass over a row.
void textCriteria(const ParsedText& text, Query& q) {
    q.bind(text.words.parameter, "string", text.words.value);
    q.conditions << text.words.criteria;
}

// Which rows a query of matched rows takes before the criteria: all, some ObjectIDs, a range of
// them, or a range of the rows' places in the table (read in order, without an index); or those
// of some ObjectIDs that stand at the place of the same number (Placed: found along the table
// alone, where the ObjectID index would be read besides).
struct RowFilter {
    enum Kind { All, Ids, Range, Rowids, Placed } kind = All;
    QList<qint32> ids;
    qint64 from = 0;
    qint64 to = 0;  // exclusive
};

const QString kMatchedColumns = QStringLiteral("o.ObjectID, o.MasterID, o.ObjectType from ");

// The matched rows, each with its MasterID and type (a row once for each of its annotations that
// matches): the criteria applied to the filtered rows, or, where the index has matched their text
// already (textChecked), only the location limit, so that no annotation and no long description
// is read. With listed, each with the columns a list shows of it (ListedColumnsOf): the engine
// reads them only for the rows that match.
ComposedQuery matchedRows(const TextSearch& search, const ParsedText& text, const RowFilter& filter,
                          bool textChecked, bool listed = false) {
    Query q;
    if (filter.kind == RowFilter::Ids) {
        q.bind(QStringLiteral("pIds"), "string", dao::IdListText(filter.ids));
        q.conditions << QStringLiteral("o.ObjectID in ") + dao::IdListIn(QStringLiteral("pIds"));
    } else if (filter.kind == RowFilter::Placed) {
        q.bind(QStringLiteral("pIds"), "string", dao::IdListText(filter.ids));
        q.conditions << QStringLiteral("o.rowid in ") + dao::IdListIn(QStringLiteral("pIds")) +
                            QStringLiteral(" and o.ObjectID = o.rowid");
    } else if (filter.kind == RowFilter::Range || filter.kind == RowFilter::Rowids) {
        q.bind(QStringLiteral("pFrom"), "Long", filter.from);
        q.bind(QStringLiteral("pTo"), "Long", filter.to);
        q.conditions << (filter.kind == RowFilter::Range
                             ? QStringLiteral("o.ObjectID >= [pFrom] and o.ObjectID < [pTo]")
                             : QStringLiteral("o.rowid >= [pFrom] and o.rowid < [pTo]"));
    }
    // Rows whose text the index has matched are not read for it: only the item's own row is.
    if (!textChecked) textCriteria(text, q);
    limitTo(search.location, q);
    return q.select(
        (listed ? ListedColumnsOf(QStringLiteral("o")) + QStringLiteral(" from ") : kMatchedColumns) +
        (textChecked ? QStringLiteral("Object as o") : rowsOf(search.field)));
}

// Gathers the masters of matched rows that pass the type filter, each handed once over all the
// batches of a search. A row that is its own master is taken from its own row; only references
// have their master read. matchedAny, when given, is set once any matched row is taken. With
// listed, the rows are read with the columns a list shows (matchedRows' listed), and the masters
// are handed with them.
class Masters {
public:
    explicit Masters(const QString& filterBy, bool* matchedAny = nullptr, bool listed = false)
        : all_(filterBy == QLatin1String(kAllTypes)),
          filter_(filterBy.toUtf8()),
          matchedAny_(matchedAny),
          listed_(listed) {}

    // Whether the row is a master of the type asked for, not taken in this batch before.
    bool take(qint32 id, bool noMaster, qint32 master, QByteArrayView type) {
        if (matchedAny_) *matchedAny_ = true;
        if (noMaster || master != id) {
            if (!noMaster) references_ << master;
        } else if (all_ || type == filter_) {
            const qsizetype before = found_.size();
            found_.insert(id);
            return found_.size() > before;
        }
        return false;
    }
    void take(const dao::RowValues& v) {
        const qint32 id = v.Int(0);
        if (take(id, v.IsNull(1), v.IsNull(1) ? 0 : v.Int(1), v.Utf8(2)) && listed_ && !handed_.contains(id))
            columns_ << ReadListedColumns(v, texts_);
    }
    // A master judged by what the index kept of it: listed by its ObjectID alone, its row unread.
    void takeKept(qint32 id, bool noMaster, qint32 master, QByteArrayView type) {
        if (take(id, noMaster, master, type) && listed_ && !handed_.contains(id)) {
            ListedColumns unread;
            unread.ObjectID = id;
            columns_ << unread;
        }
    }

    // The masters gathered since the last call and not handed before, ascending.
    void next(const dao::DatabasePtr& db, QList<qint32>& out) {
        if (!references_.isEmpty()) {
            const ComposedQuery q{
                QStringLiteral("PARAMETERS [pIds] string;select ") +
                    (listed_ ? ListedColumnsOf(QStringLiteral("m"))
                             : QStringLiteral("m.ObjectID, m.MasterID, m.ObjectType")) +
                    QStringLiteral(" from Object as m where m.MasterID = m.ObjectID and m.ObjectID in ") +
                    dao::IdListIn(QStringLiteral("pIds")),
                {{QStringLiteral("pIds"), dao::IdListText(references_)}}};
            references_.clear();
            ReadComposed(db, q, [&](const dao::RowValues& v) { take(v); });
        }
        out.clear();
        out.reserve(found_.size());
        for (qint32 id : std::as_const(found_)) {
            if (!handed_.contains(id)) out << id;
        }
        found_.clear();
        std::sort(out.begin(), out.end());
        for (qint32 id : std::as_const(out)) handed_.insert(id);
    }
    // The same, each with the columns its row was read with (listed only).
    void next(const dao::DatabasePtr& db, QList<ListedColumns>& out) {
        QList<qint32> ids;
        next(db, ids);
        out = std::exchange(columns_, {});
        // The rows read since the last call share the block their texts went to, which the list
        // keeps as long as it lives: the room it grew by goes back, in place.
        QByteArray texts = std::exchange(texts_, {});
        texts.squeeze();
        for (ListedColumns& c : out) {
            if (c.read) c.texts = texts;
        }
        std::sort(out.begin(), out.end(),
                  [](const ListedColumns& a, const ListedColumns& b) { return a.ObjectID < b.ObjectID; });
    }
    QList<qint32> next(const dao::DatabasePtr& db) {
        QList<qint32> out;
        next(db, out);
        return out;
    }
    // The bytes of the texts read since the last call (listed only).
    qsizetype textBytes() const { return texts_.size(); }
    // Room for about this many bytes of texts, made before the rows are read rather than grown
    // step by step as they come (listed only).
    void expectTexts(qsizetype bytes) {
        if (listed_ && texts_.isEmpty() && bytes > 0) texts_.reserve(bytes);
    }

private:
    const bool all_;
    const QByteArray filter_;
    bool* const matchedAny_;
    const bool listed_;
    QSet<qint32> found_;
    QList<ListedColumns> columns_;  // of the masters in found_ not handed before
    QByteArray texts_;              // the texts of those read
    QList<qint32> references_;
    QSet<qint32> handed_;
};

// What the text index answers for a search: the keys it found, whose text matches the search
// itself when textChecked, and the keys changed since they were indexed.
struct IndexAnswer {
    QList<qint32> found;
    QList<qint32> pending;
    bool textChecked = false;
    // The index, which keeps each found item's MasterID and ObjectType.
    const dao::TextIndexSpec* spec = nullptr;
};

std::optional<IndexAnswer> indexAnswer(const dao::DatabasePtr& db, const TextSearch& search,
                                       const ParsedText& text) {
    const bool annotation = search.field == SearchField::Annotation;
    const dao::TextIndexSpec& spec = annotation ? AnnotationTextIndex() : ObjectTextIndex();
    const int column = annotation                              ? 0
                       : search.field == SearchField::Name     ? 0
                       : search.field == SearchField::Keywords ? 1
                                                               : 2;
    try {
        std::optional<dao::TextCandidates> keys = dao::TextIndex::candidates(*db, spec, column, text.groups);
        // Rows changed since they were indexed are offered whatever they hold, and taken up by
        // the keeper off the window's thread once this search is done.
        if (keys && !keys->pending.isEmpty()) SearchIndexKeeper::instance().catchUpSoon();
        // Offering most of the table narrows nothing.
        if (!keys || keys->found.size() + keys->pending.size() > kMostCandidates) return std::nullopt;
        // The index holds each column's text as the search compares it.
        return IndexAnswer{std::move(keys->found), std::move(keys->pending), keys->runsAreThePatterns, &spec};
    } catch (const dao::DaoError&) {
        // An index that fails never stops a search: every row is read instead.
        return std::nullopt;
    }
}

// Whether the items' places in the table follow their ObjectIDs, as where every item was added
// with the next number of both: the last place holds the highest ObjectID. Whatever it says, a
// row is taken from a place only when its ObjectID is that place's number.
bool rowidsFollowObjectIds(const dao::DatabasePtr& db) {
    bool follow = false;
    ReadComposed(
        db,
        ComposedQuery{QStringLiteral("select (select max(rowid) from Object) = (select max(ObjectID) "
                                     "from Object)"),
                      {}},
        [&](const dao::RowValues& v) { follow = !v.IsNull(0) && v.Int(0) != 0; });
    return follow;
}

// True when the location holds at most most rows, counted along the container index.
bool folderHoldsAtMost(const dao::DatabasePtr& db, const QString& location, qsizetype most) {
    qsizetype rows = 0;
    ReadComposed(
        db,
        ComposedQuery{QStringLiteral("PARAMETERS [pLoc] string;select top %1 o.ObjectID from Object as "
                                     "o where o.ObjectContainer like [pLoc]")
                          .arg(most + 1),
                      {{QStringLiteral("pLoc"), LikeLiteral(location) + QLatin1Char('*')}}},
        [&](const dao::RowValues&) { ++rows; });
    return rows <= most;
}

// The candidates of the index in batches, ascending. The keys found come in batches: many in a
// small first one, so that the first rows show at once, then larger ones; few in one. The keys
// changed since they were indexed (pending), whose text is always checked, are read with the
// last batch, along runs of consecutive keys: they are mostly rows just added, few of which
// match. The index keeps no folder: a search limited to one reads the item rows; without a
// limit, where the index has matched the text and many keys are found, the items' columns it
// keeps (carried) are read instead of their rows.
template <typename Rows>
void candidatesInBatches(const dao::DatabasePtr& db, const TextSearch& search, const ParsedText& text,
                         const IndexAnswer& answer, const std::function<void(const Rows&, bool more)>& each,
                         bool* matchedAny, std::optional<dao::HeldRead>& held) {
    constexpr bool listed = std::is_same_v<Rows, QList<ListedColumns>>;
    QList<QList<qint32>> chunks;
    qsizetype size = answer.found.size() > kLaterBatch ? kFirstBatch : kLaterBatch;
    for (qsizetype at = 0; at < answer.found.size(); at += size, size = kLaterBatch)
        chunks.append(answer.found.mid(at, size));
    if (chunks.isEmpty()) chunks.append(QList<qint32>());
    Masters masters(search.filterBy, matchedAny, listed);
    bool fromIndex = answer.textChecked && search.location.isEmpty() && answer.spec &&
                     answer.found.size() >= keptColumnsFrom;
    std::optional<bool> placesFollow;
    const auto placesFollowIds = [&] {
        if (!placesFollow) placesFollow = rowidsFollowObjectIds(db);
        return *placesFollow;
    };
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // A batch's reads under one read lock, let go before its rows are handed.
        if (!held) held.emplace(*db);
        const QList<qint32>& chunk = chunks[i];
        QList<QVariantList> carried;
        if (fromIndex) {
            try {
                carried = dao::TextIndex::carriedOf(*db, *answer.spec, chunk);
            } catch (const dao::DaoError&) {
                // The rows are read instead.
                fromIndex = false;
            }
        }
        RowFilter unread{RowFilter::Ids, {}, 0, 0};
        for (qsizetype k = 0; k < chunk.size(); ++k) {
            if (k >= carried.size() || carried[k].size() < 2) {
                unread.ids << chunk[k];
                continue;
            }
            const QVariantList& kept = carried[k];
            masters.takeKept(chunk[k], kept[0].isNull(), kept[0].toInt(), kept[1].toString().toUtf8());
        }
        // Rows read for nothing but their ids are looked for first at the places of those
        // numbers, when the table's places follow its ObjectIDs; only those not there are looked
        // up through the ObjectID index.
        if (!unread.ids.isEmpty() && answer.textChecked && search.location.isEmpty() && placesFollowIds()) {
            QSet<qint32> placed;
            ReadComposed(db,
                         matchedRows(search, text, RowFilter{RowFilter::Placed, unread.ids}, true, listed),
                         [&](const dao::RowValues& v) {
                             placed.insert(v.Int(0));
                             masters.take(v);
                         });
            unread.ids.removeIf([&](qint32 id) { return placed.contains(id); });
        }
        if (!unread.ids.isEmpty()) {
            ReadComposed(db, matchedRows(search, text, unread, answer.textChecked, listed),
                         [&](const dao::RowValues& v) { masters.take(v); });
        }
        const bool more = i + 1 < chunks.size();
        if (!more) {
            for (qsizetype at = 0; at < answer.pending.size();) {
                qsizetype end = at + 1;
                while (end < answer.pending.size() && answer.pending[end] == answer.pending[end - 1] + 1)
                    ++end;
                const RowFilter run{
                    RowFilter::Range, {}, answer.pending[at], qint64(answer.pending[end - 1]) + 1};
                ReadComposed(db, matchedRows(search, text, run, false, listed),
                             [&](const dao::RowValues& v) { masters.take(v); });
                at = end;
            }
        }
        Rows found;
        masters.next(db, found);
        held.reset();
        if (!found.isEmpty() || i == 0 || !more) each(found, more);
    }
}

// What a search that reads every row goes through: the items by their places in the table (the
// order they were added in), each range along the table itself, without an index to look every
// row up through; the annotations by the ObjectIDs of their items.
RowsLeft allRows(const dao::DatabasePtr& db, SearchField field) {
    RowsLeft all;
    // Each along the table or its index: the two in one aggregate would read it whole.
    const QString sql = field == SearchField::Annotation
                            ? QStringLiteral(
                                  "select (select min(ObjectID) from Annotation), (select max(ObjectID) "
                                  "from Annotation)")
                            : QStringLiteral(
                                  "select (select min(rowid) from Object), (select max(rowid) from "
                                  "Object)");
    ReadComposed(db, ComposedQuery{sql, {}}, [&](const dao::RowValues& v) {
        if (v.IsNull(0)) return;
        all.from = v.Int(0);
        all.to = v.Int(1);
    });
    return all;
}

// Reads the rows of range, a range of size at a time, the first firstSize; with left given, only
// the first range, the rest left there. Rows is what each batch hands: the masters' ObjectIDs, or
// their ListedColumns.
template <typename Rows>
void scanInBatches(const dao::DatabasePtr& db, const TextSearch& search, const ParsedText& text,
                   RowsLeft range, qint64 firstSize, const std::function<void(const Rows&, bool more)>& each,
                   bool* matchedAny, RowsLeft* left) {
    constexpr bool listed = std::is_same_v<Rows, QList<ListedColumns>>;
    const RowFilter::Kind kind =
        search.field == SearchField::Annotation ? RowFilter::Range : RowFilter::Rowids;
    Masters masters(search.filterBy, matchedAny, listed);
    qint64 size = fixedScanIds > 0 ? fixedScanIds : firstSize;
    bool handedAny = false;
    Rows found;
    // The texts the last range read, and how many ObjectIDs or places it spanned: the next range
    // makes room for as many a place, and a little more.
    qsizetype lastTexts = 0;
    qint64 lastSpan = 0;
    for (qint64 from = range.from; from <= range.to;) {
        const RowFilter batch{kind, {}, from, std::min(from + size, range.to + 1)};
        if (lastSpan > 0)
            masters.expectTexts(qsizetype(lastTexts * 5 / 4 * (batch.to - batch.from) / lastSpan));
        QElapsedTimer work;
        work.start();
        ReadComposed(db, matchedRows(search, text, batch, false, listed),
                     [&](const dao::RowValues& v) { masters.take(v); });
        lastTexts = masters.textBytes();
        lastSpan = batch.to - batch.from;
        masters.next(db, found);
        // The next range sized to the work this one took, growing at most fourfold: ranges of
        // rows deleted long ago cost nothing.
        const qint64 ms = std::max<qint64>(work.elapsed(), 1);
        from += size;
        size = fixedScanIds > 0
                   ? fixedScanIds
                   : std::clamp(std::min(size * kScanRangeMs / ms, size * 4), kLeastScanIds, kMostScanIds);
        const bool more = batch.to <= range.to;
        if (left && more) {
            *left = RowsLeft{batch.to, range.to};
            each(found, true);
            return;
        }
        if (!found.isEmpty() || !more) {
            each(found, more);
            handedAny = true;
        }
        if (more && betweenScanRanges) betweenScanRanges();
    }
    if (left) *left = RowsLeft{};
    if (!handedAny) each({}, false);
}

}  // namespace

ComposedQuery DateSearchQuery(const DateSearch& search) {
    Query q;
    q.bind(QStringLiteral("DateFrom"), "DateTime", search.from);
    q.bind(QStringLiteral("DateTo"), "DateTime", search.to);
    // Files by the time they were last changed, memos and links by when they were registered;
    // cabinets and folders are never found by date.
    const auto kind = [](const char* column, const char* type) {
        return QStringLiteral("(o.%1 between [DateFrom] and [DateTo] and o.ObjectType = '%2')")
            .arg(QLatin1String(column), QLatin1String(type));
    };
    const QString files = kind("Modified", objtype::ElectronicFiles);
    const QString memos = kind("RegisteredOn", objtype::Memo);
    const QString links = kind("RegisteredOn", objtype::InternetLinks);
    if (search.filterBy == QLatin1String(objtype::ElectronicFiles)) {
        q.conditions << files;
    } else if (search.filterBy == QLatin1String(objtype::Memo)) {
        q.conditions << memos;
    } else if (search.filterBy == QLatin1String(objtype::InternetLinks)) {
        q.conditions << links;
    } else {
        q.conditions << u'(' + files + QStringLiteral(" or ") + memos + QStringLiteral(" or ") + links + u')';
    }
    limitTo(search.location, q);
    return q.select(kMatchedColumns + QStringLiteral("Object as o"));
}

std::optional<QList<qint32>> IndexCandidates(const dao::DatabasePtr& db, const TextSearch& search) {
    std::optional<IndexAnswer> answer = indexAnswer(db, search, parse(search));
    if (!answer) return std::nullopt;
    QList<qint32> keys = answer->found + answer->pending;
    std::sort(keys.begin(), keys.end());
    return keys;
}

namespace {

template <typename Rows>
void findInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                   const std::function<void(const Rows&, bool more)>& each, SearchPath path, bool* matchedAny,
                   RowsLeft* left) {
    constexpr bool listed = std::is_same_v<Rows, QList<ListedColumns>>;
    if (matchedAny) *matchedAny = false;
    if (left) *left = RowsLeft{};
    const ParsedText text = parse(search);
    // Any error of the patterns themselves is the engine's to report, on every path.
    for (const QString& pattern : text.words.patterns) dao::jetLike(QString(), pattern);
    if (path == SearchPath::Indexed) SearchIndexKeeper::instance().keep(db);
    std::optional<IndexAnswer> answer;
    // The reads that answer a search before its first rows are handed take the file's read lock
    // once (a dozen short statements, each of which would take it and let it go).
    std::optional<dao::HeldRead> held(std::in_place, *db);
    if (!search.location.isEmpty()) {
        // A folder's rows are read along the container index, unless it is large and the index
        // offers fewer.
        const bool small = folderHoldsAtMost(db, search.location, kSmallFolder);
        if (!small && path == SearchPath::Indexed) answer = indexAnswer(db, search, text);
        if (small || !answer ||
            folderHoldsAtMost(db, search.location, answer->found.size() + answer->pending.size())) {
            Masters masters(search.filterBy, matchedAny, listed);
            ReadComposed(db, matchedRows(search, text, RowFilter{}, false, listed),
                         [&](const dao::RowValues& v) { masters.take(v); });
            Rows found;
            masters.next(db, found);
            held.reset();
            each(found, false);
            return;
        }
    } else if (path == SearchPath::Indexed) {
        answer = indexAnswer(db, search, text);
    }
    if (answer) {
        candidatesInBatches<Rows>(db, search, text, *answer, each, matchedAny, held);
    } else {
        // Every row is read in ranges, each its own statement: commits get their turn between them.
        held.reset();
        const RowsLeft all = allRows(db, search.field);
        // While the index is not built (or cannot be), every row of a large catalogue is read
        // beside the window, the first range too: the build's commits would hold its reads up.
        const dao::TextIndexSpec& spec =
            search.field == SearchField::Annotation ? AnnotationTextIndex() : ObjectTextIndex();
        if (left && all.to - all.from >= kFirstScanIds &&
            dao::TextIndex::state(*db, spec) != dao::TextIndexState::Ready) {
            *left = all;
            each({}, true);
            return;
        }
        scanInBatches<Rows>(db, search, text, all, kFirstScanIds, each, matchedAny, left);
    }
}

}  // namespace

void FindObjectsInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                          const std::function<void(const QList<qint32>&, bool more)>& each, SearchPath path,
                          bool* matchedAny, RowsLeft* left) {
    findInBatches<QList<qint32>>(db, search, each, path, matchedAny, left);
}

void FindListedInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                         const std::function<void(const QList<ListedColumns>&, bool more)>& each,
                         SearchPath path, bool* matchedAny, RowsLeft* left) {
    findInBatches<QList<ListedColumns>>(db, search, each, path, matchedAny, left);
}

void ReadRowsLeft(const dao::DatabasePtr& db, const TextSearch& search, const RowsLeft& left,
                  const std::function<void(const QList<ListedColumns>&, bool more)>& each, bool* matchedAny) {
    if (matchedAny) *matchedAny = false;
    scanInBatches<QList<ListedColumns>>(db, search, parse(search), left, kFirstScanIds, each, matchedAny,
                                        nullptr);
}

QList<qint32> FindObjects(const dao::DatabasePtr& db, const TextSearch& search, SearchPath path) {
    QList<qint32> all;
    FindObjectsInBatches(
        db, search, [&](const QList<qint32>& batch, bool) { all += batch; }, path);
    return all;
}

void SetIndexKeptColumnsFrom(qsizetype rows) { keptColumnsFrom = rows < 0 ? kKeptColumnsFrom : rows; }

void SetScanRanges(qint64 ids, std::function<void()> between) {
    fixedScanIds = std::max<qint64>(ids, 0);
    betweenScanRanges = std::move(between);
}

QList<qint32> FindObjectsByDate(const dao::DatabasePtr& db, const DateSearch& search) {
    Masters masters(search.filterBy);
    ReadComposed(db, DateSearchQuery(search), [&](const dao::RowValues& v) { masters.take(v); });
    return masters.next(db);
}

bool FoundAs(const ObjectRecord& record, const QString& filterBy) {
    return record.masterID == record.ObjectID &&
           (filterBy == QLatin1String(kAllTypes) || record.ObjectType == filterBy);
}

std::optional<AdvancedResultRow> QuickResultRowOf(const ObjectRecord& record, const QString& dbPath) {
    AdvancedResultRow row = ResultRowFields(record, dbPath, true);
    row.status = ItemStatusText(record, dbPath, &row.restored);
    row.description = GetPlainTextPreview(record.Description);
    return row;
}

}  // namespace klv
