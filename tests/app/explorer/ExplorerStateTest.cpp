// The explorer's state: filling it for a database, the one way a folder becomes current and
// the agreement of path label, tree selection and list after every way of choosing one, a
// folder that has gone, rebuilding the tree, collapsing and expanding, sorting, and the
// item news it follows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <functional>

#include "ExplorerFixture.h"
#include "app/explorer/ContainerRows.h"
#include "app/explorer/ExplorerState.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

class Explorer : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        addObject(db, 6, "Old", "Archive\\", "Folder");
    }
    QStringList listed(int column = 0) const {
        QStringList out;
        const ItemListModel& list = state->list();
        for (int r = 0; r < list.rowCount(); ++r) out << list.index(r, column).data().toString();
        return out;
    }
    // What a fresh fill of the folder gives, in the order read.
    QStringList filledFor(const QString& path) const {
        QStringList out;
        for (const ItemRow& r :
             LoadContainerRows(db, path, RowContext{nullptr, file, state->itemFilter()}, false))
            out << r.name;
        return out;
    }
    // The path label, the tree's selected node and the list name the same folder.
    void expectAgreement(const QString& key) {
        SCOPED_TRACE(key.toStdString());
        QCoreApplication::processEvents();
        EXPECT_EQ(state->currentKey(), key);
        EXPECT_EQ(state->currentPath(), key);
        const QModelIndex node = state->treeSelection().currentIndex();
        EXPECT_EQ(state->tree().keyOf(node), key);
        EXPECT_TRUE(state->treeSelection().isSelected(node));
        EXPECT_EQ(state->treeSelection().selectedIndexes().size(), 1);
        EXPECT_EQ(listed(), filledFor(key));
    }
    std::unique_ptr<ExplorerState> state = std::make_unique<ExplorerState>();
};

}  // namespace

TEST_F(Explorer, InitDisplayShowsTheFirstCabinet) {
    QSignalSpy commands(state.get(), &ExplorerState::commandStateNeeded);
    state->InitDisplay();
    EXPECT_EQ(state->tree().rootKeys(), QStringList({"Archive\\", "Home\\"}));
    expectAgreement("Archive\\");
    EXPECT_EQ(listed(), QStringList{"Old"});
    EXPECT_TRUE(state->selectionFromTree());
    EXPECT_GE(commands.count(), 1);
}

TEST_F(Explorer, WithoutADatabaseOrCabinetsNothingIsCurrent) {
    state->InitDisplay();
    CloseCurrentDatabase();
    QSignalSpy commands(state.get(), &ExplorerState::commandStateNeeded);
    state->InitDisplay();
    EXPECT_EQ(state->tree().nodeCount(), 0);
    EXPECT_EQ(state->list().rowCount(), 0);
    EXPECT_EQ(state->currentPath(), "") << "the label names no folder of a tree that is gone";
    EXPECT_EQ(commands.count(), 1);

    makeCurrent(makeDb("empty.klv"));
    state->InitDisplay();
    EXPECT_EQ(state->tree().nodeCount(), 0);
    EXPECT_EQ(state->currentKey(), "");
    state->Node_refresh();
    EXPECT_EQ(state->currentPath(), "");
}

TEST_F(Explorer, ClickingAFolderOpensItAndShowsItsItems) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    expectAgreement("Home\\Letters\\");
    EXPECT_EQ(state->tree().imageOf("Home\\Letters\\"), "ofolder");
    EXPECT_EQ(listed(), QStringList({"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"}));
    state->NodeClick("Home\\bills\\");
    EXPECT_EQ(state->tree().imageOf("Home\\Letters\\"), "folder") << "the folder left closes";
    EXPECT_EQ(state->tree().imageOf("Home\\bills\\"), "ofolder");
    EXPECT_EQ(listed(), QStringList{"Report"});
    state->NodeClick("Home\\");
    EXPECT_EQ(state->tree().imageOf("Home\\"), "cabinet") << "a cabinet keeps its picture";
    EXPECT_EQ(state->tree().imageOf("Home\\bills\\"), "folder");
    expectAgreement("Home\\");
    EXPECT_EQ(state->currentNodeImage(), "cabinet");
}

