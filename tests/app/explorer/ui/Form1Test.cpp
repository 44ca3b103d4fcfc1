// The explorer window: its controls, clicks and keys in its tree, header clicks, the splitter
// and the selection its state reports for the command mask.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "../ExplorerFixture.h"
#include "Form1Fixture.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ui/Form1.h"
#include "app/shell/CommandState.h"
#include "support/Widgets.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

// Sends mouse, key and splitter events to a shown Form1 and checks that the label, the tree's
// highlight, the list and the form's state all stand for one folder key. The base fixture builds
// the window over the catalogue, and the helpers here run the event loop after each input, so that
// expectShown reads a settled window. Pane positions are doubles in units of which 15 make a
// pixel: 4500 is 300 pixels. The last test makes its own Form1, since it needs a window that has
// not been shown yet.
class ExplorerForm : public explorertest::WithForm1<ExplorerFixture> {
protected:
    void SetUp() override {
        WithForm1::SetUp();
        splitter = klvtest::Child<QSplitter>(*form, "ImgSplitter");
    }
    QString label2() const { return klvtest::Child<QLabel>(*form, "Label2")->text(); }
    // The order matters: scrollTo opens closed parents and brings the node into the viewport, and
    // visualRect then gives the place in viewport coordinates, which the mouse events need.
    QPoint at(const QString& key) {
        const QModelIndex index = form->state().tree().indexOfKey(key);
        tree->scrollTo(index);
        return tree->visualRect(index).center();
    }
    void clickNode(const QString& key, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree->viewport(), button, {}, at(key));
        QCoreApplication::processEvents();
    }
    // The cabinet Home current and expanded, the keyboard in the tree.
    void homeOpenWithFocus() {
        form->state().InitDisplay();
        tree->setFocus();
        // The click makes Home the node from which the arrow keys start; expanding it puts bills
        // and Letters directly below, within reach of the Down key.
        clickNode("Home\\");
        tree->expand(form->state().tree().indexOfKey("Home\\"));
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k) {
        QTest::keyClick(tree, k);
        QCoreApplication::processEvents();
    }
    QStringList listed() const {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
    // What the controls show agrees: the label, the tree view's highlighted node and the list all
    // name the folder key.
    void expectShown(const QString& key, const QStringList& rows) {
        SCOPED_TRACE(key.toStdString());
        QCoreApplication::processEvents();
        EXPECT_EQ(label2(), key);
        const QModelIndex current = tree->currentIndex();
        EXPECT_EQ(current.data(CabinetTreeModel::KeyRole).toString(), key);
        // Current and selected are separate in a selection model, so a node could be current
        // without being highlighted.
        EXPECT_TRUE(tree->selectionModel()->isSelected(current));
        EXPECT_EQ(listed(), rows);
        EXPECT_EQ(form->state().currentPath(), key);
    }

    QSplitter* splitter = nullptr;
};

}  // namespace

TEST_F(ExplorerForm, LoadsWithItsControlsAndTheTreeFilled) {
    EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::Explorer);
    EXPECT_EQ(form->windowTitle(), "Ledgerly");
    EXPECT_EQ(klvtest::Child<QLabel>(*form, "Label1")->text(), "All Cabinets");
    expectShown("Archive\\", {});
    EXPECT_EQ(tree->model()->rowCount(), 2);
    // Designed widths, 15 units to a pixel: 2500 gives 166.67, rounded to 167, and 7000 gives 467.
    // Columns 0 and 4 must match exactly, while 1 to 3 may be wider.
    const int widths[] = {2500, 1000, 1500, 1250, 7000};
    for (int c : {0, 4}) EXPECT_EQ(list->columnWidth(c), qRound(widths[c] / 15.0)) << c;
    // "Status", "Date" and "Type" are at least their designed widths and show their longest usual
    // texts whole.
    const QString dated = FormatGeneralDate(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)));
    const struct {
        int column;
        QString text;
    } texts[] = {
        {1, "AMR(M-99)P"}, {2, dated}, {3, "Internet Links"}, {3, "Word document"}, {3, "Electronic Files"}};
    for (const auto& t : texts) {
        EXPECT_GE(list->columnWidth(t.column), qRound(widths[t.column] / 15.0));
        EXPECT_GT(list->columnWidth(t.column), list->fontMetrics().horizontalAdvance(t.text))
            << t.text.toStdString();
    }
    EXPECT_TRUE(list->isColumnHidden(5));
    EXPECT_TRUE(list->isColumnHidden(6));
    // The tip shows over the splitter's handle only, not over the tree and the list.
    EXPECT_EQ(splitter->handle(1)->toolTip(), "Resize the controls");
    EXPECT_TRUE(splitter->toolTip().isEmpty());
    EXPECT_TRUE(tree->toolTip().isEmpty());
    EXPECT_TRUE(list->toolTip().isEmpty());
    // The testers check the models once when made and again on each change, and in Fatal mode the
    // first broken rule ends the run. InitDisplay below gives them changes to watch.
    QAbstractItemModelTester treeCheck(tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester listCheck(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    form->state().InitDisplay();

    // Destroyed here so that the flag can be read afterwards; the reset in TearDown then finds an
    // empty pointer and does nothing.
    form.reset();
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer) << "unloading clears the bit";
}

