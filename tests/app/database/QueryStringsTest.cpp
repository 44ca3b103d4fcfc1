// The query builders: the exact texts they run, the rows they return, the binding rule of
// RunParamQuery and the identifier rules.
#include <QDateTime>
#include <functional>

#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"

using namespace klv;
using klvtest::DbFixture;

namespace {

// Keeps the names in binding order and keeps repeats, so comparing the result with a list also
// checks how many parameters were bound and in which order.
QStringList names(const ComposedQuery& q) {
    QStringList out;
    for (const auto& b : q.bindings) out << b.first;
    return out;
}

// Values come out in the same order as names() gives for the same query, so index i in both lists
// belongs to one parameter.
QVariantList boundValues(const ComposedQuery& q) {
    QVariantList out;
    for (const auto& b : q.bindings) out << b.second;
    return out;
}

// Turns a thrown DaoError into its number so a test can compare it like a value. 0 stands for
// "nothing was thrown", which lets a table of cases use error = 0 for the successful ones. An
// exception of another type is not caught here and fails the calling test.
int daoErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const dao::DaoError& e) {
        return e.number();
    }
    return 0;
}

// One expected composition. The query is already composed when the case list is built, so a
// builder that throws ends the test before the loop starts, and the builder label is not yet there
// to say which case it was.
struct TextCase {
    const char* builder;
    ComposedQuery query;
    QString sql;
    QStringList bound;
};

}  // namespace

