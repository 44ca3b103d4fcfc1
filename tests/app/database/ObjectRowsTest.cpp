// The helpers that find or add rows of table Object.
#include <QDateTime>
#include <QSignalSpy>
#include <chrono>
#include <thread>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"

using namespace klv;
using klvtest::DbFixture;

// Runs the functions that add, find, read and remove Object rows against a database file made anew
// for each test, then reads the table back to see what was stored. The calls under test mostly go
// through dbclass() and take the file's path, while the checks query db, the connection SetUp
// opens on that path. Expected boxes are answered ahead through prompt, and expectMessages then
// compares what was shown; an empty list means the calls were silent. Rows with chosen identifiers
// are put in directly with addObject, and the fixed clock lets time stamps be compared exactly.
class ObjectRows : public DbFixture {
protected:
    // A failed ASSERT_TRUE here makes GoogleTest skip the test body but still call TearDown, so
    // the clock may never have been set when the fixture is taken down.
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDb("rows.klv");
        db = OpenKlvDatabase(file);
        ASSERT_TRUE(db);
        clock = std::make_unique<ScopedClock>(QDateTime(QDate(2024, 3, 4), QTime(10, 11, 12)));
    }
    // The clock is given back before the base class cleans up, in the reverse of the order of
    // SetUp. Resetting an empty unique_ptr does nothing, so this also holds when SetUp stopped
    // early.
    void TearDown() override {
        clock.reset();
        DbFixture::TearDown();
    }
    // The condition is pasted into the query as it stands. The default 1=1 holds for every row and
    // so counts the whole table. A new recordset is opened on each call, so rows added since the
    // last count are seen.
    int count(const QString& where = "1=1") {
        return int(db->OpenRecordset("select * from Object where " + where)->RecordCount());
    }
    dao::RecordsetPtr row(qint32 id) { return QueryObjectByID(db, id); }

    QString file;
    dao::DatabasePtr db;
    std::unique_ptr<ScopedClock> clock;
};

// A child's ObjectContainer is the parent's own container value, then the parent's name and a
// backslash: Home lies in "MyCab\", so Letters gets "MyCab\" + "Home\". Parent 0 makes a cabinet,
// whose container stays null rather than empty. The identifiers 1, 2 and 3 follow from starting
// with an empty table.
TEST_F(ObjectRows, ContainersGetTheirPathsAndColumns) {
    dbstate().CurrentLoginName = "ann";
    const qint32 cab = dbclass().CreateContainer(file, 0, "MyCab", "d", "k1,k2");
    const qint32 folder = dbclass().CreateContainer(file, cab, "Home", "", "");
    const qint32 sub = dbclass().CreateContainer(file, folder, "Letters", "", "");
    EXPECT_EQ(cab, 1);
    EXPECT_EQ(folder, 2);
    EXPECT_EQ(sub, 3);
    expectMessages({});

    EXPECT_TRUE(row(cab)->Field("ObjectContainer").isNull());
    EXPECT_EQ(row(cab)->Field("ObjectType").toString(), "Cabinet");
    EXPECT_EQ(row(folder)->Field("ObjectContainer").toString(), "MyCab\\");
    EXPECT_EQ(row(folder)->Field("ObjectType").toString(), "Folder");
    EXPECT_EQ(row(sub)->Field("ObjectContainer").toString(), "MyCab\\Home\\");

    dao::RecordsetPtr r = row(cab);
    // A container is its own master. A row whose MasterID differs from its ObjectID is a reference
    // to another item, as the record test at the end shows.
    EXPECT_EQ(r->Field("MasterID").toInt(), cab);
    EXPECT_EQ(r->Field("Creator").toString(), "ann");
    EXPECT_EQ(r->Field("Description").toString(), "d");
    EXPECT_EQ(r->Field("Keywords").toString(), "k1,k2");
    EXPECT_EQ(r->Field("RegisteredOn").toDateTime(), Clock::now());
    EXPECT_EQ(r->Field("Modified").toDateTime(), Clock::now());
    // These columns must stay null on a container. CreateMiscObject differs: it writes "No" or an
    // empty string into several of the same ones.
    for (const char* untouched : {"Migrated", "Archived", "Restored", "Published", "Status", "FilePath",
                                  "Type", "LastAccessed", "Arguments", "VolName", "ObjDate1"}) {
        EXPECT_TRUE(r->Field(untouched).isNull()) << untouched;
    }
}

