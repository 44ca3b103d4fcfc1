// The main window's side of the explorer: filling it for each connected database, showing it,
// Refresh, the Show Items filter, unloading it when the database is lost, and the splitter
// position restored at start-up.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTest>

#include "../../explorer/ExplorerFixture.h"
#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/ui/Form1.h"
#include "app/shell/ui/FrmMain.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

class MainExplorer : public explorertest::ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        CloseCurrentDatabase();
        window = std::make_unique<FrmMain>();
    }
    void TearDown() override {
        appstate().StartingUp = false;
        window.reset();
        ExplorerFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    Form1* explorer() { return window->explorer(false); }
    int listRows() { return explorer()->display().list().rowCount(); }
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<FrmMain> window;
};

}  // namespace

TEST_F(MainExplorer, EachConnectFillsTheExplorer) {
    EXPECT_EQ(explorer(), nullptr);
    window->Connect(file);
    ASSERT_TRUE(explorer());
    EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::Explorer);
    EXPECT_EQ(explorer()->currentPath(), "Archive\\");
    EXPECT_EQ(explorer()->display().tree().rootKeys(), QStringList({"Archive\\", "Home\\"}));
    auto* sub = qobject_cast<QMdiSubWindow*>(explorer()->parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->windowTitle(), "Ledgerly");
    EXPECT_TRUE(sub->isMaximized());

    // Another database replaces what it shows.
    const QString other = makeDb("other.klv");
    {
        dao::DatabasePtr o = OpenKlvDatabase(other);
        addObject(o, 1, "Only", QVariant(), "Cabinet");
    }
    window->Connect(other);
    EXPECT_EQ(explorer()->display().tree().rootKeys(), QStringList{"Only\\"});
    expectMessages({});
}

TEST_F(MainExplorer, TheExplorerCommandsLoadItAgainAfterItClosed) {
    window->Connect(file);
    explorer()->parentWidget()->close();
    flushDeletes();
    EXPECT_EQ(explorer(), nullptr);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer);

    ASSERT_TRUE(action("mnuexplore")->isEnabled());
    action("mnuexplore")->trigger();
    ASSERT_TRUE(explorer());
    EXPECT_EQ(explorer()->display().tree().nodeCount(), 5) << "loading fills the tree";
    EXPECT_EQ(listRows(), 0);
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), explorer()->parentWidget());

    explorer()->parentWidget()->close();
    flushDeletes();
    action("Toolbar2.Explorer")->trigger();
    EXPECT_TRUE(explorer());
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
}

TEST_F(MainExplorer, ALostDatabaseUnloadsTheExplorer) {
    window->Connect(file);
    emit currentDatabase().lost(file);
    flushDeletes();
    EXPECT_EQ(explorer(), nullptr);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer);
}

TEST_F(MainExplorer, RefreshRebuildsTheTreeAndKeepsTheCurrentFolder) {
    window->Connect(file);
    ExplorerDisplay& d = explorer()->display();
    d.selectNode("Home\\Letters\\");
    d.NodeClick("Home\\Letters\\");
    addObject(OpenKlvDatabase(file), 40, "Added elsewhere", "Home\\bills\\", "Folder");
    action("mnurefresh")->trigger();
    EXPECT_TRUE(d.tree().contains("Home\\bills\\Added elsewhere\\"));
    EXPECT_EQ(d.currentPath(), "Home\\Letters\\");
    EXPECT_EQ(d.selectedKey(), "Home\\Letters\\");
    EXPECT_EQ(listRows(), 6);
}

TEST_F(MainExplorer, ShowItemsRefillsTheList) {
    window->Connect(file);
    ExplorerDisplay& d = explorer()->display();
    d.selectNode("Home\\Letters\\");
    d.NodeClick("Home\\Letters\\");
    action("mnuviewfitems(4)")->trigger();
    EXPECT_EQ(listRows(), 2) << "the folder and the reminder";
    action("mnuviewfitems(1)")->trigger();
    EXPECT_EQ(listRows(), 3);
    action("mnuviewfall")->trigger();
    EXPECT_EQ(listRows(), 6);
}

TEST_F(MainExplorer, ResizingTheExplorerResetsTheReminderPanels) {
    window->Connect(file);
    window->show();
    auto* reminder = klvtest::Child<QLabel>(*window, "Reminder");
    reminder->setText("Call the bank");
    window->resize(window->width() + 40, window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(reminder->text(), "Reminder");
    EXPECT_EQ(klvtest::Child<QLabel>(*window, "ToDo")->text(), "ToDo");
}

TEST_F(MainExplorer, StartUpRestoresTheSplitter) {
    WriteSetting(settings::PaneWidth, "4500");
    WriteSetting(settings::WndState, "0");
    appstate().StartingUp = true;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    ASSERT_TRUE(explorer()) << "restoring the splitter loads the explorer";
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(klvtest::Child<QSplitter>(*explorer(), "ImgSplitter")->sizes().at(0), 300);
}
