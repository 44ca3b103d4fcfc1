/*
 * Runs DAO-style recordsets, query definitions and transactions against a real SQLite file and
 * checks which rows a recordset holds and what each row reads as afterwards. The tests share a
 * fixture that fills the Object table with five rows. They then change the table through the same
 * recordset, through SQL on the same connection, through a second connection or through the raw
 * SQLite API. The central rule is that a recordset's set of rows stays put while their values are
 * live: a vanished row keeps its place and reads as deleted, and a stranger that takes over its
 * row id is not mistaken for it. The rest covers cursor bounds, value conversion, edit rules,
 * updatability and closed objects.
 */
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <chrono>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

// Every test starts from ObjectID 1 to 5, named "Item 1" to "Item 5", all in container "Cab\". The
// expected counts, positions and ids below rest on exactly these rows, so a change here reaches
// nearly every test.
class Recordsets : public DaoFixture {
protected:
    void SetUp() override {
        // The base fixture has to go first, because the rows are added to the database it sets up.
        DaoFixture::SetUp();
        for (int i = 1; i <= 5; ++i) addObject(i, QString("Item %1").arg(i), "Cab\\");
    }
};

}  // namespace

TEST_F(Recordsets, RowSetIsFixedWhileRowsAreDeletedAndAddedDuringAWalk) {
    // The order by ObjectID matters: rows numbered from 100 would sort after the current one, so a
    // set that was evaluated again during the walk would run into them.
    RecordsetPtr walk =
        db->OpenRecordset("select * from Object where ObjectContainer = 'Cab\\' order by ObjectID");
    QStringList seen;
    int added = 100;
    while (!walk->IsEOF()) {
        // Traced: on 1 the loop deletes 2 and steps over its deleted place to 3, on 3 it deletes 4
        // and reaches 5, and on 5 the DELETE for 6 finds nothing and the next move ends the walk.
        seen << walk->Field("ObjectName").toString();
        const int id = walk->Field("ObjectID").toInt();
        // Another statement removes the next row; another recordset adds a row that matches the query.
        db->Execute(QString("DELETE * from Object where ObjectID = %1").arg(id + 1));
        addObject(added++, "New", "Cab\\");
        walk->MoveNext();
        if (!walk->IsEOF()) {
            // The removed row is still in the set and reads as deleted.
            expectDaoError(jet::RecordDeleted, [&] { walk->Field("ObjectName"); });
            walk->MoveNext();
        }
    }
    EXPECT_EQ(seen, QStringList({"Item 1", "Item 3", "Item 5"}));
    // The two deleted rows still count and the three added ones do not.
    EXPECT_EQ(walk->RecordCount(), 5);
}

TEST_F(Recordsets, DeletingTheCurrentRowLeavesItReadingAsDeleted) {
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    rs->MoveNext();
    // Delete does not move the cursor. It stays on the place of row 2, so one MoveNext reaches row
    // 3 and one MovePrevious comes back to the deleted place.
    rs->Delete();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectID"); });
    expectDaoError(jet::RecordDeleted, [&] { rs->Edit(); });
    rs->MoveNext();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 3);
    rs->MovePrevious();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectID"); });
    // The recordset keeps five places, but a fresh query sees the four rows left in the table.
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 4);
}