TEST_F(Explorer, EveryWayOfChoosingAFolderKeepsLabelTreeAndListTogether) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    expectAgreement("Home\\Letters\\");

    // The view moves the tree's current node (keys, a press): the state follows.
    state->treeSelection().setCurrentIndex(state->tree().indexOfKey("Home\\bills\\"),
                                           QItemSelectionModel::ClearAndSelect);
    expectAgreement("Home\\bills\\");

    // Show Items refills what is current, nothing else.
    state->NodeClick("Home\\Letters\\");
    state->ShowItems(ShowItemsFilter{{showitems::Reminders}});
    expectAgreement("Home\\Letters\\");
    EXPECT_EQ(listed(), QStringList({"2004", "!!! Call"}));
    state->ShowItems({});
    expectAgreement("Home\\Letters\\");

    // A key the tree does not hold shows its nearest ancestor; a cabinet's key its cabinet.
    state->NodeClick("Home\\Letters\\Gone\\Deeper\\");
    expectAgreement("Home\\Letters\\");
    state->NodeClick("Nowhere\\");
    expectAgreement("Archive\\");

    // A collapse above the current folder makes the collapsed node current.
    state->NodeClick("Home\\Letters\\2004\\");
    state->Collapse("Home\\");
    expectAgreement("Home\\");

    // Rebuilding keeps the folder current; a refresh rereads it.
    state->NodeClick("Home\\Letters\\");
    state->Reselect(state->currentKey());
    expectAgreement("Home\\Letters\\");
    state->InitTree("");
    expectAgreement("Archive\\");
}

TEST_F(Explorer, AMoveOfTheViewThatCannotBeShownIsUndone) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    CloseCurrentDatabase();
    state->treeSelection().setCurrentIndex(state->tree().indexOfKey("Home\\bills\\"),
                                           QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->currentKey(), "Home\\Letters\\");
    EXPECT_EQ(state->tree().keyOf(state->treeSelection().currentIndex()), "Home\\Letters\\");

    // A node deselected by the view is selected again: the current folder is always selected.
    makeCurrent(file);
    state->treeSelection().clearSelection();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->treeSelection().isSelected(state->tree().indexOfKey("Home\\Letters\\")));
}

TEST_F(Explorer, ClickingTheCurrentNodeRereadsItsBranchButNotTheList) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    addObject(db, 40, "New", "Home\\Letters\\", "Folder");
    addObject(db, 41, "Fresh item", "Home\\Letters\\", "Memo", {{"Type", "Notes"}});
    state->NodeClick("Home\\Letters\\");
    EXPECT_TRUE(state->tree().contains("Home\\Letters\\New\\"));
    EXPECT_EQ(state->list().rowCount(), 6);
    state->Node_refresh();
    EXPECT_EQ(state->list().rowCount(), 8);
    expectAgreement("Home\\Letters\\");
}

TEST_F(Explorer, AMissingFolderIsToldForEachMissingLevel) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\2004\\");
    execute("DELETE * FROM Object WHERE ObjectID = 3 OR ObjectID = 5");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    state->NodeClick("Home\\Letters\\2004\\");
    expectMessages({"Folder: '2004' does not exist.", "Folder: 'Home\\Letters\\' does not exist."});
    expectAgreement("Home\\");
    EXPECT_FALSE(state->tree().contains("Home\\Letters\\"));
    EXPECT_EQ(listed(), QStringList{"bills"});
}

TEST_F(Explorer, AMissingCabinetLeavesTheFirstNodeShown) {
    state->InitDisplay();
    state->NodeClick("Home\\bills\\");
    execute("DELETE * FROM Object WHERE ObjectID = 1 OR ObjectID = 4");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    state->NodeClick("Home\\bills\\");
    expectMessages({"Folder: 'bills' does not exist.", "Folder: 'Home\\' does not exist."});
    EXPECT_EQ(state->tree().rootKeys(), QStringList{"Archive\\"});
    expectAgreement("Archive\\");
}

