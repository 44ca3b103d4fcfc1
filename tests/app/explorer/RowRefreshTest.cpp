// The row refresh: every open list that the mask names gets the item's row rebuilt or removed.
#include <QHash>

#include "ExplorerFixture.h"
#include "app/explorer/ExplorerDisplay.h"
#include "app/explorer/RowRefresh.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

// A search list as the refresh sees it: rows by key, what it was told.
class FakeList : public ObjectRowList {
public:
    FakeList(int bit, QString prefix) : bit_(bit), prefix_(std::move(prefix)) { RegisterObjectRowList(this); }
    int viewBit() const override { return bit_; }
    QString objectRowKey(qint32 id) const override { return prefix_ + QString::number(id); }
    bool hasObjectRow(const QString& key) const override { return rows.contains(key); }
    void refreshObjectRow(const QString& key, const RefreshedObject& object) override {
        rows[key] = object.master.ObjectName + "|" + object.status;
    }
    void removeObjectRow(const QString& key) override { rows.remove(key); }
    QHash<QString, QString> rows;

private:
    int bit_;
    QString prefix_;
};

class RowRefresh : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        display.InitDisplay();
        display.selectNode("Home\\Letters\\");
        display.NodeClick("Home\\Letters\\");
    }
    const ItemRow& rowOf(qint32 id) { return display.list().row(display.list().rowOfId(id)); }
    void update(const QString& sql) { execute(sql); }

    ExplorerDisplay display;
    FakeList quick{openwindow::QuickSearch, "O:"};
    FakeList advanced{openwindow::AdvancedSearch, "cat.klv:"};
};

const int kAll = openwindow::Explorer | openwindow::QuickSearch | openwindow::AdvancedSearch;

}  // namespace

TEST_F(RowRefresh, RebuildsTheExplorersRowAsTheFillWould) {
    update(
        "UPDATE Object SET ObjectName = 'Call back', FilePath = 'Late', ObjDate1 = '2024-04-01 00:00:00' "
        "WHERE ObjectID = 12");
    EXPECT_EQ(RefreshObjectRow(12, openwindow::Explorer), "Late");
    const ItemRow& call = rowOf(12);
    EXPECT_EQ(call.name, "!!! Call back") << "the association mark stays";
    EXPECT_EQ(call.status, "Late");
    EXPECT_EQ(call.date, ListDate::of(QDateTime(QDate(2024, 4, 1), QTime(0, 0))));
    EXPECT_EQ(call.iconKey, "reminder");
    EXPECT_EQ(display.list().index(display.list().rowOfId(12), ItemListModel::ID).data().toString(), "12");

    // Gaps in a record read as empty rather than stopping the refresh.
    update("UPDATE Object SET Description = NULL, ObjDate2 = NULL, FilePath = NULL WHERE ObjectID = 11");
    EXPECT_EQ(RefreshObjectRow(11, openwindow::Explorer), "");
    EXPECT_EQ(rowOf(11).description, "");
    EXPECT_EQ(rowOf(11).type, "Notes");
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(RowRefresh, AReferenceShowsItsMasterUnderItsOwnKey) {
    display.selectNode("Home\\bills\\");
    display.NodeClick("Home\\bills\\");
    update("UPDATE Object SET ObjectName = 'Annual report', Status = 4 WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(14, openwindow::Explorer), "AP");
    ASSERT_EQ(display.list().rowCount(), 1);
    EXPECT_EQ(rowOf(14).name, "Annual report");
    EXPECT_EQ(rowOf(14).status, "AP");
    EXPECT_EQ(rowOf(14).type, "Copy Type");
}

TEST_F(RowRefresh, ArchivedAndRestoredWithoutTheFileShowsOnlyTheArchive) {
    update("UPDATE Object SET Status = 12, Published = 'No' WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(10, openwindow::Explorer), "A");
    putReport();
    EXPECT_EQ(RefreshObjectRow(10, openwindow::Explorer), "AR(Ver2)");
    EXPECT_EQ(rowOf(10).status, "AR(Ver2)");
}

TEST_F(RowRefresh, OnlyTheListsTheMaskNamesAreTouched) {
    quick.rows["O:12"] = "old";
    advanced.rows["cat.klv:12"] = "old";
    advanced.rows["other.klv:12"] = "another database's row";
    update("UPDATE Object SET ObjectName = 'Renamed' WHERE ObjectID = 12");

    EXPECT_EQ(RefreshObjectRow(12, 0), "Active") << "mask 0 still gives the status";
    EXPECT_EQ(quick.rows["O:12"], "old");
    EXPECT_EQ(rowOf(12).name, "!!! Call");

    RefreshObjectRow(12, openwindow::AdvancedSearch);
    EXPECT_EQ(quick.rows["O:12"], "old");
    EXPECT_EQ(advanced.rows["cat.klv:12"], "Renamed|Active");
    EXPECT_EQ(advanced.rows["other.klv:12"], "another database's row");

    RefreshObjectRow(12, openwindow::QuickSearch | openwindow::ScanCommand);
    EXPECT_EQ(quick.rows["O:12"], "Renamed|Active");
    EXPECT_EQ(rowOf(12).name, "!!! Call");

    // An item no list shows: nothing changes, nothing is said.
    EXPECT_EQ(RefreshObjectRow(4, kAll), "");
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(RowRefresh, ADeletedItemLeavesEveryListTheMaskNames) {
    quick.rows["O:13"] = "x";
    advanced.rows["cat.klv:13"] = "x";
    update("DELETE * FROM Object WHERE ObjectID = 13");
    EXPECT_EQ(RefreshObjectRow(13, openwindow::Explorer | openwindow::QuickSearch), "");
    EXPECT_EQ(display.list().rowOfId(13), -1);
    EXPECT_FALSE(quick.rows.contains("O:13"));
    EXPECT_TRUE(advanced.rows.contains("cat.klv:13"));

    // A reference whose master has gone goes too.
    display.selectNode("Home\\bills\\");
    display.NodeClick("Home\\bills\\");
    update("DELETE * FROM Object WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(14, kAll), "");
    EXPECT_EQ(display.list().rowCount(), 0);
}

TEST_F(RowRefresh, NewsOfChangedObjectsRedrawsTheirRowsAndTheirReferences) {
    // An association made elsewhere: the mark follows on the master and on its reference.
    addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 11}, {"AType", "None"}});
    emit currentDatabase().objectsChanged({10, 11});
    EXPECT_EQ(rowOf(10).name, "!!! Report");
    EXPECT_EQ(rowOf(11).name, "!!! Zebra note");
    display.selectNode("Home\\bills\\");
    display.NodeClick("Home\\bills\\");
    update("UPDATE Object SET ObjectName = 'Annual' WHERE ObjectID = 10");
    emit currentDatabase().objectsChanged({10});
    EXPECT_EQ(rowOf(14).name, "!!! Annual");
}

TEST_F(RowRefresh, NothingWithoutACurrentDatabase) {
    CloseCurrentDatabase();
    EXPECT_EQ(RefreshObjectRow(12, kAll), "");
    EXPECT_NE(display.list().rowOfId(12), -1);
}
