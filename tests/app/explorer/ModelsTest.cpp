// The list and tree models on their own: keys, order, sorting by value, and the model rules
// every view relies on (QAbstractItemModelTester).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/database/settings/LocaleObj.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemListModel.h"
#include "support/PinnedLocale.h"

using namespace klv;

namespace {

ItemRow row(qint32 id, const QString& name, const QDateTime& date = QDateTime(),
            const QString& type = QString()) {
    ItemRow r;
    r.id = id;
    r.masterId = id;
    r.name = name;
    r.date = ListDate::of(date);
    r.type = type;
    r.iconKey = QStringLiteral("notes");
    return r;
}

QStringList column(const ItemListModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    return out;
}

QDateTime at(int day, int hour = 0) { return QDateTime(QDate(2024, 1, day), QTime(hour, 0)); }

}  // namespace

TEST(ItemListModel, ShowsRowsUnderTheirKeys) {
    const klvtest::PinnedLocale english;
    SetDateFormats("dd/MM/yyyy", "dddd, d MMMM yyyy");
    ImageList images;
    ItemListModel model(&images);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({row(7, "Seven", at(3)), row(12, "Twelve", at(4, 15))});
    EXPECT_EQ(model.columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < 7; ++c) headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Name", "Status", "Date", "Type", "Description", "", "ID"}));
    EXPECT_EQ(column(model, ItemListModel::ID), QStringList({"7", "12"}));
    EXPECT_EQ(model.index(0, ItemListModel::Date).data().toString(), "03/01/2024")
        << "midnight: the date alone";
    EXPECT_TRUE(model.index(1, ItemListModel::Date).data().toString().startsWith("04/01/2024 "));
    EXPECT_EQ(model.index(1, 0).data(ItemListModel::KeyRole).toString(), "O:12");
    EXPECT_FALSE(model.index(1, 0).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(model.rowOfKey("O:12"), 1);
    EXPECT_EQ(model.rowOfKey("O:012"), -1);
    EXPECT_EQ(model.rowOfKey("O: 12"), -1);
    EXPECT_EQ(model.rowOfKey("X:12"), -1);

    ItemRow changed = row(99, "Renamed");
    model.replaceRow(0, changed);
    EXPECT_EQ(model.rowOfKey("O:7"), 0) << "a refreshed row keeps its key";
    EXPECT_EQ(model.index(0, 0).data().toString(), "Renamed");
    model.removeRowAt(0);
    EXPECT_EQ(model.rowOfKey("O:12"), 0);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ItemListModel, SortsDatesByValueWithEmptyDatesEarliest) {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Text order of these dates ("dd/MM/yyyy") would put 02/02 before 10/01.
    model.setRows({row(1, "a", QDateTime(QDate(2024, 2, 2), QTime(0, 0))), row(2, "b"), row(3, "c", at(10)),
                   row(4, "d", at(10, 9)), row(5, "e")});
    const QPersistentModelIndex kept = model.index(0, 0);
    model.sortByDate(0);
    EXPECT_EQ(column(model, 0), QStringList({"b", "e", "c", "d", "a"})) << "equal dates keep their order";
    EXPECT_EQ(kept.row(), 4) << "selections follow their rows";
    model.sortByDate(1);
    EXPECT_EQ(column(model, 0), QStringList({"a", "d", "c", "b", "e"}));
    model.sort(ItemListModel::Date, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), "b");
}

TEST(ItemListModel, SortsTextWithoutRegardToCaseAndIdsAsNumbers) {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({row(10, "x", {}, "beta"), row(9, "y", {}, "Alpha"), row(100, "z", {}, "alpha"),
                   row(2, "w", {}, "Gamma")});
    model.sortByText(ItemListModel::Type, 0);
    EXPECT_EQ(column(model, 0), QStringList({"y", "z", "x", "w"}));
    model.sortByText(ItemListModel::Type, 1);
    EXPECT_EQ(column(model, 0), QStringList({"w", "x", "y", "z"}));
    model.sortByText(ItemListModel::ID, 0);
    EXPECT_EQ(column(model, ItemListModel::ID), QStringList({"2", "9", "10", "100"}));
    model.sort(ItemListModel::ID, Qt::DescendingOrder);
    EXPECT_EQ(column(model, ItemListModel::ID), QStringList({"100", "10", "9", "2"}));
    EXPECT_EQ(model.rowOfId(9), 2);
}

