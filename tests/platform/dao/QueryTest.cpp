/*
 * Runs query texts in the Jet dialect against a small catalogue and checks the rows, counts and
 * errors that come back. The nine objects and one migration row made in SetUp are the data behind
 * the expected results, so a change there shifts the expectations in many tests. A text goes
 * through CreateQueryDef, takes its parameters by name and is then opened as a recordset, read in
 * a pass or executed. Later tests go below that level to the connection and SQLite itself, to
 * check bound values, index ranges, prepared statements and locks.
 */
#include <sqlite3.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <chrono>
#include <cstring>
#include <future>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetLike.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

// Gives each test the same nine objects, whose names, cases, Nulls and empty texts are chosen to
// tell similar conditions apart.
class DialectQueries : public DaoFixture {
protected:
    // The base class has to run first, since it provides the database that the objects are added
    // to.
    void SetUp() override {
        DaoFixture::SetUp();
        const QDateTime d2004(QDate(2004, 3, 1), QTime(10, 0));
        const QDateTime d2005(QDate(2005, 1, 2), QTime(9, 30));
        // Objects 1 and 9 have a Null container, not an empty one. That is why LIKE '*' on the
        // container finds the IDs 2 to 8 and "is null" finds the other two.
        addObject(1, "Home", QVariant(), "Cabinet");
        // Objects 2 and 3 are given no type here and are the rows the queries for the type Folder
        // expect.
        addObject(2, "Letters", "Home\\");
        addObject(3, "Bills", "Home\\");
        addObject(4, "Report 2004", "Home\\Letters\\", "Electronic Files",
                  {{"Keywords", "tax,bank"},
                   {"Favourite", "Yes"},
                   {"ObjDate1", d2004},
                   {"FilePath", "/docs/r.doc"},
                   {"VolName", "DISK1"},
                   {"Label", "L1"},
                   {"Migrated", "No"},
                   {"Archived", "No"}});
        // Differs from object 4 by case in VolName and Label, so DISTINCT over both columns must
        // fold the two into one row. Its FilePath is empty while that of objects 1, 2, 3 and 9 is
        // Null, which keeps = "" and "is null" apart.
        addObject(5, "report draft", "Home\\Letters\\", "Electronic Files",
                  {{"Favourite", "No"},
                   {"ObjDate1", d2005},
                   {"FilePath", ""},
                   {"CheckedOut", true},
                   {"VolName", "disk1"},
                   {"Label", "l1"},
                   {"Migrated", "No"},
                   {"Archived", "A-1"}});
        // A name that starts outside ASCII: searches must ignore its case too, while sorting puts
        // it behind the ASCII names.
        addObject(6, "Ärger", "Home\\Bills\\", "Memo",
                  {{"Type", "Notes"},
                   {"FilePath", "Shelf 1"},
                   {"RegisteredOn", d2004},
                   {"Migrated", "M-1"},
                   {"Archived", "No"}});
        // Its label BACKUP and the label backup of the migration row below differ in case. The
        // query with EXISTS must find this object by its own label and object 4 by the migration
        // row.
        addObject(
            7, "Straße", "Home\\Bills\\", "Memo",
            {{"Type", "PaperDocs"}, {"FilePath", "Shelf 2"}, {"RegisteredOn", d2004}, {"Label", "BACKUP"}});
        addObject(8, "Quote \"x\"", "Home\\", "Memo",
                  {{"Type", "MiscItems"}, {"FilePath", "Shelf 1"}, {"RegisteredOn", d2005}});
        addObject(9, "Work", QVariant(), "Cabinet");
        // The one row in Migration refers to object 4, so joins and subqueries have exactly one
        // match to find.
        RecordsetPtr mig = db->OpenRecordset("Migration");
        mig->AddNew();
        mig->SetField("ObjectID", 4);
        mig->SetField("Source", "/docs/r.doc");
        mig->SetField("Destination", "/arch/r.doc");
        mig->SetField("Label", "backup");
        mig->SetField("Version", "Ver1");
        mig->SetField("Type", "A");
        mig->Update();
    }

    // Values are set by name in the order of the map's keys, so the order in which a text declares
    // its parameters does not matter. A text without parameters takes the same way with an empty
    // map.
    RecordsetPtr run(const QString& text, const QVariantMap& params) {
        QueryDefPtr q = db->CreateQueryDef(text);
        for (auto it = params.begin(); it != params.end(); ++it) q->SetParameter(it.key(), it.value());
        return q->OpenRecordset();
    }
};

// One text with its parameters, the field to read and the values expected from it. A Null is
// expected as "<null>", as in the case that takes the maximum over no rows.
struct QueryCase {
    const char* text;
    QVariantMap params;
    const char* field;
    QStringList expected;
    bool sorted = false;  // compare as sets: the text gives no order
};