TEST_F(Recordsets, ARowWhoseIdANewRowTookReadsAsDeleted) {
    // SQLite gives a new row the id a deleted last row had; the newcomer is not in the set.
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    // This recordset holds an edit open on row 5 while the row is replaced underneath it, so that
    // the late Update can be tested too.
    RecordsetPtr editing = db->OpenRecordset("select * from Object where ObjectID = 5");
    editing->Edit();
    editing->SetField("ObjectName", "Mine");
    db->Execute("delete * from Object where ObjectID = 5");
    // ObjectID is 6 but the row id is 5 again, as 4 is the highest one left. Looking up the fifth
    // place by row id alone would therefore find this row.
    addObject(6, "Newcomer", "Cab\\");
    rs->MoveLast();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectName"); });
    expectDaoError(jet::RecordDeleted, [&] { rs->Edit(); });
    expectDaoError(jet::RecordDeleted, [&] { rs->Delete(); });
    expectDaoError(jet::RecordDeleted, [&] { editing->Update(); });
    // Had the pending Update gone by row id, the newcomer would now be called "Mine".
    EXPECT_EQ(names(db->OpenRecordset("select * from Object where ObjectID = 6")), QStringList{"Newcomer"});
    // The newcomer is a row of recordsets opened since.
    RecordsetPtr later = db->OpenRecordset("select * from Object order by ObjectID");
    later->MoveLast();
    EXPECT_EQ(later->Field("ObjectName").toString(), "Newcomer");
    // Also when the whole table is emptied at once and its ids start again.
    db->Execute("delete * from Object");
    // In the emptied table this row gets row id 1, the one Item 1 had when the recordset was
    // opened.
    addObject(1, "Again", "Cab\\");
    later->MoveFirst();
    expectDaoError(jet::RecordDeleted, [&] { later->Field("ObjectName"); });
    // A row the recordset adds itself is its own, whatever row its id named before.
    db->Execute("delete * from Object");
    // The new row again gets row id 1, which the set already lists as a deleted row. The recordset
    // must tell its own addition at the end from that older entry.
    later->AddNew();
    later->SetField("ObjectID", 8);
    later->SetField("ObjectName", "Added");
    later->Update();
    later->MoveLast();
    EXPECT_EQ(later->Field("ObjectName").toString(), "Added");
}

TEST_F(Recordsets, RowsFollowRolledBackTransactions) {
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    // A row added in a transaction that is rolled back is gone, also when its id is taken again.
    db->BeginTrans();
    // The added row gets row id 6 and a place at the end of the set. After the rollback "Other"
    // takes row id 6, so MoveLast lands on a place whose row id now belongs to a stranger.
    rs->AddNew();
    rs->SetField("ObjectID", 6);
    rs->SetField("ObjectName", "Undone");
    rs->Update();
    db->Rollback();
    addObject(7, "Other", "Cab\\");
    rs->MoveLast();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectName"); });
    expectDaoError(jet::RecordDeleted, [&] { rs->Delete(); });
    // Shows that the refused Delete did not remove the stranger instead.
    EXPECT_EQ(names(db->OpenRecordset("select * from Object where ObjectID = 7")), QStringList{"Other"});
    // A change or a deletion that is rolled back leaves the row as it was.
    rs->MoveFirst();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    db->BeginTrans();
    // The change shows at once in the open recordset, before any commit, because both work on the
    // same connection.
    db->Execute("update Object set ObjectName = 'Changed' where ObjectID = 1");
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Changed");
    db->Execute("delete * from Object where ObjectID = 2");
    // Row 1 goes through the recordset and row 2 through a statement, since a rollback has to
    // clear the deleted mark whichever way it was set.
    rs->Delete();
    db->Rollback();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    rs->MoveNext();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 2");
    // The outer level of nested transactions takes back what the inner one had committed to it.
    db->BeginTrans();
    rs->AddNew();
    rs->SetField("ObjectID", 8);
    rs->Update();
    // The inner level is opened and committed with the added row still pending in the outer one.
    // That commit must not settle the row for good, because the Rollback that follows ends the
    // outer level and removes it.
    db->BeginTrans();
    db->CommitTrans();
    db->Rollback();
    addObject(9, "Another", "Cab\\");
    rs->MoveLast();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectName"); });
    // A statement that fails halfway takes back what it had deleted, and so does SQLite ending a
    // transaction itself.
    rs->MoveFirst();
    // The smallest 64-bit integer has no positive counterpart, so SQLite's abs() raises an error
    // at row 4, after rows 1 and 2 have met the condition. The whole statement is undone, and row
    // 1 must not stay marked as deleted.
    expectDaoError(jet::ReservedError, [&] {
        db->Execute(
            "delete * from Object where ObjectID < 3 or abs(iif(ObjectID = 4, -9223372036854775808, 1)) < 0");
    });
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    db->BeginTrans();
    db->Execute("update Object set ObjectName = 'Changed' where ObjectID = 1");
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Changed");
    // On a conflict "insert or rollback" makes SQLite end the whole transaction, not just the
    // statement. The earlier update is gone without any call to Rollback, and the recordset has to
    // notice that.
    expectDaoError(jet::DuplicateKey, [&] {
        db->Execute("insert or rollback into Object (ObjectID, ObjectName) values (1, 'x')");
    });
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    // BeginTrans still gets its matching Rollback, which must not fail although SQLite has already
    // ended the transaction.
    db->Rollback();
}

