#include "app/database/QueryStrings.h"

#include "app/database/DbSchema.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

using Bindings = QList<std::pair<QString, QVariant>>;

ComposedQuery make(QString sql, Bindings bindings = {}) {
    return ComposedQuery{std::move(sql), std::move(bindings)};
}

QVariant id(qint32 value) { return QVariant(int(value)); }

// Only the program's own tables are ever named in a query text.
QString checkedTable(const QString& table) {
    const QString known = schema::KnownTableName(table);
    if (known.isEmpty()) {
        throw dao::DaoError(dao::jet::TableNotFound,
                            QStringLiteral("'%1' is not a table of the document database.").arg(table),
                            QStringLiteral("QueryStrings"));
    }
    return known;
}

const dao::DatabasePtr& checkedDb(const dao::DatabasePtr& db) {
    if (!db) throw dao::DaoError(dao::jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return db;
}

// The query of a composed text with its values bound, ready to run.
dao::QueryDefPtr boundQuery(const dao::DatabasePtr& db, const ComposedQuery& query) {
    dao::QueryDefPtr qd = checkedDb(db)->CreateQueryDef(query.sql);
    for (const auto& [name, value] : query.bindings) qd->SetParameter(name, value);
    return qd;
}

qint32 nextId(const dao::DatabasePtr& db, const QString& sql, const QString& column) {
    try {
        if (!db) return 0;
        dao::RecordsetPtr rs = db->OpenRecordset(sql);
        if (rs->IsEOF()) return 1;
        const QVariant max = rs->Field(column);
        rs->Close();
        if (max.isNull() || !max.isValid()) return 1;
        bool ok = false;
        const qint64 value = max.toLongLong(&ok);
        if (!ok) return 0;
        return qint32(value + 1);
    } catch (...) {
        return 0;
    }
}

}  // namespace