// Comparison and sorting ignore case: "report draft" comes before "Straße", although a plain byte
// order would put the capital S first. "Ärger" comes last, behind the ASCII letters and not beside
// A. Ignoring case reaches beyond ASCII as well, so ÄRGER finds "Ärger" and STRAẞE finds "Straße".
QList<QueryCase> queryCases() {
    // The quotes inside the name are data. Query texts reach it with doubled double quotes or with
    // single quotes around the whole name.
    const QString folderQuote = QString::fromUtf8("Quote \"x\"");
    // Some results hang on fine points. The date 2005-01-02 09:30:00 is exactly that of object 5,
    // so "less than" leaves it out, while 09:31 takes it in. "like 'report*' = 0" compares the
    // result of LIKE with 0 and so keeps the names that do not match. "like 1 + 1" looks for the
    // name "2" and finds none. LIKE with a Null pattern gives Null, so "is null" after it holds
    // for both rows with an ID below 3.
    return {
        {"select * from object where ObjectName = \"home\"", {}, "ObjectName", {"Home"}},
        {"PARAMETERS [pObjName] string;select * from object where ObjectName = [pObjName]",
         {{"pObjName", "HOME"}},
         "ObjectName",
         {"Home"}},
        {"PARAMETERS [pObjName] string;select * from object where ObjectName = [pObjName]",
         {{"pobjname", QString::fromUtf8("ÄRGER")}},
         "ObjectName",
         {QString::fromUtf8("Ärger")}},
        {"PARAMETERS [pContainer] string , [pObjType] string;select * from object where ObjectContainer = "
         "[pContainer] "
         "and objecttype <> [pObjType] order by ObjectName ASC",
         {{"pContainer", "home\\"}, {"pObjType", "folder"}},
         "ObjectName",
         {folderQuote}},
        {"PARAMETERS [pContainer] string;select * from object where ObjectContainer = [pContainer] order by "
         "ObjectName "
         "DESC",
         {{"pContainer", "Home\\"}},
         "ObjectName",
         {folderQuote, "Letters", "Bills"}},
        {"PARAMETERS [PObjName] string;select * from Object where ObjectContainer LIKE [PObjName] order by "
         "ObjectName",
         {{"PObjName", "Home\\*"}},
         "ObjectName",
         {"Bills", "Letters", folderQuote, "Report 2004", "report draft", QString::fromUtf8("Straße"),
          QString::fromUtf8("Ärger")}},
        {"PARAMETERS [PObjName] string, [PFilterBy] string;select * from Object where ObjectContainer LIKE "
         "[PObjName] "
         "and  ObjectType <> [PFilterBy] order by ObjectName",
         {{"PObjName", "home\\*"}, {"PFilterBy", "Folder"}},
         "ObjectName",
         {folderQuote, "Report 2004", "report draft", QString::fromUtf8("Straße"),
          QString::fromUtf8("Ärger")}},
        {"PARAMETERS [PObjName] string, [PFilterBy] string;select * from Object where ObjectContainer LIKE "
         "[PObjName] "
         "and  ObjectType = [PFilterBy]",
         {{"PObjName", "home\\*"}, {"PFilterBy", "Folder"}},
         "ObjectName",
         {"Bills", "Letters"},
         true},
        {"select * from Object where ObjectContainer LIKE 'Home\\Letters\\*' order by ObjectName",
         {},
         "ObjectName",
         {"Report 2004", "report draft"}},
        {"select * from Object where ObjectContainer LIKE 'HOME\\B*'",
         {},
         "ObjectName",
         {QString::fromUtf8("Ärger"), QString::fromUtf8("Straße")},
         true},
        {"select * from object where ObjectName like '*report*' order by ObjectID",
         {},
         "ObjectName",
         {"Report 2004", "report draft"}},
        {"select * from object where ObjectName like 'report ####'", {}, "ObjectName", {"Report 2004"}},
        {"select * from object where ObjectName like '[!r]*' and ObjectType = 'Folder' order by ObjectName",
         {},
         "ObjectName",
         {"Bills", "Letters"}},
        {"select * from object where ObjectName like '[a-c]*'", {}, "ObjectName", {"Bills"}},
        {"select * from object where ObjectName like 'ärger'",
         {},
         "ObjectName",
         {QString::fromUtf8("Ärger")}},
        {"select * from object where ObjectName like 'STRAẞE'",
         {},
         "ObjectName",
         {QString::fromUtf8("Straße")}},
        {"select * from object where ObjectName not like '*e*' order by ObjectID",
         {},
         "ObjectName",
         {"Bills", "Work"}},
        {"select * from object where ObjectContainer LIKE '*' order by ObjectID",
         {},
         "ObjectID",
         {"2", "3", "4", "5", "6", "7", "8"}},
        {"select * from object where ObjectName LIKE ''", {}, "ObjectName", {}},
        {"select * from object where ObjectContainer is null order by ObjectName",
         {},
         "ObjectName",
         {"Home", "Work"}},
        {"select * from object where FilePath = \"\"", {}, "ObjectName", {"report draft"}},
        {"select * from object where FilePath is null order by ObjectID",
         {},
         "ObjectName",
         {"Home", "Letters", "Bills", "Work"}},
        {"select DISTINCT filePath from object where ObjectType = \"Memo\" and ( type = \"PaperDocs\" or "
         "type = "
         "\"MiscItems\" or type = \"Notes\")",
         {},
         "FilePath",
         {"Shelf 1", "Shelf 2"},
         true},
        {"PARAMETERS [pSubType] string;select DISTINCT filePath from object where ObjectType = \"Memo\" and "
         "type = "
         "[pSubType]",
         {{"pSubType", "notes"}},
         "filepath",
         {"Shelf 1"}},
        {"select MAX(ObjectID) as MaxObjId from Object", {}, "MaxObjID", {"9"}},
        {"select Max(ObjectID) as MaxObjId from Object where ObjectID > 100", {}, "MaxObjId", {"<null>"}},
        {"select count(*) as n from Object where Favourite = 'yes'", {}, "n", {"1"}},
        {"Select Top 1 VolName, FilePath from object where ObjectType = \"Memo\" order by ObjectID",
         {},
         "FilePath",
         {"Shelf 1"}},
        {"Select DISTINCTROW Object.* from Object where (EXISTS (Select ObjectID from migration where "
         "Object.objectid = "
         "migration.objectid AND ( Migration.Label = \"Backup\")) OR ( Object.Label = \"Backup\"))",
         {},
         "ObjectName",
         {"Report 2004", QString::fromUtf8("Straße")},
         true},
        {"PARAMETERS [pDate1] Date, [pDate2] Date;select * from object where ObjDate1 between [pDate1] and "
         "[pDate2]",
         {{"pDate1", QDate(2004, 1, 1)}, {"pDate2", QDateTime(QDate(2004, 12, 31), QTime(23, 59))}},
         "ObjectName",
         {"Report 2004"}},
        {"PARAMETERS [pDate1] Date;select * from object where ObjDate1 < [pDate1] order by ObjDate1 DESC",
         {{"pDate1", QDateTime(QDate(2005, 1, 2), QTime(9, 31))}},
         "ObjectName",
         {"report draft", "Report 2004"}},
        {"PARAMETERS [pDate1] Date;select * from object where ObjDate1 < [pDate1]",
         {{"pDate1", "2005-01-02 09:30:00"}},
         "ObjectName",
         {"Report 2004"}},
        {"select * from object where ObjDate1 > #1/1/2005#", {}, "ObjectName", {"report draft"}},
        {"select * from object where CheckedOut = True", {}, "ObjectName", {"report draft"}},
        {"PARAMETERS [pTableName] string, [pVolName] string;select DISTINCT volname, label from Object where "
         "volname "
         "like [pVolName]",
         {{"pTableName", "Object"}, {"pVolName", "disk*"}},
         "label",
         {"L1"}},
        {"select * from Object where ((Not( Object.Migrated <> \"No\" ))) OR  Object.Archived <> \"No\" ",
         {},
         "ObjectName",
         {"Report 2004", "report draft"},
         true},
        {"Select * from Object where ObjectName = \"Quote \"\"x\"\"\"", {}, "ObjectID", {"8"}},
        {"select * from object where ObjectName = 'Quote \"x\"'", {}, "ObjectID", {"8"}},
        {"PARAMETERS [pFavUrl] string;select * from Object where Favourite = [pFavUrl]",
         {{"pFavUrl", "yes"}},
         "ObjectName",
         {"Report 2004"}},
        {"PARAMETERS  [pType] string, [pKeywords1] string, [pKeywords2] string;Select * from Object where "
         "((Object.Objectname like 'report*') AND (Object.ObjectType = [pType])) AND (( Object.Keywords like "
         "[pKeywords1]) OR ( Object.Keywords like [pKeywords2]))",
         {{"pType", "Electronic Files"}, {"pKeywords1", "*tax*"}, {"pKeywords2", "*bank*"}},
         "ObjectName",
         {"Report 2004"}},
        {"PARAMETERS [MID] Long;select * from object where masterid = [MID]",
         {{"MID", "5"}},
         "ObjectName",
         {"report draft"}},
        {"PARAMETERS [pObjName] string;select * from object where ObjectName like [pObjName] order by "
         "ObjectID",
         {{"pObjName", "Report*"}},
         "ObjectName",
         {"Report 2004", "report draft"}},
        {"select * from object where ObjectName = \"Select\"", {}, "ObjectName", {}},
        {"PARAMETERS [DateFrom] DateTime, [DateTo] DateTime; select * from Object where ( modified between  "
         "[DateFrom] "
         "and [DateTo]  and objecttype = \"Electronic Files\"Or RegisteredOn between  [DateFrom] and "
         "[DateTo]  and "
         "objecttype = \"Memo\" Or RegisteredOn between  [DateFrom] and [DateTo]  and objecttype = "
         "\"Internet "
         "Links\"  )And ObjectContainer like 'HOME\\*'",
         {{"DateFrom", QDate(2000, 1, 1)}, {"DateTo", QDateTime::currentDateTime().addDays(1)}},
         "ObjectName",
         {QString::fromUtf8("Ärger"), QString::fromUtf8("Straße"), folderQuote},
         true},
        {"Select Top 1 VolName, FilePath from object where \"l1\" = Label ", {}, "FilePath", {"/docs/r.doc"}},
        {"Select Top 1 VolName, Destination as FilePath from migration where \"BACKUP\" = Label",
         {},
         "FilePath",
         {"/arch/r.doc"}},
        {"select * from object where FilePath LIKE '/DOCS/*' ", {}, "ObjectName", {"Report 2004"}},
        // The pattern is the whole expression right of LIKE, up to an operator that binds less.
        {"PARAMETERS [p] string;select * from object where ObjectName like [p] & '*' order by ObjectID",
         {{"p", "REPORT"}},
         "ObjectName",
         {"Report 2004", "report draft"}},
        {"select * from object where ObjectName like 'rep' & '*' & 'draft' and ObjectID > 1",
         {},
         "ObjectName",
         {"report draft"}},
        {"PARAMETERS [a] string, [b] string;select * from object where (ObjectName like [a] & [b]) order by "
         "ObjectID",
         {{"a", "rep"}, {"b", "*"}},
         "ObjectName",
         {"Report 2004", "report draft"}},
        {"select * from object where ObjectName like 1 + 1", {}, "ObjectName", {}},
        // Parameters of the other declared types.
        {"PARAMETERS [b] Bit;select * from object where CheckedOut = [b]",
         {{"b", "yes"}},
         "ObjectName",
         {"report draft"}},
        {"PARAMETERS [d] Double;select * from object where ObjectID < [d]",
         {{"d", 1.5}},
         "ObjectName",
         {"Home"}},
        {"select * from object where ObjectName like 'report*' = 0 and ObjectType = 'Folder' order by "
         "ObjectID",
         {},
         "ObjectName",
         {"Letters", "Bills"}},
        {"PARAMETERS [p] string;select * from object where ObjectName like [p] is null and ObjectID < 3",
         {{"p", QVariant()}},
         "ObjectName",
         {"Home", "Letters"},
         true},
        {"Select distinct Type from object where objecttype = \"Memo\" and arguments = 'Yes' ",
         {},
         "Type",
         {}},
    };
}

}  // namespace

