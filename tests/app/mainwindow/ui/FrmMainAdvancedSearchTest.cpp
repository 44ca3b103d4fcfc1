// The advanced search from the main window: the Tools entry (Ctrl+F), the toolbar button and the
// tray entry open it modally; while it is open the item pop-up's commands take its selected
// rows of the current database, never those of an added catalogue.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "NotesWindowFixture.h"
#include "app/common/CurrentDatabase.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/search/ui/frmS_Dialogs.h"
#include "app/search/ui/frmSearch.h"
#include "platform/dao/Database.h"
#include "support/Modal.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

// Opens the modal search from the main window and works it from inside callbacks, since trigger()
// returns only once the dialog has closed. Each callback is therefore set up before the trigger,
// closes its dialog itself and hands its findings out through captured flags. SetUp makes a second
// catalogue with one memo before the window is shown on its own. That memo has ObjectID 10, which
// the current catalogue uses too, so a command that went by the number alone would change the
// wrong record.
class MainAdvancedSearch : public mainwindowtest::NotesWindowFixture {
protected:
    void SetUp() override {
        NotesWindowFixture::SetUp();
        other = makeDatabase(QStringLiteral("shelf.klv"));
        {
            dao::DatabasePtr db = rawOpen(other);
            addObject(db, 10, "tax bill elsewhere", "Home\\", "Memo", {{"Type", "Notes"}});
            db->Close();
        }
        showOnNotes(QStringLiteral("main-advanced.klv"));
    }

    QString other;
};

TEST_F(MainAdvancedSearch, ToolsToolbarAndTrayEntriesOpenIt) {
    EXPECT_EQ(action("mnutool_adSearch")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    for (const char* name : {"mnutool_adSearch", "Toolbar2.Advanced Search", "SysTrayAdvSrch"}) {
        QAction* a = action(name);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->property("klvUnavailable").toBool()) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
        bool shown = false;
        klvtest::WhenShown<frmSearch>([&](frmSearch* search) {
            shown = true;
            // The flag holds only while the dialog is open, so it is tested here and again after
            // trigger() has returned.
            EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::AdvancedSearch);
            search->close();
        });
        a->trigger();
        EXPECT_TRUE(shown) << name;
        EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::AdvancedSearch);
    }
}

TEST_F(MainAdvancedSearch, ThePopUpsCommandsTakeOnlyTheCurrentDatabasesRows) {
    bool shown = false;
    bool addEnabled = false;
    klvtest::WhenShown<frmSearch>([&](frmSearch* search) {
        shown = true;
        prompt.answerFile(other);
        QTest::mouseClick(Child<QPushButton>(*search, "Command8"), Qt::LeftButton);
        // The name dialog is modal as well, so its callback has to be waiting before the click
        // that opens it.
        klvtest::WhenShown<frmS_name>([](frmS_name* d) {
            Child<QLineEdit>(*d, "txt_name")->setText(QStringLiteral("*bill*"));
            Child<QPushButton>(*d, "Command1")->click();
        });
        QTest::mouseClick(Child<QPushButton>(*search, "Command1"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(*search, "Command9"), Qt::LeftButton);
        // Two rows come from the current catalogue, 10 and 11, and one from the added one.
        EXPECT_EQ(search->rows().rowCount(), 3);
        auto* list = Child<QTreeView>(*search, "ListView1");
        list->setCurrentIndex(search->rows().index(2, 0));
        list->selectAll();
        QTimer closer;
        // The emit below does not return while the menu is open. The timer fires inside the menu's
        // own event loop, notes whether the command is enabled and closes the menu.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                addEnabled = action("r1(2)")->isEnabled();
                popup->close();
            }
        });
        closer.start(10);
        emit list->customContextMenuRequested(QPoint(5, 5));
        closer.stop();
        // Triggered while the search is still open, because the command takes its rows from there.
        action("r1(2)")->trigger();
        search->close();
    });
    action("mnutool_adSearch")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(addEnabled);
    EXPECT_EQ(favourite(file, 10), QStringLiteral("Yes"));
    EXPECT_EQ(favourite(file, 11), QStringLiteral("Yes"));
    EXPECT_NE(favourite(file, 12), QStringLiteral("Yes"));
    // The same ObjectID in the added catalogue has to stay untouched, although its row was
    // selected too.
    EXPECT_NE(favourite(other, 10), QStringLiteral("Yes"));
    EXPECT_EQ(dbstate().CurrentDbPath, file);
}

}  // namespace
