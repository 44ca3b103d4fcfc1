#include "app/search/AdvancedSearch.h"

#include <algorithm>
#include <vector>

#include "app/database/ObjectTypes.h"
#include "app/database/settings/LocaleObj.h"
#include "app/search/SearchText.h"

namespace klv {

namespace {

const char* const kOperatorTexts[] = {"", "AND", "OR", "NOT", "OR NOT"};

// The text between two pieces for an operator.
QString connector(SearchOperator op) {
    switch (op) {
        case SearchOperator::Or:
            return QStringLiteral(") OR ");
        case SearchOperator::Not:
            return QStringLiteral(" AND (NOT");
        case SearchOperator::OrNot:
            return QStringLiteral(") OR (NOT");
        default:
            return QStringLiteral(" AND ");
    }
}

// a, c, b, balanced: an OR wraps everything before it, a NOT what follows.
QString join(const QString& a, const QString& c, const QString& b) {
    QString r = a + c + b;
    if (c.contains(u'(')) r += u')';
    if (c.contains(u')')) r.prepend(u'(');
    return r;
}

bool anyType(const QString& type) {
    const QString t = type.trimmed();
    return t.isEmpty() || t == u"," || t == u"All";
}

// Memo subtypes are kept in column Type, the other kinds in ObjectType.
QString typeColumn(const QString& type) {
    for (const char* memo :
         {memotype::Reminder, memotype::ToDo, memotype::Notes, memotype::PaperDocs, memotype::MiscItems}) {
        if (type == QLatin1String(memo)) return QStringLiteral("Type");
    }
    return QStringLiteral("ObjectType");
}

struct Assembly {
    QStringList declarations;
    QList<std::pair<QString, QVariant>> bindings;
    QStringList patterns;

    void declare(const QString& name, const char* type, const QVariant& value) {
        declarations << QStringLiteral("[%1] %2").arg(name, QLatin1String(type));
        bindings.append({name, value});
    }

    // The words of text over expression, all matched in one pass over each row. An empty column
    // matches no word, so that NOT before the piece takes its item in.
    QString likePiece(const QString& text, const char* column, const char* expression) {
        const WordCriteria c =
            WordCriteriaFor(SearchTerms(text), QLatin1String(column), QLatin1String(expression));
        declare(c.parameter, "string", c.value);
        patterns << c.patterns;
        return QStringLiteral("(Object.%1 is not null and ").arg(QLatin1String(column)) + c.criteria + u')';
    }

    QString namePiece(const NameCriterion& c) {
        QString term;
        const QString name = c.name.trimmed();
        if (!name.isEmpty()) {
            term = QStringLiteral("(Object.ObjectName like [pName])");
            patterns << (name.contains(u"*.*") ? QStringLiteral("*") : name);
            declare(QStringLiteral("pName"), "string", patterns.last());
        }
        if (!anyType(c.type)) {
            const QString type = c.type.trimmed();
            const QString t = QStringLiteral("(Object.%1 = [pType])").arg(typeColumn(type));
            term = term.isEmpty() ? t : term + QStringLiteral(" AND ") + t;
            declare(QStringLiteral("pType"), "string", type);
        }
        if (term.isEmpty()) term = QStringLiteral("(Object.ObjectName like '*')");
        return QStringLiteral("(") + term + QStringLiteral(")");
    }

    // From the first moment of the first day up to, not including, the day after the last. The
    // last day a date box offers, 31/12/9999, has no day after it that is written as a date (a
    // fifth digit of the year sorts before every real date): it ends at its last second instead.
    QString datePiece(const DateCriterion& c) {
        const QString column = QStringLiteral("Object.") + DateColumnName(c.column);
        const QDate after = c.to.addDays(1);
        const bool lastDay = !after.isValid() || after.year() > 9999;
        declare(QStringLiteral("pDateFrom"), "DateTime", QDateTime(c.from, QTime(0, 0)));
        declare(QStringLiteral("pDateTo"), "DateTime",
                lastDay ? QDateTime(c.to, QTime(23, 59, 59)) : QDateTime(after, QTime(0, 0)));
        return QStringLiteral("(%1 is not null and %1 >= [pDateFrom] and %1 %2 [pDateTo])")
            .arg(column, lastDay ? QStringLiteral("<=") : QStringLiteral("<"));
    }

