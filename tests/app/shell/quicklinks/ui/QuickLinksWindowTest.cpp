// The quick links window driven as a user drives it: the list, the buttons and the pop-up
// entries following the selection, removing, opening, refreshing and resizing.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "app/shell/CatalogueFixture.h"
#include "app/shell/quicklinks/ui/addtofav.h"
#include "app/storage/opening/ShellOpen.h"
#include "support/MemoRows.h"
#include "support/RecordingLauncher.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;
using klvtest::ObjectField;
using klvtest::RecordingLauncher;

namespace {

// Drives the real window over the fixture's catalogue, with a pop-up menu handed in from outside
// and a launcher that records addresses. SetUp fills the menu before a test builds its window, and
// the entries are then found by object name. Tests change the selection or the table, act through
// a button, a key, the mouse or a handler, and read the result from the list, the entries and the
// database. Messages are answered from the fixture's `prompt`, so an answer has to be queued
// before the action that asks.
class QuickLinksWindow : public shelltest::CatalogueFixture {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        for (const char* name : {"addFav_open", "addFav_annotate", "AddFav_remove"})
            popup.addAction(QString::fromLatin1(name))->setObjectName(QLatin1String(name));
        // Opening a link is noted in `launcher.opened`, where the tests can compare the addresses.
        installDesktopLauncher(&launcher);
    }
    // The comparison minds letter case, and the names differ in it: "addFav_open" but
    // "AddFav_remove". The tests use the result without a check, so the name has to be one that
    // SetUp added.
    QAction* entry(const char* name) {
        for (QAction* a : popup.actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    QStringList names(const QTreeView* list) {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
    // Selects whole rows one after another, as a user does with Ctrl held. `rows` must not be
    // empty, because its last entry becomes the current row.
    void selectRows(QTreeView* list, const QList<int>& rows) {
        list->selectionModel()->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just built.
        list->selectionModel()->setCurrentIndex(list->model()->index(rows.last(), 0),
                                                QItemSelectionModel::NoUpdate);
    }
    // A test's window is a local of its body, so it is destroyed before this parent and the menu.
    // It then leaves the parent's list of children, and the parent does not try to delete it.
    QWidget owner;
    QMenu popup;
    RecordingLauncher launcher;
};

TEST_F(QuickLinksWindow, OpensWithTheQuickLinksAndNothingToActOn) {
    addtofav w(&owner, &popup);
    EXPECT_EQ(w.windowTitle(), "KLV QuickLinks");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* list = Child<QTreeView>(w, "ListView1");
    EXPECT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Name ");
    EXPECT_EQ(list->model()->headerData(6, Qt::Horizontal).toString(), "ID");
    EXPECT_TRUE(list->isColumnHidden(6));
    // The width between the frames, which the columns share out: a quarter each for the first two
    // and about half for the description. With 400 inside, the name takes 100 and the description
    // 196 to 200.
    const int inside = list->width() - 2 * list->frameWidth();
    EXPECT_EQ(list->header()->sectionSize(0), inside / 4);
    EXPECT_GE(list->header()->sectionSize(2), inside / 2 - 4);
    EXPECT_LE(list->header()->sectionSize(0) * 2 + list->header()->sectionSize(2), inside);
    const std::tuple<const char*, const char*, const char*> buttons[] = {
        {"Command1", "&Open", "Press to open selected Quicklinks."},
        {"Command2", "&Remove", "Press to remove from Quicklinks list."},
        {"Command3", "Refresh", "Press to refresh Quinklinks list."}};
    for (const auto& [name, caption, tip] : buttons) {
        EXPECT_EQ(Child<QPushButton>(w, name)->text(), caption);
        EXPECT_EQ(Child<QPushButton>(w, name)->toolTip(), tip);
    }
    EXPECT_FALSE(Child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "Command2")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "Command3")->isEnabled());
    expectMessages({});
}

TEST_F(QuickLinksWindow, SelectingARowOffersOpenAnnotateAndRemove) {
    addtofav w(&owner, &popup);
    w.show();
    auto* list = Child<QTreeView>(w, "ListView1");
    // The entries change with the selection itself; the menu does not have to be shown first.
    selectRows(list, {1});
    EXPECT_TRUE(Child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "Command2")->isEnabled());
    EXPECT_TRUE(entry("addFav_open")->isEnabled());
    EXPECT_TRUE(entry("AddFav_remove")->isEnabled());
    EXPECT_TRUE(entry("addFav_annotate")->isEnabled());
    list->selectionModel()->clearSelection();
    EXPECT_FALSE(Child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_FALSE(entry("addFav_open")->isEnabled());
    EXPECT_FALSE(entry("addFav_annotate")->isEnabled());
}

TEST_F(QuickLinksWindow, RemovingTheFirstTwoRowsClearsTheirMarksAndLeavesTheRest) {
    addtofav w(&owner, &popup);
    auto* list = Child<QTreeView>(w, "ListView1");
    // In the order the database gives them.
    ASSERT_EQ(names(list), QStringList({"Annual report", "Bank statement", "Site", "Plain memo"}));
    // Two neighbouring rows, because taking out row 0 moves the next one up: a removal that went
    // on with the old numbers would take "Site" instead of "Bank statement".
    selectRows(list, {0, 1});
    w.Command2_Click();
    EXPECT_EQ(names(list), QStringList({"Site", "Plain memo"}));
    EXPECT_EQ(ObjectField(db, 10, "Favourite").toString(), "");
    EXPECT_EQ(ObjectField(db, 11, "Favourite").toString(), "");
    EXPECT_EQ(ObjectField(db, 14, "Favourite").toString(), "Yes");
    // The rows that stay are not selected in place of those removed, so there is nothing left to
    // remove.
    EXPECT_FALSE(Child<QPushButton>(w, "Command2")->isEnabled());
    // Refresh reads the list again, marks made elsewhere included.
    db->Execute(QStringLiteral("update Object set Favourite = 'Yes' where ObjectID = 12"));
    Child<QPushButton>(w, "Command3")->click();
    // Item 12 comes in ahead of "Site", item 14, and the two removed rows do not come back.
    EXPECT_EQ(names(list), QStringList({"Pay rent", "Site", "Plain memo"}));
    expectMessages({});
}

TEST_F(QuickLinksWindow, OnAReadOnlyDatabaseRemoveIsNotOfferedAndRefusedWithTheEnginesWords) {
    CloseCurrentDatabase();
    attributes.setAttributes(file, attr::ReadOnly);
    db = OpenKlvDatabase(file);
    ASSERT_TRUE(dbstate().DbReadOnly);
    // Built after the reopening, so the window meets a database that is already read-only.
    addtofav w(&owner, &popup);
    auto* list = Child<QTreeView>(w, "ListView1");
    selectRows(list, {0});
    EXPECT_TRUE(Child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "Command2")->isEnabled());
    EXPECT_FALSE(entry("AddFav_remove")->isEnabled());
    prompt.answer(MsgResult::OK);
    // The handler is called directly because a disabled button ignores click(). The engine's
    // refusal then has to end in one message, with all four rows still listed.
    w.Command2_Click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OK);
    EXPECT_EQ(list->model()->rowCount(), 4);
}

