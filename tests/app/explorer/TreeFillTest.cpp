// Filling cabinet and folder trees from the database: the explorer's, and other windows'.
#include "ExplorerFixture.h"
#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/CabinetTreeModel.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

// Every node as its indented key, depth first.
QStringList shape(const CabinetTreeModel& tree, const QStringList& keys, int depth = 0) {
    QStringList out;
    for (const QString& k : keys) {
        out << QString(depth * 2, ' ') + k;
        out << shape(tree, tree.childKeys(k), depth + 1);
    }
    return out;
}

}  // namespace

using TreeFill = ExplorerFixture;

TEST_F(TreeFill, CabinetsWithTheirFoldersAtEveryDepth) {
    addObject(db, 30, "Deep", "Home\\Letters\\2004\\", "Folder");
    addObject(db, 31, "Item, not a node", "Home\\Letters\\", "Memo", {{"Type", "Notes"}});
    CabinetTreeModel tree;
    EXPECT_TRUE(AddCabinets(db, tree, true));
    EXPECT_EQ(shape(tree, tree.rootKeys()),
              QStringList({"Archive\\", "Home\\", "  Home\\bills\\", "  Home\\Letters\\",
                           "    Home\\Letters\\2004\\", "      Home\\Letters\\2004\\Deep\\"}));
    EXPECT_EQ(tree.firstKey(), "Archive\\");
    EXPECT_EQ(tree.imageOf("Home\\"), "cabinet");
    EXPECT_EQ(tree.tagOf("Home\\"), "Cabinet");
    EXPECT_EQ(tree.imageOf("Home\\Letters\\"), "folder");
    EXPECT_EQ(tree.tagOf("Home\\Letters\\"), "Folder");
}

TEST_F(TreeFill, RowsWhosePathsDifferOnlyInCaseShareANode) {
    addObject(db, 30, "LETTERS", "Home\\", "Folder");
    addObject(db, 31, "Under the other", "Home\\LETTERS\\", "Folder");
    addObject(db, 32, " Padded", QVariant(), "Cabinet");
    CabinetTreeModel tree;
    AddCabinets(db, tree, true);
    EXPECT_EQ(tree.childKeys("Home\\"), QStringList({"Home\\bills\\", "Home\\Letters\\"}));
    EXPECT_EQ(tree.childKeys("Home\\Letters\\"),
              QStringList({"Home\\Letters\\2004\\", "Home\\LETTERS\\Under the other\\"}));
    EXPECT_TRUE(tree.contains("Padded\\")) << "a cabinet's key starts without blanks";
}

TEST_F(TreeFill, ABranchReadAgainTakesOnlyItsOwnFolders) {
    // A folder whose name holds a wildcard, beside one its name would match as a pattern.
    addObject(db, 30, "2004*", "Home\\", "Folder");
    addObject(db, 31, "2004-old", "Home\\", "Folder");
    addObject(db, 32, "kept", "Home\\2004*\\", "Folder");
    addObject(db, 33, "not mine", "Home\\2004-old\\", "Folder");
    CabinetTreeModel tree;
    AddCabinets(db, tree, true);
    tree.removeChildren("Home\\2004*\\");
    AddChildFolders(db, "Home\\2004*\\", tree);
    EXPECT_EQ(tree.childKeys("Home\\2004*\\"), QStringList({"Home\\2004*\\kept\\"}));
    EXPECT_EQ(tree.childKeys("Home\\2004-old\\"), QStringList({"Home\\2004-old\\not mine\\"}));
}

TEST_F(TreeFill, OtherWindowsTreesKeepTheDatabasesOrderAndSelectNodeOne) {
    CabinetTreeModel tree(nullptr, false);
    const std::optional<QString> first = FillCabinetTree(file, QString(), tree);
    ASSERT_TRUE(first);
    EXPECT_EQ(tree.rootKeys(), QStringList({"Home\\", "Archive\\"}));
    EXPECT_EQ(*first, "Home\\");
    // No database: nothing added, node 1 still selected.
    EXPECT_EQ(FillCabinetTree(QString(), QString(), tree), std::optional<QString>("Home\\"));
    EXPECT_EQ(tree.nodeCount(), 5);

    CabinetTreeModel branch;
    branch.addNode("", "Home\\", "Home", "cabinet", "Cabinet");
    FillFolderBranch("Home\\", file, QString(), branch);
    EXPECT_EQ(branch.nodeCount(), 4);

    // A database that does not open (the open routine says why) leaves the tree as it is.
    prompt.answer(MsgResult::OK);
    CabinetTreeModel other(nullptr, false);
    EXPECT_EQ(FillCabinetTree(path("missing.klv"), QString(), other), std::nullopt);
    EXPECT_EQ(other.nodeCount(), 0);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}