TEST_F(DialectQueries, DialectTextsReturnTheirRows) {
    for (const QueryCase& c : queryCases()) {
        // Names the text in each failure, as the cases share one loop.
        SCOPED_TRACE(c.text);
        // An error is caught for each case, so one text that is refused does not keep the rest
        // from running.
        try {
            RecordsetPtr rs = run(QString::fromUtf8(c.text), c.params);
            QStringList got = names(rs, QString::fromUtf8(c.field));
            QStringList want = c.expected;
            // Without an ORDER BY the rows may come in whatever order an index gives, so both
            // sides are sorted before they are compared.
            if (c.sorted) {
                got.sort();
                want.sort();
            }
            EXPECT_EQ(got.join(" | ").toStdString(), want.join(" | ").toStdString());
        } catch (const DaoError& e) {
            ADD_FAILURE() << e.number() << " " << e.description().toStdString();
        }
    }
}

TEST_F(DialectQueries, RecordCountIsZeroOnlyWithoutRows) {
    EXPECT_EQ(run("select * from Object where ObjectID = 77", {})->RecordCount(), 0);
    RecordsetPtr rs = run("select * from Object where ObjectType = 'Folder'", {});
    // Before the last row is visited the count need only show that there are rows. After MoveLast
    // it has to be exact, here 2 for Letters and Bills.
    EXPECT_GE(rs->RecordCount(), 1);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2);
    RecordsetPtr none = run("select * from Object where ObjectID = 77", {});
    // An empty recordset is at its beginning and its end at once, and both reading a field and
    // moving on are errors.
    EXPECT_TRUE(none->IsEOF());
    EXPECT_TRUE(none->IsBOF());
    expectDaoError(jet::NoCurrentRecord, [&] { none->Field("ObjectName"); });
    expectDaoError(jet::NoCurrentRecord, [&] { none->MoveNext(); });
}