TEST_F(ExplorerForm, AClickInTheTreeMakesTheNodeCurrent) {
    form->state().InitDisplay();
    tree->expandAll();
    // Made after InitDisplay, so that it counts the signals of the clicks and not those of the
    // set-up.
    QSignalSpy commands(form.get(), &Form1::commandStateNeeded);
    clickNode("Home\\Letters\\");
    expectShown("Home\\Letters\\", {"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"});
    EXPECT_TRUE(form->state().selectionFromTree());
    EXPECT_GE(commands.count(), 1);
    EXPECT_EQ(form->state().currentNodeImage(), "ofolder");

    // A click in the list puts the selection there; the tree's node stays current.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(3, 0)).center());
    const ExplorerState& state = form->state();
    EXPECT_FALSE(state.selectionFromTree());
    // Row 3, after 2004, apple and !!! Call, is Report, whose ObjectID is 10.
    EXPECT_EQ(state.selectedObjectIds(), QList<qint32>{10});
    EXPECT_TRUE(state.selectedKinds().nonFolder);
    EXPECT_EQ(
        ClassifySelection(state.selectedKinds(), true, state.selectionFromTree(), state.currentNodeImage()),
        SelectionClass::ItemsSelected);
    EXPECT_EQ(label2(), "Home\\Letters\\");

    // Back in the tree: the list's selection is dropped.
    clickNode("Home\\");
    // With no row selected and the tree holding the selection, the current node decides the class,
    // and Home is a cabinet.
    EXPECT_FALSE(state.selectedKinds().any);
    EXPECT_EQ(
        ClassifySelection(state.selectedKinds(), true, state.selectionFromTree(), state.currentNodeImage()),
        SelectionClass::CabinetsOnly);
    // A click on the current node again keeps the list, off the nodes the tree takes the selection.
    clickNode("Home\\");
    expectShown("Home\\", {"bills", "Letters"});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // Three pixels above the bottom edge lies below the last of these few nodes, so the click hits
    // none.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 3));
    EXPECT_TRUE(state.selectionFromTree());
    expectShown("Home\\", {"bills", "Letters"});
}

TEST_F(ExplorerForm, TheRightButtonChoosesTheNodeAndAsksForThePopUpMenu) {
    form->state().InitDisplay();
    tree->expandAll();
    clickNode("Home\\Letters\\");
    QSignalSpy popup(form.get(), &Form1::popupMenuRequested);
    // The right click has to make Home current as well as ask for the menu, or the menu's commands
    // would act on Letters while the pointer is on Home.
    clickNode("Home\\", Qt::RightButton);
    EXPECT_EQ(popup.count(), 1);
    expectShown("Home\\", {"bills", "Letters"});
    // Off the nodes, the menu is for the current folder.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(5, tree->viewport()->height() - 3));
    EXPECT_EQ(popup.count(), 2);
    expectShown("Home\\", {"bills", "Letters"});
}

TEST_F(ExplorerForm, ArrowKeysMoveTheListAndTheLabelWithTheHighlight) {
    homeOpenWithFocus();
    key(Qt::Key_Down);
    expectShown("Home\\bills\\", {"Report"});
    key(Qt::Key_Down);
    expectShown("Home\\Letters\\", {"2004", "apple", "!!! Call", "Report", "!!! Site", "Zebra note"});
    EXPECT_EQ(form->state().tree().imageOf("Home\\bills\\"), "folder") << "the folder left closes";
    // Two steps, by way of bills back to Home; the end of the way is what gets compared.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    expectShown("Home\\", {"bills", "Letters"});
    key(Qt::Key_Up);
    expectShown("Archive\\", {});
    EXPECT_TRUE(form->state().selectionFromTree());
}

