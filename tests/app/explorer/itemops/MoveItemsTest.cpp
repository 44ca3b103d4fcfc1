// Moving: entries and folders with their subtrees into a cabinet or folder in one transaction,
// refusals item by item, the news after the commit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ItemOpsFixture.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/MoveItems.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"

using namespace klv;
using itemopstest::News;

namespace {

// Calls MoveItems on the fixture's catalogue and reads the rows back to see where each one lies.
// An item that cannot go is reported in the result while the others still move; a failure of the
// engine throws and must leave the rows as they were. Tests that expect no change compare a
// snapshot from before the call with one from after it. News has to be built before the call,
// since a signal spy records only what is emitted while it exists. One test looks at
// ReadCommandRows alone and counts the statements it runs.
class Move : public itemopstest::ItemOpsFixture {};

// The statements the engine runs on the connection while it is counted.
class StatementCount {
public:
    // Borrows the connection's raw SQLite handle, so the connection must outlive the counter.
    // SQLite keeps one trace callback per connection: a second counter on the same one would
    // replace the first, so they cannot be nested.
    explicit StatementCount(const dao::DatabasePtr& db) : db_(db->connection()->db()) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCount::count, this);
    }
    // SQLite was given the address of this object. Without the switch-off, the next statement on
    // the connection would count into an object that no longer exists.
    ~StatementCount() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    int statements = 0;

private:
    // Static because SQLite takes a plain function pointer; the object comes back through the
    // context argument set at registration.
    static int count(unsigned, void* self, void*, void*) {
        ++static_cast<StatementCount*>(self)->statements;
        return 0;
    }
    sqlite3* db_;
};

TEST_F(Move, TheRowsOfACommandAreReadOnceEachInOneQueryWhateverTheirNumber) {
    // The counter lives for this one call, so only the statements of ReadCommandRows are counted,
    // and the number is copied out before the counter goes.
    const auto read = [&](const QList<NamedObject>& objects, int* statements) {
        StatementCount counted(db);
        CommandRows rows = ReadCommandRows(db, objects);
        *statements = counted.statements;
        return rows;
    };
    // Both runs write to the same variable, so the second, with nothing left to prepare for the
    // first time, is the measure for the large read.
    int few = 0;
    read({{12, "Plan"}}, &few);  // the first run of a text may prepare more
    read({{12, "Plan"}}, &few);
    // A crafted drop: the same objects again and again, and thousands that do not exist.
    QList<NamedObject> many;
    // Three rounds of 5003 objects make 15009 entries, of which 3 exist in the catalogue and 5000
    // do not.
    for (int round = 0; round < 3; ++round) {
        many << NamedObject{14, "Report"} << NamedObject{3, "Letters"} << NamedObject{10, "Report"};
        for (qint32 id = 1000; id < 6000; ++id) many << NamedObject{id, QString::number(id)};
    }
    int statements = 0;
    const CommandRows rows = read(many, &statements);
    // Equal, not merely small: a query per object, or per batch of objects, would make the number
    // grow with the list.
    EXPECT_EQ(statements, few);
    QList<qint32> ids;
    for (const ObjectPlace& r : rows.rows) ids << r.ObjectID;
    // The report of 2004 lies inside Letters and goes with it.
    EXPECT_EQ(ids, QList<qint32>({14, 3})) << "each once, in the order given";
    // The ids 1000 to 5999, each reported once although each was given three times.
    EXPECT_EQ(rows.missing.size(), 5000);
    EXPECT_EQ(rows.missing.first(), "Item: '1000' does not exist.");
}

TEST_F(Move, AFolderMovesWithItsSubtreeAndKeepsItsShape) {
    // Listens from before the move, so news sent during the call is caught.
    News news;
    const ItemOpResult r = MoveItems({item(3, "Folder")}, "Archive\\");
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(container(3), "Archive\\");
    EXPECT_EQ(container(5), "Archive\\Letters\\");
    EXPECT_EQ(container(10), "Archive\\Letters\\2004\\");
    EXPECT_EQ(container(12), "Archive\\Letters\\");
    EXPECT_EQ(field(10, "MasterID"), "10") << "ids, masters and documents stay";
    EXPECT_EQ(field(10, "FilePath"), report);
    EXPECT_TRUE(below("Home\\Letters\\").isEmpty());
    // The result lists the folder and everything below it. The copy is sorted because the order
    // among them is not part of what is checked.
    QList<qint32> moved = r.changed;
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, QList<qint32>({3, 5, 10, 11, 12, 18}));
    // Exactly one signal for six changed rows; the check is fatal because what() reads the first
    // entry.
    ASSERT_EQ(news.items.size(), 1);
    EXPECT_EQ(news.what(), ItemChange::Changed);
    ASSERT_EQ(news.paths.size(), 1);
    // The first change gives the folder's new path. The other two keep their path: they name the
    // container that lost the folder and the one that gained it.
    EXPECT_EQ(news.changes(),
              QStringList({"Home\\Letters\\>Archive\\Letters\\", "Home\\>Home\\", "Archive\\>Archive\\"}));
}

