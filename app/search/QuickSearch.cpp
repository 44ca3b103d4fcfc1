#include "app/search/QuickSearch.h"

#include "app/search/SearchText.h"
#include "platform/dao/QueryDef.h"

namespace klv {

namespace {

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

ComposedQuery TextSearchQuery(const TextSearch& search) {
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
    const QString files = kind("Modified", "Electronic Files");
    const QString memos = kind("RegisteredOn", "Memo");
    const QString links = kind("RegisteredOn", "Internet Links");
    QString where;
    if (search.filterBy == u"Electronic Files") {
        where = files;
    } else if (search.filterBy == u"Memo") {
        where = memos;
    } else if (search.filterBy == u"Internet Links") {
        where = links;
    } else {
        where = QStringLiteral("(") + files + QStringLiteral(" or ") + memos + QStringLiteral(" or ") +
                links + QStringLiteral(")");
    }
    limitTo(search.location, head, where, b);
    return ComposedQuery{head + QStringLiteral(";") + mastersOf(QStringLiteral("Object as o where ") + where),
                         b};
}

QList<qint32> FindObjects(const dao::DatabasePtr& db, const TextSearch& search, SearchPath /*path*/) {
    return readMasters(db, TextSearchQuery(search), search.filterBy);
}

QList<qint32> FindObjectsByDate(const dao::DatabasePtr& db, const DateSearch& search) {
    return readMasters(db, DateSearchQuery(search), search.filterBy);
}

}  // namespace klv
