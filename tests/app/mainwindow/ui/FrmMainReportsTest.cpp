// The main window's report and quick-link commands: where they sit, when the command mask
// offers them, and what they act on.
#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "app/common/AppState.h"
#include "app/explorer/ItemListModel.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/shell/CatalogueFixture.h"
#include "app/shell/quicklinks/ui/addtofav.h"
#include "app/shell/reports/ui/frmPrintReport.h"
#include "support/MemoRows.h"
#include "support/Modal.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::ObjectField;

namespace {

// Checks the main window's report and quick-link actions against a catalogue file: their place and
// enabled state, the ids sent to the report engine, and the Favourite field they change. Each test
// starts with a new window connected in SetUp, usually picks rows through selectInList(), then
// triggers an action by name. Actions that open a modal dialog are preceded by a WhenShown
// callback, which works the dialog and closes it so that the trigger can return. Tests about a
// missing printer switch it off in the engine and build a second window.
class MainReports : public shelltest::CatalogueFixture {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        CloseCurrentDatabase();
        window = std::make_unique<FrmMain>();
        window->Connect(file);
        ASSERT_TRUE(window->explorer(false));
    }
    // The window is destroyed before the base fixture takes down what it was connected to.
    void TearDown() override {
        window.reset();
        CatalogueFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    // Shows a folder and selects the rows of these objects in the explorer's list (none: the
    // tree holds the selection).
    void selectInList(const QString& folder, const QList<qint32>& ids) {
        // Rows are picked through the selection model, without mouse clicks, by the object id each
        // row carries. Ids with no row in the folder are passed over silently.
        ExplorerState& state = window->explorer(false)->state();
        state.ShowFolder(folder);
        QItemSelectionModel& selection = state.listSelection();
        for (int r = 0; r < selection.model()->rowCount(); ++r) {
            const QModelIndex i = selection.model()->index(r, 0);
            if (ids.contains(i.data(ItemListModel::ObjectIdRole).toInt())) {
                selection.select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                // NoUpdate moves the current row without touching the selection, so the rows
                // picked so far stay selected and the last match ends up current.
                selection.setCurrentIndex(i, QItemSelectionModel::NoUpdate);
            }
        }
        // Brings the actions' enabled flags in line with the new selection before a test reads or
        // triggers them.
        window->UpdateCommandState();
    }
    // Gives null while no quick-links window exists, which callers assert before using it.
    addtofav* quickLinks() { return window->findChild<addtofav*>(QStringLiteral("addtofav")); }

    std::unique_ptr<FrmMain> window;
};

TEST_F(MainReports, ThePrintReportMenuStandsBetweenToolsAndOptionsAndFollowsTheMask) {
    QStringList bar;
    for (QAction* a : window->menuBar()->actions()) bar << a->text();
    // An absent title gives -1, which cannot pass here: the position of Tools plus one is at least
    // 0. The next check builds on this one, so Options must be present too.
    EXPECT_EQ(bar.indexOf("&Print Report"), bar.indexOf("&Tools") + 1);
    EXPECT_EQ(bar.indexOf("&Options"), bar.indexOf("&Print Report") + 1);

    selectInList("Home\\Letters\\", {10, 12});
    for (const char* on :
         {"mnufileprintreport", "mnufileprint", "Toolbar2.Print Report", "r1(24)", "mnufile_printRemTodo",
          "mnufile_printByStoredAt", "mnufile_printByVolNameAndLabel", "editfavs", "r1(2)", "mnufavorites",
          "Toolbar2.Favorites", "SysTrayQuicklinks"})
        EXPECT_TRUE(action(on)->isEnabled()) << on;
    expectMessages({});
}

TEST_F(MainReports, WithoutAPrinterTheReportMenuIsOffButOnSelectedItemsFollowsItsBit) {
    // The printer is switched off before the new window is built, so the window meets that state
    // from its construction on. The assignment destroys the window from SetUp once the new one
    // exists.
    engine.setPrinterInstalled(false);
    window = std::make_unique<FrmMain>();
    window->Connect(file);
    selectInList("Home\\Letters\\", {10});
    for (const char* off : {"mnufileprintreport", "Toolbar2.Print Report", "r1(24)"})
        EXPECT_FALSE(action(off)->isEnabled()) << off;
    EXPECT_TRUE(action("mnufileprint")->isEnabled());
}

// Off for want of a printer, Print Report says why where the user meets it: in its tip and, as its
// status tip, in the status bar; with a printer nothing is said of one.
TEST_F(MainReports, WithoutAPrinterPrintReportSaysWhyInItsTipAndTheStatusBar) {
    const QString none =
        "No printer is installed: reports need a default printer (see File > Printer Setup).";
    const char* names[] = {"mnufileprintreport", "Toolbar2.Print Report", "r1(24)"};
    selectInList("Home\\Letters\\", {10});
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The search is case-sensitive and for the whole word, so the caption "Print Report" does
        // not match it.
        EXPECT_FALSE(action(name)->toolTip().contains("printer")) << action(name)->toolTip().toStdString();
        EXPECT_FALSE(action(name)->statusTip().contains("printer"));
    }
    // Taken from the first window, before it is replaced, to compare with the second window's tip
    // at the end.
    const QString buttonTip = action("Toolbar2.Print Report")->toolTip();

    engine.setPrinterInstalled(false);
    window = std::make_unique<FrmMain>();
    window->Connect(file);
    selectInList("Home\\Letters\\", {10});
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(action(name)->isEnabled());
        EXPECT_TRUE(action(name)->toolTip().endsWith(none)) << action(name)->toolTip().toStdString();
        EXPECT_EQ(action(name)->statusTip(), none);
    }
    // The button keeps its own tip before the reason.
    EXPECT_EQ(action("Toolbar2.Print Report")->toolTip(), buttonTip + "\n" + none);
}