TEST_F(ObjectRows, AnExistingContainerIsFoundNotDuplicated) {
    const qint32 cab = dbclass().CreateContainer(file, 0, "MyCab", "", "");
    // Cabinets hold no container value; the same cabinet is still found.
    EXPECT_EQ(dbclass().CreateContainer(file, 0, "MyCab", "", ""), cab);
    // Names match without regard to case, so another spelling returns the row already there
    // instead of adding a second one.
    EXPECT_EQ(dbclass().CreateContainer(file, 0, "mycab", "", ""), cab);
    const qint32 folder = dbclass().CreateContainer(file, cab, "Home", "", "");
    // The description takes no part in the match: a different one still finds the folder.
    EXPECT_EQ(dbclass().CreateContainer(file, cab, "Home", "other", ""), folder);
    EXPECT_EQ(count(), 2);
    // A folder of the same name elsewhere is another folder; a cabinet is not a folder's match.
    const qint32 other = dbclass().CreateContainer(file, 0, "Other", "", "");
    EXPECT_NE(dbclass().CreateContainer(file, other, "Home", "", ""), folder);
    // The cabinets hold 1 and 3 and the two Home folders 2 and 4, so a new folder gets 5. Had the
    // cabinet MyCab counted as a match, the result would have been 1.
    EXPECT_EQ(dbclass().CreateContainer(file, other, "MyCab", "", ""), 5);
    expectMessages({});
}

TEST_F(ObjectRows, AnItemOfThatNameIsAClashNotAContainer) {
    const qint32 cab = dbclass().CreateContainer(file, 0, "MyCab", "", "");
    // The item has the very name and container value the new folder would have, but it is of
    // another kind, so it can neither be returned as the folder nor be passed over.
    addObject(db, 7, "Home", "MyCab\\", "Electronic Files", {{"Type", "Word"}});
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(dbclass().CreateContainer(file, cab, "Home", "", ""), 0);
    expectMessages(
        {"An item named \"Home\" already lies in MyCab\\, so no folder of that name can be made there."});
    // The two rows are the cabinet and the item; the refused folder left none.
    EXPECT_EQ(count(), 2);
    // Nor can an item hold a folder.
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(dbclass().CreateContainer(file, 7, "Inside", "", ""), 0);
    EXPECT_EQ(count(), 2);
}

// Each case must end the same way: result 0, exactly one box, and the table still holding just the
// cabinet made at the start. Only the beginning of the message is compared, so the wording after
// the error number is free to vary.
TEST_F(ObjectRows, ErrorsShowTheErrorBoxAndAddNothing) {
    const qint32 cab = dbclass().CreateContainer(file, 0, "MyCab", "", "");
    struct Case {
        const char* label;
        qint32 parent;
        QString name;
        QString start;
    };
    const QList<Case> cases = {
        {"missing parent", 99, "x", "Error #3021: "},
        {"empty name", cab, "", "Error #3315: "},
        {"empty cabinet name", 0, "", "Error #3315: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Texts and answers of the previous case are dropped first, otherwise the count of one
        // message below would include them.
        prompt.clear();
        prompt.answer(MsgResult::OK);
        EXPECT_EQ(dbclass().CreateContainer(file, c.parent, c.name, "", ""), 0);
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts().at(0).startsWith(c.start))
            << prompt.messageTexts().at(0).toStdString();
        EXPECT_EQ(count(), 1);
    }
    // The failed write left no transaction open.
    EXPECT_EQ(db->TransactionLevel(), 0);
    // Three failed calls used up no number: the next container still gets 2, right after the
    // cabinet.
    EXPECT_EQ(dbclass().CreateContainer(file, cab, "Next", "", ""), 2);
}

// An empty path is not reported as an error. The functions that return an identifier give 0,
// RemoveRecord simply returns, and no box appears, unlike the failures inside an open database.
TEST_F(ObjectRows, ContainersOfADatabaseThatDoesNotOpenAreZero) {
    EXPECT_EQ(dbclass().CreateContainer(QString(), 0, "x", "", ""), 0);
    EXPECT_EQ(dbclass().autoCabID(QString()), 0);
    EXPECT_EQ(dbclass().LocateObjectByNameAndType(QString(), "x", "Folder", "", ""), 0);
    dbclass().RemoveRecord(QString(), 1);
    expectMessages({});
}