namespace querytext {

QString OrderingSuffix(const QString& ordering) {
    if (ordering == QLatin1String("ASC")) return QStringLiteral(" order by ObjectName ASC");
    if (ordering == QLatin1String("DESC")) return QStringLiteral(" order by ObjectName DESC");
    return QString();
}

ComposedQuery QueryObjectByID(qint32 objectId) {
    return make(QStringLiteral("PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]"),
                {{QStringLiteral("ObjID"), id(objectId)}});
}

ComposedQuery QueryObjectsByContainerLike(const QString& pattern, const QString& name, const QString& filter,
                                          bool exclude) {
    QString head = QStringLiteral("PARAMETERS") + QStringLiteral(" [PObjName] string");
    QString statement = QStringLiteral("select * from Object where ObjectContainer LIKE [PObjName]");
    const QString bound = name.isEmpty() ? pattern : pattern + name + QStringLiteral("\\*");
    Bindings b{{QStringLiteral("PObjName"), bound}};
    if (!filter.isEmpty()) {
        head += QStringLiteral(",") + QStringLiteral(" [PFilterBy] string");
        statement += QStringLiteral(" and ") + QStringLiteral(" ObjectType ") +
                     (exclude ? QStringLiteral("<>") : QStringLiteral("=")) + QStringLiteral(" [") +
                     QStringLiteral("PFilterBy") + QStringLiteral("]");
        b.append({QStringLiteral("PFilterBy"), filter});
    }
    return make(head + QStringLiteral(";") + statement, b);
}

ComposedQuery QueryObjectsByMasterID(qint32 masterId) {
    return make(QStringLiteral("PARAMETERS [MID] Long;select * from object where masterid = [MID]"),
                {{QStringLiteral("MID"), id(masterId)}});
}

ComposedQuery QueryObjectsByNameAndType(const QString& name, const QString& type, const QString& ordering) {
    return make(
        QStringLiteral("PARAMETERS [pObjName] string, [pObjType] string;"
                       "select * from Object where ObjectName = [pObjName] and ObjectType = [pObjType]") +
            OrderingSuffix(ordering),
        {{QStringLiteral("pObjName"), name}, {QStringLiteral("pObjType"), type}});
}

ComposedQuery QueryObjectsByType(const QString& type, const QString& ordering) {
    return make(
        QStringLiteral("PARAMETERS [ObjType] string;select * from Object where ObjectType = [ObjType]") +
            OrderingSuffix(ordering),
        {{QStringLiteral("ObjType"), type}});
}

ComposedQuery QueryObjectsByFilePath(const QString& filePath, const QString& ordering) {
    return make(QStringLiteral("PARAMETERS [FPath] string;select * from object where filePath = [FPath]") +
                    OrderingSuffix(ordering),
                {{QStringLiteral("FPath"), filePath}});
}

ComposedQuery QueryObjectsByContainer(const QString& container, const QString& type,
                                      const QString& ordering) {
    QString head = QStringLiteral("PARAMETERS [pContainer] string");
    QString statement = QStringLiteral("select * from object where ObjectContainer = [pContainer]");
    Bindings b{{QStringLiteral("pContainer"), container}};
    if (type.isEmpty()) {
        head += QStringLiteral(";");
    } else {
        head += QStringLiteral(" , [pObjType] string;");
        statement += QStringLiteral(" and ObjectType = [pObjType]");
        b.append({QStringLiteral("pObjType"), type});
    }
    return make(head + statement + OrderingSuffix(ordering), b);
}

ComposedQuery QueryObjectsByContainerAndName(const QString& container, const QString& name,
                                             const QString& ordering) {
    return make(QStringLiteral("PARAMETERS [pContainer] string, [pObjName] string;"
                               "select * from object where ObjectContainer = [pContainer] and ObjectName = "
                               "[pObjName]") +
                    OrderingSuffix(ordering),
                {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjName"), name}});
}

ComposedQuery QueryObjectsByContainerAndFilePath(const QString& container, const QString& filePath,
                                                 const QString& ordering) {
    return make(QStringLiteral("PARAMETERS [pContainer] string, [pFilePath] string;"
                               "select * from object where ObjectContainer = [pContainer] and FilePath = "
                               "[pFilePath]") +
                    OrderingSuffix(ordering),
                {{QStringLiteral("pContainer"), container}, {QStringLiteral("pFilePath"), filePath}});
}

ComposedQuery QueryObjectsByNameAndFilePath(const QString& name, const QString& filePath,
                                            const QString& ordering) {
    return make(
        QStringLiteral("PARAMETERS [pObjectName] string, [pFilePath] string;"
                       "select * from object where ObjectName = [pObjectName] and FilePath = [pFilePath]") +
            OrderingSuffix(ordering),
        {{QStringLiteral("pObjectName"), name}, {QStringLiteral("pFilePath"), filePath}});
}

ComposedQuery QueryObjectsByName(const QString& name, const QString& ordering) {
    return make(
        QStringLiteral("PARAMETERS [pObjName] string;select * from object where ObjectName = [pObjName]") +
            OrderingSuffix(ordering),
        {{QStringLiteral("pObjName"), name}});
}

ComposedQuery QueryObjectsByContainerExcludingType(const QString& container, const QString& type,
                                                   const QString& ordering) {
    return make(QStringLiteral("PARAMETERS [pContainer] string , [pObjType] string;"
                               "select * from object where ObjectContainer = [pContainer] and objecttype <> "
                               "[pObjType]") +
                    OrderingSuffix(ordering),
                {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjType"), type}});
}

ComposedQuery QueryMigrationVersions(qint32 objectId, const QString& kind, const QString& version,
                                     const QString& volName) {
    QString head = QStringLiteral(" PARAMETERS [pObjID] Long, [pType] string");
    QString statement =
        QStringLiteral("Select * from Migration where ObjectID = [pObjID] and type = [pType]");
    Bindings b{{QStringLiteral("pObjID"), id(objectId)}, {QStringLiteral("pType"), kind}};
    if (!version.isEmpty()) {
        head += QStringLiteral(" , [pVersion] string");
        statement += QStringLiteral(" and version = [pVersion]");
        b.append({QStringLiteral("pVersion"), version});
    }
    if (!volName.isEmpty()) {
        head += QStringLiteral(" , [pVolName] string");
        statement += QStringLiteral(" and VolName = [pVolName]");
        b.append({QStringLiteral("pVolName"), volName});
    }
    return make(head + QStringLiteral(";") + statement, b);
}

ComposedQuery QueryMigrationByObjectID(qint32 objectId) {
    return make(QStringLiteral(" PARAMETERS [pObjID] Long;Select * from Migration where ObjectID = [pObjID]"),
                {{QStringLiteral("pObjID"), id(objectId)}});
}

ComposedQuery QueryDueRemindersToDos(const QString& subtype, const QDateTime& when, const QString& status) {
    Bindings b{{QStringLiteral("pSubType"), subtype}, {QStringLiteral("pDate1"), when}};
    if (subtype == QLatin1String("Reminder")) {
        return make(QStringLiteral("PARAMETERS [pSubType] string, [pDate1] Date;"
                                   "select * from Object where Type = [pSubType] And objDate1 < [pDate1] and "
                                   "objDate2 > [pDate1] order by objdate2 ASC"),
                    b);
    }
    QString head = QStringLiteral("PARAMETERS [pSubType] string, [pDate1] Date");
    QString statement =
        QStringLiteral("select * from Object where Type = [pSubType] and objDate1 < [pDate1] ");
    if (!status.isEmpty()) {
        head += QStringLiteral(", [pToDoStatus] string");
        statement += QStringLiteral("and filepath <> [pToDoStatus] ");
        b.append({QStringLiteral("pToDoStatus"), status});
    }
    return make(head + QStringLiteral(";") + statement + QStringLiteral("order by objdate2 ASC"), b);
}

ComposedQuery QueryAnnotationByID(qint32 annoId) {
    return make(QStringLiteral("PARAMETERS [pAnnoID] Long;select * from annotation where annoID = [pAnnoID]"),
                {{QStringLiteral("pAnnoID"), id(annoId)}});
}

ComposedQuery QueryUserLogin(const QString& loginName, const QString& storedPassword) {
    return make(
        QStringLiteral("PARAMETERS [pUserID] string, [pPwd] string;"
                       "select * from usertab where loginname = [pUserID] and loginpassword = [pPwd]"),
        {{QStringLiteral("pUserID"), loginName}, {QStringLiteral("pPwd"), storedPassword}});
}

ComposedQuery QueryVolNamesAndLabels(const QString& table, const QString& volName, bool exact) {
    const QString known = checkedTable(table);
    return make(QStringLiteral("PARAMETERS [pTableName] string, [pVolName] string;"
                               "select DISTINCT volname, label from ") +
                    known +
                    (exact ? QStringLiteral(" where volname = [pVolName]")
                           : QStringLiteral(" where volname like [pVolName]")),
                {{QStringLiteral("pTableName"), known}, {QStringLiteral("pVolName"), volName}});
}

ComposedQuery QueryDistinctVolNames(const QString& table) {
    return make(QStringLiteral("select DISTINCT VolName from ") + checkedTable(table));
}

ComposedQuery QueryStorageLocations(const QString& subtype) {
    if (subtype == QLatin1String("*")) {
        return make(
            QStringLiteral("select DISTINCT filePath from object where ObjectType = \"Memo\" and ( type = "
                           "\"PaperDocs\" or type = \"MiscItems\" or type = \"Notes\")"));
    }
    return make(QStringLiteral("PARAMETERS [pSubType] string;select DISTINCT filePath from object where "
                               "ObjectType = \"Memo\" and type = [pSubType]"),
                {{QStringLiteral("pSubType"), subtype}});
}

QString QueryByVolNameAndLabelText(const QString& table) {
    return QStringLiteral("PARAMETERS [pVolName] string, [pLabel] string;select * from ") +
           checkedTable(table) + QStringLiteral(" where volname = [pVolName] and label = [pLabel]");
}

QVariantList QueryByVolNameAndLabelValues(const QString& volName, const QString& label) {
    return {volName.isEmpty() ? QStringLiteral(" ") : volName, label};
}

QString QueryAssociationText() {
    return QStringLiteral(
        "PARAMETERS [pPid] long, [pAid] long;"
        "select * from Associate where PObjID = [pPid] and  AObjID = [pAid]");
}

QList<std::pair<QString, QVariant>> ParamBindings(const QString& sql, const QVariantList& values) {
    Bindings b;
    const int semicolon = sql.indexOf(QLatin1Char(';'));
    if (semicolon < 0) return b;
    const QString head = sql.left(semicolon + 1);
    int pos = 0;
    for (;;) {
        const int open = head.indexOf(QLatin1Char('['), pos);
        if (open < 0) break;
        const int close = head.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            throw dao::DaoError(
                dao::jet::SyntaxError,
                QStringLiteral("Syntax error in the PARAMETERS declaration: '[' without ']'."),
                QStringLiteral("QueryStrings"));
        }
        const int k = int(b.size());
        if (k >= values.size()) {
            throw dao::DaoError(dao::jet::TooFewParameters,
                                QStringLiteral("Too few parameters. Expected %1.").arg(k + 1),
                                QStringLiteral("QueryStrings"));
        }
        b.append({head.mid(open + 1, close - open - 1), values.at(k)});
        pos = close + 1;
    }
    return b;
}

}  // namespace querytext

dao::RecordsetPtr RunComposed(const dao::DatabasePtr& db, const ComposedQuery& query) {
    return boundQuery(db, query)->OpenRecordset();
}

long long ExecuteComposed(const dao::DatabasePtr& db, const ComposedQuery& query) {
    return boundQuery(db, query)->Execute();
}

dao::RecordsetPtr OpenTable(const dao::DatabasePtr& db, const QString& table) {
    const QString known = checkedTable(table);
    return checkedDb(db)->OpenRecordset(QStringLiteral("select * from ") + known);
}

qint32 GetNextObjectID(const dao::DatabasePtr& db) {
    return nextId(db, QStringLiteral("select MAX(ObjectID) as MaxObjId from Object"),
                  QStringLiteral("MaxObjID"));
}

qint32 GetNextAnnoID(const dao::DatabasePtr& db) {
    return nextId(db, QStringLiteral("select Max(annoID) as MaxAnnoID from annotation"),
                  QStringLiteral("MaxAnnoID"));
}

dao::RecordsetPtr QueryObjectByID(const dao::DatabasePtr& db, qint32 objectId) {
    return RunComposed(db, querytext::QueryObjectByID(objectId));
}

dao::RecordsetPtr QueryObjectsByContainerLike(const dao::DatabasePtr& db, const QString& pattern,
                                              const QString& name, const QString& filter, bool exclude) {
    return RunComposed(db, querytext::QueryObjectsByContainerLike(pattern, name, filter, exclude));
}

dao::RecordsetPtr QueryObjectsByMasterID(const dao::DatabasePtr& db, qint32 masterId) {
    return RunComposed(db, querytext::QueryObjectsByMasterID(masterId));
}

dao::RecordsetPtr QueryObjectsByNameAndType(const dao::DatabasePtr& db, const QString& name,
                                            const QString& type, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByNameAndType(name, type, ordering));
}

dao::RecordsetPtr QueryObjectsByType(const dao::DatabasePtr& db, const QString& type,
                                     const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByType(type, ordering));
}

dao::RecordsetPtr QueryObjectsByFilePath(const dao::DatabasePtr& db, const QString& filePath,
                                         const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByFilePath(filePath, ordering));
}

