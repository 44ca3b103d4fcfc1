// The main window's side of the explorer: filling it for each connected database, showing it
// and opening it again, Refresh, the Show Items filter, the pop-up menu, the command mask
// following the current folder, item news reaching the explorer and a reminder list,
// unloading it when the database is lost, and the splitter position restored.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "../../explorer/ExplorerFixture.h"
#include "app/archive/ui/SetReplace.h"
#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/RowRefresh.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/shell/CommandState.h"
#include "app/shell/ItemCommands.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/ui/frmReminder.h"
#include "platform/clock/Clock.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/Modal.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Drives a whole FrmMain over the explorer's catalogue and checks that the explorer inside it
// follows connecting, menus, keys and changed records. SetUp closes the database that the base
// fixture opened, so a test starts without an explorer and gets one from Connect or from start-up.
// The helpers that read the explorer use its pointer unchecked and so need it loaded. expectShown
// ties the label, the highlight, the rows and the window's command mask to one folder key. Closing
// the explorer deletes it later, so flushDeletes has to run before a test looks for its absence.
class MainExplorer : public explorertest::ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        CloseCurrentDatabase();
        window = std::make_unique<FrmMain>();
    }
    void TearDown() override {
        // A shared flag that one test sets; TearDown puts it back even when an assertion ended
        // that test early.
        appstate().StartingUp = false;
        window.reset();
        ExplorerFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    Form1* explorer() { return window->explorer(false); }
    int listRows() { return explorer()->state().list().rowCount(); }
    // Objects given to deleteLater are not destroyed by a processEvents() call from the test body;
    // sending the posted events of this type does it.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void showWindow() {
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QTreeView* view(const char* name) { return klvtest::Child<QTreeView>(*explorer(), name); }
    void clickNode(const QString& key, Qt::MouseButton button = Qt::LeftButton) {
        QTreeView* tree = view("TreeView1");
        const QModelIndex index = explorer()->state().tree().indexOfKey(key);
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    QStringList listed() {
        QStringList out;
        QAbstractItemModel* model = view("List1")->model();
        for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
        return out;
    }
    // The label, the tree view's highlighted node, the list and the applied command mask all
    // stand for the folder key: with the tree holding the selection, a folder enables Cut (bit
    // 3) and a cabinet only Delete and Properties (bits 6 and 12).
    void expectShown(const QString& key, const QStringList& rows) {
        SCOPED_TRACE(key.toStdString());
        QCoreApplication::processEvents();
        EXPECT_EQ(klvtest::Child<QLabel>(*explorer(), "Label2")->text(), key);
        QTreeView* tree = view("TreeView1");
        EXPECT_EQ(tree->currentIndex().data(CabinetTreeModel::KeyRole).toString(), key);
        EXPECT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));
        EXPECT_EQ(listed(), rows);
        const quint32 mask = window->property("commandMask").toUInt();
        const bool cabinet = explorer()->state().tree().tagOf(key) == QLatin1String("Cabinet");
        EXPECT_EQ(bool(mask & 0x8), !cabinet);
        EXPECT_TRUE(mask & 0x40);
        EXPECT_TRUE(mask & 0x1000);
    }

    std::unique_ptr<FrmMain> window;
};

}  // namespace

TEST_F(MainExplorer, EachConnectFillsTheExplorer) {
    EXPECT_EQ(explorer(), nullptr);
    window->Connect(file);
    ASSERT_TRUE(explorer());
    EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::Explorer);
    EXPECT_EQ(explorer()->state().currentPath(), "Archive\\");
    EXPECT_EQ(explorer()->state().tree().rootKeys(), QStringList({"Archive\\", "Home\\"}));
    // The explorer sits inside an MDI sub-window, which carries the title and the maximized state
    // and is what other tests close.
    auto* sub = qobject_cast<QMdiSubWindow*>(explorer()->parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->windowTitle(), "Ledgerly");
    EXPECT_TRUE(sub->isMaximized());

    // Another database replaces what it shows.
    const QString other = makeDb("other.klv");
    {
        // The inner block lets go of this handle before the window connects to the same file.
        dao::DatabasePtr o = OpenKlvDatabase(other);
        addObject(o, 1, "Only", QVariant(), "Cabinet");
    }
    window->Connect(other);
    // Archive and Home have to be gone, not joined by the new cabinet; a root key is the cabinet's
    // name with a backslash.
    EXPECT_EQ(explorer()->state().tree().rootKeys(), QStringList{"Only\\"});
    expectMessages({});
}