// Item 5 is deleted and the newcomer takes its row id 5 inside the transaction, and only then is
// the recordset opened, so its last place means the newcomer. The rollback removes the newcomer
// and brings Item 5 back under the same row id. The place must read as deleted rather than show
// "Item 5". With no recordset open at the time of the swap, the tracking cannot depend on one
// being there to watch.
TEST_F(Recordsets, ARowThatReturnsOnRollbackIsNotTheNewcomerThatHadItsId) {
    RecordsetPtr before = db->OpenRecordset("Object");
    db->BeginTrans();
    db->Execute("delete * from Object where ObjectID = 5");
    before->Close();  // no recordset is open for a while
    addObject(6, "Newcomer", "Cab\\");
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    rs->MoveLast();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Newcomer");
    db->Rollback();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectName"); });
}

// Sets how long a connection trusts the file unasked while it lives.
class ScopedFileCheckInterval {
public:
    // The setter is static, so the interval is not tied to one connection and reaches both of
    // those a test opens.
    explicit ScopedFileCheckInterval(std::chrono::milliseconds ms) {
        detail::Connection::setFileCheckInterval(ms);
    }
    // Sets 5 ms whatever was in force before, so keep only one of these alive at a time. Being a
    // destructor, it also runs when an ASSERT leaves the test early.
    ~ScopedFileCheckInterval() { detail::Connection::setFileCheckInterval(std::chrono::milliseconds(5)); }
};

TEST_F(Recordsets, RowsFollowWhatOtherConnectionsCommit) {
    // With no waiting time each read has to ask the file again, so the other connection's commits
    // must show at the very next read.
    const ScopedFileCheckInterval always(std::chrono::milliseconds(0));
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    other->Execute("update Object set ObjectName = 'Theirs' where ObjectID in (1, 2)");
    other->Execute("delete * from Object where ObjectID = 3");
    rs->MoveNext();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Theirs");
    rs->MoveNext();
    expectDaoError(jet::RecordDeleted, [&] { rs->Field("ObjectName"); });
    // Row 1 was read before the other connection changed it, so this shows that values already
    // fetched are refreshed, not only those of rows reached later.
    rs->MoveFirst();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Theirs");
    other->Close();
    // Another process alike.
    sqlite3* raw = nullptr;
    // Plain SQLite calls bypass the DAO layer, so nothing in this process can announce the change
    // and it has to be found from the file itself.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, "update Object set Keywords = 'raw' where ObjectID = 4", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    // The last place is row 5, so one step back is row 4, the row changed through the raw handle.
    rs->MoveLast();
    rs->MovePrevious();
    EXPECT_EQ(rs->Field("Keywords").toString(), "raw");
}

TEST_F(Recordsets, AnEditStartsFromWhatTheRowHoldsNow) {
    // However long rows are trusted unasked between moves.
    const ScopedFileCheckInterval never(std::chrono::hours(1));
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    other->Execute("update Object set Keywords = 'k' where ObjectID = 1");
    // Within the hour a plain read may still give old values, so Edit has to fetch the row afresh
    // for "k" to show.
    rs->Edit();
    EXPECT_EQ(rs->Field("Keywords").toString(), "k");
    // Only what was set is written.
    other->Execute("update Object set Creator = 'c' where ObjectID = 1");
    rs->SetField("ObjectName", "Mine");
    rs->Update();
    EXPECT_EQ(names(other->OpenRecordset("select * from Object where ObjectID = 1"), "Creator"),
              QStringList{"c"});
    other->Close();
}