TEST_F(DialectQueries, ParameterErrors) {
    const QString text =
        "PARAMETERS [pContainer] string, [pUnused] Long;select * from object where ObjectContainer = "
        "[pContainer]";
    // A used parameter without a value.
    expectDaoError(jet::TooFewParameters, [&] { db->CreateQueryDef(text)->OpenRecordset(); });
    expectDaoError(jet::TooFewParameters, [&] { db->OpenRecordset(text); });
    // A declared parameter the statement does not use needs no value.
    QueryDefPtr q = db->CreateQueryDef(text);
    // The list follows the declarations and includes the parameter the statement never uses.
    EXPECT_EQ(q->Parameters(), QStringList({"pContainer", "pUnused"}));
    // Parameter names are matched without regard to case.
    q->SetParameter("PCONTAINER", "Home\\");
    EXPECT_EQ(q->OpenRecordset()->RecordCount(), 3);
    // A name the head does not declare.
    expectDaoError(jet::ItemNotFound, [&] { q->SetParameter("pNope", 1); });
    // A Long parameter that is no number.
    QueryDefPtr byId =
        db->CreateQueryDef("PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]");
    // Setting the value is accepted. The conversion to the declared type, and with it the error,
    // comes when the query is opened.
    byId->SetParameter("ObjID", "seven");
    expectDaoError(jet::TypeMismatch, [&] { byId->OpenRecordset(); });
    // A bracketed name that is no parameter and no column reads as a missing parameter.
    expectDaoError(jet::TooFewParameters,
                   [&] { db->OpenRecordset("select * from object where ObjectID = [ObjID]"); });
    // A plain unknown name is treated like the bracketed one above: as a parameter that was given
    // no value, not as a missing column.
    expectDaoError(jet::TooFewParameters,
                   [&] { db->OpenRecordset("select * from object where NoSuchColumn = 1"); });
}