TEST(CabinetTreeModel, KeepsChildrenInOrderAndKeysUnique) {
    ImageList images;
    CabinetTreeModel tree(&images, true);
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(tree.addNode("", "Work\\", "Work", "cabinet", "Cabinet"));
    EXPECT_TRUE(tree.addNode("", "Home\\", "Home", "cabinet", "Cabinet"));
    EXPECT_TRUE(tree.addNode("Home\\", "Home\\zeta\\", "zeta", "folder", "Folder"));
    EXPECT_TRUE(tree.addNode("Home\\", "Home\\Alpha\\", "Alpha", "folder", "Folder"));
    EXPECT_TRUE(tree.addNode("home\\", "Home\\beta\\", "beta", "folder", "Folder")) << "keys ignore case";
    EXPECT_TRUE(tree.addNode("Home\\beta\\", "Home\\beta\\in\\", "in", "folder", "Folder"));
    EXPECT_FALSE(tree.addNode("Home\\", "HOME\\ALPHA\\", "ALPHA", "folder", "Folder")) << "a taken key";
    EXPECT_FALSE(tree.addNode("Nowhere\\", "Nowhere\\x\\", "x", "folder", "Folder"));
    EXPECT_EQ(tree.rootKeys(), QStringList({"Home\\", "Work\\"}));
    EXPECT_EQ(tree.childKeys("Home\\"), QStringList({"Home\\Alpha\\", "Home\\beta\\", "Home\\zeta\\"}));
    EXPECT_EQ(tree.firstKey(), "Work\\") << "node 1 is the first node added";
    EXPECT_EQ(tree.fullPath("home\\BETA\\in\\"), "Home\\beta\\in");
    EXPECT_EQ(tree.keyOf("home\\beta\\"), "Home\\beta\\");
    EXPECT_TRUE(tree.isBelow("Home\\beta\\in\\", "Home\\"));
    EXPECT_FALSE(tree.isBelow("Home\\", "Home\\"));
    EXPECT_EQ(tree.parentKeyOf("Home\\beta\\"), "Home\\");
    EXPECT_EQ(tree.indexOfKey("Home\\beta\\").data().toString(), "beta");
    tree.setImage("Home\\beta\\", "ofolder");
    EXPECT_EQ(tree.indexOfKey("Home\\beta\\").data(CabinetTreeModel::ImageRole).toString(), "ofolder");

    tree.removeChildren("Home\\");
    EXPECT_FALSE(tree.contains("Home\\beta\\in\\"));
    EXPECT_EQ(tree.nodeCount(), 2);
    EXPECT_TRUE(tree.addNode("Home\\", "Home\\beta\\", "beta", "folder", "Folder"))
        << "a removed key is free again";

    tree.beginBatch();
    tree.clear();
    tree.addNode("", "B\\", "B", "cabinet", "Cabinet");
    tree.addNode("B\\", "B\\c\\", "c", "folder", "Folder");
    tree.endBatch();
    EXPECT_EQ(tree.rowCount(tree.indexOfKey("B\\")), 1);
    EXPECT_EQ(tree.firstKey(), "B\\");
}

TEST(CabinetTreeModel, CanKeepRootsInTheOrderAdded) {
    CabinetTreeModel tree(nullptr, false);
    tree.addNode("", "Zed\\", "Zed", "cabinet", "Cabinet");
    tree.addNode("", "Abe\\", "Abe", "cabinet", "Cabinet");
    tree.addNode("Zed\\", "Zed\\y\\", "y", "folder", "Folder");
    tree.addNode("Zed\\", "Zed\\b\\", "b", "folder", "Folder");
    EXPECT_EQ(tree.rootKeys(), QStringList({"Zed\\", "Abe\\"}));
    EXPECT_EQ(tree.childKeys("Zed\\"), QStringList({"Zed\\b\\", "Zed\\y\\"}));
}
