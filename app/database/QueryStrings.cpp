/*
 * Composes the program's SQL texts and runs them through the DAO layer. Each builder is a
 * ParamQuery whose lambda returns a ComposedQuery, the text plus its named values, without needing
 * a database. RunComposed, ReadComposed and ExecuteComposed then pass through boundQuery, which
 * creates the query definition and sets the values by name. A parameter's name therefore has to
 * agree in the PARAMETERS head, the statement and the binding. Table names cannot be parameters,
 * so checkedTable vets them before they are joined into a text.
 */
#include "app/database/QueryStrings.h"

#include "app/database/DbSchema.h"
#include "app/database/ObjectTypes.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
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
    // The name returned by the schema is what goes into the query text, never the caller's string;
    // an empty result means the table is unknown.
    const QString known = schema::KnownTableName(table);
    if (known.isEmpty()) {
        throw dao::DaoError(dao::jet::TableNotFound,
                            QStringLiteral("'%1' is not a table of the document database.").arg(table),
                            QStringLiteral("QueryStrings"));
    }
    return known;
}

// Turns a null connection into a DaoError, which callers already handle, before it can be
// dereferenced. The result refers to the caller's own pointer and must not outlive it.
const dao::DatabasePtr& checkedDb(const dao::DatabasePtr& db) {
    if (!db) throw dao::DaoError(dao::jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return db;
}

// The query of a composed text with its values bound, ready to run.
dao::QueryDefPtr boundQuery(const dao::DatabasePtr& db, const ComposedQuery& query) {
    dao::QueryDefPtr qd = checkedDb(db)->CreateQueryDef(query.sql);
    // Values are set by name, so their order in the list does not matter to this loop.
    for (const auto& [name, value] : query.bindings) qd->SetParameter(name, value);
    return qd;
}

// Reads one MAX value and adds one: a highest number of 41 gives 42. The result 0 is kept for
// failure, including a null connection or a value that is not a number, so callers can tell it
// from the 1 of an empty table.
qint32 nextId(const dao::DatabasePtr& db, const QString& sql, const QString& column) {
    try {
        if (!db) return 0;
        dao::RecordsetPtr rs = db->OpenRecordset(sql);
        if (rs->IsEOF()) return 1;
        const QVariant max = rs->Field(column);
        rs->Close();
        // MAX over an empty table still returns one row, holding Null, so the IsEOF test above
        // does not catch that case.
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

// The results begin with a space because they are appended straight after a closing bracket. The
// caller's word is only compared and never joined into the text, so lower-case "asc" simply gives
// no ordering.
QString OrderingSuffix(const QString& ordering) {
    if (ordering == QLatin1String("ASC")) return QStringLiteral(" order by ObjectName ASC");
    if (ordering == QLatin1String("DESC")) return QStringLiteral(" order by ObjectName DESC");
    return QString();
}

// For "PARAMETERS [pPid] long, [pAid] long;select ..." with the values 7 and 9, the first "[" is
// at 11 and its "]" at 16, so mid(12, 4) gives pPid, bound to 7; the search resumes at 17 and
// binds pAid to 9. Surplus values are ignored.
QList<std::pair<QString, QVariant>> ParamBindings(const QString& sql, const QVariantList& values) {
    Bindings b;
    const int semicolon = sql.indexOf(QLatin1Char(';'));
    if (semicolon < 0) return b;
    // Only the head is scanned. The same names appear in brackets again in the statement, and
    // counting those would use up values a second time.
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
        // The number of bindings so far is the index of the next value. The error names the first
        // one missing: three names with one value report "Expected 2", not 3.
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

// Works in a single pass, so the brackets it adds are not escaped again, as they would be by one
// replacement after another. "a#1[b]" becomes "a[#]1[[]b]"; a "]" alone has no special meaning and
// stays as it is.
QString LikeLiteral(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'[' || c == u'*' || c == u'?' || c == u'#') {
            out += QLatin1Char('[');
            out += c;
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

// The lambdas of these builders capture nothing, because ParamQuery stores a plain function
// pointer. A builder that needs more input has to take it as an argument.
const ParamQuery<qint32> QueryObjectByID{[](qint32 objectId) -> ComposedQuery {
    return make(QStringLiteral("PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]"),
                {{QStringLiteral("ObjID"), id(objectId)}});
}};

// Head, statement and bindings grow together: a parameter added to one has to be added to the
// other two.
const ParamQuery<const QString&, const QString&, const QString&, bool> QueryObjectsByContainerLike{
    [](const QString& pattern, const QString& name, const QString& filter, bool exclude) -> ComposedQuery {
        QString head = QStringLiteral("PARAMETERS") + QStringLiteral(" [PObjName] string");
        QString statement = QStringLiteral("select * from Object where ObjectContainer LIKE [PObjName]");
        // With a name the search covers what lies below that container: "Root\" and "Letters" give
        // "Root\Letters\*", which does not match "Root\Letters" itself. Without a name the pattern
        // is used as it stands. Nothing is escaped here.
        const QString bound = name.isEmpty() ? pattern : pattern + name + QStringLiteral("\\*");
        Bindings b{{QStringLiteral("PObjName"), bound}};
        // An empty filter drops the type condition altogether, and exclude then has no effect.
        // With the filter "Memo", exclude set to true gives ObjectType <> [PFilterBy], and false
        // gives the = form.
        if (!filter.isEmpty()) {
            head += QStringLiteral(",") + QStringLiteral(" [PFilterBy] string");
            statement += QStringLiteral(" and ") + QStringLiteral(" ObjectType ") +
                         (exclude ? QStringLiteral("<>") : QStringLiteral("=")) + QStringLiteral(" [") +
                         QStringLiteral("PFilterBy") + QStringLiteral("]");
            b.append({QStringLiteral("PFilterBy"), filter});
        }
        return make(head + QStringLiteral(";") + statement, b);
    }};

// Matches on masterid alone and sets no order, so callers must not rely on the sequence of the
// rows.
const ParamQuery<qint32> QueryObjectsByMasterID{[](qint32 masterId) -> ComposedQuery {
    return make(QStringLiteral("PARAMETERS [MID] Long;select * from object where masterid = [MID]"),
                {{QStringLiteral("MID"), id(masterId)}});
}};

// There is no container condition, so objects of the same name and type in different containers
// are all returned.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByNameAndType{
    [](const QString& name, const QString& type, const QString& ordering) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [pObjName] string, [pObjType] string;"
                           "select * from Object where ObjectName = [pObjName] and ObjectType = [pObjType]") +
                OrderingSuffix(ordering),
            {{QStringLiteral("pObjName"), name}, {QStringLiteral("pObjType"), type}});
    }};

// The ordering is part of the text, not a bound value, because a parameter can stand for a value
// but not for an order by clause.
const ParamQuery<const QString&, const QString&> QueryObjectsByType{
    [](const QString& type, const QString& ordering) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [ObjType] string;select * from Object where ObjectType = [ObjType]") +
                OrderingSuffix(ordering),
            {{QStringLiteral("ObjType"), type}});
    }};