TEST_F(DialectQueries, MissingTablesAndBadTexts) {
    // The same error is expected whether the missing table is opened by its name, selected from or
    // deleted from.
    expectDaoError(jet::TableNotFound, [&] { db->OpenRecordset("GKeywords"); });
    expectDaoError(jet::TableNotFound, [&] {
        db->OpenRecordset("Select * from GKeywords where GKeyword LIKE '*' order by GKeyword ASC");
    });
    expectDaoError(jet::TableNotFound,
                   [&] { db->Execute("DELETE * from GKeywords where GKeyword = \"a\""); });
    expectDaoError(jet::SyntaxError, [&] { db->OpenRecordset("select * from Object where where"); });
    // Execute is for statements that change data; a SELECT has to go through a recordset.
    expectDaoError(jet::CannotExecuteSelect, [&] { db->Execute("select * from Object"); });
    // Nothing after a NUL may be lost: SQLite would read "delete from Object" alone.
    expectDaoError(jet::SyntaxError, [&] {
        // The NUL is joined on as a character of its own, so the QString keeps its full length
        // with the condition behind it.
        db->Execute(QStringLiteral("delete from Object") + QChar(0) + QStringLiteral(" where ObjectID = 2"));
    });
    // A reversed range is refused, not turned round.
    expectDaoError(jet::SyntaxError,
                   [&] { names(db->OpenRecordset("select * from Object where ObjectName like '[c-a]*'")); });
    // Here the pattern is known only once a value is set, so the reversed range is found when the
    // query is opened and not when its text is read.
    QueryDefPtr q =
        db->CreateQueryDef("PARAMETERS [p] string;select * from Object where ObjectName like [p]");
    q->SetParameter("p", "[z-a]");
    expectDaoError(jet::SyntaxError, [&] { q->OpenRecordset(); });
    // Nine rows are still there, so the delete with the NUL in its text removed nothing.
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 9);
}

TEST_F(DialectQueries, NamesOutsideAsciiWorkAsSQLiteReadsThem) {
    TableDef notes;
    // The name ends in a middle dot, which is no letter. SQLite accepts every character beyond
    // ASCII in a bare name, and the query below uses both names without brackets.
    notes.name = QString::fromUtf8("Notiz\xC2\xB7");
    // The literal is split before the "e" because that is a hexadecimal digit, and the escape
    // before it would otherwise take it in.
    notes.fields << FieldDef{QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                               "e\xC2\xB7"),
                             DataType::Text, 20, true};
    db->AppendTable(notes);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("select * from %1 where %2 = 'a' or %2 is null")
                                            .arg(notes.name, notes.fields[0].name));
    // The recordset has to be open for changes, or the row could not be added through it. That
    // takes a translation that still recognises the table and its column by these names.
    EXPECT_TRUE(rs->Updatable());
    rs->AddNew();
    rs->SetField(notes.fields[0].name, "a");
    rs->Update();
    // The table was empty, so the last row is the one just added.
    rs->MoveLast();
    EXPECT_EQ(rs->Field(0).toString(), "a");
}

// A pass hands texts over as the engine holds them, bytes and all, and Null as nothing.
TEST_F(DialectQueries, APassReadsTextsAsTheirUtf8Bytes) {
    // Object 6 has a name outside ASCII and a container, while object 9 has a Null container, so
    // two rows cover both points.
    const QueryDefPtr q = db->CreateQueryDef(
        "SELECT ObjectName, ObjectContainer FROM Object WHERE ObjectID IN (6, 9) ORDER BY ObjectID");
    QList<QByteArray> names;
    QList<bool> nulls;
    q->ReadRows([&](const RowValues& v) {
        // The bytes are copied inside the callback, so what the list keeps does not depend on the
        // row after the pass has moved on.
        names << v.Utf8(0).toByteArray();
        nulls << v.Utf8(1).isNull();
    });
    // The first name starts with the two bytes C3 84, the UTF-8 form of "Ä", and not with a
    // converted character.
    EXPECT_EQ(names, (QList<QByteArray>{"\xC3\x84rger", "Work"}));
    EXPECT_EQ(nulls, (QList<bool>{false, true}));
}

