// The item operations through the windows: the delete dialog, the folder picker, label edits in
// the explorer's tree and list, items dropped onto a tree node, and the main window's Cut,
// Copy, Paste, Delete and Rename with the explorer's Delete key.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../ItemOpsFixture.h"
#include "app/common/AppState.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "support/ShownMainWindow.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

// Runs fn on the modal dialog of type T once it is up.
template <typename T, typename Fn>
void whenShown(Fn fn, bool* seen) {
    // The dialog's call blocks until it closes, so the test arms this before making the call. The
    // zero timer cannot fire until an event loop runs, and the first to do so is meant to be the
    // dialog's own. Processing events between arming and opening would fire it too early and fail
    // with "no dialog up". seen is kept as a pointer, so the variable must outlive the dialog.
    QTimer::singleShot(0, [fn, seen] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no dialog up";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        *seen = true;
        // fn has to end the dialog itself, by a click, a key or close(), or the blocked call in
        // the test never returns.
        fn(w);
    });
}

class ItemWindows : public itemopstest::ItemOpsFixture {};

// Run blocks while its dialog is up, so the checks on the open dialog sit in the lambda and those
// on the outcome follow the call. Both boxes must start unticked, so that a plain Yes does not
// touch files.
TEST_F(ItemWindows, TheDeleteDialogAsksItsTwoQuestionsAndYesDeletes) {
    bool seen = false;
    whenShown<Delete>(
        [](Delete* d) {
            EXPECT_EQ(d->windowTitle(), "Delete");
            EXPECT_EQ(d->objectName(), "delete");
            QCheckBox* files = Child<QCheckBox>(*d, "Check1");
            EXPECT_FALSE(files->isChecked());
            EXPECT_FALSE(Child<QCheckBox>(*d, "Check2")->isChecked());
            EXPECT_TRUE(
                Child<QLabel>(*d, "Check1Text")->text().startsWith("Check this box if you also wish to"));
            EXPECT_EQ(Child<QLabel>(*d, "Label1")->text(),
                      "Do you wish to delete selected items from the Ledgerly Database? ");
            QPushButton* yes = Child<QPushButton>(*d, "Command1");
            EXPECT_EQ(yes->text(), "&Yes");
            EXPECT_EQ(yes->toolTip(), "Press to delete.");
            EXPECT_EQ(Child<QPushButton>(*d, "Command2")->toolTip(), "Press to exit.");
            // A click on the text ticks the box.
            QTest::mouseClick(Child<QLabel>(*d, "Check1Text"), Qt::LeftButton);
            EXPECT_TRUE(files->isChecked());
            QTest::mouseClick(yes, Qt::LeftButton);
        },
        &seen);
    // The lambda left Check1 ticked, so both the row and the file behind it, plan, are expected to
    // go, and changed names row 12.
    const std::optional<ItemOpResult> r = Delete::Run(nullptr, {item(12, "Electronic Files")});
    EXPECT_TRUE(seen);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->changed, QList<qint32>({12}));
    EXPECT_FALSE(QFile::exists(plan));

    seen = false;
    whenShown<Delete>(
        [](Delete* d) { QTest::mouseClick(Child<QPushButton>(*d, "Command2"), Qt::LeftButton); }, &seen);
    // Command2 gives an empty optional rather than a result with no changes, which lets a caller
    // tell backing out from a delete that ran.
    EXPECT_FALSE(Delete::Run(nullptr, {item(11, "Memo")}));
    EXPECT_EQ(field(11, "ObjectID"), "11");
}