TEST_F(ObjectRows, NamesWithQuotesAreValuesNotQueryText) {
    const QString odd = "Bob's \"best\" [1]";
    const qint32 cab = dbclass().CreateContainer(file, 0, odd, "", "");
    // Pasted between double quotes in a query, this name would close the string and add a
    // condition that is true for every row. As a parameter value it is only an odd name, stored
    // and found whole.
    const qint32 folder = dbclass().CreateContainer(file, cab, "x\" or \"1\"=\"1", "", "");
    ASSERT_GT(folder, 0);
    EXPECT_EQ(dbclass().LocateObjectByNameAndType(file, odd, "Cabinet", "", ""), cab);
    // The container value carries the cabinet's quotes and brackets too, so it has to be passed as
    // a parameter just like the name.
    EXPECT_EQ(dbclass().LocateObjectByNameAndType(file, "x\" or \"1\"=\"1", "Folder", "", odd + "\\"),
              folder);
    // The folder's name starts with x, but the whole value has to match; a hit here would mean the
    // name had been cut at its first quote.
    EXPECT_EQ(dbclass().LocateObjectByNameAndType(file, "x", "Folder", "", ""), 0);
    expectMessages({});
}

// An empty subtype or container leaves out both its declaration and its condition, so a search
// without them is not limited to rows where those columns are empty. The texts are compared
// exactly, including the double space before "and Type".
TEST_F(ObjectRows, LocateComposesItsQueryWithParameters) {
    EXPECT_EQ(
        dbclass::LocateQuery("n", "Memo", "", "").sql,
        "PARAMETERS [pObjName] string, [pObjType] string;Select * from Object where ObjectName = [pObjName] "
        "and ObjectType = [pObjType]");
    EXPECT_EQ(
        dbclass::LocateQuery("n", "Memo", "Notes", "C\\").sql,
        "PARAMETERS [pObjName] string, [pObjType] string, [pType] string, [pContainer] string;Select * from "
        "Object where ObjectName = [pObjName] and ObjectType = [pObjType]  and Type = [pType] and "
        "ObjectContainer = [pContainer]");
}