TEST_F(DialectQueries, ExecuteReportsRowsAffected) {
    // The condition fits object 5 alone. The count comes back from the call and stays available in
    // RecordsAffected.
    EXPECT_EQ(db->Execute("DELETE * from object where masterID = 5"), 1);
    EXPECT_EQ(db->RecordsAffected(), 1);
    // Only object 4 has the value Yes, which the lower-case text must find.
    EXPECT_EQ(db->Execute("update Object set Favourite = \"\" where Favourite = 'yes'"), 1);
    QueryDefPtr del =
        db->CreateQueryDef("PARAMETERS [pKey] string;DELETE * from Object where ObjectName = [pKey]");
    // A value with quotes is data, never query text.
    del->SetParameter("pKey", "x\" or \"1\"=\"1");
    // The whole value is compared with the names and equals none of them. Read as query text, its
    // "or" part would be true for every row.
    EXPECT_EQ(del->Execute(), 0);
    // Of the nine objects one was deleted above, and the last delete took none.
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 8);
}

TEST_F(DialectQueries, LikeOverAnIndexedColumnMatchesTheRuleForAnyPrefix) {
    // The index range beside LIKE must never drop a row: compare with the rule applied to every row.
    const QList<char32_t> alphabet = {'a',   'B',   'z',   '\\',  '1',   0xC4,  0xE4,  0xDF,   0x1E9E, 0xFF,
                                      0x100, 0x101, 0x3A3, 0x3C3, 0x3C2, 0x130, 0x131, 0xFFFF, 0x1F600};
    // A fixed seed gives the same texts and patterns on each run, so a failure can be repeated.
    QRandomGenerator rng(77);
    // Builds a text of minLen to maxLen characters, both ends included. The alphabet has letters
    // with unusual case pairs, such as ß, the three forms of sigma and the dotted and dotless i,
    // but no wildcard, so the star added later is the only one in a pattern.
    auto randomText = [&](int minLen, int maxLen) {
        QString s;
        // The upper end of bounded is exclusive, hence the added 1: for 1 and 4 it draws 0 to 3
        // and the length is 1 to 4.
        const int n = minLen + rng.bounded(maxLen - minLen + 1);
        for (int i = 0; i < n; ++i) {
            const char32_t c = alphabet[rng.bounded(int(alphabet.size()))];
            // Converted from UTF-32, because 0x1F600 takes two UTF-16 units and would not fit into
            // one QChar.
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    };
    QStringList containers;
    db->BeginTrans();
    RecordsetPtr rs = db->OpenRecordset("Object");
    for (int i = 0; i < 400; ++i) {
        const QString c = randomText(1, 4);
        containers << c;
        rs->AddNew();
        // The IDs 100 to 499 stay clear of the fixture's 1 to 9, and the query's condition on
        // ObjectID keeps those out of the count.
        rs->SetField("ObjectID", 100 + i);
        rs->SetField("ObjectContainer", c);
        rs->Update();
    }
    db->CommitTrans();
    QueryDefPtr q = db->CreateQueryDef(
        "PARAMETERS [p] string;select * from Object where ObjectContainer LIKE [p] and ObjectID >= 100");
    for (int round = 0; round < 150; ++round) {
        // Starting from a stored text makes sure that many patterns match something.
        const QString base = containers[rng.bounded(int(containers.size()))];
        // Cutting is done on whole code points, so a prefix cannot end in the middle of a
        // surrogate pair.
        const QList<uint> cps = base.toUcs4();
        QString pattern = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()),
                                            1 + rng.bounded(int(cps.size()))) +
                          "*";
        // Upper case may change the length, as ß becomes SS, and the pattern may then match
        // nothing. That is fine, since the query and the rule just have to agree.
        if (round % 3 == 0) pattern = pattern.toUpper();
        // Applied last, so in rounds such as 0 and 15 it replaces the upper-case pattern. A random
        // text of length 0 leaves "*" alone, which must find all 400 rows.
        if (round % 5 == 0) pattern = randomText(0, 2) + "*";
        q->SetParameter("p", pattern);
        int expected = 0;
        // The rule is applied directly to each stored text, with no index involved, which makes it
        // the measure for the query.
        for (const QString& c : containers) expected += jetLike(c, pattern) ? 1 : 0;
        EXPECT_EQ(q->OpenRecordset()->RecordCount(), expected) << pattern.toStdString();
    }
}

