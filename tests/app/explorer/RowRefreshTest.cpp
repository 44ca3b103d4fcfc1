// The row refresh: RefreshObjectRow announces the item once, and the explorer's list follows
// the announcement, its rows rebuilt or removed.
#include <QSignalSpy>

#include "ExplorerFixture.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/RowRefresh.h"
#include "support/DocumentLooks.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

class RowRefresh : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        state.InitDisplay();
        state.NodeClick("Home\\Letters\\");
        // The rows are built as a view shows them, before anything changes.
        for (int r = 0; r < state.list().rowCount(); ++r) state.list().row(r);
    }
    const ItemRow& rowOf(qint32 id) { return state.list().row(state.list().rowOfId(id)); }
    void update(const QString& sql) { execute(sql); }

    ExplorerState state;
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
    EXPECT_EQ(state.list().index(state.list().rowOfId(12), ItemListModel::ID).data().toString(), "12");

    // Gaps in a record read as empty rather than stopping the refresh.
    update("UPDATE Object SET Description = NULL, ObjDate2 = NULL, FilePath = NULL WHERE ObjectID = 11");
    EXPECT_EQ(RefreshObjectRow(11, openwindow::Explorer), "");
    EXPECT_EQ(rowOf(11).description, "");
    EXPECT_EQ(rowOf(11).type, "Notes");
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(RowRefresh, AReferenceShowsItsMasterUnderItsOwnKey) {
    state.NodeClick("Home\\bills\\");
    update("UPDATE Object SET ObjectName = 'Annual report', Status = 4 WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(14, openwindow::Explorer), "AP");
    ASSERT_EQ(state.list().rowCount(), 1);
    EXPECT_EQ(rowOf(14).name, "Annual report");
    EXPECT_EQ(rowOf(14).status, "AP");
    EXPECT_EQ(rowOf(14).type, "Copy Type");
}

TEST_F(RowRefresh, ArchivedAndRestoredWithoutTheFileShowsOnlyTheArchive) {
    update("UPDATE Object SET Status = 12, Published = 'No' WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(10, openwindow::Explorer), "A");
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(rowOf(10).status, "A");
    // The document comes back: the refreshed row gains the mark once the look finds it.
    putReport();
    RefreshObjectRow(10, openwindow::Explorer);
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(rowOf(10).status, "AR(Ver2)");
    EXPECT_EQ(RefreshObjectRow(10, 0), "AR(Ver2)");
}

TEST_F(RowRefresh, TheItemIsAnnouncedOnceUnlessTheMaskIsZero) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    update("UPDATE Object SET ObjectName = 'Renamed' WHERE ObjectID = 12");

    EXPECT_EQ(RefreshObjectRow(12, 0), "Active") << "mask 0 still gives the status";
    EXPECT_EQ(news.count(), 0);
    EXPECT_EQ(rowOf(12).name, "!!! Call");

    // Whichever open windows the mask names, the one announcement reaches every list.
    EXPECT_EQ(RefreshObjectRow(12, openwindow::AdvancedSearch), "Active");
    ASSERT_EQ(news.count(), 1);
    EXPECT_EQ(news.at(0).at(0).value<QList<qint32>>(), QList<qint32>{12});
    EXPECT_EQ(news.at(0).at(1).value<ItemChange>(), ItemChange::Changed);
    EXPECT_EQ(rowOf(12).name, "!!! Renamed");

    // An item no list shows: nothing changes, nothing is said.
    EXPECT_EQ(RefreshObjectRow(4, kAll), "");
    EXPECT_EQ(state.list().rowCount(), 6);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(RowRefresh, ADeletedItemIsAnnouncedRemovedAndLeavesTheList) {
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    update("DELETE * FROM Object WHERE ObjectID = 13");
    EXPECT_EQ(RefreshObjectRow(13, openwindow::Explorer | openwindow::QuickSearch), "");
    ASSERT_EQ(news.count(), 1);
    EXPECT_EQ(news.at(0).at(1).value<ItemChange>(), ItemChange::Removed);
    EXPECT_EQ(state.list().rowOfId(13), -1);

    // A reference whose master has gone goes too.
    state.NodeClick("Home\\bills\\");
    update("DELETE * FROM Object WHERE ObjectID = 10");
    EXPECT_EQ(RefreshObjectRow(14, kAll), "");
    EXPECT_EQ(state.list().rowCount(), 0);
}

TEST_F(RowRefresh, NewsOfChangedObjectsRedrawsTheirRowsAndTheirReferences) {
    // An association made elsewhere: the mark follows on the master and on its reference.
    addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 11}, {"AType", "None"}});
    AnnounceObjects({10, 11}, ItemChange::Changed);
    EXPECT_EQ(rowOf(10).name, "!!! Report");
    EXPECT_EQ(rowOf(11).name, "!!! Zebra note");
    state.NodeClick("Home\\bills\\");
    update("UPDATE Object SET ObjectName = 'Annual' WHERE ObjectID = 10");
    AnnounceObjects({10}, ItemChange::Changed);
    EXPECT_EQ(rowOf(14).name, "!!! Annual");
    // A removal names the master: its reference leaves with it.
    update("DELETE * FROM Object WHERE ObjectID = 10");
    AnnounceObjects({10}, ItemChange::Removed);
    EXPECT_EQ(state.list().rowCount(), 0);
}

TEST_F(RowRefresh, NothingWithoutACurrentDatabase) {
    CloseCurrentDatabase();
    EXPECT_EQ(RefreshObjectRow(12, kAll), "");
    EXPECT_NE(state.list().rowOfId(12), -1);
}