// The edit on row 1 is already open when the other connection removes rows 1 and 2, which tests
// Update on the first and Delete on the second. The interval is left alone, so writes must be
// refused even while reads would still trust the file.
TEST_F(Recordsets, ARowAnotherConnectionDeletedIsNeitherWrittenNorDeleted) {
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    DatabasePtr other = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    rs->Edit();
    rs->SetField("ObjectName", "Mine");
    other->Execute("delete * from Object where ObjectID in (1, 2)");
    expectDaoError(jet::RecordDeleted, [&] { rs->Update(); });
    // The failed Update also ends the edit, so the cursor can move on without a CancelUpdate.
    EXPECT_EQ(rs->GetEditMode(), EditMode::None);
    rs->MoveNext();
    expectDaoError(jet::RecordDeleted, [&] { rs->Delete(); });
    EXPECT_EQ(other->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 3);
    other->Close();
}

// Positions count from 0, and -1 means there is no current row, be it before the first, after the
// last or in an empty set. Stepping just past an end is allowed once; a further step is an error.
TEST_F(Recordsets, MovesStayWithinTheirBounds) {
    RecordsetPtr none = db->OpenRecordset("select * from Object where ObjectID > 100");
    expectDaoError(jet::NoCurrentRecord, [&] { none->MoveFirst(); });
    expectDaoError(jet::NoCurrentRecord, [&] { none->MoveLast(); });
    EXPECT_EQ(none->AbsolutePosition(), -1);
    // MoveToLastModified needs a row that this recordset has added or changed, and here there is
    // none.
    expectDaoError(jet::NoCurrentRecord, [&] { none->MoveToLastModified(); });
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    expectDaoError(jet::NoCurrentRecord, [&] { rs->MovePrevious(); });
    // MoveLast works from before the first row as well, and the fifth of five rows is position 4.
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 4);
    rs->MoveNext();
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    expectDaoError(jet::UpdateWithoutEdit, [&] { rs->CancelUpdate(); });
    // Only a select gives rows.
    expectDaoError(jet::InvalidOperation, [&] { db->OpenRecordset("delete * from Object"); });
    expectDaoError(jet::InvalidOperation,
                   [&] { db->CreateQueryDef("delete * from Object")->OpenRecordset(); });
}

// Items 6 to last after the fixture's five, their ObjectID also their row id.
void addItems(const DatabasePtr& db, int last) {
    // One transaction spares SQLite a commit for each of up to thousands of rows. ObjectID and row
    // id agree only if the fixture's five rows are still the only ones in the table.
    db->BeginTrans();
    for (int id = 6; id <= last; ++id)
        db->Execute(QString("insert into Object (ObjectID, ObjectName) values (%1, 'Item %1')").arg(id));
    db->CommitTrans();
}

// Collects ids from the current place to the end and leaves the cursor past the last row. Places
// that read as deleted go into the second list by position, counted from 0, and the walk goes on.
// Without that list a deleted row counts as a failure and the error is passed on, as is any other
// error.
QList<int> walkIds(const RecordsetPtr& rs, QList<int>* deleted = nullptr) {
    QList<int> ids;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        try {
            ids << rs->Field("ObjectID").toInt();
        } catch (const DaoError& e) {
            if (e.number() != jet::RecordDeleted || !deleted) throw;
            *deleted << int(rs->AbsolutePosition());
        }
    }
    return ids;
}

