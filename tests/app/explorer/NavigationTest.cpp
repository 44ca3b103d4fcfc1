// Moving through the explorer: filling it for a database, making nodes current, a folder that
// has gone, rebuilding the tree, collapsing and expanding, and sorting the list by its columns.
#include <QSignalSpy>

#include "ExplorerFixture.h"
#include "app/common/AppState.h"
#include "app/explorer/ExplorerDisplay.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

class Navigation : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        addObject(db, 6, "Old", "Archive\\", "Folder");
    }
    QStringList listed(int column = 0) const {
        QStringList out;
        const ItemListModel& list = display->list();
        for (int r = 0; r < list.rowCount(); ++r) out << list.index(r, column).data().toString();
        return out;
    }
    void click(const QString& key) {
        display->selectNode(key);
        display->NodeClick(key);
    }
    std::unique_ptr<ExplorerDisplay> display = std::make_unique<ExplorerDisplay>();
};

}  // namespace

TEST_F(Navigation, InitDisplayShowsTheFirstCabinet) {
    QSignalSpy commands(display.get(), &ExplorerDisplay::commandStateNeeded);
    QSignalSpy filled(display.get(), &ExplorerDisplay::displayFilled);
    display->InitDisplay();
    EXPECT_EQ(display->tree().rootKeys(), QStringList({"Archive\\", "Home\\"}));
    EXPECT_EQ(display->selectedKey(), "Archive\\");
    EXPECT_EQ(display->currentPath(), "Archive\\");
    EXPECT_EQ(listed(), QStringList{"Old"});
    EXPECT_TRUE(appstate().SelectionFromTree);
    EXPECT_GE(commands.count(), 1);
    EXPECT_EQ(filled.count(), 1);
}

TEST_F(Navigation, WithoutADatabaseOrCabinetsTheLabelKeepsItsText) {
    display->InitDisplay();
    CloseCurrentDatabase();
    QSignalSpy commands(display.get(), &ExplorerDisplay::commandStateNeeded);
    display->InitDisplay();
    EXPECT_EQ(display->tree().nodeCount(), 0);
    EXPECT_EQ(display->list().rowCount(), 0);
    EXPECT_EQ(display->currentPath(), "Archive\\");
    EXPECT_EQ(commands.count(), 1);

    makeCurrent(makeDb("empty.klv"));
    display->InitDisplay();
    EXPECT_EQ(display->tree().nodeCount(), 0);
    EXPECT_EQ(display->currentPath(), "Archive\\");
}

TEST_F(Navigation, ClickingAFolderOpensItAndShowsItsItems) {
    display->InitDisplay();
    click("Home\\Letters\\");
    EXPECT_EQ(display->currentPath(), "Home\\Letters\\");
    EXPECT_EQ(display->tree().imageOf("Home\\Letters\\"), "ofolder");
    EXPECT_EQ(listed(), QStringList({"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"}));
    click("Home\\bills\\");
    EXPECT_EQ(display->tree().imageOf("Home\\Letters\\"), "folder") << "the folder left closes";
    EXPECT_EQ(display->tree().imageOf("Home\\bills\\"), "ofolder");
    EXPECT_EQ(listed(), QStringList{"Report"});
    click("Home\\");
    EXPECT_EQ(display->tree().imageOf("Home\\"), "cabinet") << "a cabinet keeps its picture";
    EXPECT_EQ(display->tree().imageOf("Home\\bills\\"), "folder");
    EXPECT_EQ(listed(), QStringList({"bills", "Letters"}));
    EXPECT_EQ(display->currentPath(), "Home\\");
}

TEST_F(Navigation, ClickingTheCurrentNodeRereadsItsBranchButNotTheList) {
    display->InitDisplay();
    click("Home\\Letters\\");
    addObject(db, 40, "New", "Home\\Letters\\", "Folder");
    addObject(db, 41, "Fresh item", "Home\\Letters\\", "Memo", {{"Type", "Notes"}});
    click("Home\\Letters\\");
    EXPECT_TRUE(display->tree().contains("Home\\Letters\\New\\"));
    EXPECT_EQ(display->list().rowCount(), 6);
    display->Node_refresh();
    EXPECT_EQ(display->list().rowCount(), 8);
}

TEST_F(Navigation, AMissingFolderIsToldForEachMissingLevel) {
    display->InitDisplay();
    click("Home\\Letters\\2004\\");
    execute("DELETE * FROM Object WHERE ObjectID = 3 OR ObjectID = 5");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click("Home\\Letters\\2004\\");
    expectMessages({"Folder: '2004' does not exist.", "Folder: 'Home\\Letters\\' does not exist."});
    EXPECT_EQ(display->currentPath(), "Home\\");
    EXPECT_EQ(display->selectedKey(), "Home\\");
    EXPECT_FALSE(display->tree().contains("Home\\Letters\\"));
    EXPECT_EQ(listed(), QStringList{"bills"});
}

TEST_F(Navigation, AMissingCabinetLeavesTheFirstNodeShown) {
    display->InitDisplay();
    click("Home\\bills\\");
    execute("DELETE * FROM Object WHERE ObjectID = 1 OR ObjectID = 4");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click("Home\\bills\\");
    expectMessages({"Folder: 'bills' does not exist.", "Folder: 'Home\\' does not exist."});
    EXPECT_EQ(display->tree().rootKeys(), QStringList{"Archive\\"});
    EXPECT_EQ(display->currentPath(), "Archive\\");
    EXPECT_EQ(listed(), QStringList{"Old"});
}

