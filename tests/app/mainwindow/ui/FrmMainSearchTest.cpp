// The quick search from the main window: its menu entry, toolbar button and tray entry open it
// modally; while it is open the item pop-up and its commands take its selected rows.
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
#include "app/search/ui/frmOptions.h"
#include "platform/dao/Database.h"
#include "support/Modal.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

class MainSearch : public mainwindowtest::NotesWindowFixture {
protected:
    void SetUp() override {
        NotesWindowFixture::SetUp();
        showOnNotes(QStringLiteral("main-search.klv"));
    }
};

TEST_F(MainSearch, MenuToolbarAndTrayEntriesAreAvailable) {
    for (const char* name : {"mnufile_search", "Toolbar2.Search", "SysTraySeacrh"}) {
        QAction* a = action(name);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->property("klvUnavailable").toBool()) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    EXPECT_EQ(action("mnufile_search")->shortcut(), QKeySequence(Qt::Key_F3));
}

TEST_F(MainSearch, ThePopUpsCommandsTakeTheSearchsSelectedRows) {
    bool shown = false;
    bool openEnabled = false;
    klvtest::WhenShown<frmOptions>([&](frmOptions* search) {
        shown = true;
        EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::QuickSearch);
        Child<QLineEdit>(*search, "Text1")->setText(QStringLiteral("bill"));
        QTest::mouseClick(Child<QPushButton>(*search, "Command2"), Qt::LeftButton);
        auto* list = Child<QTreeView>(*search, "List1");
        list->selectAll();
        // The right button shows the main window's item pop-up; it is closed again at once.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                openEnabled = action("r1(2)")->isEnabled();
                popup->close();
            }
        });
        closer.start(10);
        emit list->customContextMenuRequested(QPoint(5, 5));
        closer.stop();
        action("r1(2)")->trigger();
        search->close();
    });
    action("mnufile_search")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(openEnabled);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::QuickSearch);
    EXPECT_FALSE(window->findChild<frmOptions*>());
    EXPECT_EQ(favourite(file, 10), QStringLiteral("Yes"));
    EXPECT_EQ(favourite(file, 11), QStringLiteral("Yes"));
    EXPECT_NE(favourite(file, 12), QStringLiteral("Yes"));
}

}  // namespace