TEST_F(MainExplorer, OpenedAgainTheExplorerShowsTheFirstFolderAndKeepsTheSplitter) {
    // Gives Archive a row, so that a first folder that was filled can be told from a list left
    // empty.
    addObject(OpenKlvDatabase(file), 6, "Old", "Archive\\", "Folder");
    showWindow();
    window->Connect(file);
    clickNode("Home\\");
    // Where the user left the splitter is saved; the next window opens with it.
    WriteSetting(settings::PaneWidth, "4500");
    // The sub-window is closed, not the form inside it. Home was current at this point, so a new
    // window that shows Archive did not take over the old place.
    explorer()->parentWidget()->close();
    flushDeletes();
    EXPECT_EQ(explorer(), nullptr);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer);

    ASSERT_TRUE(action("mnuexplore")->isEnabled());
    // A shortcut works in the active window, so the window is activated before Ctrl+E is sent.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(explorer()) << "Ctrl+E opens it again";
    // Archive, Old, Home, bills, Letters and 2004 make six.
    EXPECT_EQ(explorer()->state().tree().nodeCount(), 6) << "loading fills the tree";
    expectShown("Archive\\", {"Old"});
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), explorer()->parentWidget());
    EXPECT_EQ(klvtest::Child<QSplitter>(*explorer(), "ImgSplitter")->sizes().at(0), 300);

    explorer()->parentWidget()->close();
    flushDeletes();
    action("Toolbar2.Explorer")->trigger();
    EXPECT_TRUE(explorer());
    // One sub-window means that the closed one is really gone and that the toolbar button did not
    // open two.
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(listed(), QStringList{"Old"});
}

TEST_F(MainExplorer, ThePopUpMenuEscapeAndShowItemsLeaveOneFolderShown) {
    showWindow();
    window->Connect(file);
    view("TreeView1")->expandAll();
    clickNode("Home\\Letters\\");
    expectShown("Home\\Letters\\", {"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"});

    // A right click on the cabinet chooses it and opens the explorer's pop-up menu.
    clickNode("Home\\", Qt::RightButton);
    QMenu* popup = window->popupMenu("right1");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    expectShown("Home\\", {"bills", "Letters"});
    // The right click returned with the menu still open, so it does not block, and the key can be
    // sent to it directly.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    // Show Items refills the folder the label names; folders always show.
    action("mnuviewfitems(4)")->trigger();
    expectShown("Home\\", {"bills", "Letters"});
    clickNode("Home\\Letters\\");
    // The filter stays in force when another folder is chosen: of the six rows, the folder 2004
    // and the reminder Call are left.
    expectShown("Home\\Letters\\", {"2004", "!!! Call"});
    action("mnuviewfall")->trigger();
    expectShown("Home\\Letters\\", {"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"});
}

TEST_F(MainExplorer, KeysInTheTreeMoveTheMaskWithTheFolder) {
    showWindow();
    window->Connect(file);
    QTreeView* tree = view("TreeView1");
    tree->setFocus();
    clickNode("Home\\");
    tree->expand(explorer()->state().tree().indexOfKey("Home\\"));
    QCoreApplication::processEvents();
    // Going from a cabinet to a folder has to set bit 3 of the mask, and going back up has to
    // clear it; expectShown tests this at each step.
    QTest::keyClick(tree, Qt::Key_Down);
    expectShown("Home\\bills\\", {"Report"});
    QTest::keyClick(tree, Qt::Key_Up);
    expectShown("Home\\", {"bills", "Letters"});
    QTest::keyClick(tree, Qt::Key_Up);
    // Return refills the folder that is already current, so Archive stays shown with its empty
    // list.
    QTest::keyClick(tree, Qt::Key_Return);
    expectShown("Archive\\", {});
}

TEST_F(MainExplorer, ALostDatabaseUnloadsTheExplorer) {
    window->Connect(file);
    // The signal is emitted by hand in place of a real loss; the file itself is still there.
    emit currentDatabase().lost(file);
    flushDeletes();
    EXPECT_EQ(explorer(), nullptr);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer);
}

TEST_F(MainExplorer, RefreshRebuildsTheTreeAndKeepsTheCurrentFolder) {
    window->Connect(file);
    // The reference is used again after Refresh, so Refresh has to rebuild the tree inside the
    // open explorer; loading a new one would leave it dangling.
    ExplorerState& state = explorer()->state();
    state.NodeClick("Home\\Letters\\");
    // Goes in under bills while Letters is current, so the new node can show up only through a
    // rebuilt tree, and the six rows of Letters must not change.
    addObject(OpenKlvDatabase(file), 40, "Added elsewhere", "Home\\bills\\", "Folder");
    action("mnurefresh")->trigger();
    EXPECT_TRUE(state.tree().contains("Home\\bills\\Added elsewhere\\"));
    EXPECT_EQ(state.currentPath(), "Home\\Letters\\");
    EXPECT_EQ(state.currentKey(), "Home\\Letters\\");
    EXPECT_EQ(listRows(), 6);
}