TEST_F(Move, EntriesMoveIntoTheTargetAndAnItemInsideAMovedFolderGoesWithIt) {
    // Item 10 lies in folder 5 and is selected too. Moved on its own it would land directly in
    // Old, out of its folder and beside 14, which has the same name "Report".
    const ItemOpResult r = MoveItems(
        {item(5, "Folder"), item(10, "Electronic Files"), item(14, "Electronic Files")}, "Archive\\Old\\");
    EXPECT_EQ(container(5), "Archive\\Old\\");
    EXPECT_EQ(container(10), "Archive\\Old\\2004\\");
    EXPECT_EQ(container(14), "Archive\\Old\\");
    EXPECT_TRUE(r.refused.isEmpty());
}

TEST_F(Move, RefusalsAreItemByItem) {
    // Takes the name Plan in Archive, so that moving item 12 there meets it.
    addObject(db, 30, "Plan", "Archive\\", "Memo");
    struct Case {
        SelectedItem what;
        QString target;
        QString refusal;  // empty: moved or nothing to do
    };
    // A folder's own path counts as lying below it, so the first two targets get the same refusal.
    // The last two cases refuse nothing: Plan is already where it should go, and item 99 does not
    // exist, which is reported as missing instead.
    const QList<Case> cases = {
        {item(3, "Folder"), "Home\\Letters\\",
         "Can not move Letters, the destination folder is a subfolder of the source."},
        {item(3, "Folder"), "Home\\Letters\\2004\\",
         "Can not move Letters, the destination folder is a subfolder of the source."},
        {item(1, "Cabinet"), "Archive\\", "Can not move Home, it is a cabinet."},
        {item(12, "Electronic Files"), "Archive\\", "Plan  already exists."},
        {item(12, "Electronic Files"), "Home\\Letters\\", ""},
        {item(99, "Memo", "Ghost"), "Archive\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.target + " " + QString::number(c.what.ObjectID)).toStdString());
        // No case changes a row, so all of them can run on the same catalogue one after another.
        const QStringList before = snapshot();
        News news;
        const ItemOpResult r = MoveItems({c.what}, c.target);
        EXPECT_EQ(r.refused, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        EXPECT_EQ(snapshot(), before);
        // Without a changed row no listener is told anything.
        EXPECT_EQ(news.items.size(), 0);
    }
    EXPECT_EQ(MoveItems({item(99, "Memo", "Ghost")}, "Archive\\").missing,
              QStringList({"Item: 'Ghost' does not exist."}));
}

TEST_F(Move, NamesMeetAsTheDatabaseComparesThemAndAnEarlierRowTakesItsName) {
    // Each case moves two entries from different folders into a target of its own, maybe holding
    // a row already; the names are compared by the engine's rules, in the order of the selection.
    struct Case {
        // When set, a row of this name is put into the target before the move.
        QString inTarget;  // empty: the target is empty
        QString first;
        QString second;
        QStringList refused;
    };
    // Upper and lower case count as equal, for accented letters too, so "éTÉ" meets "Été"; the
    // accent itself counts, so "Ete" and "Été" can lie side by side. The refusal spells the name
    // as the refused entry has it, not as the row that holds it.
    const QList<Case> cases = {
        {"", "Note", "NOTE", {"NOTE  already exists."}},
        {"", "Été", "éTÉ", {"éTÉ  already exists."}},
        {"", "Ete", "Été", {}},
        {"ÉCOLE", "école", "Other", {"école  already exists."}},
        {"Other", "Plain", "plain", {"plain  already exists."}},
        {"Other", "Plain", "Another", {}},
    };
    // Starts above the fixture's numbers and runs on through the cases, so no row or target is
    // used twice. The first case takes 40 for folder T40 and 41 and 42 for its entries; a case
    // with a row in the target takes four numbers.
    qint32 id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.first + " " + c.second).toStdString());
        const QString name = QStringLiteral("T%1").arg(id);
        const QString target = "Archive\\" + name + "\\";
        addObject(db, id++, name, "Archive\\", "Folder");
        if (!c.inTarget.isEmpty()) addObject(db, id++, c.inTarget, target, "Memo");
        const qint32 first = id++;
        const qint32 second = id++;
        // The entries start in different folders, so equal names do not meet before the move.
        addObject(db, first, c.first, "Home\\", "Memo");
        addObject(db, second, c.second, "Home\\bills\\", "Memo");
        const ItemOpResult r =
            MoveItems({item(first, "Memo", c.first), item(second, "Memo", c.second)}, target);
        EXPECT_EQ(r.refused, c.refused);
        // The expected place follows from the refusals. In the first case only "NOTE  already
        // exists." is listed and the comparison is exact, so "Note" must be in the target and
        // "NOTE" still in its old folder.
        EXPECT_EQ(container(first), c.refused.contains(c.first + "  already exists.") ? "Home\\" : target);
        EXPECT_EQ(container(second),
                  c.refused.contains(c.second + "  already exists.") ? "Home\\bills\\" : target);
    }
}