// Composes without a database: text() needs only the arguments. The comparison is exact to the
// character, so a change of spacing or letter case in a builder fails here even where the engine
// would run both texts alike.
TEST(QueryBuilderTexts, BuildersComposeTheirTextsExactly) {
    // The moment itself is arbitrary. The loop below compares texts and parameter names, not bound
    // values, and the date must show up only as [pDate1], never inside the SQL.
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The uneven spacing is part of what is expected: the blank before PARAMETERS in the Migration
    // queries, the two blanks in "and  ObjectType", the blank before some commas. Adjacent
    // literals are joined by the compiler, so where a text is split has no meaning. Several cases
    // differ only in an optional argument: an empty one drops both its head entry and its
    // condition, as with version and volume in QueryMigrationVersions. A Reminder ignores the
    // status argument, and its [pDate1] is used twice but bound once.
    const QList<TextCase> cases = {
        {"QueryObjectByID",
         QueryObjectByID.text(7),
         "PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]",
         {"ObjID"}},
        {"ContainerLike, no name, no filter",
         QueryObjectsByContainerLike.text("Cab\\*", "", "", false),
         "PARAMETERS [PObjName] string;select * from Object where ObjectContainer LIKE [PObjName]",
         {"PObjName"}},
        {"ContainerLike, filter excluded",
         QueryObjectsByContainerLike.text("Cab\\", "Home", "Folder", true),
         "PARAMETERS [PObjName] string, [PFilterBy] string;select * from Object where ObjectContainer LIKE "
         "[PObjName] and  ObjectType <> [PFilterBy]",
         {"PObjName", "PFilterBy"}},
        {"ContainerLike, filter kept",
         QueryObjectsByContainerLike.text("Cab\\", "", "Folder", false),
         "PARAMETERS [PObjName] string, [PFilterBy] string;select * from Object where ObjectContainer LIKE "
         "[PObjName] and  ObjectType = [PFilterBy]",
         {"PObjName", "PFilterBy"}},
        {"QueryObjectsByMasterID",
         QueryObjectsByMasterID.text(3),
         "PARAMETERS [MID] Long;select * from object where masterid = [MID]",
         {"MID"}},
        {"QueryObjectsByNameAndType ASC",
         QueryObjectsByNameAndType.text("a", "b", "ASC"),
         "PARAMETERS [pObjName] string, [pObjType] string;select * from Object where ObjectName = [pObjName] "
         "and "
         "ObjectType = [pObjType] order by ObjectName ASC",
         {"pObjName", "pObjType"}},
        {"QueryObjectsByType DESC",
         QueryObjectsByType.text("Cabinet", "DESC"),
         "PARAMETERS [ObjType] string;select * from Object where ObjectType = [ObjType] order by ObjectName "
         "DESC",
         {"ObjType"}},
        {"QueryObjectsByType asc is no ordering",
         QueryObjectsByType.text("Cabinet", "asc"),
         "PARAMETERS [ObjType] string;select * from Object where ObjectType = [ObjType]",
         {"ObjType"}},
        {"QueryObjectsByFilePath",
         QueryObjectsByFilePath.text("/a", ""),
         "PARAMETERS [FPath] string;select * from object where filePath = [FPath]",
         {"FPath"}},
        {"QueryObjectsByContainer, no type",
         QueryObjectsByContainer.text("Cab\\", "", ""),
         "PARAMETERS [pContainer] string;select * from object where ObjectContainer = [pContainer]",
         {"pContainer"}},
        {"QueryObjectsByContainer, type, ordered",
         QueryObjectsByContainer.text("Cab\\", "Folder", "ASC"),
         "PARAMETERS [pContainer] string , [pObjType] string;select * from object where ObjectContainer = "
         "[pContainer] and ObjectType = [pObjType] order by ObjectName ASC",
         {"pContainer", "pObjType"}},
        {"QueryObjectsByContainerAndName",
         QueryObjectsByContainerAndName.text("C\\", "n", ""),
         "PARAMETERS [pContainer] string, [pObjName] string;select * from object where ObjectContainer = "
         "[pContainer] and ObjectName = [pObjName]",
         {"pContainer", "pObjName"}},
        {"QueryObjectsByContainerAndFilePath",
         QueryObjectsByContainerAndFilePath.text("C\\", "/f", ""),
         "PARAMETERS [pContainer] string, [pFilePath] string;select * from object where ObjectContainer = "
         "[pContainer] and FilePath = [pFilePath]",
         {"pContainer", "pFilePath"}},
        {"QueryObjectsByNameAndFilePath",
         QueryObjectsByNameAndFilePath.text("n", "/f", ""),
         "PARAMETERS [pObjectName] string, [pFilePath] string;select * from object where ObjectName = "
         "[pObjectName] and FilePath = [pFilePath]",
         {"pObjectName", "pFilePath"}},
        {"QueryObjectsByName",
         QueryObjectsByName.text("n", ""),
         "PARAMETERS [pObjName] string;select * from object where ObjectName = [pObjName]",
         {"pObjName"}},
        {"QueryObjectsByContainerExcludingType",
         QueryObjectsByContainerExcludingType.text("C\\", "Folder", ""),
         "PARAMETERS [pContainer] string , [pObjType] string;select * from object where ObjectContainer = "
         "[pContainer] and objecttype <> [pObjType]",
         {"pContainer", "pObjType"}},
        {"QueryMigrationVersions, neither",
         QueryMigrationVersions.text(4, "A", "", ""),
         " PARAMETERS [pObjID] Long, [pType] string;Select * from Migration where ObjectID = [pObjID] and "
         "type = "
         "[pType]",
         {"pObjID", "pType"}},
        {"QueryMigrationVersions, both",
         QueryMigrationVersions.text(4, "A", "Ver1", "V1"),
         " PARAMETERS [pObjID] Long, [pType] string , [pVersion] string , [pVolName] string;Select * from "
         "Migration where ObjectID = [pObjID] and type = [pType] and version = [pVersion] and VolName = "
         "[pVolName]",
         {"pObjID", "pType", "pVersion", "pVolName"}},
        {"QueryMigrationVersions, volume only",
         QueryMigrationVersions.text(4, "M", "", "V1"),
         " PARAMETERS [pObjID] Long, [pType] string , [pVolName] string;Select * from Migration where "
         "ObjectID = "
         "[pObjID] and type = [pType] and VolName = [pVolName]",
         {"pObjID", "pType", "pVolName"}},
        {"QueryMigrationByObjectID",
         QueryMigrationByObjectID.text(4),
         " PARAMETERS [pObjID] Long;Select * from Migration where ObjectID = [pObjID]",
         {"pObjID"}},
        {"QueryDueRemindersToDos Reminder",
         QueryDueRemindersToDos.text("Reminder", when, "Completed"),
         "PARAMETERS [pObjectType] string, [pSubType] string, [pDate1] Date;select * from Object where "
         "ObjectType = [pObjectType] and Type = [pSubType] And objDate1 < [pDate1] and objDate2 > [pDate1] "
         "order by objdate2 ASC",
         {"pObjectType", "pSubType", "pDate1"}},
        {"QueryDueRemindersToDos ToDo",
         QueryDueRemindersToDos.text("ToDo", when, ""),
         "PARAMETERS [pObjectType] string, [pSubType] string, [pDate1] Date;select * from Object where "
         "ObjectType = [pObjectType] and Type = [pSubType] and objDate1 < [pDate1] order by objdate2 ASC",
         {"pObjectType", "pSubType", "pDate1"}},
        {"QueryDueRemindersToDos ToDo with status",
         QueryDueRemindersToDos.text("ToDo", when, "Completed"),
         "PARAMETERS [pObjectType] string, [pSubType] string, [pDate1] Date, [pToDoStatus] string;select * "
         "from Object where ObjectType = [pObjectType] and Type = [pSubType] and objDate1 < [pDate1] and "
         "filepath <> [pToDoStatus] order by objdate2 ASC",
         {"pObjectType", "pSubType", "pDate1", "pToDoStatus"}},
        {"QueryAnnotationByID",
         QueryAnnotationByID.text(9),
         "PARAMETERS [pAnnoID] Long;select * from annotation where annoID = [pAnnoID]",
         {"pAnnoID"}},
        {"QueryUserLogin",
         QueryUserLogin.text("u", "p"),
         "PARAMETERS [pUserID] string, [pPwd] string;select * from usertab where loginname = [pUserID] and "
         "loginpassword = [pPwd]",
         {"pUserID", "pPwd"}},
        {"QueryVolNamesAndLabels exact",
         QueryVolNamesAndLabels.text("Object", "V", true),
         "PARAMETERS [pTableName] string, [pVolName] string;select DISTINCT volname, label from Object where "
         "volname = [pVolName]",
         {"pTableName", "pVolName"}},
        {"QueryVolNamesAndLabels like",
         QueryVolNamesAndLabels.text("migration", "V*", false),
         "PARAMETERS [pTableName] string, [pVolName] string;select DISTINCT volname, label from Migration "
         "where "
         "volname like [pVolName]",
         {"pTableName", "pVolName"}},
        {"QueryDistinctVolNames",
         QueryDistinctVolNames.text("Object"),
         "select DISTINCT VolName from Object",
         {}},
        {"QueryStorageLocations *",
         QueryStorageLocations.text("*"),
         "select DISTINCT filePath from object where ObjectType = \"Memo\" and ( type = \"PaperDocs\" or "
         "type = "
         "\"MiscItems\" or type = \"Notes\")",
         {}},
        {"QueryStorageLocations subtype",
         QueryStorageLocations.text("PaperDocs"),
         "PARAMETERS [pSubType] string;select DISTINCT filePath from object where ObjectType = \"Memo\" and "
         "type = "
         "[pSubType]",
         {"pSubType"}},
    };
    // Names are compared as well as texts because each declared parameter needs its binding, even
    // one the statement does not use: QueryVolNamesAndLabels declares and binds [pTableName],
    // while the table itself is written into the text. That table name appears in the program's
    // own spelling, so "migration" comes out as Migration.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.builder);
        EXPECT_EQ(c.query.sql, c.sql);
        EXPECT_EQ(names(c.query), c.bound);
    }
    // Only the text is checked here. The values this builder binds have a rule of their own for an
    // empty volume, covered in OptionalValuesAreBoundAsGiven.
    EXPECT_EQ(
        QueryByVolNameAndLabel.text("Object", "V", "L").sql,
        "PARAMETERS [pVolName] string, [pLabel] string;select * from Object where volname = [pVolName] and "
        "label = [pLabel]");
    // The ids do not influence the text, so zeros will do. RunParamQueryBindsByHeadPosition relies
    // on this when it takes the text of text(0, 0) and supplies real ids afterwards.
    EXPECT_EQ(QueryAssociation.text(0, 0).sql,
              "PARAMETERS [pPid] long, [pAid] long;select * from Associate where PObjID = [pPid] and  AObjID "
              "= [pAid]");
}