TEST_F(MainExplorer, ShowItemsRefillsTheList) {
    window->Connect(file);
    explorer()->state().NodeClick("Home\\Letters\\");
    action("mnuviewfitems(4)")->trigger();
    // The folder 2004 is part of each figure, since the filters leave folders alone: one item
    // here, two after the next choice, and five when all are shown.
    EXPECT_EQ(listRows(), 2) << "the folder and the reminder";
    action("mnuviewfitems(1)")->trigger();
    EXPECT_EQ(listRows(), 3);
    action("mnuviewfall")->trigger();
    EXPECT_EQ(listRows(), 6);
}

TEST_F(MainExplorer, AChangeThroughAnyRouteReachesTheExplorerAndAnOpenReminderList) {
    // The reminder "Call" is due on the 7th.
    Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(12, 0)));
    window->Connect(file);
    explorer()->state().NodeClick("Home\\Letters\\");
    action("mnuReminder(1)")->trigger();
    frmReminder* reminders = nullptr;
    // The reminder list is a top-level window of its own and not a child of the main window, so it
    // is searched for among all of them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<frmReminder*>(w)) reminders = r;
    ASSERT_TRUE(reminders);
    // Takes ownership, so the list is destroyed when the test body ends, even by a failed
    // assertion, and before TearDown destroys the main window.
    std::unique_ptr<frmReminder> closeLater(reminders);
    QTreeView* reminderList = klvtest::Child<QTreeView>(*reminders, "ReminderList");
    auto reminderRows = [&] {
        QStringList out;
        for (int r = 0; r < reminderList->model()->rowCount(); ++r)
            out << reminderList->model()->index(r, 1).data().toString();
        return out;
    };
    // The row is looked up by ObjectID on each call, because a new name can move it. A row that is
    // gone reads as an empty string, which the check after the deletion relies on.
    auto explorerRow = [&](int column) {
        const ItemListModel& list = explorer()->state().list();
        const int row = list.rowOfId(12);
        return row < 0 ? QString() : list.index(row, column).data().toString();
    };
    ASSERT_EQ(reminderRows(), QStringList{"Call"});

    // A record changed and refreshed by its ObjectID.
    OpenKlvDatabase(file)->Execute("UPDATE Object SET ObjectName = 'Call back' WHERE ObjectID = 12");
    // The UPDATE alone changes nothing on screen; this call passes the news on, and the flags tell
    // it which windows are open.
    RefreshObjectRow(12, dbstate().OpenWindowFlags);
    // The explorer puts "!!! " before the name, while the reminder list shows the bare name.
    EXPECT_EQ(explorerRow(ItemListModel::Name), "!!! Call back");
    EXPECT_EQ(reminderRows(), QStringList{"Call back"});

    // A state written by the reminder code.
    SetObjectFilePath(12, "Stopped", true, true);
    // No refresh is called here: writing the state has to reach both windows by itself.
    EXPECT_EQ(explorerRow(ItemListModel::Status), "Stopped");
    EXPECT_EQ(klvtest::Child<QComboBox>(*reminders, "cbStatus")->currentText(), "Stopped");

    // The item deleted.
    DeleteItem(12, false, false);
    EXPECT_EQ(explorerRow(ItemListModel::Name), "");
    EXPECT_TRUE(reminderRows().isEmpty());
}