TEST_F(QuickLinksWindow, ADoubleClickOpensTheRow) {
    addtofav w(&owner, &popup);
    w.show();
    auto* list = Child<QTreeView>(w, "ListView1");
    selectRows(list, {2});
    // The row's rectangle is known once the view is laid out, which is why the window is shown
    // first.
    const QRect row = list->visualRect(list->model()->index(2, 0));
    // The view takes a double click as one only on the row that was pressed before, so a plain
    // click goes first, as with a real mouse. Both go to the viewport, which is the widget that
    // receives a view's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(launcher.opened, QList<QUrl>({QUrl("https://example.org/")}));
}

TEST_F(QuickLinksWindow, EnterOnASelectedRowOpensItOnce) {
    addtofav w(&owner, &popup);
    w.show();
    auto* list = Child<QTreeView>(w, "ListView1");
    selectRows(list, {2});
    list->setFocus();
    // Return is the main key and Enter the one on the number pad. The record is cleared before
    // each, and comparing the whole list catches a key that opens nothing as well as one that
    // opens the link twice.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        launcher.opened.clear();
        QTest::keyClick(list, key);
        EXPECT_EQ(launcher.opened, QList<QUrl>({QUrl("https://example.org/")})) << key;
    }
    // The key must not close the window along with opening the link.
    EXPECT_TRUE(w.isVisible());
}

TEST_F(QuickLinksWindow, ARightClickOnAnEmptyListShowsThePopupWithItsEntriesOff) {
    db->Execute(QStringLiteral("update Object set Favourite = ''"));
    addtofav w(&owner, &popup);
    w.show();
    // Both start at the failing value, so a timer that did not run cannot pass for a good result.
    bool shown = false, anyOn = true;
    // Started before the signal, because the handler stays in the menu's own event loop until the
    // menu closes. The timer fires inside that loop, notes the state and closes the menu, which
    // lets the emit below return.
    QTimer::singleShot(50, [&] {
        shown = popup.isVisible();
        anyOn = entry("addFav_open")->isEnabled() || entry("AddFav_remove")->isEnabled() ||
                entry("addFav_annotate")->isEnabled();
        popup.close();
    });
    auto* list = Child<QTreeView>(w, "ListView1");
    emit list->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(anyOn);
}

TEST_F(QuickLinksWindow, LowerThanAtOpeningSpringsBackAndWiderWidensTheColumns) {
    addtofav w(&owner, &popup);
    w.show();
    const QSize opened = w.size();
    auto* list = Child<QTreeView>(w, "ListView1");
    const int name = list->header()->sectionSize(0);
    const int description = list->header()->sectionSize(2);
    // The space under the list, where the buttons are; it has to stay the same however high the
    // window gets.
    const int below = w.height() - list->geometry().bottom();
    w.resize(opened.width(), opened.height() - 100);
    // Lets the resize and the window's own correction go through before the height is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.height(), opened.height());
    w.resize(opened.width() + 200, opened.height() + 100);
    QCoreApplication::processEvents();
    EXPECT_GT(list->header()->sectionSize(0), name);
    EXPECT_GT(list->header()->sectionSize(2), description);
    // The three columns still fit the list: no scroll bar across.
    EXPECT_LE(
        list->header()->sectionSize(0) + list->header()->sectionSize(1) + list->header()->sectionSize(2),
        list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_GT(list->width(), opened.width() - 20);
    // The list takes up all the added height: the window is 100 higher, so the list's bottom edge
    // lies 100 lower and the rest below it is unchanged.
    EXPECT_EQ(w.height() - list->geometry().bottom(), below);
    // The buttons stay below the list.
    EXPECT_GT(Child<QPushButton>(w, "Command1")->y(), list->geometry().bottom());
    EXPECT_LE(Child<QPushButton>(w, "Command3")->geometry().right(), w.width());
}

}  // namespace