    // Items on that medium, themselves or through an archived or migrated version. A medium not
    // recorded is not that medium, so that NOT takes its item in.
    QString mediaClause(const AdvancedCriteria& c) {
        QString migration;
        QString object;
        if (c.label) {
            declare(QStringLiteral("pLabel"), "string", *c.label);
            migration = QStringLiteral(" coalesce(Migration.Label = [pLabel], 0)");
            object = QStringLiteral(" coalesce(Object.Label = [pLabel], 0)");
        }
        if (c.volName) {
            declare(QStringLiteral("pVolName"), "string", *c.volName);
            const QString m = QStringLiteral(" coalesce(Migration.VolName = [pVolName], 0) ");
            const QString o = QStringLiteral(" coalesce(Object.VolName = [pVolName], 0) ");
            const QString op = connector(c.labelOp);
            migration = migration.isEmpty() ? m : join(migration, op, m);
            object = object.isEmpty() ? o : join(object, op, o);
        }
        if (migration.isEmpty()) return QString();
        return QStringLiteral(
                   "(EXISTS (Select ObjectID from Migration where Object.ObjectID = "
                   "Migration.ObjectID AND (") +
               migration + QStringLiteral(")) OR (") + object + QStringLiteral("))");
    }
};

// A row never marked counts as "No", so that NOT over the group takes it in.
const char* const kStatusConditions[] = {
    "( coalesce(Object.Migrated, 'No') <> 'No' )", " coalesce(Object.Archived, 'No') <> 'No' ",
    " coalesce(Object.Restored, 'No') <> 'No' ", " coalesce(Object.Published, 'No') <> 'No' "};
const char* const kStatusWords[] = {" Migrated ", " Archived ", " Restored ", " Published "};

// The status rows as one group; NOT on its first ticked row negates the whole group.
QString statusGroup(const StatusCriterion& rows, SearchOperator& groupOp) {
    QString t;
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        if (!rows[i].ticked) continue;
        const QString condition = QLatin1String(kStatusConditions[i]);
        if (first) {
            groupOp = rows[i].op;
            t = condition;
            first = false;
        } else {
            t = join(t, connector(rows[i].op), condition);
        }
    }
    if (t.isEmpty()) return t;
    if (groupOp == SearchOperator::Not || groupOp == SearchOperator::OrNot) {
        t = QStringLiteral("(NOT (") + t + QStringLiteral("))");
        groupOp = groupOp == SearchOperator::Not ? SearchOperator::And : SearchOperator::Or;
    }
    return t;
}

}  // namespace

SearchOperator OperatorFromText(const QString& text) {
    for (int i = 1; i < 5; ++i)
        if (text == QLatin1String(kOperatorTexts[i])) return static_cast<SearchOperator>(i);
    return SearchOperator::None;
}

QString OperatorText(SearchOperator op) { return QLatin1String(kOperatorTexts[static_cast<int>(op)]); }

QString DateColumnName(DateColumn column) {
    switch (column) {
        case DateColumn::RegisteredOn:
            return QStringLiteral("RegisteredOn");
        case DateColumn::LastAccessed:
            return QStringLiteral("LastAccessed");
        default:
            return QStringLiteral("Modified");
    }
}

bool IsSearchable(const AdvancedCriteria& c) {
    const QString texts[] = {
        c.name ? c.name->name : QString(), c.name ? c.name->type : QString(), c.keywords, c.description,
        c.label.value_or(QString()),       c.volName.value_or(QString())};
    return std::all_of(std::begin(texts), std::end(texts), IsSearchableText);
}

QString NameSummary(const NameCriterion& c) {
    const QString name = c.name.trimmed();
    const QString type = c.type.trimmed();
    if (name.isEmpty() && type.isEmpty()) return QString();
    return name + QStringLiteral(", ") + type + QStringLiteral(", , ");
}

