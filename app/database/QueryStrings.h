#pragma once

// The query builders through which the program reads the document database and finds the
// rows it then changes. Every value travels as a named parameter of a "PARAMETERS" head;
// only table names are joined into a text, and only names of the program's own tables.
// The builders let engine errors (DaoError) through to their callers, apart from the two
// identifier rules.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

#include "platform/dao/DaoTypes.h"

namespace klv {

// A composed query: the text that runs and the values bound to its parameters, by name, in
// the order they are set.
struct ComposedQuery {
    QString sql;
    QList<std::pair<QString, QVariant>> bindings;
};

// The texts the fixed builders run, composed without a database (the builders below run
// exactly these).
namespace querytext {

// " order by ObjectName ASC" for exactly "ASC", " order by ObjectName DESC" for exactly
// "DESC", nothing for any other value.
QString OrderingSuffix(const QString& ordering);

ComposedQuery QueryObjectByID(qint32 objectId);
ComposedQuery QueryObjectsByContainerLike(const QString& pattern, const QString& name, const QString& filter,
                                          bool exclude);
ComposedQuery QueryObjectsByMasterID(qint32 masterId);
ComposedQuery QueryObjectsByNameAndType(const QString& name, const QString& type, const QString& ordering);
ComposedQuery QueryObjectsByType(const QString& type, const QString& ordering);
ComposedQuery QueryObjectsByFilePath(const QString& filePath, const QString& ordering);
ComposedQuery QueryObjectsByContainer(const QString& container, const QString& type, const QString& ordering);
ComposedQuery QueryObjectsByContainerAndName(const QString& container, const QString& name,
                                             const QString& ordering);
ComposedQuery QueryObjectsByContainerAndFilePath(const QString& container, const QString& filePath,
                                                 const QString& ordering);
ComposedQuery QueryObjectsByNameAndFilePath(const QString& name, const QString& filePath,
                                            const QString& ordering);
ComposedQuery QueryObjectsByName(const QString& name, const QString& ordering);
ComposedQuery QueryObjectsByContainerExcludingType(const QString& container, const QString& type,
                                                   const QString& ordering);
ComposedQuery QueryMigrationVersions(qint32 objectId, const QString& kind, const QString& version,
                                     const QString& volName);
ComposedQuery QueryMigrationByObjectID(qint32 objectId);
ComposedQuery QueryDueRemindersToDos(const QString& subtype, const QDateTime& when, const QString& status);
ComposedQuery QueryAnnotationByID(qint32 annoId);
ComposedQuery QueryUserLogin(const QString& loginName, const QString& storedPassword);
// Throw DaoError 3078 for a table that is not one of the program's.
ComposedQuery QueryVolNamesAndLabels(const QString& table, const QString& volName, bool exact);
ComposedQuery QueryDistinctVolNames(const QString& table);
ComposedQuery QueryStorageLocations(const QString& subtype);
// The text and the two values QueryByVolNameAndLabel hands to RunParamQuery.
QString QueryByVolNameAndLabelText(const QString& table);
QVariantList QueryByVolNameAndLabelValues(const QString& volName, const QString& label);
QString QueryAssociationText();

// The bindings RunParamQuery makes for a text and its values: the n-th bracketed name of
// the head (the text up to its first ";") gets values[n]. Throws DaoError when the head
// names more parameters than there are values, or a "[" has no "]".
QList<std::pair<QString, QVariant>> ParamBindings(const QString& sql, const QVariantList& values);

}  // namespace querytext

// A table of the program's, opened whole as an updatable recordset. A name that is not one
// of the program's tables is refused (DaoError 3078) and never joined into a text.
dao::RecordsetPtr OpenTable(const dao::DatabasePtr& db, const QString& table);
// The greatest ObjectID (AnnoID) plus 1; 1 for an empty table; 0 when the query fails
// (for instance a missing table); never throws.
qint32 GetNextObjectID(const dao::DatabasePtr& db);
qint32 GetNextAnnoID(const dao::DatabasePtr& db);

dao::RecordsetPtr QueryObjectByID(const dao::DatabasePtr& db, qint32 objectId);
dao::RecordsetPtr QueryObjectsByContainerLike(const dao::DatabasePtr& db, const QString& pattern,
                                              const QString& name, const QString& filter, bool exclude);
dao::RecordsetPtr QueryObjectsByMasterID(const dao::DatabasePtr& db, qint32 masterId);
dao::RecordsetPtr QueryObjectsByNameAndType(const dao::DatabasePtr& db, const QString& name,
                                            const QString& type, const QString& ordering);
dao::RecordsetPtr QueryObjectsByType(const dao::DatabasePtr& db, const QString& type,
                                     const QString& ordering);
dao::RecordsetPtr QueryObjectsByFilePath(const dao::DatabasePtr& db, const QString& filePath,
                                         const QString& ordering);
dao::RecordsetPtr QueryObjectsByContainer(const dao::DatabasePtr& db, const QString& container,
                                          const QString& type, const QString& ordering);
dao::RecordsetPtr QueryObjectsByContainerAndName(const dao::DatabasePtr& db, const QString& container,
                                                 const QString& name, const QString& ordering);
dao::RecordsetPtr QueryObjectsByContainerAndFilePath(const dao::DatabasePtr& db, const QString& container,
                                                     const QString& filePath, const QString& ordering);
dao::RecordsetPtr QueryObjectsByNameAndFilePath(const dao::DatabasePtr& db, const QString& name,
                                                const QString& filePath, const QString& ordering);
dao::RecordsetPtr QueryObjectsByName(const dao::DatabasePtr& db, const QString& name,
                                     const QString& ordering);
dao::RecordsetPtr QueryObjectsByContainerExcludingType(const dao::DatabasePtr& db, const QString& container,
                                                       const QString& type, const QString& ordering);
dao::RecordsetPtr QueryMigrationVersions(const dao::DatabasePtr& db, qint32 objectId, const QString& kind,
                                         const QString& version, const QString& volName);
dao::RecordsetPtr QueryMigrationByObjectID(const dao::DatabasePtr& db, qint32 objectId);
dao::RecordsetPtr QueryDueRemindersToDos(const dao::DatabasePtr& db, const QString& subtype,
                                         const QDateTime& when, const QString& status);
dao::RecordsetPtr QueryAnnotationByID(const dao::DatabasePtr& db, qint32 annoId);
dao::RecordsetPtr QueryUserLogin(const dao::DatabasePtr& db, const QString& loginName,
                                 const QString& storedPassword);
dao::RecordsetPtr QueryVolNamesAndLabels(const dao::DatabasePtr& db, const QString& table,
                                         const QString& volName, bool exact);
dao::RecordsetPtr QueryDistinctVolNames(const dao::DatabasePtr& db, const QString& table);
dao::RecordsetPtr QueryStorageLocations(const dao::DatabasePtr& db, const QString& subtype);
dao::RecordsetPtr QueryByVolNameAndLabel(const dao::DatabasePtr& db, const QString& table,
                                         const QString& volName, const QString& label);
dao::RecordsetPtr QueryAssociation(const dao::DatabasePtr& db, qint32 pObjId, qint32 aObjId);

// A text without parameters, opened directly on the database.
dao::RecordsetPtr OpenQuery(const dao::DatabasePtr& db, const QString& sql);
// A parameter query the caller composed: the n-th bracketed name of its head gets values[n].
// A text without ";" runs unbound and needs no values.
dao::RecordsetPtr RunParamQuery(const dao::DatabasePtr& db, const QString& sql,
                                const QVariantList& values = QVariantList());
// Runs a composed query's text with its bindings.
dao::RecordsetPtr RunComposed(const dao::DatabasePtr& db, const ComposedQuery& query);
// The same for an action query; returns the number of rows it changed.
long long ExecuteComposed(const dao::DatabasePtr& db, const ComposedQuery& query);

}  // namespace klv