// The query compares names and subtypes without regard to case; among the rows it returns, one
// whose subtype has the very same letters is preferred, and failing that the first is taken.
TEST_F(ObjectRows, LocatePrefersTheExactSubtype) {
    addObject(db, 1, "Cab", QVariant(), "Cabinet");
    addObject(db, 2, "Note", "Cab\\", "Memo", {{"Type", "reminder"}});
    addObject(db, 3, "Note", "Cab\\A\\", "Memo", {{"Type", "Reminder"}});
    addObject(db, 4, "note", "Cab\\B\\", "Memo", {{"Type", "Notes"}});
    struct Case {
        const char* label;
        QString name, kind, subtype, container;
        qint32 expected;
    };
    // "Reminder" brings back rows 2 and 3, and only 3 is spelled exactly so. "REMINDER" brings
    // back the same two, neither of them exact, so 2 is taken. Row 4 is named "note" and is still
    // found under "Note" once the container narrows the search to it.
    const QList<Case> cases = {
        {"exact case wins over the first row", "Note", "Memo", "Reminder", "", 3},
        {"no exact case: the first row", "Note", "Memo", "REMINDER", "", 2},
        {"no subtype: the first row", "Note", "Memo", "", "", 2},
        {"the container restricts", "Note", "Memo", "", "Cab\\B\\", 4},
        {"no such kind", "Note", "Folder", "", "", 0},
        {"no such subtype", "Note", "Memo", "ToDo", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(dbclass().LocateObjectByNameAndType(file, c.name, c.kind, c.subtype, c.container),
                  c.expected);
    }
}

// CreateMiscObject returns 0 even when it succeeds, so the outcome can only be judged from the
// rows, looked up here by name. The subtype decides which arguments are kept: a Reminder stores
// the status 16 and drops the last text, while PaperDocs stores that text as FilePath and leaves
// Status null.
TEST_F(ObjectRows, MiscObjectsGetTheirColumns) {
    const qint32 cab = dbclass().CreateContainer(file, 0, "Cab", "", "");
    const qint32 folder = dbclass().CreateContainer(file, cab, "F", "", "");
    const QDateTime d1(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime d2(QDate(2024, 2, 1), QTime(9, 0));
    EXPECT_EQ(
        dbclass().CreateMiscObject(file, folder, "Ring", "desc", "kw", "Reminder", d1, d2, 16, "ignored"), 0);
    EXPECT_EQ(dbclass().CreateMiscObject(file, cab, "Deed", "", "", "PaperDocs", d1, d2, 16, "Drawer 2"), 0);

    dao::RecordsetPtr r = QueryObjectsByName(db, "Ring", "");
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->Field("ObjectID").toInt(), 3);
    EXPECT_EQ(r->Field("MasterID").toInt(), 3);
    EXPECT_EQ(r->Field("ObjectType").toString(), "Memo");
    EXPECT_EQ(r->Field("Type").toString(), "Reminder");
    EXPECT_EQ(r->Field("ObjectContainer").toString(), "Cab\\F\\");
    EXPECT_EQ(r->Field("ObjDate1").toDateTime(), d1);
    EXPECT_EQ(r->Field("ObjDate2").toDateTime(), d2);
    EXPECT_EQ(r->Field("Status").toInt(), 16);
    EXPECT_EQ(r->Field("FilePath").toString(), "");
    // A null value also converts to an empty string, so the comparison above cannot tell the two
    // apart; this line shows that an empty string was really stored.
    EXPECT_FALSE(r->Field("FilePath").isNull());
    EXPECT_EQ(r->Field("LastAccessed").toDateTime(), Clock::now());
    EXPECT_TRUE(r->Field("Creator").isNull());
    for (const char* no : {"Migrated", "Archived", "Restored", "Published"})
        EXPECT_EQ(r->Field(no).toString(), "No");
    for (const char* empty : {"VolName", "Label", "Arguments"}) {
        EXPECT_EQ(r->Field(empty).toString(), "");
        EXPECT_FALSE(r->Field(empty).isNull());
    }

    dao::RecordsetPtr p = QueryObjectsByName(db, "Deed", "");
    EXPECT_EQ(p->Field("FilePath").toString(), "Drawer 2");
    EXPECT_TRUE(p->Field("Status").isNull());
    EXPECT_EQ(p->Field("ObjectContainer").toString(), "Cab\\");

    // Parent 0 adds nothing.
    EXPECT_EQ(dbclass().CreateMiscObject(file, 0, "None", "", "", "Notes", d1, d2, 0, ""), 0);
    EXPECT_EQ(count(), 4);
    // Errors go to the caller.
    EXPECT_THROW(dbclass().CreateMiscObject(file, 99, "x", "", "", "Notes", d1, d2, 0, ""), dao::DaoError);
    // CreateContainer shows a box for an empty name and returns 0; here the same mistake is
    // thrown, so callers have to catch DaoError themselves.
    EXPECT_THROW(dbclass().CreateMiscObject(file, cab, "", "", "", "Notes", d1, d2, 0, ""), dao::DaoError);
    EXPECT_EQ(count(), 4);
    // The exceptions must not leave a transaction open behind them, or later writes on this
    // connection would become part of it.
    EXPECT_EQ(db->TransactionLevel(), 0);
}

// The next number is the greatest ObjectID plus one, not the number of rows plus one: a single row
// numbered 41 gives 42. Asking reserves nothing, so CreateContainer gets the same 42 that
// autoCabID has just returned.
TEST_F(ObjectRows, NextIdentifierFollowsTheGreatest) {
    EXPECT_EQ(dbclass().autoCabID(file), 1);
    addObject(db, 41, "x", QVariant(), "Cabinet");
    EXPECT_EQ(dbclass().autoCabID(file), 42);
    EXPECT_EQ(dbclass().CreateContainer(file, 0, "y", "", ""), 42);
}

// Annotations and associations are filed under the item's number, here 5, not under that of each
// row showing the item. Removing row 6 must therefore go by its MasterID to reach what belongs to
// 5, and only when no other row of the item remains.
TEST_F(ObjectRows, RemoveRecordTakesTheItemsDependantsWithItsLastRow) {
    db->AppendTable(schema::AssociateTable());
    addObject(db, 1, "Cab", QVariant(), "Cabinet");
    addObject(db, 5, "Doc", "Cab\\", "Electronic Files", {{"Type", " "}});
    addObject(db, 6, "Doc", "Cab\\Other\\", "Electronic Files", {{"MasterID", 5}, {"Type", " "}});
    addObject(db, 8, "Peer", "Cab\\", "Electronic Files", {{"Type", " "}});
    addObject(db, 9, "Third", "Cab\\", "Electronic Files", {{"Type", " "}});
    addRow(db, "Annotation", {{"ObjectID", 5}, {"AnnoID", 1}, {"Annotation", "a"}});
    addRow(db, "Annotation", {{"ObjectID", 8}, {"AnnoID", 2}, {"Annotation", "b"}});
    // The item takes part on either side of an association.
    addRow(db, "Associate", {{"PObjID", 5}, {"AObjID", 8}, {"AType", "None"}});
    addRow(db, "Associate", {{"PObjID", 9}, {"AObjID", 5}, {"AType", "None"}});
    addRow(db, "Associate", {{"PObjID", 8}, {"AObjID", 9}, {"AType", "None"}});
    // Writes each association as "PObjID>AObjID". Ordering by PObjID fixes the sequence for
    // comparison, since the three rows have different values there.
    const auto pairs = [&] {
        QStringList out;
        const dao::RecordsetPtr rs = db->OpenRecordset("select * from Associate order by PObjID");
        for (; !rs->IsEOF(); rs->MoveNext())
            out << rs->Field("PObjID").toString() + ">" + rs->Field("AObjID").toString();
        return out;
    };

    // The master goes while a reference row is still filed: its dependants stay.
    dbclass().RemoveRecord(file, 5);
    EXPECT_EQ(count("ObjectID = 5"), 0);
    EXPECT_EQ(db->OpenRecordset("Annotation")->RecordCount(), 2);
    EXPECT_EQ(pairs(), QStringList({"5>8", "8>9", "9>5"}));

    // The reference row was the item's last: its annotations and associations go too,
    // nothing else, so a later item given the number 5 inherits none of them.
    dbclass().RemoveRecord(file, 6);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(column(db->OpenRecordset("Annotation"), "AnnoID"), QStringList{"2"});
    // The remaining pair has 5 on neither side, and annotation 2 belongs to item 8, so both have
    // to survive.
    EXPECT_EQ(pairs(), QStringList{"8>9"});
    expectMessages({});
}

TEST_F(ObjectRows, AContainerAnotherProcessAddsMeanwhileIsFoundNotDuplicated) {
    // Another process adds the same cabinet and commits while this one waits for the lock.
    dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans(true);
    addObject(other, 1, "Shared", QVariant(), "Cabinet");
    // The commit needs a thread of its own because the main thread is held up inside
    // CreateContainer, waiting for this transaction. To return 1, CreateContainer must look for
    // the name after it has the lock; a search made before the wait would miss the row and add a
    // second cabinet.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other->CommitTrans();
    });
    const qint32 id = dbclass().CreateContainer(file, 0, "Shared", "", "");
    // The thread uses the other connection, so it must have finished before that is closed.
    // Destroying a std::thread that was not joined would also end the program.
    commit.join();
    other->Close();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(count(), 1);
    expectMessages({});
}