// An equality test, not LIKE: the path is passed as it is, and running it through LikeLiteral
// would stop a path with "#" or "[" from matching.
const ParamQuery<const QString&, const QString&> QueryObjectsByFilePath{
    [](const QString& filePath, const QString& ordering) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [FPath] string;select * from object where filePath = [FPath]") +
                OrderingSuffix(ordering),
            {{QStringLiteral("FPath"), filePath}});
    }};

// Finds the objects directly in one container; those in containers below it have a different
// ObjectContainer and are not matched.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainer{
    [](const QString& container, const QString& type, const QString& ordering) -> ComposedQuery {
        QString head = QStringLiteral("PARAMETERS [pContainer] string");
        QString statement = QStringLiteral("select * from object where ObjectContainer = [pContainer]");
        Bindings b{{QStringLiteral("pContainer"), container}};
        // An empty type means objects of every type. Each branch has to close the head with its
        // own ";", since the statement is appended directly after it.
        if (type.isEmpty()) {
            head += QStringLiteral(";");
        } else {
            head += QStringLiteral(" , [pObjType] string;");
            statement += QStringLiteral(" and ObjectType = [pObjType]");
            b.append({QStringLiteral("pObjType"), type});
        }
        return make(head + statement + OrderingSuffix(ordering), b);
    }};

// The container is compared whole, so the name is looked up in that one container and not in those
// below it.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerAndName{
    [](const QString& container, const QString& name, const QString& ordering) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [pContainer] string, [pObjName] string;"
                           "select * from object where ObjectContainer = [pContainer] and ObjectName = "
                           "[pObjName]") +
                OrderingSuffix(ordering),
            {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjName"), name}});
    }};

