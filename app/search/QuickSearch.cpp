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

QList<qint32> readMasters(const dao::DatabasePtr& db, const ComposedQuery& query, const QString& filterBy) {
    QList<qint32> ids;
    const bool all = filterBy == QLatin1String(kAllTypes);
    ReadComposed(db, query, [&](const dao::RowValues& v) {
        if (all || v.Text(1) == filterBy) ids << v.Int(0);
    });
    return ids;
}

}  // namespace

ComposedQuery TextSearchQuery(const TextSearch& search) { return TextSearchQuery(search, std::nullopt); }

ComposedQuery TextSearchQuery(const TextSearch& search, const std::optional<QList<qint32>>& candidates) {
    const FieldColumn column = columnOf(search.field);
    const QList<SearchTerm> terms = SearchTerms(search.text);
    const LikeCriteria c =
        LikeCriteriaFor(terms, QLatin1String(column.name), QLatin1String(column.expression));
    QString head = QStringLiteral("PARAMETERS") + c.declarations;
    QList<std::pair<QString, QVariant>> b;
    int n = 1;
    for (const SearchTerm& t : terms) {
        b.append({QStringLiteral("p%1%2").arg(QLatin1String(column.name)).arg(n++), WildcardValue(t.word)});
    }
    QString where = QStringLiteral("(") + c.criteria + QStringLiteral(")");
    if (candidates) {
        head += QStringLiteral(", [pIds] string");
        where = (search.field == SearchField::Annotation ? QStringLiteral("a") : QStringLiteral("o")) +
                QStringLiteral(".ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")) +
                QStringLiteral(" and ") + where;
        b.append({QStringLiteral("pIds"), dao::IdListText(*candidates)});
    }
    limitTo(search.location, head, where, b);
    const QString rows =
        search.field == SearchField::Annotation
            ? QStringLiteral("Annotation as a inner join Object as o on o.ObjectID = a.ObjectID")
            : QStringLiteral("Object as o");
    return ComposedQuery{head + QStringLiteral(";") + mastersOf(rows + QStringLiteral(" where ") + where), b};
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

std::optional<QList<qint32>> IndexCandidates(const dao::DatabasePtr& db, const TextSearch& search) {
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
        std::optional<QList<qint32>> keys = dao::TextIndex::candidates(*db, spec, column, groups);
        // Offering most of the table narrows nothing.
        if (keys && keys->size() > kMostCandidates) return std::nullopt;
        return keys;
    } catch (const dao::DaoError&) {
        // An index that fails never stops a search: every row is read instead.
        return std::nullopt;
    }
}

void FindObjectsInBatches(const dao::DatabasePtr& db, const TextSearch& search,
                          const std::function<void(const QList<qint32>&)>& each, SearchPath path) {
    std::optional<QList<qint32>> candidates;
    if (path == SearchPath::Indexed) {
        // Any error of the patterns themselves is the engine's to report, on every path.
        for (const SearchTerm& t : SearchTerms(search.text)) dao::jetLike(QString(), WildcardValue(t.word));
        SearchIndexKeeper::instance().keep(db);
        candidates = IndexCandidates(db, search);
    }
    if (!candidates) {
        each(readMasters(db, TextSearchQuery(search), search.filterBy));
        return;
    }
    // The candidates in ascending order, a small first batch so that the first rows show at once;
    // a master reached from several batches is handed once.
    std::sort(candidates->begin(), candidates->end());
    QSet<qint32> handed;
    qsizetype at = 0;
    qsizetype size = kFirstBatch;
    do {
        const QList<qint32> chunk = candidates->mid(at, size);
        QList<qint32> found;
        for (qint32 id : readMasters(db, TextSearchQuery(search, chunk), search.filterBy)) {
            if (!handed.contains(id)) {
                handed.insert(id);
                found << id;
            }
        }
        if (!found.isEmpty() || at == 0) each(found);
        at += size;
        size = kLaterBatch;
    } while (at < candidates->size());
}

QList<qint32> FindObjects(const dao::DatabasePtr& db, const TextSearch& search, SearchPath path) {
    QList<qint32> all;
    FindObjectsInBatches(
        db, search, [&](const QList<qint32>& batch) { all += batch; }, path);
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
