#include "platform/dao/SchemaSql.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"

namespace dao::schema {

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool isTextType(DataType t) { return t == DataType::Text || t == DataType::Memo; }

void checkName(const QString& name) {
    // The engine's rule: up to 64 characters, no leading blank, none of . ! ` [ ] and no control characters.
    bool ok = !name.isEmpty() && name.size() <= 64 && !name.startsWith(QLatin1Char(' '));
    for (QChar c : name) {
        if (c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']' || c.unicode() < 32) ok = false;
    }
    if (!ok) throw DaoError(jet::InvalidName, QStringLiteral("'%1' is not a valid name.").arg(name));
}

static QString typeSql(const FieldDef& f) {
    switch (f.type) {
        case DataType::Boolean:
            return QStringLiteral("BOOLEAN");
        case DataType::Byte:
            return QStringLiteral("BYTE");
        case DataType::Integer:
            return QStringLiteral("SMALLINT");
        case DataType::Long:
            return QStringLiteral("INTEGER");
        case DataType::Date:
            return QStringLiteral("DATETIME");
        case DataType::Text: {
            const int size = f.size > 0 ? f.size : kDefaultTextSize;
            return (f.allowZeroLength ? QStringLiteral("TEXT(%1)") : QStringLiteral("TEXT NONEMPTY(%1)"))
                .arg(size);
        }
        case DataType::Memo:
            return f.allowZeroLength ? QStringLiteral("LONGTEXT") : QStringLiteral("LONGTEXT NONEMPTY");
    }
    throw DaoError(jet::InvalidFieldType, QStringLiteral("Invalid field data type."));
}

QString columnSql(const FieldDef& f, bool inPrimaryKey) {
    checkName(f.name);
    if (f.type == DataType::Text && (f.size < 0 || f.size > kDefaultTextSize)) {
        throw DaoError(jet::InvalidArgument, QStringLiteral("Invalid argument."));
    }
    const QString col = quoteIdent(f.name);
    QString sql = col + QLatin1Char(' ') + typeSql(f);
    if (isTextType(f.type)) {
        sql += QStringLiteral(" COLLATE ") + QLatin1String(kCollation);
        if (f.type == DataType::Text) {
            sql += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
                       .arg(quoteIdent(QStringLiteral("size_") + f.name), col)
                       .arg(f.size > 0 ? f.size : kDefaultTextSize);
        }
        if (!f.allowZeroLength) {
            sql += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) > 0)")
                       .arg(quoteIdent(QStringLiteral("empty_") + f.name), col);
        }
    }
    if (inPrimaryKey) {
        sql += QStringLiteral(" CONSTRAINT %1 CHECK (%2 IS NOT NULL)")
                   .arg(quoteIdent(QStringLiteral("pk_") + f.name), col);
    }
    return sql;
}

QString createTableSql(const TableDef& def) {
    checkName(def.name);
    QStringList primaryCols;
    for (const IndexDef& i : def.indexes) {
        if (i.primary) primaryCols += i.fields;
    }
    QStringList cols;
    for (const FieldDef& f : def.fields) {
        bool pk = false;
        for (const QString& p : primaryCols) pk = pk || p.compare(f.name, Qt::CaseInsensitive) == 0;
        cols << columnSql(f, pk);
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(def.name), cols.join(QStringLiteral(", ")));
}

QString indexSqlName(const QString& table, const IndexDef& index) {
    return table + QLatin1Char('!') + index.name + (index.primary ? QStringLiteral("!P") : QString());
}

QString createIndexSql(const QString& table, const IndexDef& index) {
    checkName(index.name);
    if (index.fields.isEmpty())
        throw DaoError(jet::InvalidArgument, QStringLiteral("An index needs a field."));
    QStringList cols;
    for (const QString& f : index.fields) cols << quoteIdent(f);
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique || index.primary ? QStringLiteral("UNIQUE ") : QString(),
             quoteIdent(indexSqlName(table, index)), quoteIdent(table), cols.join(QStringLiteral(", ")));
}

bool parseColumnType(const QString& declType, FieldDef& f) {
    QString t = declType.trimmed().toUpper();
    int size = 0;
    const qsizetype open = t.indexOf(QLatin1Char('('));
    if (open >= 0) {
        size = t.mid(open + 1, t.indexOf(QLatin1Char(')')) - open - 1).trimmed().toInt();
        t = t.left(open).trimmed();
    }
    const QStringList words = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    const QString w = words.first();
    f.allowZeroLength = !words.contains(QStringLiteral("NONEMPTY"));
    f.size = 0;
    if (w == u"BOOLEAN")
        f.type = DataType::Boolean;
    else if (w == u"BYTE")
        f.type = DataType::Byte;
    else if (w == u"SMALLINT")
        f.type = DataType::Integer;
    else if (w == u"INTEGER")
        f.type = DataType::Long;
    else if (w == u"DATETIME")
        f.type = DataType::Date;
    else if (w == u"TEXT")
        f.type = DataType::Text, f.size = size > 0 ? size : kDefaultTextSize;
    else if (w == u"LONGTEXT")
        f.type = DataType::Memo;
    else
        return false;
    if (!isTextType(f.type)) f.allowZeroLength = false;
    return true;
}

bool parseIndexName(const QString& sqliteName, QString& indexName, bool& primary) {
    const QStringList parts = sqliteName.split(QLatin1Char('!'));
    if (parts.size() < 2 || parts.size() > 3) return false;
    indexName = parts[1];
    primary = parts.size() == 3 && parts[2] == u"P";
    return true;
}

bool isSystemTable(const QString& name) {
    // "__klv" names are the layer's own: the system values and the text indexes.
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("__klv"), Qt::CaseInsensitive);
}

}  // namespace dao::schema
