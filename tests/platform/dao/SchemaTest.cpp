/*
 * Checks how the DAO layer creates, reads back, changes and refuses table definitions, on a
 * database file that the fixture has already opened as db with an object table and a migration
 * table. The usual path is to append a definition through db, read it back with GetTableDef or
 * TableDefs, and compare it with what was asked for. Some tests go round db, through a second
 * connection or plain SQLite calls, so that the file's contents count and not what one connection
 * remembers. The refusal tests check the error code, and several also check that nothing was left
 * behind.
 */
#include <sqlite3.h>

#include <QFile>

#include "DaoTestSupport.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Workspace.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

class Schema : public DaoFixture {};

// What a definition reads back as: default text widths filled in.
TableDef expectedBack(TableDef t) {
    // The parameter is a copy, so the caller's definition keeps the values it was written with.
    for (FieldDef& f : t.fields) {
        if (f.type == DataType::Text && f.size == 0) f.size = kDefaultTextSize;
        // The flag survives only on Text and Memo fields; a Long declared with it set compares as
        // one without it.
        if (f.type != DataType::Text && f.type != DataType::Memo) f.allowZeroLength = false;
    }
    return t;
}

// Reads through SQLite itself, bypassing the DAO layer, and returns the first column of the first
// row. The result stays -1 when the statement cannot be prepared or gives no row, so a failure
// cannot pass for a count of 0.
int countRows(const QString& file, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        n = sqlite3_column_int(s, 0);
    }
    // Both calls accept null, so this also cleans up after a failed open or prepare. The statement
    // goes first because sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return n;
}

}  // namespace

TEST_F(Schema, TableDefinitionsRoundTrip) {
    // Closing first makes the definitions below come from the file through a fresh connection, not
    // from anything db still holds.
    db->Close();
    DatabasePtr back = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    const QList<TableDef> defs = back->TableDefs();
    ASSERT_EQ(defs.size(), 2);
    EXPECT_EQ(defs[0], expectedBack(daotest::objectTable()));
    TableDef migration = expectedBack(daotest::migrationTable());
    migration.indexes[0].fields = {"Version", "ObjectID", "Type"};  // read back in the columns' own spelling
    EXPECT_EQ(defs[1], migration);
    // Tables, fields and indexes are looked up without regard to case, here and with "objectname"
    // below.
    const TableDef obj = back->GetTableDef("OBJECT");
    EXPECT_EQ(obj.fields.size(), 31);
    EXPECT_EQ(obj.field("objectname")->size, 255);
    EXPECT_FALSE(obj.field("ObjectContainer")->allowZeroLength);
    EXPECT_TRUE(obj.field("Keywords")->allowZeroLength);
    EXPECT_EQ(obj.field("VolName")->size, 20);
    EXPECT_EQ(obj.field("Description")->type, DataType::Memo);
    EXPECT_TRUE(obj.index("ObjectID")->primary);
    EXPECT_FALSE(obj.index("UniqIndex")->primary);
    EXPECT_TRUE(obj.index("UniqIndex")->unique);
    EXPECT_EQ(back->GetTableDef("Migration").index("NewIndex")->fields.size(), 3);
    expectDaoError(jet::ItemNotFound, [&] { back->GetTableDef("GKeywords"); });
    back->Close();
}

TEST_F(Schema, AppendFieldAndIndexOnAnExistingTable) {
    TableDef user;
    user.name = "UserTab";
    user.fields << FieldDef{"LoginName", DataType::Text, 20, true};
    db->AppendTable(user);
    // This row exists before LoginPassword does, so appending the column leaves it Null here,
    // which the query below relies on.
    db->Execute("insert into UserTab (LoginName) values ('anna')");
    db->AppendField("UserTab", {"LoginPassword", DataType::Text, 20, true});
    const TableDef back = db->GetTableDef("usertab");
    ASSERT_EQ(back.fields.size(), 2);
    EXPECT_EQ(back.fields[1], (FieldDef{"LoginPassword", DataType::Text, 20, true}));
    // For the one row, Null = "" gives Null and Not Null is Null again; a Where clause keeps only
    // rows that come out true, so none is returned.
    RecordsetPtr rs = db->OpenRecordset("select * from usertab where (not loginpassword = \"\")");
    EXPECT_EQ(rs->RecordCount(), 0);  // Null is neither "" nor anything else
    // A field name that differs only in case counts as the same field.
    expectDaoError(jet::FieldDefinedTwice, [&] {
        db->AppendField("UserTab", {"loginpassword", DataType::Text, 20});
    });
    expectDaoError(jet::TableExists, [&] { db->AppendTable(user); });
    expectDaoError(jet::ItemNotFound, [&] { db->AppendField("Nope", {"x", DataType::Long}); });
    // A unique index over rows that already repeat a value is refused and leaves nothing behind.
    db->Execute("insert into UserTab (LoginName) values ('ANNA')");
    // 'anna' and 'ANNA' are equal to a unique text index, so the two rows already collide.
    expectDaoError(jet::DuplicateKey, [&] {
        db->AppendIndex("UserTab", {"ByName", {"LoginName"}, false, true});
    });
    EXPECT_TRUE(db->GetTableDef("UserTab").indexes.isEmpty());
    // The refused attempt must not have used up the name: the same index goes in under it once
    // uniqueness is dropped.
    db->AppendIndex("UserTab", {"ByName", {"LoginName"}, false, false});
    EXPECT_EQ(db->GetTableDef("UserTab").indexes.size(), 1);
    expectDaoError(jet::IndexExists, [&] { db->AppendIndex("UserTab", {"byname", {"LoginName"}}); });
}