dao::RecordsetPtr QueryObjectsByContainer(const dao::DatabasePtr& db, const QString& container,
                                          const QString& type, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByContainer(container, type, ordering));
}

dao::RecordsetPtr QueryObjectsByContainerAndName(const dao::DatabasePtr& db, const QString& container,
                                                 const QString& name, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByContainerAndName(container, name, ordering));
}

dao::RecordsetPtr QueryObjectsByContainerAndFilePath(const dao::DatabasePtr& db, const QString& container,
                                                     const QString& filePath, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByContainerAndFilePath(container, filePath, ordering));
}

dao::RecordsetPtr QueryObjectsByNameAndFilePath(const dao::DatabasePtr& db, const QString& name,
                                                const QString& filePath, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByNameAndFilePath(name, filePath, ordering));
}

dao::RecordsetPtr QueryObjectsByName(const dao::DatabasePtr& db, const QString& name,
                                     const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByName(name, ordering));
}

dao::RecordsetPtr QueryObjectsByContainerExcludingType(const dao::DatabasePtr& db, const QString& container,
                                                       const QString& type, const QString& ordering) {
    return RunComposed(db, querytext::QueryObjectsByContainerExcludingType(container, type, ordering));
}

dao::RecordsetPtr QueryMigrationVersions(const dao::DatabasePtr& db, qint32 objectId, const QString& kind,
                                         const QString& version, const QString& volName) {
    return RunComposed(db, querytext::QueryMigrationVersions(objectId, kind, version, volName));
}