TEST(QueryBuilderTexts, OptionalValuesAreBoundAsGiven) {
    // With a name the pattern, the name and "\*" are joined; without, the pattern goes unchanged.
    EXPECT_EQ(QueryObjectsByContainerLike.text("MyCabinet\\", "Home", "", false).bindings.at(0).second,
              QVariant("MyCabinet\\Home\\*"));
    // The pattern already ends in "*" and has no name to join, so nothing may be appended. A
    // second "\*" would demand one more path level and lose the rows directly below the cabinet.
    EXPECT_EQ(QueryObjectsByContainerLike.text("MyCabinet\\*", "", "", false).bindings.at(0).second,
              QVariant("MyCabinet\\*"));
    // An empty volume name is bound as a single blank, matching rows that store " " as their
    // volume, such as object 10 in the Queries fixture. An empty label gets no such treatment and
    // stays empty, as the next check shows. Swapping the two rules would make searches miss their
    // rows.
    EXPECT_EQ(boundValues(QueryByVolNameAndLabel.text("Object", "", "L")), QVariantList({" ", "L"}));
    EXPECT_EQ(boundValues(QueryByVolNameAndLabel.text("Object", "VOL", "")), QVariantList({"VOL", ""}));
    // Only "ASC" and "DESC", in that case, order.
    for (const char* other : {"", "asc", "Desc", " ASC", "ASC "}) EXPECT_EQ(OrderingSuffix(other), "");
}