TEST_F(Recordsets, AWholeTableIsReadAsTheCursorReachesItsRows) {
    addItems(db, 3000);
    RecordsetPtr rs = db->OpenRecordset("Object");
    // Not counted at open: at least one row, all of them once the last was reached.
    EXPECT_GE(rs->RecordCount(), 1);
    // This holds only while the part read at open is smaller than the table, so the 3000 rows must
    // stay well above it.
    EXPECT_LT(rs->RecordCount(), 3000);
    // Rows read already read as deleted once gone; rows not reached yet are left out when gone;
    // rows added since are not in the set.
    db->Execute("delete * from Object where ObjectID in (3, 2000)");
    addObject(3001, "Later", "Cab\\");
    QList<int> deleted;
    const QList<int> ids = walkIds(rs, &deleted);
    QList<int> expected;
    for (int id = 1; id <= 3000; ++id)
        if (id != 3 && id != 2000) expected << id;
    // Row 3 was already read and keeps its place, hence position 2 in the deleted list. Row 2000
    // was not reached before it went and leaves no place, so the count is 3000 - 1 = 2999.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(deleted, QList<int>{2});
    EXPECT_EQ(rs->RecordCount(), 2999);
    // The walk ended past the last row, so one step back is the last row of the set: 3000, not the
    // later 3001.
    rs->MovePrevious();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 3000);
    // MoveLast reads the rest at once.
    RecordsetPtr again = db->OpenRecordset("select ObjectID, ObjectName from Object");
    again->MoveLast();
    EXPECT_EQ(again->Field("ObjectName").toString(), "Later");
    // A fresh set has 3000 - 2 + 1 = 2999 rows, the last at position 2998.
    EXPECT_EQ(again->RecordCount(), 2999);
    EXPECT_EQ(again->AbsolutePosition(), 2998);
    // An empty table.
    db->Execute("delete * from Object");
    RecordsetPtr none = db->OpenRecordset("Object");
    EXPECT_TRUE(none->IsEOF());
    EXPECT_EQ(none->RecordCount(), 0);
}

TEST_F(Recordsets, RowsAddedToAWholeTableReadInPartJoinItsEnd) {
    addItems(db, 300);
    RecordsetPtr rs = db->OpenRecordset("select * from Object");
    // The new rows take the ids of the deleted last rows, within the part not read yet.
    db->Execute("delete * from Object where ObjectID >= 299");
    for (int id : {9001, 9002}) {
        rs->AddNew();
        rs->SetField("ObjectID", id);
        rs->Update();
    }
    // Adding rows leaves the cursor on the first row.
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 1);
    rs->MoveToLastModified();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 9002);
    // The 298 old rows fill positions 0 to 297 and the two additions 298 and 299, so steps back
    // give 9001 and then 298.
    EXPECT_EQ(rs->AbsolutePosition(), 299);
    rs->MovePrevious();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 9001);
    rs->MovePrevious();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 298);
    // Walked from its start, every row comes once.
    RecordsetPtr walked = db->OpenRecordset("Object");
    // The row is added before the walk has read the whole table, so reading on could find it a
    // second time. 298 + 2 + 1 gives 301 rows.
    walked->AddNew();
    walked->SetField("ObjectID", 9003);
    walked->Update();
    QList<int> expected;
    for (int id = 1; id <= 298; ++id) expected << id;
    expected << 9001 << 9002 << 9003;
    EXPECT_EQ(walkIds(walked), expected);
    EXPECT_EQ(walked->RecordCount(), 301);
    // A row added in a transaction that is rolled back reads as deleted, wherever the rows read
    // later put it.
    RecordsetPtr undone = db->OpenRecordset("Object");
    db->BeginTrans();
    undone->AddNew();
    undone->SetField("ObjectID", 9004);
    undone->Update();
    db->Rollback();
    QList<int> deleted;
    EXPECT_EQ(walkIds(undone, &deleted), expected);
    // The 301 remaining rows take positions 0 to 300, so the undone row sits at the very end.
    EXPECT_EQ(deleted, QList<int>{301});
}