// A selection from several folders into an empty folder: every entry lands (only the first of
// two equal names), a folder takes its subtree along, and nothing but the container changes.
TEST_F(Move, ASelectionIntoAnEmptyFolderChangesOnlyWhereEachRowIs) {
    addObject(db, 40, "Empty", "Archive\\", "Folder");
    // Differs from Plan only in case and comes after it in the selection, so this one is refused.
    addObject(db, 41, "plan", "Home\\", "Memo", {{"Type", "Notes"}, {"Description", "twin"}});
    const QString target = "Archive\\Empty\\";
    // Taken after the extra rows are added, so that both snapshots hold the same rows.
    const QStringList before = snapshot();
    const ItemOpResult r = MoveItems({item(12, "Electronic Files"), item(41, "Memo"), item(5, "Folder"),
                                      item(14, "Electronic Files"), item(18, "Memo")},
                                     target);
    EXPECT_EQ(r.refused, QStringList({"plan  already exists."}));
    EXPECT_EQ(container(12), target);
    EXPECT_EQ(container(41), "Home\\");
    EXPECT_EQ(container(5), target);
    EXPECT_EQ(container(10), target + "2004\\");
    EXPECT_EQ(container(14), target);
    EXPECT_EQ(container(18), target);
    // Every other column as it was.
    const QStringList after = snapshot();
    // Fatal because the loop uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    // The column's position is looked up by name; indexOf gives -1 if it is absent, which the next
    // check stops before anything is removed.
    const int at = int(klv::OpenQuery(db, "select * from Object")->FieldNames().indexOf("ObjectContainer"));
    ASSERT_GE(at, 0);
    // Rows can be paired by position because a snapshot is ordered by ObjectID and a move keeps
    // the ids.
    for (int i = 0; i < before.size(); ++i) {
        // Splitting undoes the join in snapshot() and relies on no value holding a bar, which
        // would shift the columns after it.
        QStringList a = before[i].split('|'), b = after[i].split('|');
        a.removeAt(at);
        b.removeAt(at);
        EXPECT_EQ(a, b) << i;
    }
}

TEST_F(Move, ATargetWhosePathOnlyContainsTheFolderIsNoSubfolder) {
    addObject(db, 30, "Home", "Archive\\", "Folder");
    addObject(db, 31, "Letters", "Archive\\Home\\", "Folder");
    addObject(db, 32, "Q", "Archive\\Home\\Letters\\", "Folder");
    const ItemOpResult r = MoveItems({item(3, "Folder")}, "Archive\\Home\\Letters\\Q\\");
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(container(10), "Archive\\Home\\Letters\\Q\\Letters\\2004\\");
}

TEST_F(Move, WildcardsAndQuotesMoveExactlyTheirOwnSubtree) {
    MoveItems({item(6, "Folder"), item(8, "Folder")}, "Archive\\Old\\");
    EXPECT_EQ(container(15), "Archive\\Old\\2004*\\");
    EXPECT_EQ(container(16), "Home\\2004-old\\");
    EXPECT_EQ(container(17), "Archive\\Old\\It's \"quoted\"\\");
}

TEST_F(Move, OneRefusalLeavesTheOthersToMove) {
    // Blocks the first item of the selection, so the second shows that the command goes on after a
    // refusal.
    addObject(db, 30, "Note", "Archive\\", "Memo");
    const ItemOpResult r = MoveItems({item(11, "Memo"), item(12, "Electronic Files")}, "Archive\\");
    EXPECT_EQ(r.refused, QStringList({"Note  already exists."}));
    EXPECT_EQ(container(11), "Home\\Letters\\2004\\");
    EXPECT_EQ(container(12), "Archive\\");
}

TEST_F(Move, ATargetThatIsNoFolderRefusesTheCommand) {
    const QStringList before = snapshot();
    const ItemOpResult r = MoveItems({item(12, "Electronic Files")}, "Home\\Gone\\");
    // The refusal names the target rather than the item: the command is turned down as a whole,
    // and no exception is thrown.
    EXPECT_EQ(r.refused, QStringList({"Folder: 'Home\\Gone\\' does not exist."}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Move, AReadOnlyDatabaseMovesNothing) {
    // Replaces db with a read-only handle, through which the snapshots are then read.
    makeReadOnly();
    const QStringList before = snapshot();
    News news;
    // The failed write comes out as an exception, not as a list of refusals.
    EXPECT_ANY_THROW(MoveItems({item(12, "Electronic Files"), item(5, "Folder")}, "Archive\\"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(news.items.size(), 0);
}

TEST_F(Move, AFailurePartWayMovesNothing) {
    // Item 11 is not selected itself but lies in folder 5, so the update of its row fails in the
    // middle of the command. Whatever was already written, Plan's new container for instance, has
    // to be undone with it.
    failWritesOf(11);
    const QStringList before = snapshot();
    News news;
    EXPECT_ANY_THROW(MoveItems({item(12, "Electronic Files"), item(5, "Folder")}, "Archive\\"));
    EXPECT_EQ(snapshot(), before);
    // News follows the commit, so a move that was undone announces nothing.
    EXPECT_EQ(news.items.size(), 0);
}

}  // namespace