// A table name cannot be passed as a parameter, so it has to go into the SQL text. That is why
// these builders compare it with a fixed set of names first. No database is open here, so the
// error must come from composing the text and not from the engine.
TEST(QueryBuilderTexts, TableNamesOutsideTheProgramsTablesAreRefused) {
    // "Objects" begins with a valid name and the second entry contains one, so a prefix or
    // substring comparison would let them through; the whole name has to match. The empty name is
    // refused too and does not fall back to a default table.
    for (const char* bad : {"Objects", "Object; drop table Object", "sqlite_master", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(daoErrorOf([&] { QueryDistinctVolNames.text(bad); }), dao::jet::TableNotFound);
        EXPECT_EQ(daoErrorOf([&] { QueryVolNamesAndLabels.text(bad, "v", true); }), dao::jet::TableNotFound);
        EXPECT_EQ(daoErrorOf([&] { QueryByVolNameAndLabel.text(bad, "V", "L").sql; }),
                  dao::jet::TableNotFound);
    }
}

// Checks how ParamBindings pairs a plain list of values with the names in the PARAMETERS head: the
// first value goes to the first declared name, whatever order the statement uses.
TEST(QueryBuilderTexts, ParamBindingsFollowTheHeadOrder) {
    struct Case {
        const char* sql;
        QVariantList values;
        QStringList names;
        int error;
    };
    // In the first case the head declares b and then a, so the values 1 and 2 give b = 1 and a = 2
    // although the statement mentions [a] first. Without a head there are no bindings and no
    // values are needed. Fewer values than declared names is TooFewParameters, and a name whose
    // bracket is not closed within the head is a SyntaxError.
    const QList<Case> cases = {
        {"PARAMETERS [b] string, [a] string;select * from Object where x = [a] and y = [b]",
         {1, 2},
         {"b", "a"},
         0},
        // Brackets behind the first ";" are never names.
        {"PARAMETERS [p] string;select * from Object where [ObjectName] = [p]", {"x"}, {"p"}, 0},
        {"select * from Object where [ObjectName] = 'x'", {}, {}, 0},
        {"PARAMETERS [p] string, [q] string;select 1", {"only one"}, {}, dao::jet::TooFewParameters},
        {"PARAMETERS [p] string;select 1", {}, {}, dao::jet::TooFewParameters},
        {"PARAMETERS [p string;select 1", {"x"}, {}, dao::jet::SyntaxError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QList<std::pair<QString, QVariant>> bindings;
        // When ParamBindings throws, the assignment does not happen and bindings stays empty, so
        // the error number is the only result worth comparing for a failing case.
        const int error = daoErrorOf([&] { bindings = ParamBindings(c.sql, c.values); });
        EXPECT_EQ(error, c.error);
        if (c.error) continue;
        QStringList got;
        // Values are compared pair by pair and the names are collected. The list comparison after
        // the loop is what catches a result that is too short, since the loop itself would then
        // just run fewer times.
        for (int i = 0; i < bindings.size(); ++i) {
            got << bindings.at(i).first;
            EXPECT_EQ(bindings.at(i).second, c.values.at(i));
        }
        EXPECT_EQ(got, c.names);
    }
}

// A database with a small catalogue: a cabinet with folders, items, memos, versions,
// annotations, a login and an association.
class Queries : public DbFixture {
protected:
    // The base SetUp has to run before makeDb. The rows are chosen so that each query has both
    // rows to find and near misses to leave out; the expected ids in the tests below depend on
    // them. Adding or changing a row here can therefore alter the results of several tests at
    // once.
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDb("q.klv");
        db = OpenKlvDatabase(file);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null database.
        ASSERT_TRUE(db);
        // The Associate row added further down and QueryAssociation both need this table, so it
        // has to be appended before the rows are filled in.
        db->AppendTable(schema::AssociateTable());
        // A fixed moment instead of the clock. All dates below are offsets from it, and tests pass
        // the same moment as whenNow, so what counts as due does not depend on when the tests run.
        const QDateTime now(QDate(2024, 5, 6), QTime(12, 0));
        // The cabinet is the root and has a null container. The other rows carry the full path of
        // their parent with a closing backslash, so "MyCabinet\Home\" is the container of what
        // lies in Home, while Home itself has "MyCabinet\".
        addObject(db, 1, "MyCabinet", QVariant(), "Cabinet");
        addObject(db, 2, "Home", "MyCabinet\\", "Folder");
        addObject(db, 3, "Work", "MyCabinet\\", "Folder");
        // Shares its name, file path, volume and label with object 11 but lies in another folder.
        // The pair shows which queries return both and which are narrowed by the container. No
        // MasterID is given here, yet the query for master 4 is expected to return 4 itself along
        // with 11.
        addObject(db, 4, "Letter", "MyCabinet\\Home\\", "Electronic Files",
                  {{"FilePath", "/docs/letter.doc"}, {"VolName", "VOL1"}, {"Label", "L1"}, {"Type", "Word"}});
        // A reminder is due while the moment lies strictly between ObjDate1 and ObjDate2. This one
        // runs from an hour before to an hour after; object 12 ended eight days earlier and must
        // not appear.
        addObject(db, 5, "Call", "MyCabinet\\Home\\", "Memo",
                  {{"Type", "Reminder"},
                   {"ObjDate1", now.addSecs(-3600)},
                   {"ObjDate2", now.addSecs(3600)},
                   {"Favourite", "Yes"}});
        addObject(db, 6, "Deep", "MyCabinet\\Home\\", "Folder");
        // For to-dos the FilePath column holds the status, which is why the due query compares
        // filepath with [pToDoStatus]. ObjDate2 is a day earlier than that of object 8, so this
        // row comes first in the ordering by objdate2.
        addObject(
            db, 7, "Pay", "MyCabinet\\Home\\Deep\\", "Memo",
            {{"Type", "ToDo"}, {"FilePath", "Completed"}, {"ObjDate1", now.addDays(-1)}, {"ObjDate2", now}});
        addObject(db, 8, "Buy", "MyCabinet\\", "Memo",
                  {{"Type", "ToDo"},
                   {"FilePath", "Pending"},
                   {"ObjDate1", now.addDays(-2)},
                   {"ObjDate2", now.addDays(1)}});
        // Shares "Shelf A" with the Notes memo, object 13. QueryStorageLocations("*") covers both
        // subtypes and must still return the location once, because it selects DISTINCT values.
        addObject(db, 9, "Contract", "MyCabinet\\Work\\", "Memo",
                  {{"Type", "PaperDocs"}, {"FilePath", "Shelf A"}});
        // The volume is one blank and not empty. It is found by an empty volume argument only
        // because QueryByVolNameAndLabel binds a blank in its place.
        addObject(db, 10, "Site", "MyCabinet\\Work\\", "Internet Links",
                  {{"FilePath", "https://example.org"}, {"VolName", " "}, {"Label", "L2"}, {"Type", " "}});
        addObject(db, 11, "Letter", "MyCabinet\\Work\\", "Electronic Files",
                  {{"MasterID", 4}, {"FilePath", "/docs/letter.doc"}, {"VolName", "VOL1"}, {"Label", "L1"}});
        addObject(db, 12, "Old call", "MyCabinet\\", "Memo",
                  {{"Type", "Reminder"}, {"ObjDate1", now.addDays(-9)}, {"ObjDate2", now.addDays(-8)}});
        addObject(db, 13, "Note", "MyCabinet\\Work\\", "Memo", {{"Type", "Notes"}, {"FilePath", "Shelf A"}});
        // Three versions of object 4: two of type A on different volumes, and one of type M that
        // repeats Ver1 and V1. Filtering by type must drop the third, and the distinct volume
        // queries must reduce three rows to V1 and V2.
        addRow(db, "Migration", {{"ObjectID", 4}, {"Type", "A"}, {"Version", "Ver1"}, {"VolName", "V1"}});
        addRow(db, "Migration", {{"ObjectID", 4}, {"Type", "A"}, {"Version", "Ver2"}, {"VolName", "V2"}});
        addRow(db, "Migration", {{"ObjectID", 4}, {"Type", "M"}, {"Version", "Ver1"}, {"VolName", "V1"}});
        addRow(db, "Annotation", {{"ObjectID", 4}, {"AnnoID", 41}, {"Annotation", "first"}});
        addRow(db, "UserTab", {{"LoginName", "bob"}, {"LoginPassword", "123"}});
        // Stored in one direction only, from parent 4 to associate 10. Asking for 10 and 4 has to
        // find nothing.
        addRow(db, "Associate", {{"PObjID", 4}, {"AObjID", 10}, {"AType", "None"}});
        whenNow = now;
    }

    QString file;
    dao::DatabasePtr db;
    // The moment the dates in SetUp are measured from. Tests pass it as the due date and use it to
    // place further rows.
    QDateTime whenNow;
};

// The added rows meet the subtype and date conditions and fail only on ObjectType, so dropping
// that condition from the query would bring 14 and 15 into the results.
TEST_F(Queries, DueRemindersAndToDosAreMemosOnly) {
    // Rows of other kinds whose type names read like memo subtypes.
    addObject(db, 14, "Reminder.doc", "MyCabinet\\Work\\", "Electronic Files",
              {{"Type", "Reminder"}, {"ObjDate1", whenNow.addSecs(-60)}, {"ObjDate2", whenNow.addSecs(60)}});
    addObject(db, 15, "ToDo site", "MyCabinet\\Work\\", "Internet Links",
              {{"Type", "ToDo"}, {"FilePath", "Pending"}, {"ObjDate1", whenNow.addDays(-1)}});
    EXPECT_EQ(column(QueryDueRemindersToDos(db, "Reminder", whenNow, "")), QStringList({"5"}));
    // Compared without sorting, so this also checks the order: 7 has ObjDate2 at the moment itself
    // and 8 a day later. The next check passes "Completed" as the status to leave out, which
    // removes 7.
    EXPECT_EQ(column(QueryDueRemindersToDos(db, "ToDo", whenNow, "")), QStringList({"7", "8"}));
    EXPECT_EQ(column(QueryDueRemindersToDos(db, "ToDo", whenNow, "Completed")), QStringList({"8"}));
}

// Runs each query against the fixture rows. The call is kept as a function and run inside the
// loop, so an error is reported under the label of its own case.
TEST_F(Queries, EveryBuilderReturnsItsRows) {
    struct Case {
        const char* builder;
        std::function<dao::RecordsetPtr()> run;
        QStringList ids;
        // The column whose values are compared. Cases that select other columns or read other
        // tables name their own, since ObjectID may not be in their result.
        const char* field = "ObjectID";
    };
    // Below Home the joined pattern is "MyCabinet\Home\*". The star also matches nothing, so 4, 5
    // and 6 directly in Home are found along with 7 in Deep, but Home itself is not, as its
    // container is only "MyCabinet\". Excluding folders then removes 6. Arguments such as
    // "letter", "home", "BOB" and "vol1" differ from the stored values in case and must still
    // match. Objects 4 and 11 share VOL1 and L1, so the DISTINCT query gives L1 once.
    const QList<Case> cases = {
        {"QueryObjectByID", [&] { return QueryObjectByID(db, 4); }, {"4"}},
        {"ContainerLike below a folder",
         [&] { return QueryObjectsByContainerLike(db, "MyCabinet\\", "Home", "", false); },
         {"4", "5", "6", "7"}},
        {"ContainerLike without folders",
         [&] { return QueryObjectsByContainerLike(db, "MyCabinet\\", "Home", "Folder", true); },
         {"4", "5", "7"}},
        {"ContainerLike only folders",
         [&] { return QueryObjectsByContainerLike(db, "MyCabinet\\*", "", "Folder", false); },
         {"2", "3", "6"}},
        {"QueryObjectsByMasterID", [&] { return QueryObjectsByMasterID(db, 4); }, {"4", "11"}},
        {"QueryObjectsByNameAndType",
         [&] { return QueryObjectsByNameAndType(db, "letter", "electronic files", ""); },
         {"4", "11"}},
        {"QueryObjectsByType ASC",
         [&] { return QueryObjectsByType(db, "Folder", "ASC"); },
         {"Deep", "Home", "Work"},
         "ObjectName"},
        {"QueryObjectsByType DESC",
         [&] { return QueryObjectsByType(db, "Folder", "DESC"); },
         {"Work", "Home", "Deep"},
         "ObjectName"},
        {"QueryObjectsByFilePath",
         [&] { return QueryObjectsByFilePath(db, "/docs/letter.doc", ""); },
         {"4", "11"}},
        {"QueryObjectsByContainer",
         [&] { return QueryObjectsByContainer(db, "MyCabinet\\", "", ""); },
         {"2", "3", "8", "12"}},
        {"QueryObjectsByContainer typed",
         [&] { return QueryObjectsByContainer(db, "MyCabinet\\", "Folder", ""); },
         {"2", "3"}},
        {"QueryObjectsByContainerAndName",
         [&] { return QueryObjectsByContainerAndName(db, "MyCabinet\\Work\\", "Letter", ""); },
         {"11"}},
        {"QueryObjectsByContainerAndFilePath",
         [&] { return QueryObjectsByContainerAndFilePath(db, "MyCabinet\\Home\\", "/docs/letter.doc", ""); },
         {"4"}},
        {"QueryObjectsByNameAndFilePath",
         [&] { return QueryObjectsByNameAndFilePath(db, "Letter", "/docs/letter.doc", ""); },
         {"4", "11"}},
        {"QueryObjectsByName ignores case", [&] { return QueryObjectsByName(db, "home", ""); }, {"2"}},
        {"QueryObjectsByContainerExcludingType",
         [&] { return QueryObjectsByContainerExcludingType(db, "MyCabinet\\Home\\", "Folder", ""); },
         {"4", "5"}},
        {"QueryMigrationVersions",
         [&] { return QueryMigrationVersions(db, 4, "A", "", ""); },
         {"Ver1", "Ver2"},
         "Version"},
        {"QueryMigrationVersions by version",
         [&] { return QueryMigrationVersions(db, 4, "A", "Ver2", ""); },
         {"Ver2"},
         "Version"},
        {"QueryMigrationVersions by volume",
         [&] { return QueryMigrationVersions(db, 4, "A", "", "V1"); },
         {"Ver1"},
         "Version"},
        {"QueryMigrationByObjectID",
         [&] { return QueryMigrationByObjectID(db, 4); },
         {"A", "A", "M"},
         "Type"},
        {"Due reminders",
         [&] { return QueryDueRemindersToDos(db, "Reminder", whenNow, "Completed"); },
         {"5"}},
        {"Due to-dos", [&] { return QueryDueRemindersToDos(db, "ToDo", whenNow, ""); }, {"7", "8"}},
        {"Due to-dos without completed",
         [&] { return QueryDueRemindersToDos(db, "ToDo", whenNow, "Completed"); },
         {"8"}},
        {"QueryAnnotationByID", [&] { return QueryAnnotationByID(db, 41); }, {"first"}, "Annotation"},
        {"QueryUserLogin", [&] { return QueryUserLogin(db, "BOB", "123"); }, {"bob"}, "LoginName"},
        {"QueryUserLogin wrong", [&] { return QueryUserLogin(db, "bob", "124"); }, {}, "LoginName"},
        {"QueryVolNamesAndLabels exact",
         [&] { return QueryVolNamesAndLabels(db, "Object", "vol1", true); },
         {"L1"},
         "Label"},
        {"QueryVolNamesAndLabels like",
         [&] { return QueryVolNamesAndLabels(db, "Migration", "V*", false); },
         {"V1", "V2"},
         "VolName"},
        {"QueryDistinctVolNames",
         [&] { return QueryDistinctVolNames(db, "Migration"); },
         {"V1", "V2"},
         "VolName"},
        {"QueryStorageLocations *", [&] { return QueryStorageLocations(db, "*"); }, {"Shelf A"}, "FilePath"},
        {"QueryStorageLocations PaperDocs",
         [&] { return QueryStorageLocations(db, "PaperDocs"); },
         {"Shelf A"},
         "FilePath"},
        {"QueryByVolNameAndLabel blank volume",
         [&] { return QueryByVolNameAndLabel(db, "Object", "", "L2"); },
         {"10"}},
        {"QueryAssociation", [&] { return QueryAssociation(db, 4, 10); }, {"None"}, "AType"},
        {"QueryAssociation other way", [&] { return QueryAssociation(db, 10, 4); }, {}, "AType"},
        {"OpenTable", [&] { return OpenTable(db, "annotation"); }, {"41"}, "AnnoID"},
    };
    // The label decides whether order counts: only cases with "ASC" or "DESC" in capitals in their
    // builder text are compared unsorted. A new case that is meant to check an ordering needs one
    // of these in its label, or sorting will hide a wrong order. The due to-do cases are sorted
    // here for that reason, although their query orders its rows; DueRemindersAndToDosAreMemosOnly
    // checks that order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builder);
        try {
            QStringList got = column(c.run(), c.field);
            // Rows without an ordering come in no promised order.
            if (QString(c.builder).contains("ASC") == false && QString(c.builder).contains("DESC") == false)
                got.sort();
            // Ids are sorted as text, so {"2", "3", "8", "12"} becomes 12, 2, 3, 8. The expected
            // list must go through the same sort or it would not line up with the result.
            QStringList want = c.ids;
            if (QString(c.builder).contains("ASC") == false && QString(c.builder).contains("DESC") == false)
                want.sort();
            EXPECT_EQ(got, want);
        } catch (const dao::DaoError& e) {
            // Caught inside the loop so that one failing query is reported with its number and
            // description and the remaining cases still run.
            ADD_FAILURE() << e.number() << " " << e.description().toStdString();
        }
    }
}