TEST_F(ObjectRows, NoIdentifierIsHandedOutWhileAnotherProcessWrites) {
    // Another process holds the write lock with a row of its own not yet committed; the wait
    // for it is cut short so the refusal comes at once.
    dao::DBEngine::SetBusyTimeout(50);
    ReleaseConnection();  // the program's connection is opened again with the short wait
    dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans(true);
    addObject(other, 1, "Theirs", QVariant(), "Cabinet");
    prompt.answer(MsgResult::OK);
    // Judged by the committed rows alone, the next number would be 1, which the waiting row
    // already has. The call must fail rather than hand it out twice.
    EXPECT_EQ(dbclass().CreateContainer(file, 0, "Mine", "", ""), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error #3218: "));
    other->CommitTrans();
    other->Close();
    // Once it is done, the next number is the one after theirs.
    EXPECT_EQ(dbclass().CreateContainer(file, 0, "Mine", "", ""), 2);
}

TEST_F(ObjectRows, AddedAndRemovedRowsAreAnnouncedOnce) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    // The spy keeps each signal as a list of arguments: first the identifiers, then the kind of
    // change. The number of signals is asserted before each use because reading past the end of
    // the list is not allowed.
    const auto announced = [&](int at) {
        return std::make_pair(news.at(at).at(0).value<QList<qint32>>(),
                              news.at(at).at(1).value<ItemChange>());
    };
    const qint32 cab = dbclass().CreateContainer(file, 0, "Cab", "", "");
    ASSERT_EQ(news.count(), 1);
    EXPECT_EQ(announced(0), std::make_pair(QList<qint32>{cab}, ItemChange::Added));
    // A container found, not made, is no news.
    dbclass().CreateContainer(file, 0, "Cab", "", "");
    EXPECT_EQ(news.count(), 1);
    const QDateTime day(QDate(2024, 1, 1), QTime(8, 0));
    dbclass().CreateMiscObject(file, cab, "Ring", "", "", "Reminder", day, day, 0, "");
    ASSERT_EQ(news.count(), 2);
    EXPECT_EQ(announced(1), std::make_pair(QList<qint32>{2}, ItemChange::Added));
    dbclass().RemoveRecord(file, 2);
    ASSERT_EQ(news.count(), 3);
    EXPECT_EQ(announced(2), std::make_pair(QList<qint32>{2}, ItemChange::Removed));
}