// Both values must match, so the same file path recorded under another container is not found.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerAndFilePath{
    [](const QString& container, const QString& filePath, const QString& ordering) -> ComposedQuery {
        return make(QStringLiteral("PARAMETERS [pContainer] string, [pFilePath] string;"
                                   "select * from object where ObjectContainer = [pContainer] and FilePath = "
                                   "[pFilePath]") +
                        OrderingSuffix(ordering),
                    {{QStringLiteral("pContainer"), container}, {QStringLiteral("pFilePath"), filePath}});
    }};

// Looks across containers: the name and file path decide, wherever the object is placed.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByNameAndFilePath{
    [](const QString& name, const QString& filePath, const QString& ordering) -> ComposedQuery {
        return make(QStringLiteral(
                        "PARAMETERS [pObjectName] string, [pFilePath] string;"
                        "select * from object where ObjectName = [pObjectName] and FilePath = [pFilePath]") +
                        OrderingSuffix(ordering),
                    {{QStringLiteral("pObjectName"), name}, {QStringLiteral("pFilePath"), filePath}});
    }};

// The widest of the name lookups, limited by neither container nor type, so callers should expect
// more than one row.
const ParamQuery<const QString&, const QString&> QueryObjectsByName{
    [](const QString& name, const QString& ordering) -> ComposedQuery {
        return make(QStringLiteral(
                        "PARAMETERS [pObjName] string;select * from object where ObjectName = [pObjName]") +
                        OrderingSuffix(ordering),
                    {{QStringLiteral("pObjName"), name}});
    }};

// The <> test also drops rows whose objecttype is Null, as SQL comparisons with Null are never
// true.
const ParamQuery<const QString&, const QString&, const QString&> QueryObjectsByContainerExcludingType{
    [](const QString& container, const QString& type, const QString& ordering) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [pContainer] string , [pObjType] string;"
                           "select * from object where ObjectContainer = [pContainer] and objecttype <> "
                           "[pObjType]") +
                OrderingSuffix(ordering),
            {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjType"), type}});
    }};

// Version and volName are optional independently of each other, giving four possible texts. An
// empty string means "do not restrict", so this query cannot be used to find the rows whose
// version or VolName is empty.
const ParamQuery<qint32, const QString&, const QString&, const QString&> QueryMigrationVersions{
    [](qint32 objectId, const QString& kind, const QString& version,
       const QString& volName) -> ComposedQuery {
        QString head = QStringLiteral(" PARAMETERS [pObjID] Long, [pType] string");
        QString statement =
            QStringLiteral("Select * from Migration where ObjectID = [pObjID] and type = [pType]");
        Bindings b{{QStringLiteral("pObjID"), id(objectId)}, {QStringLiteral("pType"), kind}};
        // The parameter is declared only when the statement uses it, and the head stays without
        // its ";" until both optional parts have been added.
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
    }};

const ParamQuery<qint32> QueryMigrationByObjectID{[](qint32 objectId) -> ComposedQuery {
    return make(QStringLiteral(" PARAMETERS [pObjID] Long;Select * from Migration where ObjectID = [pObjID]"),
                {{QStringLiteral("pObjID"), id(objectId)}});
}};

// Takes one of two forms by subtype, both limited to memos whose objDate1 lies before the given
// moment and sorted by objdate2, earliest first.
const ParamQuery<const QString&, const QDateTime&, const QString&> QueryDueRemindersToDos{
    [](const QString& subtype, const QDateTime& when, const QString& status) -> ComposedQuery {
        // Only memos: a file whose type name happens to be "Reminder" is no reminder.
        Bindings b{{QStringLiteral("pObjectType"), QString::fromLatin1(objtype::Memo)},
                   {QStringLiteral("pSubType"), subtype},
                   {QStringLiteral("pDate1"), when}};
        // A reminder is due only strictly between its two dates: at 10:00 one running from 9:00 to
        // 12:00 is returned, but one starting at exactly 10:00 is not. The single pDate1 binding
        // serves both comparisons, and status is ignored here.
        if (subtype == QLatin1String(memotype::Reminder)) {
            return make(
                QStringLiteral("PARAMETERS [pObjectType] string, [pSubType] string, [pDate1] Date;"
                               "select * from Object where ObjectType = [pObjectType] and Type = [pSubType] "
                               "And objDate1 < [pDate1] and objDate2 > [pDate1] order by objdate2 ASC"),
                b);
        }
        QString head = QStringLiteral("PARAMETERS [pObjectType] string, [pSubType] string, [pDate1] Date");
        // Unlike reminders, these have no upper limit: an entry whose objDate2 has passed is still
        // returned.
        QString statement = QStringLiteral(
            "select * from Object where ObjectType = [pObjectType] and Type = [pSubType] and objDate1 < "
            "[pDate1] ");
        // For these memos the status is compared with the filepath column, and rows that carry the
        // given status are left out. An empty status returns them whatever they hold.
        if (!status.isEmpty()) {
            head += QStringLiteral(", [pToDoStatus] string");
            statement += QStringLiteral("and filepath <> [pToDoStatus] ");
            b.append({QStringLiteral("pToDoStatus"), status});
        }
        return make(head + QStringLiteral(";") + statement + QStringLiteral("order by objdate2 ASC"), b);
    }};