TEST_F(MainExplorer, ResizingTheExplorerResetsTheReminderPanels) {
    window->Connect(file);
    window->show();
    auto* reminder = klvtest::Child<QLabel>(*window, "Reminder");
    // Set by hand in place of a reminder on show, so that the reset has something to undo.
    reminder->setText("Call the bank");
    // A main window 40 pixels wider makes the explorer inside it wider too, and that resize resets
    // the panels.
    window->resize(window->width() + 40, window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(reminder->text(), "Reminder");
    EXPECT_EQ(klvtest::Child<QLabel>(*window, "ToDo")->text(), "ToDo");
}

TEST_F(MainExplorer, StartUpRestoresTheSplitter) {
    // Both settings have to be written before the activation below, which is when start-up reads
    // them.
    WriteSetting(settings::PaneWidth, "4500");
    WriteSetting(settings::WndState, "0");
    appstate().StartingUp = true;
    QEvent activate(QEvent::WindowActivate);
    // The activation is sent directly, without showing the window, so the explorer is loaded
    // before it has its final width. The position has to wait: 4500 units become 300 pixels after
    // the show.
    QCoreApplication::sendEvent(window.get(), &activate);
    ASSERT_TRUE(explorer()) << "restoring the splitter loads the explorer";
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(klvtest::Child<QSplitter>(*explorer(), "ImgSplitter")->sizes().at(0), 300);
}

TEST_F(MainExplorer, RelocateOpensItsWindowForTheSelectedItems) {
    // The catalogue's folder is a disk of its own without a label, whatever the machine's root
    // file system holds.
    FakeVolumeTable disks;
    disks.add("/", DriveType::Fixed);
    disks.add(QFileInfo(file).absolutePath(), DriveType::Fixed, "scratch");
    // Replaces the volume table for this scope. It is declared after disks and so goes first,
    // which keeps the table from outliving the object it refers to.
    const volumes::ScopedVolumeTable installed(disks);
    QFile report(QFileInfo(file).absolutePath() + "/report.DOC");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.close();
    const QString dest = QFileInfo(file).absolutePath() + "/moved";
    QDir().mkpath(dest);
    showWindow();
    window->Connect(file);
    view("TreeView1")->expandAll();
    clickNode("Home\\Letters\\");
    // Nothing selected in the list: no question, no window.
    action("mnuTool_RelocateTo(1)")->trigger();
    expectMessages({});

    QTreeView* list = view("List1");
    const int row = int(listed().indexOf("Report"));
    ASSERT_GE(row, 0);
    list->setCurrentIndex(list->model()->index(row, 0));
    // The folder, then the notice that the destination has no label yet.
    prompt.answerFolder(dest).answer(MsgResult::OK);
    action("Toolbar2.Relocate.To")->trigger();
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.question(0).folder.title, "Select file folder to relocate files to.");
    EXPECT_EQ(appstate().LastRelocateFolder, dest);
    QWidget* relocate = nullptr;
    // The relocate window does not block, as trigger() has already returned. It is found by its
    // object name among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmRelocate") relocate = w;
    ASSERT_TRUE(relocate);
    EXPECT_TRUE(relocate->isVisible());
    EXPECT_EQ(relocate->windowTitle(), "Relocate electronic files to: " + dest);
    // Over the main window, not at a screen edge.
    const QPoint off = relocate->geometry().center() - window->geometry().center();
    // The two distances are added: 25 across and 10 down make 35 and pass, while 30 and 15 make 45
    // and fail.
    EXPECT_LE(off.manhattanLength(), 40) << off.x() << "," << off.y();
    EXPECT_EQ(klvtest::Child<QTreeWidget>(*relocate, "ObjList")->topLevelItemCount(), 1);
    EXPECT_TRUE(action("mnutool_Relabel")->isEnabled());
}

// Ctrl+A in the folder tree opens Archive on the tree's folder, even while rows of the list stay
// selected; in the list it selects every row and opens nothing.
TEST_F(MainExplorer, CtrlAArchivesTheTreesFolderAndSelectsAllInTheList) {
    showWindow();
    window->Connect(file);
    QTreeView* tree = view("TreeView1");
    tree->expandAll();
    clickNode("Home\\Letters\\");
    QTreeView* list = view("List1");
    const int apple = int(listed().indexOf("apple"));
    ASSERT_GE(apple, 0);
    // The row is selected without giving the list the focus. The list drops its selection when the
    // focus passes from it to the tree, so a click on the row would not leave it selected for the
    // key below.
    list->setCurrentIndex(list->model()->index(apple, 0));
    tree->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree->hasFocus());

    QString opened;
    QList<qint32> ids;
    QPointer<QTimer> watch = klvtest::WhenShown<SetReplace>([&](SetReplace* dialog) {
        opened = dialog->objectName();
        // Copied while the dialog is open, so the ids are the ones it was opened with.
        ids = appstate().SelectedObjectIds;
        dialog->close();
    });
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    // The watcher may have deleted itself after it fired, and then the QPointer is null and the
    // delete does nothing. One that is still waiting must not live on into the second half.
    delete watch;
    EXPECT_EQ(opened, "SetReplace");
    // The order of the ids does not matter here, so they are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    // Had the selected row counted, there would be one id. The folder 2004 is the sixth row but no
    // item, so five are expected.
    EXPECT_EQ(ids, QList<qint32>({10, 11, 12, 13, 15})) << "the items of the tree's folder";
    expectMessages({});

    list->setFocus();
    QCoreApplication::processEvents();
    opened.clear();
    watch = klvtest::WhenShown<SetReplace>([&](SetReplace* dialog) {
        opened = dialog->objectName();
        dialog->close();
    });
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // A dialog that stays away gives no signal to wait for, so it gets 50 milliseconds in which it
    // could have appeared.
    QTest::qWait(50);
    // This watcher is expected not to have fired; left alive, it would hold references to locals
    // of this test.
    delete watch;
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), list->model()->rowCount());
}
