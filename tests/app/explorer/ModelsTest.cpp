// The list and tree models on their own: keys, order, sorting by value, and the model rules
// every view relies on (QAbstractItemModelTester).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <tuple>
#include <utility>

#include "app/database/settings/LocaleObj.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemListModel.h"
#include "support/DocumentLooks.h"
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

// A list of n rows (ids 1 to n) as a folder's source gives them, counting what it is asked.
// Row i is named "Row i", its status is "s" + (i % 3), its date day i % 7 (none for 0), its type
// "T" + (i % 4) written in either case.
class CountingSource : public ItemRowSource {
public:
    explicit CountingSource(int n) : n_(n) {}
    ListEntry entry(qint32 id) const {
        return ListEntry{id, id + 1000, ListDate::of(id % 7 ? at(id % 7) : QDateTime()),
                         (id % 2 ? QStringLiteral("t%1") : QStringLiteral("T%1")).arg(id % 4)};
    }
    QVector<ListEntry> firstRows(int max, bool& complete) override {
        QVector<ListEntry> out;
        for (qint32 id = 1; id <= std::min(max, n_); ++id) out << entry(id);
        complete = n_ <= max;
        last_ = std::min(max, n_);
        return out;
    }
    // The rows after the last given; those in `again` come once more with the first page.
    QVector<ListEntry> nextRows(int max, bool& complete) override {
        ++nextAsked;
        QVector<ListEntry> out;
        for (const qint32 id : std::exchange(again, {})) out << entry(id);
        for (int read = 0; read < max && last_ < n_; ++read) {
            ++last_;
            if (!gone.contains(last_)) out << entry(last_);
        }
        complete = last_ >= n_;
        return out;
    }
    int rowsRead() const override { return last_; }
    int expectedRows() override { return n_; }
    QVector<ListEntry> allRows() override {
        ++allAsked;
        QVector<ListEntry> out;
        for (qint32 id = 1; id <= n_; ++id) {
            if (!gone.contains(id)) out << entry(id);
        }
        return out;
    }
    QVector<ItemRow> buildRows(const QVector<qint32>& ids) override {
        built += ids.size();
        QVector<ItemRow> out;
        for (const qint32 id : ids) {
            if (gone.contains(id)) continue;
            const ListEntry e = entry(id);
            ItemRow r = row(id, QStringLiteral("Row %1").arg(id));
            r.masterId = e.masterId;
            r.date = e.date;
            r.type = e.type;
            r.status = QStringLiteral("s%1").arg(id % 3);
            out << r;
        }
        return out;
    }
    QHash<qint32, QString> columnTexts(int column) override {
        ++textsAsked;
        QHash<qint32, QString> out;
        for (qint32 id = 1; id <= n_; ++id) {
            if (column == ItemListModel::Status) out.insert(id, QStringLiteral("s%1").arg(id % 3));
        }
        return out;
    }

    int n_;
    int last_ = 0;
    int built = 0;
    int allAsked = 0;
    int nextAsked = 0;
    QList<qint32> again;
    int textsAsked = 0;
    QSet<qint32> gone;
};