// Some callers change a row through the recordset a builder returns, so such a query must stay
// tied to its table row.
TEST_F(Queries, BuildersThatCallersWriteThroughAreUpdatable) {
    dao::RecordsetPtr rs = QueryObjectByID(db, 2);
    // The DAO sequence: Edit opens the current row for changes, SetField alters the pending copy
    // and Update stores it. Without Update the change would not reach the table.
    rs->Edit();
    rs->SetField("Keywords", "k");
    rs->Update();
    // Reads through a newly run query, so the value must have been stored and not merely be held
    // in rs.
    EXPECT_EQ(QueryObjectByID(db, 2)->Field("Keywords").toString(), "k");
    // A DISTINCT row can stand for several table rows, so there is no single row to write back to.
    EXPECT_FALSE(QueryDistinctVolNames(db, "Object")->Updatable());
}

// Names are joined into the pattern as they are, and wildcard characters in them keep their
// meaning. Callers that mean a literal name have to pass it through LikeLiteral first.
TEST_F(Queries, LikeWildcardsInANameActAsPatterns) {
    addObject(db, 20, "Item", "MyCabinet\\H#me\\", "Memo", {{"Type", "Notes"}});
    // "H?me" matches Home; "*" any run; "#" one digit.
    EXPECT_EQ(column(QueryObjectsByContainerLike(db, "MyCabinet\\", "H?me", "", false)).size(), 5);
    // The pattern "MyCabinet\[HW]*\*" covers all that lies below Home, Work and "H#me". Without
    // folders that leaves 4, 5 and 7, then 9, 10, 11 and 13, and the added 20: eight rows. The
    // five rows of the check before are 4, 5, 6, 7 and 20, as "?" also matches a "#" in the data.
    EXPECT_EQ(column(QueryObjectsByContainerLike(db, "MyCabinet\\", "[HW]*", "Folder", true)).size(), 8);
    // "#" asks for a digit, so the pattern misses Home and even the folder that is really called
    // "H#me". An unescaped name may thus find too little as well as too much.
    EXPECT_TRUE(column(QueryObjectsByContainerLike(db, "MyCabinet\\", "H#me", "", false)).isEmpty());
}