dao::RecordsetPtr QueryMigrationByObjectID(const dao::DatabasePtr& db, qint32 objectId) {
    return RunComposed(db, querytext::QueryMigrationByObjectID(objectId));
}

dao::RecordsetPtr QueryDueRemindersToDos(const dao::DatabasePtr& db, const QString& subtype,
                                         const QDateTime& when, const QString& status) {
    return RunComposed(db, querytext::QueryDueRemindersToDos(subtype, when, status));
}

dao::RecordsetPtr QueryAnnotationByID(const dao::DatabasePtr& db, qint32 annoId) {
    return RunComposed(db, querytext::QueryAnnotationByID(annoId));
}

dao::RecordsetPtr QueryUserLogin(const dao::DatabasePtr& db, const QString& loginName,
                                 const QString& storedPassword) {
    return RunComposed(db, querytext::QueryUserLogin(loginName, storedPassword));
}

dao::RecordsetPtr QueryVolNamesAndLabels(const dao::DatabasePtr& db, const QString& table,
                                         const QString& volName, bool exact) {
    return RunComposed(db, querytext::QueryVolNamesAndLabels(table, volName, exact));
}

dao::RecordsetPtr QueryDistinctVolNames(const dao::DatabasePtr& db, const QString& table) {
    return RunComposed(db, querytext::QueryDistinctVolNames(table));
}