// The model after the rest of its source's rows came as they come in the program: a moment later
// (generous, for a loaded machine; the wait ends as soon as they are in).
void waitForTheRest(const ItemListModel& model) {
    QElapsedTimer waited;
    waited.start();
    while (!model.complete() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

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

TEST(ItemListModel, ShowsASourcesFirstRowsAtOnceAndTheRestAMomentLater) {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto owned = std::make_unique<CountingSource>(ItemListModel::kFirstRows * 3 + 5);
    CountingSource& source = *owned;
    model.setSource(std::move(owned));
    EXPECT_EQ(model.rowCount(), ItemListModel::kFirstRows);
    EXPECT_FALSE(model.complete());
    const int builtBefore = source.built;  // what the tester looked at
    EXPECT_EQ(model.index(100, ItemListModel::ID).data(ItemListModel::KeyRole).toString(), "O:101");
    EXPECT_EQ(model.index(100, ItemListModel::ID).data(ItemListModel::ObjectIdRole).toInt(), 101);
    EXPECT_EQ(source.built, builtBefore) << "keys need no texts";
    EXPECT_EQ(model.index(70, 0).data().toString(), "Row 71");
    EXPECT_EQ(source.built, builtBefore + 64) << "the block of the row shown, no more";
    const QPersistentModelIndex shown = model.index(70, 0);

    waitForTheRest(model);
    ASSERT_TRUE(model.complete());
    EXPECT_EQ(model.rowCount(), ItemListModel::kFirstRows * 3 + 5);
    EXPECT_EQ(shown.row(), 70) << "the first rows stay where they are";
    EXPECT_EQ(model.index(model.rowCount() - 1, 0).data().toString(),
              QStringLiteral("Row %1").arg(model.rowCount()));
    EXPECT_EQ(model.rowOfKey("O:700"), 699);
    EXPECT_EQ(model.masterIdAt(699), 1700);
    EXPECT_EQ(source.allAsked, 0) << "the rest comes page by page";
    EXPECT_GE(source.nextAsked, 1);
}

TEST(ItemListModel, SortsASourcesRowsWithoutBuildingThem) {
    ItemListModel model;  // no tester here: it would look at rows
    auto owned = std::make_unique<CountingSource>(600);
    CountingSource& source = *owned;
    model.setSource(std::move(owned));
    const QPersistentModelIndex kept = model.index(9, 0);  // id 10: type "T2", status "s1", day 3

    model.sortByDate(0);  // takes the rest first
    EXPECT_EQ(model.rowCount(), 600);
    EXPECT_EQ(model.objectIdAt(0), 7) << "no date counts as the zero date; equal dates keep their order";
    EXPECT_EQ(model.objectIdAt(1), 14);
    EXPECT_EQ(model.objectIdAt(599), 594);
    model.sortByText(ItemListModel::Type, 0);
    EXPECT_EQ(model.objectIdAt(0) % 4, 0) << "types compared without regard to case";
    EXPECT_EQ(model.objectIdAt(599) % 4, 3);
    EXPECT_EQ(model.index(kept.row(), ItemListModel::ID).data().toString(), "10");
    model.sortByText(ItemListModel::Status, 1);
    EXPECT_EQ(model.objectIdAt(0) % 3, 2);
    EXPECT_EQ(model.objectIdAt(599) % 3, 0);
    EXPECT_EQ(source.textsAsked, 1);
    model.sortByText(ItemListModel::ID, 0);
    EXPECT_EQ(model.objectIdAt(0), 1);
    EXPECT_EQ(source.built, 0) << "sorting builds no row";

    // A row put in anew sorts by its new date.
    ItemRow changed = model.row(model.rowOfId(5));
    changed.date = ListDate::of(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    model.replaceRow(model.rowOfId(5), changed);
    model.sortByDate(1);
    EXPECT_EQ(model.objectIdAt(0), 5);
    EXPECT_EQ(model.index(0, ItemListModel::Date).data(ItemListModel::SortRole).toDateTime().date().year(),
              2030);
}

TEST(ItemListModel, RemovesManyRowsAtOnceAndShowsTheKeyOfARowWhoseRecordIsGone) {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto owned = std::make_unique<CountingSource>(200);
    CountingSource& source = *owned;
    model.setSource(std::move(owned));
    ASSERT_TRUE(model.complete());
    const QPersistentModelIndex kept = model.index(21, 0);  // id 22
    model.removeObjectRows({3, 4, 5, 21, 200, 999});
    EXPECT_EQ(model.rowCount(), 195);
    EXPECT_EQ(kept.row(), 17);
    EXPECT_EQ(model.rowOfId(22), 17);
    EXPECT_EQ(model.rowOfId(6), 2);
    EXPECT_EQ(model.rowOfId(21), -1);
    EXPECT_EQ(model.objectIdAt(194), 199);

    source.gone.insert(150);  // in a block not built yet
    EXPECT_EQ(model.index(model.rowOfId(150), 0).data().toString(), "") << "no texts to show";
    EXPECT_EQ(model.index(model.rowOfId(150), ItemListModel::ID).data().toString(), "150");
    EXPECT_EQ(model.index(model.rowOfId(151), 0).data().toString(), "Row 151");
}

// The ids come in any order (the order they were picked in), and the list may be sorted
// against its ids: exactly the rows named go.
TEST(ItemListModel, RowsRemovedInAnOrderOtherThanTheListsAreTheRowsNamed) {
    struct Case {
        QList<qint32> ids;
        Qt::SortOrder shown;
        QStringList left;
    };
    const Case cases[] = {
        {{5, 2, 3}, Qt::AscendingOrder, {"1", "4", "6", "7", "8", "9", "10"}},
        {{3, 5, 2, 3}, Qt::AscendingOrder, {"1", "4", "6", "7", "8", "9", "10"}},
        {{3, 6, 5}, Qt::DescendingOrder, {"10", "9", "8", "7", "4", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ids.first() << " " << int(c.shown));
        ItemListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QVector<ItemRow> rows;
        for (qint32 id = 1; id <= 10; ++id) rows << row(id, QStringLiteral("r%1").arg(id));
        model.setRows(rows);
        model.sort(ItemListModel::ID, c.shown);
        model.removeObjectRows(c.ids);
        EXPECT_EQ(column(model, ItemListModel::ID), c.left);
        for (qint32 id : c.ids) EXPECT_EQ(model.rowOfId(id), -1) << id;
    }
}

// The rest comes in steps between the window's own events, saying how far it is; a row that
// comes again (renamed past the place reading had reached) is listed once; a row gone before
// reading reached it never comes.
TEST(ItemListModel, FillsInStepsSayingHowFarAndListsEachRowOnce) {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int n = ItemListModel::kFirstRows + ItemListModel::kStepRows * 40 + 3;
    auto owned = std::make_unique<CountingSource>(n);
    CountingSource& source = *owned;
    QList<std::tuple<int, int, bool>> reports;
    QObject::connect(&model, &ItemListModel::filling, [&](int read, int expected, bool done) {
        reports.append({read, expected, done});
    });
    model.setSource(std::move(owned));
    ASSERT_FALSE(model.complete());
    source.gone.insert(n - 1);
    source.again = {3, 4};
    waitForTheRest(model);
    ASSERT_TRUE(model.complete());
    EXPECT_EQ(model.rowCount(), n - 1);
    EXPECT_EQ(model.rowOfId(3), 2);
    EXPECT_EQ(model.rowOfId(n - 1), -1);
    EXPECT_EQ(model.objectIdAt(n - 2), n);
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.first(), std::make_tuple(ItemListModel::kFirstRows, n, false));
    EXPECT_EQ(reports.last(), std::make_tuple(n, n, true));
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GE(std::get<0>(reports.at(i)), std::get<0>(reports.at(i - 1))) << "reading only goes on";

    // A sort, or a caller that needs every row, takes the rest at once.
    auto second = std::make_unique<CountingSource>(n);
    CountingSource& again = *second;
    model.setSource(std::move(second));
    model.sortByText(ItemListModel::ID, 1);
    EXPECT_TRUE(model.complete());
    EXPECT_EQ(model.rowCount(), n);
    EXPECT_EQ(model.objectIdAt(0), n);
    EXPECT_EQ(again.allAsked, 0);
}

// Rows whose restored mark showed keep it when the answers kept are cleared and an answer comes
// for another row: only the rows that answer decides follow it.
TEST(ItemListModel, AnAnswerForOneRowLeavesTheRestoredMarksOfTheOthers) {
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("cat.klv"));
    const QStringList names{QStringLiteral("a.doc"), QStringLiteral("b.doc"), QStringLiteral("c.doc")};
    QVector<ItemRow> rows;
    for (int i = 0; i < names.size(); ++i) {
        QFile(dir.filePath(names[i])).open(QIODevice::WriteOnly);
        ItemRow r = row(i + 1, names[i]);
        r.status = QStringLiteral("A");
        r.restored = RestoredMark{DocumentPresence::lookOf(dbPath, names[i]), QStringLiteral("R(Ver2)"), 1};
        rows << r;
    }
    const QString c = rows[2].restored.look;
    DocumentPresence& presence = DocumentPresence::instance();
    presence.forget();
    ItemListModel model;
    model.setRows(rows);
    presence.known(rows[0].restored.look);
    presence.known(rows[1].restored.look);
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(column(model, ItemListModel::Status), (QStringList{"AR(Ver2)", "AR(Ver2)", "A"}));

    presence.forget();
    presence.known(c);
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(column(model, ItemListModel::Status), (QStringList{"AR(Ver2)", "AR(Ver2)", "AR(Ver2)"}));
    presence.forget();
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