// Plain fields of ObjectRecord cannot hold null, so Type and FilePath each have a flag beside
// them. Row 7 stores an empty FilePath and reads as "" with the flag off; row 8 stores none and
// has the flag on. Status and dates have no such flag here: a missing status reads as 0 and a
// missing date as an invalid one.
TEST_F(ObjectRows, ARecordKeepsNullApartWhereReadersCare) {
    addObject(db, 7, "Memo", "Cab\\", "Memo",
              {{"MasterID", 3},
               {"Type", "Notes"},
               {"FilePath", ""},
               {"Description", "text"},
               {"Status", 6},
               {"ObjDate1", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))},
               {"Arguments", "Yes"},
               {"VolName", "DISK"},
               {"Label", "L1"}});
    addObject(db, 8, "Bare", "Cab\\", "Memo", {});
    const std::optional<ObjectRecord> full = ReadObjectByID(db, 7);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ObjectID, 7);
    EXPECT_EQ(full->masterID, 3);
    EXPECT_TRUE(full->isReference());
    EXPECT_EQ(full->ObjectName, "Memo");
    EXPECT_EQ(full->ObjectContainer, "Cab\\");
    EXPECT_EQ(full->Type, "Notes");
    EXPECT_FALSE(full->TypeIsNull);
    EXPECT_EQ(full->FilePath, "");
    EXPECT_FALSE(full->FilePathIsNull) << "an empty status is a status";
    EXPECT_EQ(full->Status, 6);
    EXPECT_EQ(full->ObjDate1, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(full->Arguments, "Yes");
    EXPECT_EQ(full->VolName, "DISK");
    EXPECT_EQ(full->Label, "L1");

    const std::optional<ObjectRecord> bare = ReadObjectByID(db, 8);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->FilePathIsNull);
    EXPECT_TRUE(bare->TypeIsNull);
    EXPECT_FALSE(bare->ObjDate1.isValid());
    EXPECT_EQ(bare->Status, 0);
    // An unknown identifier gives an empty optional, not a blank record, so callers must test the
    // result before using it.
    EXPECT_FALSE(ReadObjectByID(db, 99));

    // A result without some columns leaves them empty; a prefix reads a joined master's.
    const dao::RecordsetPtr rs = db->OpenRecordset(
        "select o.ObjectID, m.ObjectName as mObjectName, m.FilePath as mFilePath from Object as o "
        "inner join Object as m on m.ObjectID = o.ObjectID where o.ObjectID = 7");
    const ObjectRecord own = ObjectColumns(*rs).read(*rs);
    EXPECT_EQ(own.ObjectID, 7);
    EXPECT_EQ(own.ObjectName, "");
    EXPECT_TRUE(own.FilePathIsNull);
    const ObjectRecord master = ObjectColumns(*rs, "m").read(*rs);
    EXPECT_EQ(master.ObjectName, "Memo");
    EXPECT_FALSE(master.FilePathIsNull);
}