const ParamQuery<qint32> QueryAnnotationByID{[](qint32 annoId) -> ComposedQuery {
    return make(QStringLiteral("PARAMETERS [pAnnoID] Long;select * from annotation where annoID = [pAnnoID]"),
                {{QStringLiteral("pAnnoID"), id(annoId)}});
}};

// Both columns must match the bound values. The password is compared as passed, so the caller must
// supply it in the form the loginpassword column holds.
const ParamQuery<const QString&, const QString&> QueryUserLogin{
    [](const QString& loginName, const QString& storedPassword) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [pUserID] string, [pPwd] string;"
                           "select * from usertab where loginname = [pUserID] and loginpassword = [pPwd]"),
            {{QStringLiteral("pUserID"), loginName}, {QStringLiteral("pPwd"), storedPassword}});
    }};

// DISTINCT applies to the pair, so a volume with two labels gives two rows. When exact is false,
// volName is a LIKE pattern and wildcard characters in it take effect.
const ParamQuery<const QString&, const QString&, bool> QueryVolNamesAndLabels{
    [](const QString& table, const QString& volName, bool exact) -> ComposedQuery {
        const QString known = checkedTable(table);
        return make(QStringLiteral("PARAMETERS [pTableName] string, [pVolName] string;"
                                   "select DISTINCT volname, label from ") +
                        known +
                        (exact ? QStringLiteral(" where volname = [pVolName]")
                               : QStringLiteral(" where volname like [pVolName]")),
                    {{QStringLiteral("pTableName"), known}, {QStringLiteral("pVolName"), volName}});
    }};

// Has no PARAMETERS head and no bindings; the table name is the only variable part, and an unknown
// one throws before any text exists.
const ParamQuery<const QString&> QueryDistinctVolNames{[](const QString& table) -> ComposedQuery {
    return make(QStringLiteral("select DISTINCT VolName from ") + checkedTable(table));
}};

const ParamQuery<const QString&> QueryStorageLocations{[](const QString& subtype) -> ComposedQuery {
    // Here "*" is a keyword compared literally, not a wildcard: it selects three fixed memo types,
    // not every type. Any other subtype is matched by equality.
    if (subtype == QLatin1String("*")) {
        return make(
            QStringLiteral("select DISTINCT filePath from object where ObjectType = \"Memo\" and ( type = "
                           "\"PaperDocs\" or type = \"MiscItems\" or type = \"Notes\")"));
    }
    return make(QStringLiteral("PARAMETERS [pSubType] string;select DISTINCT filePath from object where "
                               "ObjectType = \"Memo\" and type = [pSubType]"),
                {{QStringLiteral("pSubType"), subtype}});
}};

// The values are matched to the head by position, so the list must keep the order pVolName,
// pLabel.
const ParamQuery<const QString&, const QString&, const QString&> QueryByVolNameAndLabel{
    [](const QString& table, const QString& volName, const QString& label) -> ComposedQuery {
        const QString text = QStringLiteral("PARAMETERS [pVolName] string, [pLabel] string;select * from ") +
                             checkedTable(table) +
                             QStringLiteral(" where volname = [pVolName] and label = [pLabel]");
        // An empty volName is searched for as a single space, whereas an empty label is bound
        // unchanged.
        return make(text, ParamBindings(text, {volName.isEmpty() ? QStringLiteral(" ") : volName, label}));
    }};