TEST_F(ItemWindows, TheFolderPickerStartsAtTheExplorersFolder) {
    struct Case {
        QString explorerKey;
        QString location;  // shown at the start
    };
    const QList<Case> cases = {
        {"Home\\Letters\\2004\\", "Home\\Letters\\2004\\"},
        // Renamed meanwhile: its nearest ancestor.
        {"Home\\Letters\\1999\\", "Home\\Letters\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explorerKey.toStdString());
        bool seen = false;
        // Capturing c by reference is fine here: the lambda runs inside Choose below, within the
        // same turn of the loop.
        whenShown<SelectFolder>(
            [&](SelectFolder* picker) {
                EXPECT_EQ(picker->windowTitle(), "Select Folder");
                EXPECT_EQ(Child<QLabel>(*picker, "Location")->text(), c.location);
                QTreeView* folders = Child<QTreeView>(*picker, "Folders");
                // Cabinets in the database's order.
                EXPECT_EQ(folders->model()->index(0, 0).data().toString(), "Home");
                // This holds for the empty key as well, where Location is blank: a current node
                // does not mean that there is a path.
                EXPECT_TRUE(folders->currentIndex().isValid());
                EXPECT_EQ(Child<QPushButton>(*picker, "OK")->toolTip(), "Press to select cabinet/folder.");
                QTest::mouseClick(Child<QPushButton>(*picker, "OK"), Qt::LeftButton);
            },
            &seen);
        // The answer comes back twice, as the return value and in SelectedFolderPath. For the
        // empty key it is an optional that holds "", which is not the same as no answer.
        EXPECT_EQ(SelectFolder::Choose(nullptr, c.explorerKey), std::optional<QString>(c.location));
        EXPECT_TRUE(seen);
        EXPECT_EQ(appstate().SelectedFolderPath, c.location);
    }
}

// Three ways out with three results: Return gives the clicked path, Escape gives an optional
// holding "" and clears SelectedFolderPath, and the close box gives nullopt. A caller that tests
// only whether the optional is set would take Escape for a choice.
TEST_F(ItemWindows, TheFolderPickerTakesAClickedNodeAndCancelGivesNothing) {
    bool seen = false;
    whenShown<SelectFolder>(
        [](SelectFolder* picker) {
            QTreeView* folders = Child<QTreeView>(*picker, "Folders");
            const QModelIndex archive = folders->model()->index(1, 0);
            // A child of a collapsed node has no visual rectangle, so without this the click below
            // would have no place to land.
            folders->expand(archive);
            const QModelIndex old = folders->model()->index(0, 0, archive);
            QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, folders->visualRect(old).center());
            EXPECT_EQ(Child<QLabel>(*picker, "Location")->text(), "Archive\\Old\\");
            QTest::keyClick(picker, Qt::Key_Return);
        },
        &seen);
    EXPECT_EQ(SelectFolder::Choose(nullptr, ""), std::optional<QString>("Archive\\Old\\"));

    whenShown<SelectFolder>([](SelectFolder* picker) { QTest::keyClick(picker, Qt::Key_Escape); }, &seen);
    EXPECT_EQ(SelectFolder::Choose(nullptr, "Home\\"), std::optional<QString>(""));
    EXPECT_EQ(appstate().SelectedFolderPath, "");
    // The close box leaves the last answer as it was.
    appstate().SelectedFolderPath = "Home\\";
    // SelectedFolderPath was set to "Home\\" just above because Escape had left it empty;
    // otherwise an untouched value could not be told from a cleared one.
    whenShown<SelectFolder>([](SelectFolder* picker) { picker->close(); }, &seen);
    EXPECT_EQ(SelectFolder::Choose(nullptr, "Home\\"), std::nullopt);
    EXPECT_EQ(appstate().SelectedFolderPath, "Home\\");
}