TEST_F(Navigation, RebuildingWithoutCabinetsKeepsWhatIsShown) {
    display->InitDisplay();
    click("Home\\Letters\\");
    execute("DELETE * FROM Object WHERE ObjectType = 'Cabinet'");
    display->InitTree("");
    EXPECT_EQ(display->tree().nodeCount(), 6);
    EXPECT_EQ(display->list().rowCount(), 6);
}

TEST_F(Navigation, ReselectShowsAPathAfterTheTreeIsRebuilt) {
    display->InitDisplay();
    click("Home\\Letters\\");
    addObject(db, 40, "Later", "Home\\Letters\\2004\\", "Folder");
    display->Reselect(display->currentPath());
    EXPECT_TRUE(display->tree().contains("Home\\Letters\\2004\\Later\\"));
    EXPECT_EQ(display->selectedKey(), "Home\\Letters\\");
    EXPECT_EQ(display->currentPath(), "Home\\Letters\\");
    EXPECT_EQ(display->tree().imageOf("Home\\Letters\\"), "ofolder");
    EXPECT_EQ(display->list().rowCount(), 6);
}

TEST_F(Navigation, CollapsingAParentOfTheCurrentFolderMakesItCurrent) {
    display->InitDisplay();
    click("Home\\Letters\\2004\\");
    display->Collapse("Home\\Letters\\");
    EXPECT_EQ(display->selectedKey(), "Home\\Letters\\");
    EXPECT_EQ(display->currentPath(), "Home\\Letters\\");
    EXPECT_EQ(display->tree().imageOf("Home\\Letters\\"), "ofolder");
    EXPECT_EQ(display->tree().imageOf("Home\\Letters\\2004\\"), "folder");
    EXPECT_EQ(display->list().rowCount(), 6);
    // Collapsing a node beside the current one changes nothing shown.
    display->Collapse("Home\\bills\\");
    EXPECT_EQ(display->currentPath(), "Home\\Letters\\");
    EXPECT_EQ(display->tree().imageOf("Home\\bills\\"), "folder");
}

TEST_F(Navigation, ExpandingActsOnlyWhileTheTreeHoldsTheSelection) {
    display->InitDisplay();
    click("Home\\");
    addObject(db, 40, "Fresh", "Home\\bills\\", "Folder");
    appstate().SelectionFromTree = false;
    display->Expand("Home\\bills\\");
    EXPECT_FALSE(display->tree().contains("Home\\bills\\Fresh\\"));
    appstate().SelectionFromTree = true;
    display->Expand("Home\\bills\\");
    EXPECT_TRUE(display->tree().contains("Home\\bills\\Fresh\\")) << "its branch is read again";
    EXPECT_EQ(display->currentPath(), "Home\\") << "the list stays with the selected node";
}

TEST_F(Navigation, ShowItemsNarrowsTheNextFill) {
    display->InitDisplay();
    click("Home\\Letters\\");
    display->setItemFilter(ShowItemsFilter{{showitems::Reminders}});
    display->Node_refresh("Home\\Letters\\");
    EXPECT_EQ(listed(), QStringList({"2004", "!!! Call"}));
}

TEST_F(Navigation, ColumnHeadersSortTheList) {
    display->InitDisplay();
    click("Home\\Letters\\");
    const QStringList ascending{"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"};

    // "Name" reverses and reads the folder again: items Z to A, then folders Z to A.
    display->ColumnClick(0);
    EXPECT_EQ(listed(), QStringList({"Zebra note", "!!! Site", "Report", "!!! Call", "apple", "2004"}));
    EXPECT_EQ(display->sortState().SortOrder, 1);
    display->ColumnClick(0);
    EXPECT_EQ(listed(), ascending);

    // "Date" by value, folders and items mixed; a second click reverses.
    display->ColumnClick(2);
    EXPECT_EQ(listed(), QStringList({"!!! Site", "2004", "Zebra note", "apple", "!!! Call", "Report"}));
    display->ColumnClick(2);
    EXPECT_EQ(listed(), QStringList({"Report", "!!! Call", "apple", "Zebra note", "2004", "!!! Site"}));
    EXPECT_FALSE(display->sortState().Sorted);

    // "Type" after "Date" keeps the direction the Date clicks left; a second click reverses.
    display->ColumnClick(3);
    EXPECT_EQ(listed(3),
              QStringList({"Word Document", "ToDo", "Reminder", "Notes", "Internet Links", "Folder"}));
    display->ColumnClick(3);
    EXPECT_EQ(listed(3),
              QStringList({"Folder", "Internet Links", "Notes", "Reminder", "ToDo", "Word Document"}));
    EXPECT_TRUE(display->sortState().Sorted);

    display->ColumnClick(4);
    EXPECT_EQ(listed(4), QStringList({"", "", "", "", "ab  cd", "The yearly report"}));

    // A first click on "Status" keeps the direction; the text order outlives an ascending refill.
    display->ColumnClick(1);
    const QStringList byStatus = listed(1);
    EXPECT_EQ(byStatus, QStringList({"", "", "Active", "AMP", "Drawer 2", "Pending"}));
    display->Node_refresh();
    EXPECT_EQ(listed(1), byStatus);

    // Making a node current switches the list's own order off.
    click("Home\\bills\\");
    EXPECT_FALSE(display->sortState().Sorted);
}