// The pair has a direction: asking for 3 and 8 finds the row with PObjID 3 and AObjID 8, not the
// reverse. The order of the two values decides which parameter each one gets.
const ParamQuery<qint32, qint32> QueryAssociation{[](qint32 pObjId, qint32 aObjId) -> ComposedQuery {
    const QString text = QStringLiteral(
        "PARAMETERS [pPid] long, [pAid] long;"
        "select * from Associate where PObjID = [pPid] and  AObjID = [pAid]");
    return make(text, ParamBindings(text, {id(pObjId), id(aObjId)}));
}};

// The name pIds occurs in the head, in the call to IdListIn and in the binding; renaming it means
// changing all three.
const ParamQuery<const QList<qint32>&> QueryObjectsByIDs{[](const QList<qint32>& ids) -> ComposedQuery {
    return make(QStringLiteral("PARAMETERS [pIds] string;select * from Object where ObjectID in ") +
                    dao::IdListIn(QStringLiteral("pIds")),
                {{QStringLiteral("pIds"), dao::IdListText(ids)}});
}};

// This is an update, so it is meant to be composed with text() and given to ExecuteComposed.
// Calling it like the select queries would ask for a recordset, which an update does not produce.
const ParamQuery<const QList<qint32>&, const QString&> UpdateFavourite{
    [](const QList<qint32>& ids, const QString& value) -> ComposedQuery {
        return make(
            QStringLiteral("PARAMETERS [pFav] string, [pIds] string;update Object set Favourite = [pFav] "
                           "where ObjectID in ") +
                dao::IdListIn(QStringLiteral("pIds")),
            {{QStringLiteral("pFav"), value}, {QStringLiteral("pIds"), dao::IdListText(ids)}});
    }};

// Binds and opens in one step; a null connection surfaces as the DaoError from checkedDb, as it
// does in the two functions below.
dao::RecordsetPtr RunComposed(const dao::DatabasePtr& db, const ComposedQuery& query) {
    return boundQuery(db, query)->OpenRecordset();
}

void ReadComposed(const dao::DatabasePtr& db, const ComposedQuery& query,
                  const std::function<void(const dao::RowValues&)>& each) {
    boundQuery(db, query)->ReadRows(each);
}

// For action queries such as UpdateFavourite; the row count lets a caller notice that nothing
// matched.
long long ExecuteComposed(const dao::DatabasePtr& db, const ComposedQuery& query) {
    return boundQuery(db, query)->Execute();
}

dao::RecordsetPtr OpenTable(const dao::DatabasePtr& db, const QString& table) {
    // The name is checked before the connection, so an unknown table is reported even when db is
    // null.
    const QString known = checkedTable(table);
    return checkedDb(db)->OpenRecordset(QStringLiteral("select * from ") + known);
}

// The number is not reserved: until a row with it is stored, another call returns the same one.
// Deleting the row with the highest number also makes that number come up again.
qint32 GetNextObjectID(const dao::DatabasePtr& db) {
    return nextId(db, QStringLiteral("select MAX(ObjectID) as MaxObjId from Object"),
                  QStringLiteral("MaxObjID"));
}

// Like MAX, min gives one row holding Null for an empty table, so the Null test is what decides.
// Unlike GetNextObjectID, errors reach the caller, and failure cannot be mistaken for an empty
// table.
bool HasObjectRows(const dao::DatabasePtr& db) {
    dao::RecordsetPtr rs =
        checkedDb(db)->OpenRecordset(QStringLiteral("select min(ObjectID) as FirstID from Object"));
    return !rs->IsEOF() && !rs->Field(QStringLiteral("FirstID")).isNull();
}

// Follows the same rules as GetNextObjectID, including 0 for failure, which a caller must test
// before storing a row.
qint32 GetNextAnnoID(const dao::DatabasePtr& db) {
    return nextId(db, QStringLiteral("select Max(annoID) as MaxAnnoID from annotation"),
                  QStringLiteral("MaxAnnoID"));
}

// The text goes to the engine as it is and nothing is bound, so one with parameters belongs in
// RunParamQuery.
dao::RecordsetPtr OpenQuery(const dao::DatabasePtr& db, const QString& sql) {
    return checkedDb(db)->OpenRecordset(sql);
}

dao::RecordsetPtr RunParamQuery(const dao::DatabasePtr& db, const QString& sql, const QVariantList& values) {
    // Checked first so that a null connection is reported as such, ahead of any error in the head
    // or the number of values.
    checkedDb(db);
    // The bindings are worked out before the engine sees the text, so a bad head never
    // reads past the values.
    return RunComposed(db, ComposedQuery{sql, ParamBindings(sql, values)});
}

}  // namespace klv