dao::RecordsetPtr QueryStorageLocations(const dao::DatabasePtr& db, const QString& subtype) {
    return RunComposed(db, querytext::QueryStorageLocations(subtype));
}

dao::RecordsetPtr QueryByVolNameAndLabel(const dao::DatabasePtr& db, const QString& table,
                                         const QString& volName, const QString& label) {
    return RunParamQuery(db, querytext::QueryByVolNameAndLabelText(table),
                         querytext::QueryByVolNameAndLabelValues(volName, label));
}

dao::RecordsetPtr QueryAssociation(const dao::DatabasePtr& db, qint32 pObjId, qint32 aObjId) {
    return RunParamQuery(db, querytext::QueryAssociationText(), {id(pObjId), id(aObjId)});
}

dao::RecordsetPtr OpenQuery(const dao::DatabasePtr& db, const QString& sql) {
    return checkedDb(db)->OpenRecordset(sql);
}

dao::RecordsetPtr RunParamQuery(const dao::DatabasePtr& db, const QString& sql, const QVariantList& values) {
    checkedDb(db);
    // The bindings are worked out before the engine sees the text, so a bad head never
    // reads past the values.
    return RunComposed(db, ComposedQuery{sql, querytext::ParamBindings(sql, values)});
}

}  // namespace klv