TEST_F(ExplorerForm, EnterRefillsTheListOfTheHighlightedFolder) {
    homeOpenWithFocus();
    key(Qt::Key_Down);
    // Written to the database without telling the window, so the new row can appear only if Return
    // reads the folder again.
    addObject(db, 40, "Fresh note", "Home\\bills\\", "Memo", {{"Type", "Notes"}});
    key(Qt::Key_Return);
    expectShown("Home\\bills\\", {"Fresh note", "Report"});
}

TEST_F(ExplorerForm, HeaderClicksSortTheList) {
    form->state().InitDisplay();
    tree->expandAll();
    clickNode("Home\\Letters\\");
    QHeaderView* header = list->header();
    // The list is already sorted by name, so a click on that column turns the direction round and
    // brings Zebra note to the top.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Zebra note");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Report") << "latest first, the direction kept";
}

TEST_F(ExplorerForm, SizeControlsKeepsBothPanesWide) {
    const double width = splitter->width() * 15.0;
    const struct {
        double x;
        double used;
    } cases[] = {{600, 1500}, {1500, 1500}, {4500, 4500}, {width - 600, width - 1500}};
    // SizeControls takes x by reference and writes back the position it used: 600 comes back as
    // 1500, which is 100 pixels, and a position 600 short of the right edge comes back as 1500
    // short of it.
    for (const auto& c : cases) {
        double x = c.x;
        form->SizeControls(x);
        EXPECT_EQ(x, c.used) << c.x;
        EXPECT_NEAR(splitter->sizes().at(0), c.used / 15, 1) << c.x;
    }
    // A window narrower than both minimums together: the right edge's rule wins.
    form->resize(150, 300);
    QCoreApplication::processEvents();
    double x = 2000;
    form->SizeControls(x);
    // If the splitter is 150 pixels wide, its width is 2250 units and 2000 becomes 750, which is
    // less than the left pane's own minimum of 1500.
    EXPECT_EQ(x, splitter->width() * 15.0 - 1500);
}

TEST_F(ExplorerForm, ReleasingTheSplitterSavesWhereItWasLetGo) {
    QWidget* handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    // Positions are relative to the handle. The last argument holds the buttons still down after
    // the event, which is why a release passes NoButton.
    auto send = [&](QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, handle->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &e);
    };
    const int before = splitter->sizes().at(0);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(120, 0), Qt::LeftButton);
    EXPECT_EQ(splitter->sizes().at(0), before) << "the panes wait for the release";
    send(QEvent::MouseButtonRelease, start + QPoint(120, 0), Qt::NoButton);
    EXPECT_NEAR(splitter->sizes().at(0), before + 120, 2);
    ASSERT_TRUE(ReadPaneWidth());
    // The setting is kept in fifteenths of a pixel, so 30 is the same two-pixel allowance as
    // above.
    EXPECT_NEAR(*ReadPaneWidth(), (before + 120) * 15, 30);

    // Let go near the left edge: the layout keeps 1500, the setting keeps where it was let go.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Measured from the handle, minus the left pane's width plus 40 is about 40 pixels from the
    // splitter's left edge, roughly 600 units. The pane does not move before the release, so the
    // next line works out the same point.
    send(QEvent::MouseMove, QPoint(-splitter->sizes().at(0) + 40, start.y()), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(-splitter->sizes().at(0) + 40, start.y()), Qt::NoButton);
    // The layout's minimum of 1500 units is these 100 pixels.
    EXPECT_EQ(splitter->sizes().at(0), 100);
    EXPECT_LT(*ReadPaneWidth(), 1500);
}

using ExplorerPane = klvtest::CleanState;

TEST_F(ExplorerPane, APositionBeforeTheFirstShowWaitsForTheWidth) {
    Form1 form;
    double x = 4500;
    form.SizeControls(x);
    // Before the first show there is no final width to hold the position against, so x comes back
    // unchanged.
    EXPECT_EQ(x, 4500);
    form.resize(900, 400);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // 4500 / 15 = 300 pixels, applied once the window has its real width.
    EXPECT_EQ(klvtest::Child<QSplitter>(form, "ImgSplitter")->sizes().at(0), 300);
}