// Each of "*", "?", "#" and "[" is put in brackets, where it stands for itself. "]" and "!" have a
// special meaning only inside a bracket group, and since each "[" is escaped no group can open, so
// they stay as they are. Backslashes are left alone, which keeps paths intact.
TEST(QueryBuilderTexts, LikeLiteralBracketsEveryWildcard) {
    EXPECT_EQ(LikeLiteral("Cab\\2004*\\"), "Cab\\2004[*]\\");
    EXPECT_EQ(LikeLiteral("[a]?#!"), "[[]a][?][#]!");
    EXPECT_EQ(LikeLiteral(""), "");
}

// Shows both ways of building a subtree pattern from a literal path: letting the builder join
// pattern and name, or composing the whole pattern in the caller.
TEST_F(Queries, AContainerPathInAPatternMatchesOnlyItself) {
    // Sibling folders whose names the unescaped pattern of the first would also match.
    const struct {
        const char* folder;
        const char* sibling;
    } cases[] = {{"2004*", "2004-old"}, {"Q?", "Qx"}, {"N#", "N1"}, {"[ab]", "a"}};
    // Starts above the fixture's ids. Each case takes four: the first uses 30 for the memo in the
    // folder, 31 for the one in the sibling, then 32 and 33 for the two folders. The folder rows
    // have "MyCabinet\" as container, so only the memos can match a pattern below a folder.
    int id = 30;
    for (const auto& c : cases) {
        // Held as text because column() returns strings; converted back with toInt() when the row
        // is added.
        const QString inFolder = QString::number(id++);
        const QString inSibling = QString::number(id++);
        addObject(db, id++, c.folder, "MyCabinet\\", "Folder");
        addObject(db, id++, c.sibling, "MyCabinet\\", "Folder");
        addObject(db, inFolder.toInt(), "in folder", QString("MyCabinet\\") + c.folder + "\\", "Memo",
                  {{"Type", "Notes"}});
        addObject(db, inSibling.toInt(), "in sibling", QString("MyCabinet\\") + c.sibling + "\\", "Memo",
                  {{"Type", "Notes"}});
        // Unescaped, the sibling's rows come along.
        EXPECT_TRUE(
            column(QueryObjectsByContainerLike(db, "MyCabinet\\", c.folder, "", false)).contains(inSibling))
            << c.folder;
        // Both parts are escaped separately, as the builder only joins them. The "\*" it appends
        // comes after the escaping and so still works as a wildcard.
        EXPECT_EQ(column(QueryObjectsByContainerLike(db, LikeLiteral("MyCabinet\\"), LikeLiteral(c.folder),
                                                     "", false)),
                  QStringList{inFolder})
            << c.folder;
        // The star must be added after LikeLiteral. Escaped together with the path it would become
        // "[*]" and match only a literal star.
        EXPECT_EQ(column(QueryObjectsByContainerLike(
                      db, LikeLiteral(QString("MyCabinet\\") + c.folder + "\\") + "*", "", "", false)),
                  QStringList{inFolder})
            << c.folder;
    }
}