// Each place a parameter is used binds its value, LIKE's index ranges too; a statement whose ranges
// would need more marks than the connection takes goes without them and finds the same rows.
TEST_F(DialectQueries, EveryWordOfALongTextIsBoundWhereverItIsUsed) {
    // Of the 60 patterns just two find anything: number 20 finds Bills and number 45 the two
    // reports. A value bound in the wrong place would show as a missing name.
    QStringList words;
    for (int i = 0; i < 60; ++i) words << QStringLiteral("*nowhere%1*").arg(i);
    words[20] = "*bill*";
    words[45] = "REPORT*";
    QStringList declarations, terms;
    for (int i = 0; i < words.size(); ++i) {
        declarations << QStringLiteral("[p%1] string").arg(i);
        terms << QStringLiteral("(ObjectName like [p%1])").arg(i);
    }
    // The last word once more, after the terms: its value goes to both places.
    const QString text =
        QStringLiteral("PARAMETERS %1;select * from Object where (%2) and ObjectName <> [p59]")
            .arg(declarations.join(u','), terms.join(QStringLiteral(" or ")));
    sqlite3* raw = db->connection()->db();
    // A new limit of -1 changes nothing and only returns the present one.
    const int limit = sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // The parameters are used in 61 places, 60 patterns and the comparison at the end. That fits
    // into 100 marks, but one more for each pattern's range would make 121, so the second pass has
    // to do without the ranges.
    for (const int marks : {limit, 100}) {
        SCOPED_TRACE(marks);
        sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, marks);
        db->connection()->schemaChanged();  // no translation made for the other limit is kept
        // Created anew in each pass, after the limit is set, so its translation is made under that
        // limit.
        QueryDefPtr q = db->CreateQueryDef(text);
        for (int i = 0; i < words.size(); ++i) q->SetParameter(QStringLiteral("p%1").arg(i), words[i]);
        QStringList found = names(q->OpenRecordset());
        found.sort();
        EXPECT_EQ(found, QStringList({"Bills", "Report 2004", "report draft"}));
    }
    // The limit belongs to the connection, so it is put back to what it was.
    sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, limit);
}

// More IDs than SQLite lets one statement bind as separate values, and none at all, go through
// one parameter.
TEST_F(DialectQueries, AnIdListOfAnySizeIsOneBoundValue) {
    // The list runs downwards from 100000 to 1, so the order of the IDs in the text cannot be what
    // orders the rows.
    QList<qint32> many;
    for (qint32 id = 100000; id > 0; --id) many << id;
    // An empty list finds nothing and is no error. An ID without an object, such as 99, is passed
    // over, and the names come in the order of ObjectID and not of the list.
    const struct {
        QList<qint32> ids;
        QStringList names;
    } cases[] = {
        {{}, {}}, {{3}, {"Bills"}}, {{2, 99, 3}, {"Letters", "Bills"}}, {many, {"Home", "Letters", "Bills"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        // The text is the same for each list, because IdListIn is given the parameter's name and
        // not the IDs. The bound on ObjectID keeps the expected names to the first three even for
        // the long list.
        const QueryDefPtr q =
            db->CreateQueryDef("PARAMETERS [pIds] string;SELECT ObjectName FROM Object WHERE ObjectID IN " +
                               IdListIn("pIds") + " AND ObjectID < 4 ORDER BY ObjectID");
        q->SetParameter("pIds", IdListText(c.ids));
        EXPECT_EQ(names(q->OpenRecordset()), c.names);
    }
}

// A run issues one statement for every row among others run once (literal texts): the one-offs must
// not keep the every-row statement from staying prepared.
TEST_F(DialectQueries, AStatementRunForEveryRowStaysPreparedAmongStatementsRunOnce) {
    const auto& conn = db->connection();
    // Each number makes a different text, so each call brings the connection a statement it has
    // not seen before.
    const auto runOnce = [&](int n) {
        const QString sql = QStringLiteral("select %1").arg(n);
        // A statement is taken out with cached and handed back under the same text with giveBack,
        // which gets ownership of it through the move.
        detail::Statement s = conn->cached(sql);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        conn->giveBack(sql, std::move(s));
    };
    // A hundred one-offs come first, so the connection has already met many statements when the
    // repeated one arrives.
    for (int n = 0; n < 100; ++n) runOnce(n);
    const QString everyRow = QStringLiteral("select ObjectName from Object where ObjectID = ?1");
    for (int i = 0; i < 10; ++i) {
        detail::Statement s = conn->cached(everyRow);
        sqlite3_bind_int(s.get(), 1, 4);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        // SQLite counts the runs of each prepared statement. In the fifth round the count must be
        // 5; a statement prepared again would start over and show 1.
        EXPECT_EQ(sqlite3_stmt_status(s.get(), SQLITE_STMTSTATUS_RUN, 0), i + 1)
            << "prepared once, run each time";
        conn->giveBack(everyRow, std::move(s));
        // A new one-off between two rounds, numbered from 1000 so that its text differs from the
        // first hundred.
        runOnce(1000 + i);
    }
}

namespace {

TEST_F(DialectQueries, ALikePatternIsMatchedAsItReadsNowAlsoWhereAnEarlierOneLay) {
    const auto& conn = db->connection();
    // Prepared once and run five times, so anything remembered about the pattern from one run is
    // still there in the next.
    detail::Statement s =
        conn->prepare(QStringLiteral("select count(*) from Object where ObjectName like ?1"));
    // The same bytes rewritten between runs: each run matches the pattern they hold then.
    QByteArray pattern("re*");
    // "re*" finds the two reports, "bi*" Bills and "ho*" Home. "[a]*" finds nothing, as "Ärger"
    // does not begin with a plain a. The first pattern returns at the end to show that it still
    // counts 2.
    for (const auto& [text, count] : {std::pair{"re*", 2}, std::pair{"bi*", 1}, std::pair{"ho*", 1},
                                      std::pair{"[a]*", 0}, std::pair{"re*", 2}}) {
        // Writing into the same buffer keeps its address while the pattern changes, so a match
        // that went by the address alone would use the earlier pattern.
        std::memcpy(pattern.data(), text, size_t(pattern.size()));
        // "[a]*" is one byte longer than the buffer, so it gets an array of its own, as does the
        // shorter "re*" after it.
        if (std::strlen(text) != size_t(pattern.size())) pattern = QByteArray(text);
        // A value can be bound only after the previous run has been reset.
        sqlite3_reset(s.get());
        // SQLITE_STATIC makes SQLite use these bytes where they lie instead of copying them, so
        // they have to outlast the run.
        sqlite3_bind_text(s.get(), 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), count) << text;
    }
    // Ends the last run while the bound bytes still exist, since pattern is destroyed before the
    // statement when the test returns.
    sqlite3_reset(s.get());
}

}  // namespace

// Reading on two threads at once: a query takes no lock of the engine that every connection's
// allocations share, so a reader on another thread never holds up the window's queries.
TEST_F(DialectQueries, AQueryWaitsForNoLockThatAnotherThreadsAllocationsHold) {
    // This is the mutex SQLite guards its shared memory allocation with. It is a static one, so it
    // is not freed here.
    sqlite3_mutex* allocations = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MEM);
    sqlite3_mutex_enter(allocations);
    // The launch policy forces a second thread. A deferred call would run here at get, on the very
    // thread that holds the mutex.
    std::future<QStringList> read = std::async(std::launch::async, [&] {
        return names(
            db->OpenRecordset("select ObjectName from Object where ObjectContainer = 'Home\\' "
                              "order by ObjectName"));
    });
    // The time limit turns a query that is stuck into a failed expectation instead of a test that
    // hangs.
    const bool answered = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Released before get is called, so that a query that did wait can finish and its thread can
    // be joined.
    sqlite3_mutex_leave(allocations);
    EXPECT_TRUE(answered) << "the query waited for the engine's allocation lock";
    EXPECT_EQ(read.get(), QStringList({"Bills", "Letters", "Quote \"x\""}));
}