TEST_F(Recordsets, AssignedValuesConvertAsTheEngineConvertsThem) {
    TableDef vals;
    vals.name = "Vals";
    // T holds at most 3 characters. That is what the emoji cases probe: three of them are six
    // UTF-16 units and still fit, while four are refused.
    vals.fields << FieldDef{"K", DataType::Long} << FieldDef{"B", DataType::Byte}
                << FieldDef{"I", DataType::Integer} << FieldDef{"L", DataType::Long}
                << FieldDef{"Yes", DataType::Boolean} << FieldDef{"T", DataType::Text, 3, true}
                << FieldDef{"D", DataType::Date};
    db->AppendTable(vals);
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    struct Case {
        const char* field;
        QVariant in;
        QVariant out;  // what reads back; invalid when `error` is expected
        int error = 0;
    };
    // The offset differs from local time in most places. Two QDateTime values are equal when they
    // name the same instant, so the case passes if the instant survives storage, whatever offset
    // comes back.
    const QDateTime east(QDate(2006, 7, 8), QTime(9, 10, 11), Qt::OffsetFromUTC, 5 * 3600);
    // The integer cases sit on each side of a limit, such as 32767 and 32768. Fractions are
    // rounded, not cut off, so 2.6 gives 3 and -2.6 gives -3.
    const Case cases[] = {
        {"B", 255, 255},
        {"B", 256, {}, jet::NumericOverflow},
        {"B", -1, {}, jet::NumericOverflow},
        {"I", 32767, 32767},
        {"I", -32768, -32768},
        {"I", 32768, {}, jet::NumericOverflow},
        {"I", -32769, {}, jet::NumericOverflow},
        {"I", true, -1},  // the engine's True
        {"I", 2.4, 2},
        {"I", 2.6, 3},
        {"I", -2.6, -3},
        {"I", "12", 12},
        {"I", "x", {}, jet::ConversionError},
        {"L", 2147483647, 2147483647},
        {"L", qint64(2147483648), {}, jet::NumericOverflow},
        {"Yes", "yes", true},
        {"Yes", "No", false},
        {"Yes", 5, true},
        {"Yes", "maybe", {}, jet::ConversionError},
        {"T", grin + grin + grin, grin + grin + grin},
        {"T", grin + grin + grin + grin, {}, jet::FieldTooSmall},
        {"D", east, east},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.in.toString().toStdString());
        RecordsetPtr rs = db->OpenRecordset("Vals");
        rs->AddNew();
        // The counter advances for refused cases too, so each case has its own K and the lookup
        // below finds one row.
        rs->SetField("K", ++row);
        if (c.error) {
            // The error must come from SetField itself. The row begun by AddNew is never stored,
            // as Update is skipped.
            expectDaoError(c.error, [&] { rs->SetField(c.field, c.in); });
            continue;
        }
        rs->SetField(c.field, c.in);
        rs->Update();
        const QVariant back =
            db->OpenRecordset(QString("select * from Vals where K = %1").arg(row))->Field(c.field);
        EXPECT_EQ(back, c.out) << back.toString().toStdString();
    }
    // A number too wide for an int reads as a 64-bit one.
    const QVariant wide = db->OpenRecordset("select 5000000000 as n from Vals")->Field("n");
    EXPECT_EQ(wide.typeId(), QMetaType::LongLong);
    EXPECT_EQ(wide.toLongLong(), 5000000000LL);
}

TEST_F(Recordsets, NullStaysDistinctFromEmptyText) {
    RecordsetPtr rs = db->OpenRecordset("Object");
    rs->Edit();
    rs->SetField("Keywords", "");
    // An invalid QVariant stands for null both when writing and when reading.
    rs->SetField("Creator", QVariant());
    rs->Update();
    RecordsetPtr back = db->OpenRecordset("select * from Object where ObjectID = 1");
    EXPECT_TRUE(back->Field("Keywords").isValid());
    EXPECT_EQ(back->Field("Keywords").toString(), "");
    EXPECT_FALSE(back->Field("Creator").isValid());
    EXPECT_EQ(db->OpenRecordset("select * from Object where Keywords = ''")->RecordCount(), 1);
    // Rows 2 to 5 never had Keywords set and are null. Row 1 holds empty text and must not be
    // among them.
    EXPECT_EQ(db->OpenRecordset("select * from Object where Keywords is null")->RecordCount(), 4);
}