// RunParamQuery takes a finished text and a list of values, and pairs them by position in the head
// as ParamBindings does.
TEST_F(Queries, RunParamQueryBindsByHeadPosition) {
    EXPECT_EQ(
        column(RunParamQuery(
            db, "PARAMETERS [pFavUrl] string;select * from Object where Favourite = [pFavUrl]", {"Yes"})),
        QStringList{"5"});
    // The statement uses the names in the other order; the head decides.
    EXPECT_EQ(column(RunParamQuery(
                  db,
                  "PARAMETERS [a] string, [b] string;select * from Object where ObjectName = [b] and "
                  "ObjectType = [a]",
                  {"Folder", "Home"})),
              QStringList{"2"});
    // Reuses a builder's text with other values: the zeros given to text() are dropped with its
    // bindings, and 4 and 10 go to [pPid] and [pAid].
    EXPECT_EQ(column(RunParamQuery(db, QueryAssociation.text(0, 0).sql, {4, 10}), "AType"),
              QStringList{"None"});
    // Leaving out the values is an error as soon as the head declares a parameter; they are not
    // filled in with nulls. The next check shows that a text without a head runs with no values.
    EXPECT_EQ(daoErrorOf([&] { RunParamQuery(db, QueryAssociation.text(0, 0).sql); }),
              dao::jet::TooFewParameters);
    EXPECT_EQ(column(RunParamQuery(db, "select * from Object where ObjectType = \"Cabinet\"")),
              QStringList{"1"});
    // A value is a value: quotes and SQL in it change nothing.
    EXPECT_TRUE(column(RunParamQuery(db, "PARAMETERS [n] string;select * from Object where ObjectName = [n]",
                                     {"x\" or \"1\"=\"1"}))
                    .isEmpty());
}