TEST_F(Schema, BadDefinitionsAreRefusedWhole) {
    // One definition is reused throughout: a part is made wrong, refused, then put right before
    // the next is broken, so that each error code has a single cause.
    TableDef bad;
    bad.name = "Custom";
    bad.fields << FieldDef{"ParamName", DataType::Text} << FieldDef{"paramname", DataType::Text};
    expectDaoError(jet::FieldDefinedTwice, [&] { db->AppendTable(bad); });
    bad.fields = {FieldDef{"ParamName", DataType::Text}};
    bad.indexes = {IndexDef{"ParamName", {"Missing"}, false, true}};
    expectDaoError(jet::ItemNotFound, [&] { db->AppendTable(bad); });
    bad.indexes = {};
    bad.name = "Bad.Name";
    expectDaoError(jet::InvalidName, [&] { db->AppendTable(bad); });
    EXPECT_FALSE(db->HasTable("Custom"));
    // One character past the longest name taken; 64 characters are accepted further down.
    bad.name = QString(65, 'n');
    expectDaoError(jet::InvalidName, [&] { db->AppendTable(bad); });
    bad.name = " Custom";
    expectDaoError(jet::InvalidName, [&] { db->AppendTable(bad); });
    bad.name = "Custom";
    bad.fields = {};
    expectDaoError(jet::NoFieldDefined, [&] { db->AppendTable(bad); });
    // One past 255, the width the object table's ObjectName field has.
    bad.fields = {FieldDef{"ParamName", DataType::Text, 256}};
    expectDaoError(jet::InvalidArgument, [&] { db->AppendTable(bad); });
    bad.fields = {FieldDef{"ParamName", DataType::Text}};
    bad.indexes = {IndexDef{"A", {"ParamName"}, true, true}, IndexDef{"B", {"ParamName"}, true, true}};
    expectDaoError(jet::PrimaryKeyExists, [&] { db->AppendTable(bad); });
    bad.indexes = {IndexDef{"Empty", {}, false, false}};
    expectDaoError(jet::InvalidArgument, [&] { db->AppendTable(bad); });
    EXPECT_FALSE(db->HasTable("Custom"));
    // The same definition, now valid, is accepted. An index may share its column's name, and the
    // table is found by its name in capitals.
    bad.name = QString(64, 'n');
    bad.indexes = {IndexDef{"ParamName", {"ParamName"}, false, true}};
    db->AppendTable(bad);
    EXPECT_TRUE(db->HasTable(QString(64, 'N')));
    // An index of an existing table: one primary key, columns that are there.
    expectDaoError(jet::PrimaryKeyExists, [&] {
        db->AppendIndex("Object", {"Second", {"ObjectName"}, true, true});
    });
    expectDaoError(jet::ItemNotFound, [&] { db->AppendIndex("Object", {"ByNothing", {"Missing"}}); });
}

TEST_F(Schema, TemporaryQueryDefsLeaveNothingInTheFile) {
    db->Close();
    // sqlite_master holds a row for each table, index, view and trigger, so a query definition
    // stored as any of these would raise the count.
    const int before = countRows(dbPath, "select count(*) from sqlite_master");
    DatabasePtr again = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    // Covers a query that returns rows and one that deletes them, several times over, so that
    // leftovers would add up.
    for (int i = 0; i < 3; ++i) {
        QueryDefPtr q =
            again->CreateQueryDef("PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]");
        q->SetParameter("ObjID", i);
        q->OpenRecordset();
        QueryDefPtr del =
            again->CreateQueryDef("PARAMETERS [x] Long;DELETE * from Object where ObjectID = [x]");
        del->SetParameter("x", i);
        del->Execute();
    }
    again->Close();
    EXPECT_EQ(countRows(dbPath, "select count(*) from sqlite_master"), before);
}