QString DateSummary(const DateCriterion& c) {
    return QStringLiteral("%1 >= %2 AND %1 <= %3")
        .arg(DateColumnName(c.column), FormatShortDate(c.from), FormatShortDate(c.to));
}

QString StatusSummary(const StatusCriterion& rows) {
    QString text;
    for (int i = 0; i < 4; ++i) {
        if (!rows[i].ticked) continue;
        const SearchOperator op = rows[i].op == SearchOperator::None ? SearchOperator::And : rows[i].op;
        text += OperatorText(op) + QLatin1String(kStatusWords[i]);
    }
    return text;
}

QVariantList AdvancedQuery::values() const {
    QVariantList v;
    for (const auto& b : query.bindings) v << b.second;
    return v;
}

AdvancedQuery BuildAdvancedQuery(const AdvancedCriteria& c) {
    Assembly a;
    // The rows top to bottom, each with the operator of its box; a row not in use has no piece.
    // Descriptions of notes are rich text: compared by the text they show.
    struct Row {
        std::optional<QString> piece;
        SearchOperator op;
    };
    std::vector<Row> rows;
    rows.push_back({c.name ? std::optional(a.namePiece(*c.name)) : std::nullopt, c.nameOp});
    rows.push_back({c.date ? std::optional(a.datePiece(*c.date)) : std::nullopt, c.dateOp});
    rows.push_back({c.keywords.trimmed().isEmpty()
                        ? std::nullopt
                        : std::optional(a.likePiece(c.keywords, "Keywords", "Object.Keywords")),
                    c.keywordsOp});
    rows.push_back(
        {c.description.trimmed().isEmpty()
             ? std::nullopt
             : std::optional(a.likePiece(c.description, "Description", "PlainText(Object.Description)")),
         c.descriptionOp});

    // Two rows in use are joined by the operator of the upper one; an empty box leaves the
    // choice to the next row's box.
    QString q;
    SearchOperator pending = SearchOperator::None;
    const auto take = [](Row& row) {
        QString p = *row.piece;
        row.piece.reset();
        return p;
    };
    const auto nextInUse = [&](size_t from) -> Row* {
        for (size_t i = from; i < rows.size(); ++i)
            if (rows[i].piece) return &rows[i];
        return nullptr;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        if (q.isEmpty() && !row.piece) continue;
        // The last row's box counts only when that row is the one piece.
        if (i + 1 == rows.size() && !row.piece) continue;
        if (pending == SearchOperator::None) pending = row.op;
        if (Row* x = nextInUse(i + 1)) {
            const QString left = q.isEmpty() ? take(row) : q;
            q = join(left, connector(pending), take(*x));
            pending = x->op;
        } else if (row.piece) {
            q = take(row);
        }
    }

    const QString media = a.mediaClause(c);
    if (!media.isEmpty()) {
        if (q.isEmpty()) {
            q = media;
        } else {
            const QString op = connector(pending);
            q = q + u' ' + op + u' ' + media;
            if (op.contains(u'(')) q += u')';
            if (op.contains(u')')) q.prepend(u'(');
        }
    }

    if (c.status) {
        SearchOperator groupOp = SearchOperator::None;
        const QString group = statusGroup(*c.status, groupOp);
        if (!group.isEmpty()) q = q.isEmpty() ? group : join(q, connector(groupOp), group);
    }

    AdvancedQuery out;
    if (q.trimmed().isEmpty()) return out;
    out.criteria = q;
    const QString head = a.declarations.isEmpty() ? QString()
                                                  : QStringLiteral("PARAMETERS ") +
                                                        a.declarations.join(QStringLiteral(", ")) + u';';
    // A matching reference lists its master: the masters of the matching rows, each once.
    out.query.sql = head +
                    QStringLiteral(
                        "select m.* from Object as m where m.MasterID = m.ObjectID and m.ObjectID in "
                        "(select Object.MasterID from Object where ") +
                    q + QStringLiteral(") order by m.ObjectID");
    out.query.bindings = a.bindings;
    out.patterns = a.patterns;
    return out;
}

}  // namespace klv