TEST_F(Recordsets, TextsComeBackAsTheyWereStored) {
    // A leading U+FEFF is a character like any other, also for an indexed LIKE.
    // (QString::fromUtf16 would drop it already.)
    const QString zeta = QChar(0xFEFF) + QStringLiteral("Zeta");
    addObject(6, zeta, zeta);
    RecordsetPtr rs = db->OpenRecordset("select * from Object where ObjectID = 6");
    EXPECT_EQ(rs->Field("ObjectName").toString(), zeta);
    // The asterisk is the wildcard, and the match ignores case, so "z*" has to find "Zeta" as
    // well. An index range built from the pattern must not lose the row over either the case or
    // the leading character.
    QueryDefPtr q =
        db->CreateQueryDef("PARAMETERS [p] string;select * from Object where ObjectContainer like [p]");
    for (const QString& pattern :
         {QChar(0xFEFF) + QStringLiteral("Z*"), QChar(0xFEFF) + QStringLiteral("z*")}) {
        q->SetParameter("p", pattern);
        EXPECT_EQ(names(q->OpenRecordset()), QStringList{zeta}) << pattern.toStdString();
    }
}

TEST_F(Recordsets, FieldsByNameWithoutCaseAndTypedValues) {
    const QDateTime when(QDate(2006, 7, 8), QTime(9, 10, 11));
    RecordsetPtr rs = db->OpenRecordset("Object");
    rs->Edit();
    rs->SetField("objdate1", when);
    rs->SetField("CHECKEDOUT", true);
    // Text assigned to a number field is converted, so it reads back as the integer 12.
    rs->SetField("status", "12");
    rs->Update();
    rs = db->OpenRecordset("select * from object where objectid = 1");
    EXPECT_EQ(rs->FieldCount(), 31);
    EXPECT_EQ(rs->FieldNames().at(4), "ObjectContainer");
    EXPECT_EQ(rs->Field("OBJECTNAME").toString(), "Item 1");
    EXPECT_EQ(rs->Field("ObjDate1").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(rs->Field("ObjDate1").toDateTime(), when);
    EXPECT_EQ(rs->Field("CheckedOut").typeId(), QMetaType::Bool);
    EXPECT_TRUE(rs->Field("CheckedOut").toBool());
    EXPECT_EQ(rs->Field("Status").typeId(), QMetaType::Int);
    EXPECT_EQ(rs->Field("Status").toInt(), 12);
    EXPECT_EQ(rs->Field(3).toString(), "Item 1");
    expectDaoError(jet::ItemNotFound, [&] { rs->Field("NoSuchField"); });
    // With 31 fields the valid indexes are 0 to 30, so 31 is the first one out of range.
    expectDaoError(jet::ItemNotFound, [&] { rs->Field(31); });
    // In the file: dates as ISO text in local time, Booleans as 0/1, so text comparisons order them.
    sqlite3* raw = nullptr;
    // Reading with plain SQLite shows the stored form, before the DAO layer converts it back to
    // typed values.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "select ObjDate1, CheckedOut from Object where ObjectID = 1", -1, &st,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "2006-07-08 09:10:11");
    EXPECT_EQ(sqlite3_column_type(st, 1), SQLITE_INTEGER);
    // True is stored as 1 here, although assigning true to an Integer field gives -1.
    EXPECT_EQ(sqlite3_column_int(st, 1), 1);
    // The statement has to be finalized first, since sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(Recordsets, AddedRowsJoinTheSetAndLaterQueries) {
    // The added row has ObjectID 6 and does not meet this condition, yet it joins the set, because
    // additions are not checked against the query.
    RecordsetPtr rs = db->OpenRecordset("select * from Object where ObjectID = 3");
    rs->AddNew();
    rs->SetField("ObjectID", 6);
    rs->SetField("ObjectName", "Copy");
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Copy");  // the edit buffer
    rs->Update();
    // The row that was current stays current; the new one is at the end.
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 3);
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->MoveToLastModified();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Copy");
    rs->MoveLast();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 6);
    // The lower-case "copy" finds "Copy", so text comparison in queries ignores case.
    EXPECT_EQ(db->OpenRecordset("select * from Object where ObjectName = 'copy'")->RecordCount(), 1);
}