TEST_F(Schema, WorkspacesHoldTheirDatabases) {
    WorkspacePtr ws = DBEngine::CreateWorkspace("MainWs", "admin", "");
    EXPECT_EQ(ws->Name(), "MainWs");
    EXPECT_EQ(ws->UserName(), "admin");
    // Opened through ws, this database belongs to that workspace, although it is the same file
    // that db has open.
    DatabasePtr second = ws->OpenDatabase(dbPath, false, true, daotest::kConnect);
    EXPECT_EQ(ws->Databases().size(), 1);
    // Closing the default workspace closes the databases opened in it, not those of others.
    DBEngine::DefaultWorkspace()->Close();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(second->IsOpen());
    EXPECT_TRUE(DBEngine::DefaultWorkspace()->IsOpen());  // made anew on demand
    ws->Close();
    EXPECT_FALSE(second->IsOpen());
    expectDaoError(jet::ObjectClosed, [&] { ws->OpenDatabase(dbPath, false, true, daotest::kConnect); });
    // Without a database there is no transaction to end.
    WorkspacePtr empty = DBEngine::CreateWorkspace("Empty", "admin", "");
    expectDaoError(jet::NoTransaction, [&] { empty->CommitTrans(); });
    expectDaoError(jet::NoTransaction, [&] { empty->Rollback(); });
}

TEST_F(Schema, TablesAddedByAnotherConnectionAreSeen) {
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    // Asking before the other connection adds the table means db has already seen a schema without
    // it; keeping that answer would fail the checks below.
    EXPECT_FALSE(db->HasTable("GKeywords"));
    TableDef keywords;
    keywords.name = "GKeywords";
    keywords.fields << FieldDef{"GKeyword", DataType::Text};
    other->AppendTable(keywords);
    EXPECT_TRUE(db->HasTable("GKeywords"));
    expectDaoError(jet::TableExists, [&] { db->AppendTable(keywords); });
    db->Execute("insert into GKeywords (GKeyword) values ('Tax')");
    EXPECT_EQ(db->OpenRecordset("Select * from GKeywords where GKeyword LIKE '*' order by GKeyword ASC")
                  ->RecordCount(),
              1);
    other->Close();
}

// The schema is read once per write transaction: changes of its own inside it, taken back by a
// rollback of the transaction or of a nested level, and others' after it must all still be seen.
TEST_F(Schema, TheSchemaFollowsChangesInAndAroundAWriteTransaction) {
    TableDef keywords;
    keywords.name = "GKeywords";
    keywords.fields << FieldDef{"GKeyword", DataType::Text};
    db->BeginTrans(true);
    // Makes db read the schema inside the transaction, so the append that follows has to update
    // what was read.
    EXPECT_FALSE(db->HasTable("GKeywords"));
    db->AppendTable(keywords);
    EXPECT_TRUE(db->HasTable("GKeywords"));
    db->Execute("insert into GKeywords (GKeyword) values ('Tax')");
    db->BeginTrans();
    db->Execute("DROP TABLE GKeywords");
    EXPECT_FALSE(db->HasTable("GKeywords"));
    db->Rollback();  // the nested level only
    EXPECT_TRUE(db->HasTable("GKeywords"));
    // Undoing the nested drop brings back the row as well as the table.
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from GKeywords")->Field("n").toInt(), 1);
    db->Rollback();
    EXPECT_FALSE(db->HasTable("GKeywords"));
    // A statement naming a missing table reports TableNotFound, where GetTableDef reports
    // ItemNotFound.
    expectDaoError(jet::TableNotFound,
                   [&] { db->Execute("insert into GKeywords (GKeyword) values ('Tax')"); });

    db->BeginTrans(true);
    EXPECT_FALSE(db->HasTable("GKeywords"));
    // The transaction has to end before the other connection appends, since SQLite allows one
    // writer at a time.
    db->CommitTrans();
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    other->AppendTable(keywords);
    // The previous transaction saw no such table; this one must read the schema afresh to find it.
    db->BeginTrans(true);
    EXPECT_TRUE(db->HasTable("GKeywords"));
    db->Execute("insert into GKeywords (GKeyword) values ('Tax')");
    db->CommitTrans();
    other->Close();
}

TEST_F(Schema, StatementsDropTablesAndEmptyThem) {
    addObject(1, "a", "C\\");
    RecordsetPtr open = db->OpenRecordset("Object");  // rows are watched while it is open
    // A recordset open on one table must not keep another from being dropped.
    db->Execute("DROP TABLE Migration");
    EXPECT_FALSE(db->HasTable("Migration"));
    // Execute returns the number of rows affected, here the single object added above.
    EXPECT_EQ(db->Execute("delete * from Object"), 1);
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 0);
}