TEST_F(Explorer, RebuildingWithoutCabinetsKeepsWhatIsShown) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    execute("DELETE * FROM Object WHERE ObjectType = 'Cabinet'");
    state->InitTree("");
    EXPECT_EQ(state->tree().nodeCount(), 6);
    EXPECT_EQ(state->list().rowCount(), 6);
    EXPECT_EQ(state->currentPath(), "Home\\Letters\\");
}

TEST_F(Explorer, ReselectShowsAPathAfterTheTreeIsRebuilt) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    addObject(db, 40, "Later", "Home\\Letters\\2004\\", "Folder");
    state->Reselect(state->currentPath());
    EXPECT_TRUE(state->tree().contains("Home\\Letters\\2004\\Later\\"));
    expectAgreement("Home\\Letters\\");
    EXPECT_EQ(state->tree().imageOf("Home\\Letters\\"), "ofolder");
}

TEST_F(Explorer, CollapsingAParentOfTheCurrentFolderMakesItCurrent) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\2004\\");
    state->Collapse("Home\\Letters\\");
    expectAgreement("Home\\Letters\\");
    EXPECT_EQ(state->tree().imageOf("Home\\Letters\\"), "ofolder");
    EXPECT_EQ(state->tree().imageOf("Home\\Letters\\2004\\"), "folder");
    // Collapsing a node beside the current one changes nothing shown.
    state->Collapse("Home\\bills\\");
    expectAgreement("Home\\Letters\\");
    EXPECT_EQ(state->tree().imageOf("Home\\bills\\"), "folder");
}

