// The selection collectors: list rows and the tree's node turned into ObjectIDs and clipboard
// items, folders expanded by their own subtree only, stale rows named and skipped.
#include <gtest/gtest.h>

#include "ItemOpsFixture.h"
#include "app/explorer/itemops/ItemSelection.h"

using namespace klv;

namespace {

// Hands hand-built SelectionInput values, as list rows or as a tree node, to the two collectors
// and checks what comes back against the fixture's catalogue. CollectSelectedObjectIDs returns
// bare numbers, and its flag chooses between a folder itself and the items below it.
// Array_Selecteditems_Edit returns whole items, and its flag turns on the questions asked before a
// delete. Those questions go to the fixture's prompt, so the answers have to be queued before the
// call.
class Selection : public itemopstest::ItemOpsFixture {
protected:
    // Without a database the row is taken as one of the current catalogue; the tests of search
    // results pass a path to say where a row comes from.
    static SelectionRow row(qint32 id, const QString& icon, const QString& text,
                            const QString& database = {}) {
        return SelectionRow{id, icon, text, database};
    }
    static SelectionInput list(QList<SelectionRow> rows, ActiveList which = ActiveList::Explorer) {
        SelectionInput input;
        input.list = which;
        input.rows = std::move(rows);
        input.explorerLoaded = true;
        return input;
    }
    // Leaves the rows empty, so whatever is collected can come only from the node. A node has no
    // ObjectID: it is found by its key, which is the parent's key, the text and a backslash, and a
    // cabinet's parent key is empty.
    static SelectionInput tree(const QString& key, const QString& text, const QString& image,
                               const QString& parent) {
        SelectionInput input;
        input.list = ActiveList::Explorer;
        input.explorerLoaded = true;
        input.selectionFromTree = true;
        input.nodeKey = key;
        input.nodeText = text;
        input.nodeImage = image;
        input.nodeParentKey = parent;
        return input;
    }
    // Keeps the order of the items, so comparisons with it check the order too.
    static QList<qint32> itemIds(const CollectedItems& c) {
        QList<qint32> ids;
        for (const SelectedItem& i : c.items) ids << i.ObjectID;
        return ids;
    }
};

TEST_F(Selection, AFolderRowGivesTheItemsOfItsOwnSubtreeOnly) {
    struct Case {
        qint32 folder;
        QString name;
        QList<qint32> ids;
    };
    // Folders are searched but not listed themselves: Letters gives 10 and 11 from its subfolder
    // 2004, yet not 5. Read as a pattern, 2004* would also bring in item 16 of 2004-old.
    const QList<Case> cases = {
        {5, "2004", {10, 11}},
        {3, "Letters", {10, 11, 12, 18}},
        // Wildcards and quotes in a name are the name's own characters.
        {6, "2004*", {15}},
        {8, "It's \"quoted\"", {17}},
        {9, "Old", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QList<qint32> ids = CollectSelectedObjectIDs(list({row(c.folder, "folder", c.name)}), false).ids;
        // Sorted because this test is about which items are found, not about their order.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        // With the flag set the folder stands for itself, even one that holds nothing.
        EXPECT_EQ(CollectSelectedObjectIDs(list({row(c.folder, "folder", c.name)}), true).ids,
                  QList<qint32>{c.folder});
    }
}

TEST_F(Selection, TheTreeStandsInWhenTheListGaveNothing) {
    // An empty folder row gives nothing, so the tree's node counts.
    SelectionInput input = list({row(9, "folder", "Old")});
    // selectionFromTree stays false here, so the node is only the second choice after the rows.
    input.nodeKey = "Home\\Letters\\2004\\";
    input.nodeText = "2004";
    input.nodeParentKey = "Home\\Letters\\";
    QList<qint32> ids = CollectSelectedObjectIDs(input, false).ids;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint32>({10, 11}));
    // The cabinet is found by its key although it has no parent, and with the flag set it gives
    // its own number.
    EXPECT_EQ(CollectSelectedObjectIDs(tree("Home\\", "Home", "cabinet", ""), true).ids, QList<qint32>{1});
    // Another list never falls back to the explorer's tree.
    input.list = ActiveList::QuickSearch;
    // The node's fields are still filled in; changing the list alone is enough to shut the tree
    // out.
    EXPECT_TRUE(CollectSelectedObjectIDs(input, false).ids.isEmpty());
    EXPECT_TRUE(CollectSelectedObjectIDs(SelectionInput{}, false).ids.isEmpty());
}

TEST_F(Selection, StaleRowsAreNamedAndSkippedAndNothingIsCollectedTwice) {
    // Removes the row in the database only, so the selection below still names an item that is
    // gone.
    db->Execute("DELETE * from Object where ObjectID = 11");
    const SelectionInput input =
        list({row(10, "electronic", "Report"), row(11, "notes", "Note"), row(5, "folder", "2004")});
    // Item 10 is reached twice, by its own row and through folder 2004, and must come out once.
    // Item 11 is reported under the text its row showed, since the database has no name for it any
    // more.
    const CollectedIds ids = CollectSelectedObjectIDs(input, false);
    EXPECT_EQ(ids.ids, QList<qint32>({10}));
    EXPECT_EQ(ids.missing, QStringList({"Item: 'Note' does not exist."}));
    // Only stale rows: the tree's node is not taken in their place.
    SelectionInput stale = list({row(11, "notes", "Note")});
    // Had the node been taken, the flag would have given cabinet 1. A stale row therefore differs
    // from the empty folder row above, which does let the tree stand in.
    stale.nodeKey = "Home\\";
    stale.nodeText = "Home";
    EXPECT_TRUE(CollectSelectedObjectIDs(stale, true).ids.isEmpty());
    const CollectedItems items = Array_Selecteditems_Edit(stale, false);
    EXPECT_TRUE(items.items.isEmpty());
    EXPECT_EQ(items.missing, QStringList({"Item: 'Note' does not exist."}));
}

// The rows are read together, however many: each item must still come out with its own row's
// place, in the list's order, past rows of another database, stale rows and repeats.
TEST_F(Selection, EachCollectedItemCarriesItsOwnRowsPlace) {
    db->Execute("DELETE * from Object where ObjectID = 11");
    // Six rows leave three items: 12 belongs to another database, 11 is deleted and the second 14
    // is a repeat. The row text "shown" for 17 differs from the stored name on purpose.
    const SelectionInput input =
        list({row(12, "electronic", "Plan", "/x/other.klv"), row(14, "electronic", "Report", file),
              row(11, "notes", "Note", file), row(9, "folder", "Old", file),
              row(14, "electronic", "Report", file), row(17, "notes", "shown", file)},
             ActiveList::AdvancedSearch);
    const CollectedItems c = Array_Selecteditems_Edit(input, false);
    // Each item is written out as one string, so a place or name taken from a neighbouring row
    // shows up in the comparison. For 17 the stored name "quoted item" is expected, not the row's
    // text.
    QStringList got;
    for (const SelectedItem& i : c.items)
        got << QStringLiteral("%1 %2 %3 [%4]")
                   .arg(i.ObjectID)
                   .arg(i.ObjectType, i.ObjectName, i.ObjectContainer);
    EXPECT_EQ(got, QStringList({"14 Electronic Files Report [Home\\bills\\]", "9 Folder Old [Archive\\]",
                                "17 Memo quoted item [Home\\It's \"quoted\"\\]"}));
    EXPECT_EQ(c.missing, QStringList({"Item: 'Note' does not exist."}));
    // The flag keeps folder 9 as itself, which makes the numbers match the items above, in the
    // same order.
    const QList<qint32> ids = CollectSelectedObjectIDs(input, true).ids;
    EXPECT_EQ(ids, QList<qint32>({14, 9, 17}));
}

TEST_F(Selection, RowsOfAnotherDatabaseAreNeverCollected) {
    // Number 12 exists in this catalogue as well, so only the row's database path can keep it out.
    const SelectionInput input =
        list({row(10, "electronic", "Report", file), row(12, "electronic", "Plan", "/x/other.klv")},
             ActiveList::AdvancedSearch);
    EXPECT_EQ(CollectSelectedObjectIDs(input, false).ids, QList<qint32>({10}));
    EXPECT_EQ(itemIds(Array_Selecteditems_Edit(input, false)), QList<qint32>({10}));
}

TEST_F(Selection, DeletingAFolderThatHoldsSomethingIsAskedAboutOnce) {
    const SelectionInput input =
        list({row(3, "folder", "Letters"), row(9, "folder", "Old"), row(12, "electronic", "Plan")});
    // Cancel drops Letters alone and not the whole command. Plan then counts as a row of its own,
    // because the folder it lies in is no longer taken.
    prompt.answer(MsgResult::Cancel);
    CollectedItems c = Array_Selecteditems_Edit(input, true);
    EXPECT_EQ(itemIds(c), QList<qint32>({9, 12}));
    prompt.answer(MsgResult::OK);
    c = Array_Selecteditems_Edit(input, true);
    // The plan lies in Letters and goes with it.
    EXPECT_EQ(itemIds(c), QList<qint32>({3, 9}));
    // The flag travels with the item and records that its question was answered with OK.
    EXPECT_TRUE(c.items.at(0).confirmed);
    EXPECT_FALSE(c.items.at(1).confirmed) << "an empty folder is not asked about";
    expectMessages({"Folder: Letters is not empty.  Delete it anyways?",
                    "Folder: Letters is not empty.  Delete it anyways?"});
    // Checks the form of the first question, the one that was cancelled.
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Question);
    // Cut and copy ask nothing.
    EXPECT_EQ(itemIds(Array_Selecteditems_Edit(input, false)), QList<qint32>({3, 9}));
}

