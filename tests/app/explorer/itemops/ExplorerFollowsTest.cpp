// The explorer follows what the item operations did: tree nodes re-keyed, moved and removed,
// the current folder followed to where it went, the list filled again when its rows changed;
// and the clipboard that the commands share.
#include <gtest/gtest.h>

#include "ItemOpsFixture.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/DeleteItems.h"
#include "app/explorer/itemops/ItemClipboard.h"
#include "app/explorer/itemops/MoveItems.h"
#include "app/explorer/itemops/RenameObject.h"

using namespace klv;

namespace {

// Drives a real ExplorerState over the fixture's catalogue and calls the item operations directly,
// as a command would. No test asks the explorer to refresh: after each operation the current path,
// the tree keys and the list rows are read at once, so the explorer must already have followed.
// The clipboard tests instead fill the clipboard through appstate(), paste from it and read the
// rows back from the database. The last of them switches the current catalogue between filling and
// pasting.
class Follows : public itemopstest::ItemOpsFixture {
protected:
    // The base set-up goes first because the explorer loads from the current catalogue, which must
    // be open and filled by then.
    void SetUp() override {
        ItemOpsFixture::SetUp();
        explorer = std::make_unique<ExplorerState>();
        explorer->Load();
    }
    // Reverse order of SetUp: the explorer is gone before the base takes its own part down.
    void TearDown() override {
        explorer.reset();
        ItemOpsFixture::TearDown();
    }
    // The rows' names without the association mark.
    static QString plain(QString name) { return name.remove(QLatin1String(kAssociationMark)); }
    // fetchAll comes before the loop because rowCount of a list that fills in portions covers just
    // the rows fetched so far.
    QStringList names() {
        QStringList out;
        explorer->list().fetchAll();
        for (int r = 0; r < explorer->list().rowCount(); ++r) out << plain(explorer->list().row(r).name);
        return out;
    }
    // Replaces the selection with the first row of that name, compared without the association
    // mark. It does not fetch further rows, so it finds only those the list holds already.
    void selectRow(const QString& name) {
        for (int r = 0; r < explorer->list().rowCount(); ++r) {
            if (plain(explorer->list().row(r).name) == name) {
                const QModelIndex i = explorer->list().index(r, 0);
                explorer->listSelection().setCurrentIndex(
                    i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
        // This failure does not end the test: the caller goes on with the selection as it was.
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    std::unique_ptr<ExplorerState> explorer;
};

// Folder 3 is the parent of the folder on show, so the rename changes the start of the current
// path and not its last part.
TEST_F(Follows, ARenamedFolderAboveTheCurrentOneTakesTheCurrentFolderAlong) {
    explorer->ShowFolder("Home\\Letters\\2004\\");
    ASSERT_EQ(explorer->currentPath(), "Home\\Letters\\2004\\");
    EXPECT_EQ(RenameObject(3, "Mail"), 0);
    EXPECT_EQ(explorer->currentPath(), "Home\\Mail\\2004\\");
    EXPECT_EQ(explorer->currentKey(), "Home\\Mail\\2004\\");
    EXPECT_TRUE(explorer->tree().contains("Home\\Mail\\"));
    // The old keys are checked as well, the child's included: a tree that added the new nodes
    // beside the old ones would pass the check above.
    EXPECT_FALSE(explorer->tree().contains("Home\\Letters\\"));
    EXPECT_FALSE(explorer->tree().contains("Home\\Letters\\2004\\"));
    EXPECT_EQ(explorer->tree().textOf("Home\\Mail\\"), "Mail");
    EXPECT_EQ(names(), QStringList({"Note", "Report"}));
}

TEST_F(Follows, TheListShowsWhatCameAndWentAndADeletedFolderShowsItsParent) {
    explorer->ShowFolder("Home\\Letters\\");
    EXPECT_EQ(names(), QStringList({"2004", "Call", "Plan"}));
    // Plan leaves for a folder that is not on show, so its row has to disappear from this list.
    MoveItems({item(12, "Electronic Files")}, "Archive\\");
    EXPECT_EQ(names(), QStringList({"2004", "Call"}));
    // The two items come from different containers: Note from 2004 below this folder, Old from the
    // other cabinet. Old is a folder and is therefore listed before Call.
    MoveItems({item(11, "Memo"), item(9, "Folder")}, "Home\\Letters\\");
    EXPECT_EQ(names(), QStringList({"2004", "Old", "Call", "Note"}));
    EXPECT_TRUE(explorer->tree().contains("Home\\Letters\\Old\\"));
    EXPECT_FALSE(explorer->tree().contains("Archive\\Old\\"));

    explorer->ShowFolder("Home\\Letters\\Old\\");
    // The folder on show lies inside the deleted one, so its direct parent goes too, and the
    // nearest folder left is Home.
    DeleteItems({item(3, "Folder")}, false, true);
    EXPECT_EQ(explorer->currentPath(), "Home\\");
    EXPECT_FALSE(explorer->tree().contains("Home\\Letters\\"));
    EXPECT_FALSE(names().contains("Letters"));
}

TEST_F(Follows, PasteGoesIntoTheListsFolderOrItsSelectedFolderRow) {
    explorer->ShowFolder("Home\\Letters\\");
    EXPECT_EQ(PasteTargetOf(*explorer).container, "Home\\Letters\\");
    selectRow("2004");
    EXPECT_FALSE(explorer->selectionFromTree());
    EXPECT_EQ(PasteTargetOf(*explorer).container, "Home\\Letters\\2004\\");
    selectRow("Plan");
    EXPECT_EQ(PasteTargetOf(*explorer).itemId, 12) << "aimed at an item: the paste associates";
    // The row of Plan was selected last, yet once the tree holds the selection the target is the
    // folder again and no longer the item.
    explorer->TakeSelectionInTree();
    EXPECT_EQ(PasteTargetOf(*explorer).container, "Home\\Letters\\");
}

TEST_F(Follows, TheClipboardIsFilledByCutAndCopyAndEmptiedByAPaste) {
    // An empty selection is turned down and leaves the full flag unset.
    EXPECT_FALSE(FillClipboard({}, ClipboardOperation::Cut));
    EXPECT_FALSE(appstate().ClipboardFull);
    ASSERT_TRUE(FillClipboard({item(12, "Electronic Files")}, ClipboardOperation::Cut));
    EXPECT_TRUE(appstate().ClipboardFull);
    // A delete between cut and paste changes nothing of it: it keeps a list of its own.
    DeleteItems({item(11, "Memo")}, false, false);
    EXPECT_EQ(appstate().SelectedItems.size(), 1);
    const ItemOpResult r = PasteClipboard("Archive\\Old\\");
    EXPECT_EQ(container(12), "Archive\\Old\\");
    EXPECT_EQ(r.changed, QList<qint32>({12}));
    EXPECT_FALSE(appstate().ClipboardFull);
    EXPECT_TRUE(appstate().SelectedItems.isEmpty());
    // A copy stays where it was; a refused paste empties the clipboard all the same.
    FillClipboard({item(5, "Folder")}, ClipboardOperation::Copy);
    // Folder 5 is itself Home\Letters\2004\, so this asks for a copy of a folder into itself.
    EXPECT_EQ(PasteClipboard("Home\\Letters\\2004\\").refused.size(), 1);
    EXPECT_FALSE(appstate().ClipboardFull);
    FillClipboard({item(18, "Memo")}, ClipboardOperation::Copy);
    PasteClipboard("Archive\\");
    EXPECT_EQ(container(18), "Home\\Letters\\");
    // The three are folder 9, Plan, pasted into Old further up, and the new copy of Call.
    EXPECT_EQ(below("Archive\\").size(), 3);
}

TEST_F(Follows, ItemsCutOrCopiedInOneCatalogueNeverReachTheRowsOfAnother) {
    // Both operations are tried because they would do different harm: a cut would move a row of
    // the other catalogue, a copy would add one. Each round makes the first catalogue current
    // again before filling the clipboard.
    for (const ClipboardOperation op : {ClipboardOperation::Cut, ClipboardOperation::Copy}) {
        SCOPED_TRACE(int(op));
        klv::OpenKlvDatabase(file);
        ASSERT_EQ(dbstate().CurrentDbPath, file);
        ASSERT_TRUE(FillClipboard({item(12, "Electronic Files", "Plan")}, op));
        EXPECT_TRUE(ClipboardHoldsCurrentItems());
        // Another catalogue becomes current; its own rows carry the same numbers.
        const QString other = makeDb(op == ClipboardOperation::Cut ? "cut.klv" : "copied.klv");
        dao::DatabasePtr second = klv::OpenKlvDatabase(other);
        ASSERT_EQ(dbstate().CurrentDbPath, other);
        // Numbers 1, 2 and 12 exist in both catalogues. A paste that went by number alone would
        // find 12, here "Unrelated", and move it to Archive\Old\.
        addObject(second, 1, "Archive", QVariant(), "Cabinet");
        addObject(second, 2, "Old", "Archive\\", "Folder");
        addObject(second, 12, "Unrelated", "Archive\\", "Memo", {{"Type", "Notes"}});
        EXPECT_FALSE(ClipboardHoldsCurrentItems()) << "Paste is not offered";
        const ItemOpResult r = PasteClipboard("Archive\\Old\\");
        // The paste is neither carried out nor refused item by item: both lists stay empty.
        EXPECT_TRUE(r.changed.isEmpty());
        EXPECT_TRUE(r.refused.isEmpty());
        EXPECT_EQ(klv::QueryObjectByID(second, 12)->Field("ObjectContainer").toString(), "Archive\\");
        // Still the three rows added above; a copy would have made a fourth.
        EXPECT_EQ(klv::OpenQuery(second, "select count(*) from Object")->Field(0).toInt(), 3);
        EXPECT_FALSE(appstate().ClipboardFull) << "the other catalogue's clipboard is emptied";
        EXPECT_TRUE(ClipboardItems().isEmpty());
        second.reset();
    }
    // container() reads through db, so the first catalogue is opened into it again before its row
    // is checked.
    db = klv::OpenKlvDatabase(file);
    EXPECT_EQ(container(12), "Home\\Letters\\") << "nor did the first catalogue change";
}

}  // namespace