TEST_F(Recordsets, EditCancelAndUpdateRules) {
    RecordsetPtr rs = db->OpenRecordset("select * from Object order by ObjectID");
    // SetField and Update both need Edit or AddNew first.
    expectDaoError(jet::UpdateWithoutEdit, [&] { rs->SetField("ObjectName", "x"); });
    expectDaoError(jet::UpdateWithoutEdit, [&] { rs->Update(); });
    rs->Edit();
    EXPECT_EQ(rs->GetEditMode(), EditMode::InProgress);
    rs->SetField("ObjectName", "Changed");
    rs->CancelUpdate();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Item 1");
    rs->Edit();
    rs->SetField("ObjectName", "Changed");
    rs->Update();
    EXPECT_EQ(rs->Field("ObjectName").toString(), "Changed");
    // Values that do not fit the column are refused at assignment.
    rs->Edit();
    // A refused value leaves the edit open, so the next assignments still reach their own
    // conversion errors and CancelUpdate has something to cancel.
    expectDaoError(jet::ConversionError, [&] { rs->SetField("ObjectID", "abc"); });
    expectDaoError(jet::NumericOverflow, [&] { rs->SetField("Status", 40000); });
    expectDaoError(jet::ConversionError, [&] { rs->SetField("ObjDate1", "not a date"); });
    rs->CancelUpdate();
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    expectDaoError(jet::NoCurrentRecord, [&] { rs->Edit(); });
    expectDaoError(jet::NoCurrentRecord, [&] { rs->Delete(); });
}

TEST_F(Recordsets, OnlyPlainSingleTableSelectsAreUpdatable) {
    struct Case {
        const char* text;
        bool updatable;
    };
    // Updatable here means one table with its own columns, by name or through a select, filtered
    // or not. DISTINCT, an aggregate, grouping, a second table or a computed column makes the set
    // read-only. DISTINCTROW on one table does not.
    const Case cases[] = {
        {"Object", true},
        {"[Object]", true},
        {"select * from Object where ObjectID > 2", true},
        {"select ObjectID, ObjectName from Object", true},
        {"Select DISTINCTROW Object.* from Object", true},
        {"select DISTINCT ObjectName from Object", false},
        {"select count(*) as n from Object", false},
        {"select MAX(ObjectID) as MaxObjId from Object", false},
        {"select ObjectContainer, count(*) from Object group by ObjectContainer", false},
        {"select o.ObjectName from Object o, Migration m where o.ObjectID = m.ObjectID", false},
        {"select ObjectName & 'x' as n from Object", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordsetPtr rs = db->OpenRecordset(c.text);
        EXPECT_EQ(rs->Updatable(), c.updatable);
        if (!c.updatable) {
            expectDaoError(jet::ReadOnly, [&] { rs->AddNew(); });
            // Edit is tried only when there is a row, because on an empty result the lack of a
            // current row could be the error instead. AddNew needs no current row.
            if (rs->RecordCount() > 0) expectDaoError(jet::ReadOnly, [&] { rs->Edit(); });
        }
    }
}

TEST_F(Recordsets, ClosedObjectsRefuseWork) {
    RecordsetPtr rs = db->OpenRecordset("Object");
    rs->Close();
    expectDaoError(jet::ObjectClosed, [&] { rs->MoveFirst(); });
    // This recordset is never closed itself; closing its database is enough to make it refuse
    // work.
    RecordsetPtr other = db->OpenRecordset("Object");
    db->Close();
    expectDaoError(jet::ObjectClosed, [&] { other->Field("ObjectID"); });
    expectDaoError(jet::ObjectClosed, [&] { db->OpenRecordset("Object"); });
}

// The database stays open, so the refusal comes from the query definition's own closed state.
// Execute must report that state too, although the text is a select.
TEST_F(Recordsets, AClosedQueryDefRefusesWork) {
    QueryDefPtr q = db->CreateQueryDef("select * from Object");
    q->Close();
    expectDaoError(jet::ObjectClosed, [&] { q->OpenRecordset(); });
    expectDaoError(jet::ObjectClosed, [&] { q->Execute(); });
}