TEST_F(Selection, TheTreesNodeIsTakenWhenTheTreeHoldsTheSelection) {
    // The answers are used up in the order queued: OK for the cabinet, Cancel for the folder after
    // it.
    prompt.answer(MsgResult::OK).answer(MsgResult::Cancel);
    CollectedItems c = Array_Selecteditems_Edit(tree("Home\\", "Home", "cabinet", ""), true);
    // Fatal on purpose, because the lines below read the first item.
    ASSERT_EQ(itemIds(c), QList<qint32>({1}));
    EXPECT_EQ(c.items.at(0).ObjectContainer, "");
    EXPECT_EQ(c.items.at(0).ObjectType, "Cabinet");
    EXPECT_TRUE(c.items.at(0).confirmed);
    // The node is the only candidate, so Cancel leaves nothing to delete.
    c = Array_Selecteditems_Edit(tree("Home\\2004*\\", "2004*", "ofolder", "Home\\"), true);
    EXPECT_TRUE(c.items.isEmpty());
    expectMessages({"Cabinet is not empty.  Delete it anyways?", "Folder is not empty.  Delete it anyways?"});
    // The list's rows are not looked at while the tree holds the selection.
    SelectionInput both = tree("Home\\It's \"quoted\"\\", "It's \"quoted\"", "ofolder", "Home\\");
    // Were the rows read, 12 would be in the result; only folder 8 is expected.
    both.rows = {row(12, "electronic", "Plan")};
    EXPECT_EQ(itemIds(Array_Selecteditems_Edit(both, false)), QList<qint32>({8}));
}

}  // namespace