// Drives a shown Form1 with synthetic keys and drops. tree and list belong to the form and dangle
// once it is reset, so TearDown destroys the form first and leaves the rest to the base fixture.
class ExplorerWindow : public itemopstest::ItemOpsFixture {
protected:
    void SetUp() override {
        ItemOpsFixture::SetUp();
        form = std::make_unique<Form1>();
        form->resize(900, 500);
        form->show();
        // Clicks and drops are aimed by item rectangles, which need a window that is really laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        tree = Child<QTreeView>(*form, "TreeView1");
        list = Child<QTreeView>(*form, "List1");
    }
    void TearDown() override {
        form.reset();
        ItemOpsFixture::TearDown();
    }
    // Gives a point in the coordinates of the tree's viewport. Scrolling comes first because
    // visualRect depends on the scroll position, so a point taken earlier may be stale after
    // another call.
    QPoint at(const QString& key) {
        const QModelIndex index = form->state().tree().indexOfKey(key);
        tree->scrollTo(index);
        return tree->visualRect(index).center();
    }
    // Null when no label is being edited; type() checks for that before it uses the result.
    QLineEdit* editor(QTreeView* view) { return view->viewport()->findChild<QLineEdit*>("LabelEdit"); }
    // Replaces the whole label and ends the edit with the given key, Return to commit or Escape to
    // give up. The ASSERT leaves just this helper, so a missing editor fails the test but the
    // lines after the call still run.
    void type(QTreeView* view, const QString& text, Qt::Key end = Qt::Key_Return) {
        QLineEdit* edit = editor(view);
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, end);
        QCoreApplication::processEvents();
    }
    // The list's drags offer a copy only; the tree's own offer a move too.
    void drop(const QString& key, const QList<qint32>& ids, Qt::KeyboardModifiers mods = {},
              Qt::DropActions offered = Qt::CopyAction) {
        // The events hold a bare pointer to this data, so it has to live until both have been
        // delivered.
        std::unique_ptr<QMimeData> data(ItemDragData(ids));
        const QPointF pos = at(key);
        QDragEnterEvent enter(pos.toPoint(), offered, data.get(), Qt::LeftButton, mods);
        // The events go straight to the viewport in the order of a real drag, enter and then drop,
        // with the same data, modifiers and offered actions.
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(pos, offered, data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(tree->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        QCoreApplication::processEvents();
    }
    std::unique_ptr<Form1> form;
    QTreeView* tree = nullptr;
    QTreeView* list = nullptr;
};

TEST_F(ExplorerWindow, F2InTheTreeRenamesTheCurrentFolder) {
    form->state().ShowFolder("Home\\Letters\\");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    type(tree, "Mail");
    EXPECT_EQ(field(3, "ObjectName"), "Mail");
    EXPECT_EQ(container(10), "Home\\Mail\\2004\\");
    EXPECT_EQ(Child<QLabel>(*form, "Label2")->text(), "Home\\Mail\\");
    EXPECT_EQ(form->state().tree().textOf("Home\\Mail\\"), "Mail");
    // Escape keeps the name.
    QTest::keyClick(tree, Qt::Key_F2);
    type(tree, "Other", Qt::Key_Escape);
    EXPECT_EQ(field(3, "ObjectName"), "Mail");
    // An ended editor may be deleted or merely hidden; both count as closed.
    EXPECT_FALSE(editor(tree) && editor(tree)->isVisible());
}

TEST_F(ExplorerWindow, TheListsLabelEditRenamesTheRowOrKeepsItsOldName) {
    form->state().ShowFolder("Home\\Letters\\");
    list->setFocus();
    // Rows are looked up by id, since the position of an item depends on the list's order.
    const int row = form->state().list().rowOfId(12);
    list->setCurrentIndex(form->state().list().index(row, 0));
    form->EditListLabel();
    ASSERT_TRUE(editor(list));
    EXPECT_EQ(editor(list)->text(), "Plan") << "the association mark is no part of the name";
    type(list, "Budget");
    EXPECT_EQ(field(12, "ObjectName"), "Budget");
    // The list's name may carry the association mark in front, so just its end is compared, while
    // the database field above must match exactly.
    EXPECT_TRUE(form->state().list().row(form->state().list().rowOfId(12)).name.endsWith("Budget"));
    // A refused name leaves the row as it was.
    prompt.answer(MsgResult::OK);
    // The first edit was opened by EditListLabel, this one by the key. Call is the name of a
    // sibling in Home\Letters\, so the rename is refused with a message, which takes the answer
    // queued above.
    QTest::keyClick(list, Qt::Key_F2);
    type(list, "Call");
    expectMessages({"Error Renaming Object - Call exists"});
    EXPECT_EQ(field(12, "ObjectName"), "Budget");
}

TEST_F(ExplorerWindow, ItemsDroppedOnANodeGoThereWhicheverNodeWasSelected) {
    form->state().ShowFolder("Home\\Letters\\");
    // No modifier means a move, even though the drag offers a copy only. Row 5 is the folder 2004,
    // so row 10 below it must change its path along with it.
    drop("Archive\\Old\\", {12, 5});
    EXPECT_EQ(container(12), "Archive\\Old\\");
    EXPECT_EQ(container(10), "Archive\\Old\\2004\\");
    EXPECT_TRUE(form->state().tree().contains("Archive\\Old\\2004\\"));
    EXPECT_EQ(form->state().currentPath(), "Home\\Letters\\") << "the folder shown stays";
    // With Ctrl the items are copied.
    drop("Home\\bills\\", {11}, Qt::ControlModifier);
    EXPECT_EQ(container(11), "Archive\\Old\\2004\\");
    EXPECT_EQ(below("Home\\bills\\").size(), 2);
    // A folder dragged off the tree moves too. Onto itself: refused with the message.
    prompt.answer(MsgResult::OK);
    // Row 9 is Old, and the target 2004 has been inside it since the first drop, so this refusal
    // depends on the drops before it.
    drop("Archive\\Old\\2004\\", {9}, {}, Qt::MoveAction | Qt::CopyAction);
    expectMessages({"Can not move Old, the destination folder is a subfolder of the source."});
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
}

TEST_F(ExplorerWindow, DataOfAnotherDatabaseIsNotTaken) {
    auto data = std::make_unique<QMimeData>();
    // The data is a database path, a line break and the ids. Id 12 exists in this database too, so
    // taking the drag on its id alone would move an unrelated row.
    data->setData(kItemDragFormat, "/elsewhere/other.klv\n12");
    QDragEnterEvent enter(at("Archive\\"), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(container(12), "Home\\Letters\\");
}

class MainWindowItemOps : public itemopstest::ItemOpsFixture {
protected:
    void SetUp() override {
        ItemOpsFixture::SetUp();
        // The fixture's own handle and the current database are let go before the window gets the
        // file. db is opened again afterwards for the test's own checks.
        db.reset();
        CloseCurrentDatabase();
        window = klvtest::ShownMainWindow(file);
        db = OpenKlvDatabase(file);
        ASSERT_TRUE(window->explorer(false));
    }
    void TearDown() override {
        window.reset();
        ItemOpsFixture::TearDown();
    }
    // Looked up afresh on each call, so it still works after a test has replaced window; a
    // reference kept across that would dangle.
    ExplorerState& state() { return window->explorer(false)->state(); }
    QAction* action(const char* name) { return Child<QAction>(*window, name); }
    // Selects the rows of the given ids, which must be in the folder shown. Select adds to what is
    // selected, hence the clear first, and the last id ends up as the current row: {12, 18}
    // selects both and leaves 18 current.
    void selectRows(const QList<qint32>& ids) {
        QItemSelectionModel& s = state().listSelection();
        s.clear();
        for (const qint32 id : ids) {
            const QModelIndex i = state().list().index(state().list().rowOfId(id), 0);
            s.setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QCoreApplication::processEvents();
    }
    std::unique_ptr<FrmMain> window;
};

TEST_F(MainWindowItemOps, CutAndPasteMoveAndTheCommandsFollowTheClipboard) {
    state().ShowFolder("Home\\Letters\\");
    selectRows({12, 18});
    ASSERT_TRUE(action("mnuedit_move")->isEnabled());
    EXPECT_FALSE(action("mnuedit_paste")->isEnabled());
    action("mnuedit_move")->trigger();
    EXPECT_TRUE(appstate().ClipboardFull);
    EXPECT_TRUE(action("mnuedit_paste")->isEnabled());
    EXPECT_TRUE(action("Toolbar2.Paste")->isEnabled());
    state().ShowFolder("Archive\\Old\\");
    // Triggers paste by another of its actions than the menu's. The items go to the folder now
    // shown, not to the one they were cut from.
    action("r1(13)")->trigger();
    EXPECT_EQ(container(12), "Archive\\Old\\");
    EXPECT_EQ(container(18), "Archive\\Old\\");
    // A pasted cut empties the clipboard, so the same items cannot be moved a second time.
    EXPECT_FALSE(appstate().ClipboardFull);
    EXPECT_FALSE(action("mnuedit_paste")->isEnabled());
    EXPECT_EQ(state().list().rowCount(), 2) << "the list shows what arrived";
}

TEST_F(MainWindowItemOps, CopyIntoAFolderRowAndPasteOntoAnItemAssociates) {
    state().ShowFolder("Home\\Letters\\");
    selectRows({12});
    action("Toolbar2.Copy")->trigger();
    // The folder row 2004 is the current selected row: the copy goes into it.
    selectRows({5});
    action("mnuedit_paste")->trigger();
    // Rows 10 and 11 were there already; the copy of 12 is the third.
    EXPECT_EQ(below("Home\\Letters\\2004\\").size(), 3);
    EXPECT_EQ(container(12), "Home\\Letters\\") << "a copy leaves the original where it was";
}

TEST_F(MainWindowItemOps, TheDeleteKeyAsksAboutAFullFolderAndLeavesTheClipboardAlone) {
    state().ShowFolder("Home\\Letters\\");
    selectRows({12});
    action("mnuedit_move")->trigger();
    ASSERT_TRUE(appstate().ClipboardFull);
    selectRows({5});
    // Two answers, used in order: the first agrees to delete the full folder, the second dismisses
    // the message about Report.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    bool seen = false;
    whenShown<Delete>(
        [](Delete* d) { QTest::mouseClick(Child<QPushButton>(*d, "Command1"), Qt::LeftButton); }, &seen);
    QTreeView* list = Child<QTreeView>(*window->explorer(false), "List1");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(seen);
    expectMessages({"Folder: 2004 is not empty.  Delete it anyways?",
                    "Home\\Letters\\2004\\Report is referenced and cannot be deleted."});
    // The delete is partial: row 11 goes, while row 10 stays because row 14 refers to it. A row
    // that no longer exists reads as "<gone>".
    EXPECT_EQ(field(11, "ObjectID"), "<gone>");
    EXPECT_EQ(field(10, "ObjectID"), "10");
    // The cut plan is still what a paste moves.
    EXPECT_EQ(appstate().SelectedItems.size(), 1);
    // Row 12 and not the deleted folder 5: the delete must work on its own list of items, or the
    // next paste would move the wrong ones.
    EXPECT_EQ(appstate().SelectedItems.at(0).ObjectID, 12);
    EXPECT_EQ(appstate().Clipboard, ClipboardOperation::Cut);
}

TEST_F(MainWindowItemOps, RenameEditsTheListsCurrentRow) {
    state().ShowFolder("Home\\Letters\\");
    selectRows({18});
    ASSERT_TRUE(action("mnuedit_rename")->isEnabled());
    // The command opens the editor in place on the current row, which selectRows has set, and
    // returns at once, so the test can type into it directly.
    action("mnuedit_rename")->trigger();
    QTreeView* list = Child<QTreeView>(*window->explorer(false), "List1");
    QLineEdit* edit = list->viewport()->findChild<QLineEdit*>("LabelEdit");
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "Dentist");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field(18, "ObjectName"), "Dentist");
}

TEST_F(MainWindowItemOps, OnAReadOnlyDatabaseTheCommandsAreOff) {
    // Both the test's handle and the window are dropped before the database becomes read-only, and
    // a new window then connects to it in that state.
    db.reset();
    window.reset();
    makeReadOnly();
    window = std::make_unique<FrmMain>();
    window->Connect(file);
    state().ShowFolder("Home\\Letters\\");
    // With a row selected, Cut is enabled on a writable database, so here its being off comes from
    // the read-only state and not from an empty selection.
    selectRows({12});
    for (const char* name : {"mnuedit_move", "mnuedit_link", "mnuedit_paste", "mnuedit_delete",
                             "mnuedit_rename", "Toolbar2.Delete", "r1(16)"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
}

}  // namespace