TEST_F(Explorer, ExpandingRereadsABranchOnlyWhileTheTreeHoldsTheSelection) {
    state->InitDisplay();
    state->NodeClick("Home\\");
    addObject(db, 40, "Fresh", "Home\\bills\\", "Folder");
    // Rows selected in the list take the selection from the tree.
    state->listSelection().select(state->list().index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_FALSE(state->selectionFromTree());
    state->Expand("Home\\bills\\");
    EXPECT_FALSE(state->tree().contains("Home\\bills\\Fresh\\"));
    state->TakeSelectionInTree();
    EXPECT_TRUE(state->selectionFromTree());
    EXPECT_FALSE(state->listSelection().hasSelection());
    state->Expand("Home\\bills\\");
    EXPECT_TRUE(state->tree().contains("Home\\bills\\Fresh\\")) << "its branch is read again";
    expectAgreement("Home\\");

    // The view's own expansion of the current folder's ancestors, made to show it, reads nothing.
    state->NodeClick("Home\\bills\\Fresh\\");
    addObject(db, 41, "Later", "Home\\bills\\", "Folder");
    state->Expand("Home\\bills\\");
    EXPECT_FALSE(state->tree().contains("Home\\bills\\Later\\"));
}

TEST_F(Explorer, TheSelectionOtherWindowsRead) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    EXPECT_FALSE(state->selectedKinds().any);
    auto select = [&](qint32 id) {
        state->listSelection().select(state->list().index(state->list().rowOfId(id), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    select(15);
    select(5);
    EXPECT_EQ(state->selectedObjectIds(), QList<qint32>({5, 15})) << "first row first";
    EXPECT_FALSE(state->selectionFromTree());
    // Choosing a folder gives the selection back to the tree.
    state->NodeClick("Home\\bills\\");
    EXPECT_TRUE(state->selectedObjectIds().isEmpty());
    EXPECT_TRUE(state->selectionFromTree());
}

TEST_F(Explorer, OverlappingSelectionRangesGiveEachRowOnce) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    const int rows = state->list().rowCount();
    ASSERT_GE(rows, 4);
    const int last = state->list().columnCount() - 1;
    const auto range = [&](int top, int bottom) {
        return QItemSelectionRange(state->list().index(top, 0), state->list().index(bottom, last));
    };
    // Whole-row ranges as they can stand in a selection: overlapping, one inside another, out
    // of order.
    QItemSelection selection;
    selection << range(1, 3) << range(0, 2) << range(2, 2);
    state->listSelection().select(selection, QItemSelectionModel::Select);
    ASSERT_EQ(state->listSelection().selection().size(), 3);
    EXPECT_EQ(state->selectedRowNumbers(), QVector<int>({0, 1, 2, 3}));
    QList<qint32> ids;
    for (int r = 0; r < 4; ++r) ids << state->list().objectIdAt(r);
    EXPECT_EQ(state->selectedObjectIds(), ids);
}

// What the command mask reads of the list's rows comes from what the list holds of each row,
// for any mix of folders and items and however the rows were selected, and builds no row.
TEST_F(Explorer, TheSelectionsKindsAreReadWithoutBuildingRows) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");  // folder 5; items 10, 11, 12, 13, 15
    struct Case {
        QList<qint32> ids;
        bool nonFolder;
    };
    const Case cases[] = {{{5}, false}, {{10}, true}, {{13, 5}, true}, {{5, 11, 12, 15}, true}};
    for (const Case& c : cases) {
        state->listSelection().clearSelection();
        for (const qint32 id : c.ids) {
            state->listSelection().select(state->list().index(state->list().rowOfId(id), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        const SelectionKinds kinds = state->selectedKinds();
        EXPECT_TRUE(kinds.any);
        EXPECT_TRUE(kinds.nonCabinet);
        EXPECT_EQ(kinds.nonFolder, c.nonFolder) << c.ids.first();
    }
    // Select All as the view makes it: one range of whole rows, the hidden columns too.
    state->listSelection().clearSelection();
    const int last = state->list().rowCount() - 1;
    state->listSelection().select(QItemSelection(state->list().index(0, 0), state->list().index(last, 0)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(state->selectedObjectIds().size(), state->list().rowCount());
    EXPECT_TRUE(state->selectedKinds().nonFolder);
    // A cell selected alone is no selected row.
    state->listSelection().select(state->list().index(0, 1), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(state->selectedKinds().any);
    EXPECT_TRUE(state->selectedObjectIds().isEmpty());
    for (int r = 0; r <= last; ++r) EXPECT_EQ(state->list().builtRow(r), nullptr) << r;
}

TEST_F(Explorer, ColumnHeadersSortTheList) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    const QStringList ascending{"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"};

    // "Name" reverses and reads the folder again: items Z to A, then folders Z to A.
    state->ColumnClick(0);
    EXPECT_EQ(listed(), QStringList({"Zebra note", "!!! Site", "Report", "!!! Call", "apple", "2004"}));
    EXPECT_EQ(state->sortState().SortOrder, 1);
    state->ColumnClick(0);
    EXPECT_EQ(listed(), ascending);

    // "Date" by value, folders and items mixed; a second click reverses.
    state->ColumnClick(2);
    EXPECT_EQ(listed(), QStringList({"!!! Site", "2004", "Zebra note", "apple", "!!! Call", "Report"}));
    state->ColumnClick(2);
    EXPECT_EQ(listed(), QStringList({"Report", "!!! Call", "apple", "Zebra note", "2004", "!!! Site"}));
    EXPECT_FALSE(state->sortState().Sorted);

    // "Type" after "Date" keeps the direction the Date clicks left; a second click reverses.
    state->ColumnClick(3);
    EXPECT_EQ(listed(3),
              QStringList({"Word Document", "ToDo", "Reminder", "Notes", "Internet Links", "Folder"}));
    state->ColumnClick(3);
    EXPECT_EQ(listed(3),
              QStringList({"Folder", "Internet Links", "Notes", "Reminder", "ToDo", "Word Document"}));
    EXPECT_TRUE(state->sortState().Sorted);

    state->ColumnClick(4);
    EXPECT_EQ(listed(4), QStringList({"", "", "", "", "ab  cd", "The yearly report"}));

    // A first click on "Status" keeps the direction; the text order outlives a refill and a refresh.
    state->ColumnClick(1);
    const QStringList byStatus = listed(1);
    EXPECT_EQ(byStatus, QStringList({"", "", "Active", "AMP", "Drawer 2", "Pending"}));
    state->Node_refresh();
    EXPECT_EQ(listed(1), byStatus);
    state->Reselect(state->currentKey());
    EXPECT_EQ(listed(1), byStatus);

    // Making a node current switches the list's own order off.
    state->NodeClick("Home\\bills\\");
    EXPECT_FALSE(state->sortState().Sorted);
}

TEST_F(Explorer, ItemNewsAddsRowsAndNodesWhereTheyBelong) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    addObject(db, 40, "Added here", "Home\\Letters\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 41, "New folder", "Home\\Letters\\", "Folder");
    addObject(db, 42, "Elsewhere", "Home\\bills\\", "Memo", {{"Type", "Notes"}});
    addObject(db, 43, "Deep", "Home\\bills\\", "Folder");
    addObject(db, 44, "Third", QVariant(), "Cabinet");
    AnnounceObjects({40, 41, 42, 43, 44}, ItemChange::Added);
    expectAgreement("Home\\Letters\\");
    EXPECT_TRUE(listed().contains("Added here"));
    EXPECT_FALSE(listed().contains("Elsewhere"));
    EXPECT_TRUE(state->tree().contains("Home\\Letters\\New folder\\"));
    EXPECT_TRUE(state->tree().contains("Home\\bills\\Deep\\"));
    EXPECT_TRUE(state->tree().contains("Third\\"));
    EXPECT_EQ(state->tree().rootKeys(), QStringList({"Archive\\", "Home\\", "Third\\"}));
}

TEST_F(Explorer, ItemNewsOfAnotherDatabaseIsNotForTheseRows) {
    state->InitDisplay();
    state->NodeClick("Home\\Letters\\");
    // The rows as a view shows them, before another database becomes current.
    ASSERT_TRUE(listed().contains("!!! Call"));
    const QString other = makeDb("other.klv");
    makeCurrent(other);
    addObject(OpenKlvDatabase(other), 12, "Other call", "Home\\Letters\\", "Memo", {{"Type", "Notes"}});
    AnnounceObjects({12}, ItemChange::Changed);
    AnnounceObjects({12}, ItemChange::Added);
    EXPECT_EQ(state->list().row(state->list().rowOfId(12)).name, "!!! Call");
    EXPECT_EQ(state->list().rowCount(), 6);
}

// A large folder's rows keep coming after its first screen: Select All pressed meanwhile is
// all of the folder once they are there, and a sort asked for meanwhile orders them all.
TEST_F(Explorer, SelectAllAndASortWhileTheRowsComeTakeInEveryRow) {
    addObject(db, 500, "Big", "Home\\", "Folder");
    const int n = ItemListModel::kFirstRows * 2 + 7;
    db->BeginTrans();
    for (int i = 0; i < n; ++i)
        addObject(db, 1000 + i, QStringLiteral("Item %1").arg((i * 37) % n, 4, 10, QChar('0')), "Home\\Big\\",
                  "Memo", {{"Type", "Notes"}});
    db->CommitTrans();
    state->InitDisplay();
    for (const bool sortMeanwhile : {false, true}) {
        SCOPED_TRACE(sortMeanwhile);
        state->NodeClick("Home\\");
        state->NodeClick("Home\\Big\\");
        ItemListModel& list = state->list();
        ASSERT_FALSE(list.complete()) << "the rest comes later";
        state->listSelection().select(QItemSelection(list.index(0, 0), list.index(list.rowCount() - 1, 6)),
                                      QItemSelectionModel::ClearAndSelect);
        if (sortMeanwhile) state->ColumnClick(ItemListModel::ID);
        QElapsedTimer waited;
        waited.start();
        while (!list.complete() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        ASSERT_TRUE(list.complete());
        ASSERT_EQ(list.rowCount(), n);
        EXPECT_EQ(state->selectedObjectIds().size(), n);
        if (sortMeanwhile) {
            for (int r = 0; r < n; ++r) ASSERT_EQ(list.objectIdAt(r), 1000 + r) << r;
        } else {
            EXPECT_EQ(listed(), filledFor("Home\\Big\\"));
        }
    }
}

// A long list sorted by a text column reads the texts elsewhere and takes the order once they
// are there; the last order asked for wins, also over a text order still being read, and a list
// filled anew in between is not reordered by it.
TEST_F(Explorer, ALongListSortedByTextTakesTheOrderOnceTheTextsAreRead) {
    addObject(db, 500, "Long", "Home\\", "Folder");
    const int n = ItemListModel::kSortElsewhereRows + 50;
    db->BeginTrans();
    for (int i = 0; i < n; ++i) {
        const int k = (i * 37) % n;
        addObject(
            db, 1000 + i, QStringLiteral("Item %1").arg(k, 5, 10, QChar('0')), "Home\\Long\\", "Memo",
            {{"Type", "Notes"},
             {"FilePath", i % 3 ? QStringLiteral("Drawer %1").arg(i % 7) : QStringLiteral("drawer 9")},
             {"Description", QStringLiteral("%1 text").arg(QChar(i % 2 ? 'a' + k % 26 : 'A' + k % 26))}});
    }
    db->CommitTrans();
    state->InitDisplay();
    ItemListModel& list = state->list();
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        ASSERT_TRUE(done());
    };
    state->NodeClick("Home\\Long\\");
    waitFor([&] { return list.complete(); });
    ASSERT_EQ(list.rowCount(), n);
    for (const int column : {ItemListModel::Description, ItemListModel::Status}) {
        SCOPED_TRACE(column);
        const QStringList before = listed();
        state->ColumnClick(column);
        EXPECT_TRUE(list.sorting()) << "the texts are read elsewhere";
        waitFor([&] { return !list.sorting(); });
        // Ordered as the shown texts compare without regard to case, equal texts in the order before.
        const QStringList texts = listed(column);
        const QStringList names = listed();
        for (int r = 1; r < n; ++r) {
            const int c = texts[r - 1].compare(texts[r], Qt::CaseInsensitive);
            ASSERT_LE(c, 0) << r;
            if (c == 0) {
                ASSERT_LT(before.indexOf(names[r - 1]), before.indexOf(names[r])) << r;
            }
        }
    }
    // The ID order asked for while a text order is read stays.
    state->ColumnClick(ItemListModel::Description);
    ASSERT_TRUE(list.sorting());
    state->ColumnClick(ItemListModel::ID);
    EXPECT_FALSE(list.sorting());
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int r = 1; r < n; ++r) ASSERT_LT(list.objectIdAt(r - 1), list.objectIdAt(r)) << r;
    // The selected rows and the current row stay with their items, ordered here or elsewhere.
    QItemSelection picked;
    for (const int r : {3, 4, 5, 900, n - 1})
        picked.select(list.index(r, 0), list.index(r, ItemListModel::ColumnCount - 1));
    state->listSelection().select(picked, QItemSelectionModel::ClearAndSelect);
    state->listSelection().setCurrentIndex(list.index(700, 0), QItemSelectionModel::NoUpdate);
    QList<qint32> selected = state->selectedObjectIds();
    std::sort(selected.begin(), selected.end());
    const qint32 current = list.objectIdAt(700);
    for (const int column : {ItemListModel::Status, ItemListModel::Type, ItemListModel::Description,
                             ItemListModel::Date, ItemListModel::ID}) {
        SCOPED_TRACE(column);
        state->ColumnClick(column);
        waitFor([&] { return !list.sorting(); });
        QList<qint32> after = state->selectedObjectIds();
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, selected);
        EXPECT_EQ(list.objectIdAt(state->listSelection().currentIndex().row()), current);
    }
    // Another folder shown while the texts are read keeps its own rows.
    state->ColumnClick(ItemListModel::Status);
    ASSERT_TRUE(list.sorting());
    state->NodeClick("Home\\Letters\\");
    EXPECT_FALSE(list.sorting());
    settle.restart();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(list.rowCount(), 6);
}