namespace {

// Shows from outside whether a read lock is held: as long as it is, another connection cannot
// commit a change to the file.
class HeldReads : public DaoFixture {
protected:
    // Another program's commit that waits for no lock: whether it went through.
    bool anotherProgramCommits() {
        sqlite3* other = daotest::openRaw(dbPath);
        // With no waiting time a held lock makes the update fail at once.
        sqlite3_busy_timeout(other, 0);
        // Sets each name to itself, which leaves the data as it was but still has to write and
        // commit, and so needs the readers gone.
        const int rc =
            sqlite3_exec(other, "UPDATE Object SET ObjectName = ObjectName", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc == SQLITE_OK;
    }
    // Reads through to the last row, so a pass by itself has finished with the file when this
    // returns. A lock still found afterwards comes from the hold.
    QStringList read() {
        QStringList out;
        db->CreateQueryDef(QStringLiteral("select ObjectName from Object order by ObjectID"))
            ->ReadRows([&](const RowValues& v) { out << v.Text(0); });
        return out;
    }
};

TEST_F(HeldReads, TheReadsMeanwhileKeepOneReadLockThatGoesWithTheHold) {
    addObject(1, "one", "C\\");
    addObject(2, "two", "C\\");
    {
        const HeldRead held(*db);
        EXPECT_EQ(read(), QStringList({"one", "two"}));
        // No read is running at this point, so it must be the hold that stops the other program.
        EXPECT_FALSE(anotherProgramCommits()) << "between the reads";
        EXPECT_EQ(read(), QStringList({"one", "two"}));
    }
    // The hold ended with the block above, and its lock has to be gone without any further call.
    EXPECT_TRUE(anotherProgramCommits());
    // A read that fails meanwhile lets go of nothing the hold keeps, and the hold still goes.
    {
        const HeldRead held(*db);
        // The exception comes from inside the hold's scope and is caught there, so the hold is
        // still alive for the check that follows.
        EXPECT_THROW(
            db->CreateQueryDef(QStringLiteral("select * from NoSuchTable"))->ReadRows([](const RowValues&) {
            }),
            DaoError);
        EXPECT_FALSE(anotherProgramCommits());
    }
    EXPECT_TRUE(anotherProgramCommits());
}

TEST_F(HeldReads, WithinATransactionOrOnAClosedDatabaseNothingIsHeld) {
    addObject(1, "one", "C\\");
    db->BeginTrans();
    {
        // The transaction is already open, so the hold must neither start another nor end this one
        // when it goes. The commit below would fail if it did end it.
        const HeldRead held(*db);
        EXPECT_EQ(read(), QStringList({"one"}));
    }
    db->CommitTrans();
    EXPECT_TRUE(anotherProgramCommits());
    db->Close();
    // The temporary is made and destroyed within this statement, so both its start and its end are
    // tried on a closed database.
    EXPECT_NO_THROW(HeldRead{*db});
    // The other program still gets through, so the hold on the closed database left no lock on the
    // file.
    EXPECT_TRUE(anotherProgramCommits());
}

}  // namespace