TEST_F(MainReports, AddToQuickLinksMarksTheSelectedItemsButNoFolder) {
    // Object 3 is the folder Old, selected along with items 12 and 13. The command must mark the
    // two items and pass over the folder without a message.
    selectInList("Home\\Letters\\", {3, 12, 13});
    action("editfavs")->trigger();
    EXPECT_EQ(ObjectField(dbstate().CurrentDb, 12, "Favourite").toString(), "Yes");
    EXPECT_EQ(ObjectField(dbstate().CurrentDb, 13, "Favourite").toString(), "Yes");
    // Tested against "Yes" alone, so a null and an empty field both pass.
    EXPECT_FALSE(ObjectField(dbstate().CurrentDb, 3, "Favourite").toString() == "Yes");
    expectMessages({});
}

TEST_F(MainReports, OnSelectedItemsPrintsWhatTheExplorerHasSelectedWhenPressed) {
    selectInList("Home\\Letters\\", {14, 12});
    // Registered before the trigger, because the action stays inside the modal dialog until it is
    // closed. The preview makes the engine run; reject() then lets trigger() return.
    klvtest::WhenShown<frmPrintReport>([](frmPrintReport* d) {
        klvtest::Child<QPushButton>(*d, "cmdPreview")->click();
        d->reject();
    });
    action("mnufileprint")->trigger();
    ASSERT_EQ(engine.runs().size(), 1);
    QList<qint32> ids = reportIds(1);
    // The order of the ids is not part of the check: rows chosen as 14 and 12 must give 12 and 14
    // once sorted.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint32>({12, 14}));

    // The tree holding the selection: its folder is printed.
    selectInList("Home\\Letters\\Old\\", {});
    klvtest::WhenShown<frmPrintReport>([](frmPrintReport* d) {
        klvtest::Child<QPushButton>(*d, "cmdPreview")->click();
        d->reject();
    });
    action("Toolbar2.Print Report")->trigger();
    ASSERT_EQ(engine.runs().size(), 2);
    EXPECT_EQ(reportIds(2), QList<qint32>({3}));
    expectMessages({});
}

TEST_F(MainReports, AnnotateInTheQuickLinksPopupOpensTheSelectedLinksForAnnotatingOnly) {
    action("mnufavorites")->trigger();
    addtofav* links = quickLinks();
    ASSERT_TRUE(links);
    auto* list = klvtest::Child<QTreeView>(*links, "ListView1");
    EXPECT_FALSE(action("addFav_annotate")->isEnabled()) << "nothing selected yet";
    // Rows 1 and 2 are selected and row 0 is left out, which shows that the dialog takes the
    // selection and not the whole list.
    for (int r : {1, 2})
        list->selectionModel()->select(list->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(action("addFav_annotate")->isEnabled());
    // Filled inside the callback and compared after the trigger, when the dialog has been closed
    // and may no longer be read.
    QStringList tabs, items;
    QString title;
    QWidget* over = nullptr;
    klvtest::WhenShown<Properties>([&](Properties* d) {
        auto* bar = klvtest::Child<QTabBar>(*d, "TabStrip1");
        for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
        auto* selectList = klvtest::Child<QTreeWidget>(*d, "List1");
        for (int i = 0; i < selectList->topLevelItemCount(); ++i)
            items << selectList->topLevelItem(i)->text(0);
        title = d->windowTitle();
        over = d->parentWidget();
        // The call goes through QDialog, where reject() is public; being virtual, it still reaches
        // an override in the dialog's own class.
        static_cast<QDialog*>(d)->reject();
    });
    action("addFav_annotate")->trigger();
    EXPECT_EQ(tabs, QStringList({"Annotation"}));
    EXPECT_EQ(items, QStringList({"Bank statement", "Site"}));
    EXPECT_EQ(title, "Annotate:- Bank statement");
    // The dialog must belong to the quick-links window it was called from, not to the main window.
    EXPECT_EQ(over, links);
    expectMessages({});
}

TEST_F(MainReports, TheQuickLinksWindowIsOneWindowGoneWithTheDatabaseItShowed) {
    action("mnufavorites")->trigger();
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the window has gone.
    QPointer<addtofav> first = quickLinks();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    // The toolbar's modal showing of an open window only brings it to the front.
    bool modalCame = false;
    // Should a modal dialog come up after all, the callback notes it and closes it, so the test
    // fails instead of hanging. The timer is held by a QPointer because deleting it below is then
    // harmless even if it has already gone.
    QPointer<QTimer> watch = klvtest::WhenShown<QDialog>([&](QDialog* d) {
        modalCame = true;
        d->reject();
    });
    action("Toolbar2.Favorites")->trigger();
    delete watch;
    EXPECT_FALSE(modalCame);
    EXPECT_EQ(quickLinks(), first.data());

    // The main window's pop-up entries act on the window's selection.
    auto* list = klvtest::Child<QTreeView>(*first, "ListView1");
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    // Row 0 is object 10. Removing it empties its Favourite field and takes the row out of the
    // open list, leaving three.
    action("AddFav_remove")->trigger();
    EXPECT_EQ(ObjectField(dbstate().CurrentDb, 10, "Favourite").toString(), "");
    EXPECT_EQ(list->model()->rowCount(), 3);

    // Another database: the window goes.
    const QString other = makeDb("other.klv");
    window->Connect(other);
    // Deferred deletions are not carried out by plain event processing at this level, so they are
    // delivered explicitly; otherwise the pointer could still be set in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    expectMessages({});
}

}  // namespace
