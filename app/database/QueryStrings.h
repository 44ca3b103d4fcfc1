// The query builders through which the program reads the document database and finds the
// rows it then changes. Every value travels as a named parameter of a "PARAMETERS" head;
// only table names are joined into a text, and only names of the program's own tables.
// The builders let engine errors (DaoError) through to their callers, apart from the two
// identifier rules.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

#include "platform/dao/DaoTypes.h"
#include "platform/dao/QueryDef.h"

namespace klv {

// A composed query: the text that runs and the values bound to its parameters, by name, in
// the order they are set.
struct ComposedQuery {
    QString sql;
    QList<std::pair<QString, QVariant>> bindings;
};

// " order by ObjectName ASC" for exactly "ASC", " order by ObjectName DESC" for exactly
// "DESC", nothing for any other value.
QString OrderingSuffix(const QString& ordering);

// The bindings RunParamQuery makes for a text and its values: the n-th bracketed name of
// the head (the text up to its first ";") gets values[n]. Throws DaoError when the head
// names more parameters than there are values, or a "[" has no "]".
QList<std::pair<QString, QVariant>> ParamBindings(const QString& sql, const QVariantList& values);

// Runs a composed query's text with its bindings.
dao::RecordsetPtr RunComposed(const dao::DatabasePtr& db, const ComposedQuery& query);
// Runs a select once and hands each row to each, keeping none (QueryDef::ReadRows).
void ReadComposed(const dao::DatabasePtr& db, const ComposedQuery& query,
                  const std::function<void(const dao::RowValues&)>& each);

// One query of the program: query(db, values...) runs it and returns its recordset;
// query.text(values...) composes its text and bindings without a database.
template <typename... Args>
class ParamQuery {
public:
    using Compose = ComposedQuery (*)(Args...);
    constexpr explicit ParamQuery(Compose compose) : compose_(compose) {}
    ComposedQuery text(Args... args) const { return compose_(args...); }
    dao::RecordsetPtr operator()(const dao::DatabasePtr& db, Args... args) const {
        return RunComposed(db, compose_(args...));
    }

private:
    Compose compose_;
};

// A table of the program's, opened whole as an updatable recordset. A name that is not one
// of the program's tables is refused (DaoError 3078) and never joined into a text.
dao::RecordsetPtr OpenTable(const dao::DatabasePtr& db, const QString& table);
// The greatest ObjectID (AnnoID) plus 1; 1 for an empty table; 0 when the query fails
// (for instance a missing table); never throws.
qint32 GetNextObjectID(const dao::DatabasePtr& db);
qint32 GetNextAnnoID(const dao::DatabasePtr& db);

// True when table Object holds a row; found through the ObjectID index, not by counting.
bool HasObjectRows(const dao::DatabasePtr& db);

// (objectId)
extern const ParamQuery<qint32> QueryObjectByID;
// (pattern, name, filter, exclude). The pattern is the engine's LIKE: a container path or a
// name put into it goes through LikeLiteral first, or its "*", "?", "#" and "[" act as wildcards.
extern const ParamQuery<const QString&, const QString&, const QString&, bool> QueryObjectsByContainerLike;

// Text that a LIKE pattern matches only as itself: "[", "*", "?" and "#" become "[[]", "[*]",
// "[?]" and "[#]". A folder named "2004*" then no longer matches its sibling "2004-old".
QString LikeLiteral(const QString& text);
// (masterId)
extern const ParamQuery<qint32> QueryObjectsByMasterID;
// (name, type, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByNameAndType;
// (type, ordering)
extern const ParamQuery<const QString&, const QString&> QueryObjectsByType;
// (filePath, ordering)
extern const ParamQuery<const QString&, const QString&> QueryObjectsByFilePath;
// (container, type, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainer;
// (container, name, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerAndName;
// (container, filePath, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerAndFilePath;
// (name, filePath, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByNameAndFilePath;
// (name, ordering)
extern const ParamQuery<const QString&, const QString&> QueryObjectsByName;
// (container, type, ordering)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerExcludingType;
// (objectId, kind, version, volName)
extern const ParamQuery<qint32, const QString&, const QString&, const QString&> QueryMigrationVersions;
// (objectId)
extern const ParamQuery<qint32> QueryMigrationByObjectID;
// (subtype, when, status)
extern const ParamQuery<const QString&, const QDateTime&, const QString&> QueryDueRemindersToDos;
// (annoId)
extern const ParamQuery<qint32> QueryAnnotationByID;
// (loginName, storedPassword)
extern const ParamQuery<const QString&, const QString&> QueryUserLogin;
// (table, volName, exact); this and the two below refuse a table that is not one of the
// program's with DaoError 3078.
extern const ParamQuery<const QString&, const QString&, bool> QueryVolNamesAndLabels;
// (table)
extern const ParamQuery<const QString&> QueryDistinctVolNames;
// (subtype)
extern const ParamQuery<const QString&> QueryStorageLocations;
// (table, volName, label)
extern const ParamQuery<const QString&, const QString&, const QString&> QueryByVolNameAndLabel;
// (pObjId, aObjId)
extern const ParamQuery<qint32, qint32> QueryAssociation;
// (ids): the Object rows whose ObjectID is one of ids, in no particular order. The list travels
// as one bound value, so one query serves any number of rows.
extern const ParamQuery<const QList<qint32>&> QueryObjectsByIDs;
// (ids, value): sets Favourite to value on the Object rows whose ObjectID is one of ids.
extern const ParamQuery<const QList<qint32>&, const QString&> UpdateFavourite;

// A text without parameters, opened directly on the database.
dao::RecordsetPtr OpenQuery(const dao::DatabasePtr& db, const QString& sql);
// A parameter query the caller composed: the n-th bracketed name of its head gets values[n].
// A text without ";" runs unbound and needs no values.
dao::RecordsetPtr RunParamQuery(const dao::DatabasePtr& db, const QString& sql,
                                const QVariantList& values = QVariantList());
// Runs a composed action query; returns the number of rows it changed.
long long ExecuteComposed(const dao::DatabasePtr& db, const ComposedQuery& query);

}  // namespace klv
