#include "app/search/QuickSearch.h"

#include <QSet>
#include <algorithm>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/explorer/ItemRows.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchText.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetLike.h"
#include "platform/dao/QueryDef.h"

namespace klv {

namespace {

constexpr int kCatchUpKeys = 5000;
constexpr int kMostCandidates = 200000;
constexpr qsizetype kFirstBatch = 500;
constexpr qsizetype kLaterBatch = 5000;

struct FieldColumn {
    const char* name;        // names the parameters
    const char* expression;  // how the matched row's column is written ("o" is the row)
};

FieldColumn columnOf(SearchField field) {
    switch (field) {
        case SearchField::Name:
            return {"ObjectName", "o.ObjectName"};
        case SearchField::Keywords:
            return {"Keywords", "o.Keywords"};
        case SearchField::Description:
            return {"Description", "PlainText(o.Description)"};
        case SearchField::Annotation:
            return {"Annotation", "PlainText(a.Annotation)"};
    }
    return {"ObjectName", "o.ObjectName"};
}

// The masters of the matched rows "o", with their type for the filter.
QString mastersOf(const QString& matches) {
    return QStringLiteral(
               "select m.ObjectID, m.ObjectType from Object as m where m.MasterID = m.ObjectID and "
               "m.ObjectID in (select o.MasterID from ") +
           matches + QStringLiteral(")");
}

void limitTo(const QString& location, QString& head, QString& where, QList<std::pair<QString, QVariant>>& b) {
    if (location.isEmpty()) return;
    head += QStringLiteral(", [pLoc] string");
    where += QStringLiteral(" and o.ObjectContainer like [pLoc]");
    b.append({QStringLiteral("pLoc"), LikeLiteral(location) + QLatin1Char('*')});
}

// The search text's criteria over its column, each word a bound value.
void textCriteria(const TextSearch& search, QString& head, QString& where,
                  QList<std::pair<QString, QVariant>>& b) {
    const FieldColumn column = columnOf(search.field);
    const QList<SearchTerm> terms = SearchTerms(search.text);
    const LikeCriteria c =
        LikeCriteriaFor(terms, QLatin1String(column.name), QLatin1String(column.expression));
    head += c.declarations;
    int n = 1;
    for (const SearchTerm& t : terms) {
        b.append({QStringLiteral("p%1%2").arg(QLatin1String(column.name)).arg(n++), WildcardValue(t.word)});
    }
    where += QStringLiteral("(") + c.criteria + QStringLiteral(")");
}

QList<qint32> readMasters(const dao::DatabasePtr& db, const ComposedQuery& query, const QString& filterBy,
                          bool* matchedAny = nullptr) {
    QList<qint32> ids;
    const bool all = filterBy == QLatin1String(kAllTypes);
    ReadComposed(db, query, [&](const dao::RowValues& v) {
        if (matchedAny) *matchedAny = true;
        if (all || v.Text(1) == filterBy) ids << v.Int(0);
    });
    return ids;
}

}  // namespace

ComposedQuery TextSearchQuery(const TextSearch& search) {
    const QString rows =
        search.field == SearchField::Annotation
            ? QStringLiteral("Annotation as a inner join Object as o on o.ObjectID = a.ObjectID")
            : QStringLiteral("Object as o");
    QString head = QStringLiteral("PARAMETERS");
    QString where;
    QList<std::pair<QString, QVariant>> b;
    textCriteria(search, head, where, b);
    limitTo(search.location, head, where, b);
    return ComposedQuery{head + QStringLiteral(";") + mastersOf(rows + QStringLiteral(" where ") + where), b};
}

ComposedQuery CandidateRowsQuery(const TextSearch& search, const QList<qint32>& candidates,
                                 bool textChecked) {
    QString head = QStringLiteral("PARAMETERS [pIds] string");
    QString where = QStringLiteral("o.ObjectID in ") + dao::IdListIn(QStringLiteral("pIds"));
    QList<std::pair<QString, QVariant>> b{{QStringLiteral("pIds"), dao::IdListText(candidates)}};
    // Rows whose text the index has matched are not read for it: only the item's own row is.
    QString rows = QStringLiteral("Object as o");
    if (!textChecked) {
        if (search.field == SearchField::Annotation)
            rows = QStringLiteral("Annotation as a inner join Object as o on o.ObjectID = a.ObjectID");
        head += u',';
        where += QStringLiteral(" and ");
        textCriteria(search, head, where, b);
    }
    limitTo(search.location, head, where, b);
    return ComposedQuery{head + QStringLiteral(";select o.ObjectID, o.MasterID, o.ObjectType from ") + rows +
                             QStringLiteral(" where ") + where,
                         b};
}

ComposedQuery DateSearchQuery(const DateSearch& search) {
    QString head = QStringLiteral("PARAMETERS [DateFrom] DateTime, [DateTo] DateTime");
    QList<std::pair<QString, QVariant>> b{{QStringLiteral("DateFrom"), search.from},
                                          {QStringLiteral("DateTo"), search.to}};
    // Files by the time they were last changed, memos and links by when they were registered;
    // cabinets and folders are never found by date.
    const auto kind = [](const char* column, const char* type) {
        return QStringLiteral("(o.%1 between [DateFrom] and [DateTo] and o.ObjectType = '%2')")
            .arg(QLatin1String(column), QLatin1String(type));
    };
    const QString files = kind("Modified", objtype::ElectronicFiles);
    const QString memos = kind("RegisteredOn", objtype::Memo);
    const QString links = kind("RegisteredOn", objtype::InternetLinks);
    QString where;
    if (search.filterBy == QLatin1String(objtype::ElectronicFiles)) {
        where = files;
    } else if (search.filterBy == QLatin1String(objtype::Memo)) {
        where = memos;
    } else if (search.filterBy == QLatin1String(objtype::InternetLinks)) {
        where = links;
    } else {
        where = QStringLiteral("(") + files + QStringLiteral(" or ") + memos + QStringLiteral(" or ") +
                links + QStringLiteral(")");
    }
    limitTo(search.location, head, where, b);
    return ComposedQuery{head + QStringLiteral(";") + mastersOf(QStringLiteral("Object as o where ") + where),
                         b};
}

namespace {

// What the text index answers for a search: the keys it found, whose text matches the search
// itself when textChecked, and the keys changed since they were indexed.
struct IndexAnswer {
    QList<qint32> found;
    QList<qint32> pending;
    bool textChecked = false;
    // Each found item's MasterID and ObjectType, where the index keeps them.
    QList<QVariantList> carried;
};

std::optional<IndexAnswer> indexAnswer(const dao::DatabasePtr& db, const TextSearch& search) {
    const bool annotation = search.field == SearchField::Annotation;
    const dao::TextIndexSpec& spec = annotation ? AnnotationTextIndex() : ObjectTextIndex();
    const int column = annotation                              ? 0
                       : search.field == SearchField::Name     ? 0
                       : search.field == SearchField::Keywords ? 1
                                                               : 2;
    // Terms joined by AND form a group; the groups are joined by OR (AND binds first).
    QList<QStringList> groups;
    for (const SearchTerm& t : SearchTerms(search.text)) {
        if (!t.andWithPrevious || groups.isEmpty()) groups.append(QStringList());
        groups.last() << WildcardValue(t.word);
    }
    try {
        // Rows changed since the last search are caught up with first (a few thousand at most;
        // the rest are offered as candidates all the same).
        dao::TextIndex::step(*db, spec, kCatchUpKeys);
        std::optional<dao::TextCandidates> keys = dao::TextIndex::candidates(*db, spec, column, groups);
        // Offering most of the table narrows nothing.
        if (!keys || keys->found.size() + keys->pending.size() > kMostCandidates) return std::nullopt;
        // The index holds each column's text as the search compares it.
        return IndexAnswer{std::move(keys->found), std::move(keys->pending), keys->runsAreThePatterns,
                           std::move(keys->carried)};
    } catch (const dao::DaoError&) {
        // An index that fails never stops a search: every row is read instead.
        return std::nullopt;
    }
}

// The masters of the candidate rows that match and pass the type filter, ascending. A row that
// is its own master is listed from its own row; only references have their master read. Where
// the index has matched the text and keeps the item's columns (carried, by position in ids), the
// item's row is not read at all.
QList<qint32> readCandidates(const dao::DatabasePtr& db, const TextSearch& search, const QList<qint32>& ids,
                             bool textChecked, const QList<QVariantList>& carried, bool* matchedAny) {
    const bool all = search.filterBy == QLatin1String(kAllTypes);
    QSet<qint32> listed;
    QList<qint32> masters;
    const auto take = [&](qint32 id, bool noMaster, qint32 master, const QString& type) {
        if (matchedAny) *matchedAny = true;
        if (noMaster || master != id) {
            if (!noMaster) masters << master;
        } else if (all || type == search.filterBy) {
            listed.insert(id);
        }
    };
    // The index keeps no folder: a search limited to one reads the rows.
    const bool fromIndex = textChecked && search.location.isEmpty();
    QList<qint32> unread;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!fromIndex || i >= carried.size() || carried[i].size() < 2) {
            unread << ids[i];
            continue;
        }
        const QVariantList& kept = carried[i];
        take(ids[i], kept[0].isNull(), kept[0].toInt(), kept[1].toString());
    }
    if (!unread.isEmpty()) {
        ReadComposed(db, CandidateRowsQuery(search, unread, textChecked), [&](const dao::RowValues& v) {
            take(v.Int(0), v.IsNull(1), v.IsNull(1) ? 0 : v.Int(1), v.Text(2));
        });
    }
    if (!masters.isEmpty()) {
        const ComposedQuery q{
            QStringLiteral("PARAMETERS [pIds] string;select m.ObjectID, m.ObjectType from Object as m where "
                           "m.MasterID = m.ObjectID and m.ObjectID in ") +
                dao::IdListIn(QStringLiteral("pIds")),
            {{QStringLiteral("pIds"), dao::IdListText(masters)}}};
        ReadComposed(db, q, [&](const dao::RowValues& v) {
            if (all || v.Text(1) == search.filterBy) listed.insert(v.Int(0));
        });
    }
    QList<qint32> out(listed.begin(), listed.end());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::optional<QList<qint32>> IndexCandidates(const dao::DatabasePtr& db, const TextSearch& search) {
    std::optional<IndexAnswer> answer = indexAnswer(db, search);
    if (!answer) return std::nullopt;
    QList<qint32> keys = answer->found + answer->pending;
    std::sort(keys.begin(), keys.end());
    return keys;
}

void FindObjectsInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                          const std::function<void(const QList<qint32>&, bool more)>& each, SearchPath path,
                          bool* matchedAny) {
    if (matchedAny) *matchedAny = false;
    std::optional<IndexAnswer> answer;
    if (path == SearchPath::Indexed) {
        // Any error of the patterns themselves is the engine's to report, on every path.
        for (const SearchTerm& t : SearchTerms(search.text)) dao::jetLike(QString(), WildcardValue(t.word));
        SearchIndexKeeper::instance().keep(db);
        answer = indexAnswer(db, search);
    }
    if (!answer) {
        each(readMasters(db, TextSearchQuery(search), search.filterBy, matchedAny), false);
        return;
    }
    // The found keys, then the pending ones (whose text is always checked), in ascending order.
    // A search of many candidates hands a small first batch so that the first rows show at once;
    // one of few is read in one go.
    struct Chunk {
        QList<qint32> ids;
        bool textChecked;
        QList<QVariantList> carried;
    };
    QList<Chunk> chunks;
    qsizetype size = answer->found.size() + answer->pending.size() > kLaterBatch ? kFirstBatch : kLaterBatch;
    for (qsizetype at = 0; at < answer->found.size(); at += size, size = kLaterBatch) {
        chunks.append(Chunk{answer->found.mid(at, size), answer->textChecked, answer->carried.mid(at, size)});
    }
    for (qsizetype at = 0; at < answer->pending.size(); at += size, size = kLaterBatch)
        chunks.append(Chunk{answer->pending.mid(at, size), false, {}});
    if (chunks.isEmpty()) chunks.append(Chunk{{}, true, {}});
    // A master reached from several batches is handed once.
    QSet<qint32> handed;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QList<qint32> found;
        for (qint32 id : readCandidates(db, search, chunks[i].ids, chunks[i].textChecked, chunks[i].carried,
                                        matchedAny)) {
            if (!handed.contains(id)) {
                handed.insert(id);
                found << id;
            }
        }
        const bool more = i + 1 < chunks.size();
        if (!found.isEmpty() || i == 0 || !more) each(found, more);
    }
}

QList<qint32> FindObjects(const dao::DatabasePtr& db, const TextSearch& search, SearchPath path) {
    QList<qint32> all;
    FindObjectsInBatches(
        db, search, [&](const QList<qint32>& batch, bool) { all += batch; }, path);
    return all;
}

QList<qint32> FindObjectsByDate(const dao::DatabasePtr& db, const DateSearch& search) {
    return readMasters(db, DateSearchQuery(search), search.filterBy);
}

std::optional<AdvancedResultRow> QuickResultRowOf(const ObjectRecord& record, const QString& dbPath) {
    AdvancedResultRow row = ResultRowFields(record, dbPath, true);
    row.status = ItemStatusText(record, dbPath);
    row.description = GetPlainTextPreview(record.Description);
    return row;
}

}  // namespace klv