// OpenTable puts the name into the SQL, so it follows the same fixed list of tables as the
// builders. An unlisted name and a listed table that is absent give the same error number, so a
// caller cannot tell them apart by it.
TEST_F(Queries, OpenTableTakesOnlyTheProgramsTables) {
    EXPECT_EQ(daoErrorOf([&] { OpenTable(db, "Object where 1=1"); }), dao::jet::TableNotFound);
    EXPECT_EQ(daoErrorOf([&] { OpenTable(db, "sqlite_master"); }), dao::jet::TableNotFound);
    // A known table that this file lacks is the engine's error.
    EXPECT_EQ(daoErrorOf([&] { OpenTable(db, "GKeywords"); }), dao::jet::TableNotFound);
    // Letter case in the table name does not matter, and the recordset over the whole table can be
    // written through.
    dao::RecordsetPtr rs = OpenTable(db, "OBJECT");
    EXPECT_EQ(rs->RecordCount() > 0, true);
    EXPECT_TRUE(rs->Updatable());
}

// The next id is the highest one in the table plus one: objects run to 13 and the only annotation
// is 41, giving 14 and 42. It is worked out from the rows present and not from a stored counter,
// so after the tables are emptied numbering starts again at 1 and old ids are given out once more.
TEST_F(Queries, IdentifierRules) {
    EXPECT_EQ(GetNextObjectID(db), 14);
    EXPECT_EQ(GetNextAnnoID(db), 42);
    db->Execute("DELETE * from Object");
    db->Execute("DELETE * from Annotation");
    EXPECT_EQ(GetNextObjectID(db), 1);
    EXPECT_EQ(GetNextAnnoID(db), 1);
    // The larger id is added first, so the result 42 shows that the highest id counts and not the
    // latest row. The gaps below 41 are not filled.
    addObject(db, 41, "x", QVariant(), "Cabinet");
    addObject(db, 7, "y", QVariant(), "Cabinet");
    EXPECT_EQ(GetNextObjectID(db), 42);
    // A missing table or no database: 0, and nothing thrown.
    const QString bare = makeRawDb("bare.klv", {});
    dao::DatabasePtr other = rawOpen(bare);
    // Since real ids start at 1, 0 can serve as the sign of failure. Callers must check for it
    // before using the result as an id, because no exception tells them.
    EXPECT_EQ(GetNextObjectID(other), 0);
    EXPECT_EQ(GetNextAnnoID(other), 0);
    EXPECT_EQ(GetNextObjectID(nullptr), 0);
}
