// The explorer window: its controls, clicks in its tree, header clicks, the splitter and the
// selection it reports for the command mask.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "../ExplorerFixture.h"
#include "app/common/AppState.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ui/Form1.h"
#include "app/shell/CommandState.h"
#include "support/Widgets.h"

using namespace klv;
using explorertest::ExplorerFixture;

namespace {

class Explorer : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        form = std::make_unique<Form1>();
        form->resize(900, 500);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        tree = klvtest::Child<QTreeView>(*form, "TreeView1");
        list = klvtest::Child<QTreeView>(*form, "List1");
        splitter = klvtest::Child<QSplitter>(*form, "ImgSplitter");
    }
    void TearDown() override {
        form.reset();
        ExplorerFixture::TearDown();
    }
    QString label2() const { return klvtest::Child<QLabel>(*form, "Label2")->text(); }
    QPoint at(const QString& key) {
        const QModelIndex index = form->display().tree().indexOfKey(key);
        tree->scrollTo(index);
        return tree->visualRect(index).center();
    }
    void clickNode(const QString& key, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree->viewport(), button, {}, at(key));
    }

    std::unique_ptr<Form1> form;
    QTreeView* tree = nullptr;
    QTreeView* list = nullptr;
    QSplitter* splitter = nullptr;
};

}  // namespace

TEST_F(Explorer, LoadsWithItsControlsAndTheTreeFilled) {
    EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::Explorer);
    EXPECT_EQ(form->windowTitle(), "Ledgerly");
    EXPECT_EQ(klvtest::Child<QLabel>(*form, "Label1")->text(), "All Cabinets");
    EXPECT_EQ(label2(), "Archive\\") << "the path of node 1; the list stays empty";
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(tree->model()->rowCount(), 2);
    const int widths[] = {2500, 1000, 1500, 1250, 7000};
    for (int c = 0; c < 5; ++c) {
        if (c == 2) continue;
        EXPECT_EQ(list->columnWidth(c), qRound(widths[c] / 15.0)) << c;
    }
    // "Date" is at least its designed width and shows a date with its time whole.
    const QString dated = FormatGeneralDate(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)));
    EXPECT_GE(list->columnWidth(2), qRound(widths[2] / 15.0));
    EXPECT_GT(list->columnWidth(2), list->fontMetrics().horizontalAdvance(dated));
    EXPECT_TRUE(list->isColumnHidden(5));
    EXPECT_TRUE(list->isColumnHidden(6));
    EXPECT_EQ(splitter->toolTip(), "Resize the controls");
    QAbstractItemModelTester treeCheck(tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester listCheck(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    form->InitDisplay();

    form.reset();
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::Explorer) << "unloading clears the bit";
}

TEST_F(Explorer, AClickInTheTreeMakesTheNodeCurrent) {
    form->InitDisplay();
    tree->expandAll();
    QSignalSpy commands(form.get(), &Form1::commandStateNeeded);
    clickNode("Home\\Letters\\");
    EXPECT_EQ(label2(), "Home\\Letters\\");
    EXPECT_EQ(list->model()->rowCount(), 6);
    EXPECT_TRUE(appstate().SelectionFromTree);
    EXPECT_GE(commands.count(), 1);
    EXPECT_EQ(form->treeNodeImage(), "ofolder");

    // A click in the list puts the selection there; the tree's node stays current.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(3, 0)).center());
    EXPECT_FALSE(appstate().SelectionFromTree);
    EXPECT_EQ(form->selectedIconKeys(), QStringList{".DOC"});
    EXPECT_EQ(form->selectedObjectIds(), QList<qint32>{10});
    ListSelectionState lists;
    lists.explorerKeys = form->selectedIconKeys();
    lists.treeNodeKey = form->treeNodeImage();
    EXPECT_EQ(ClassifySelection(lists.explorerKeys, true, appstate().SelectionFromTree, lists.treeNodeKey),
              SelectionClass::ItemsSelected);

    // Back in the tree: the list's selection is dropped.
    clickNode("Home\\");
    EXPECT_TRUE(form->selectedIconKeys().isEmpty());
    EXPECT_EQ(ClassifySelection(form->selectedIconKeys(), true, appstate().SelectionFromTree,
                                form->treeNodeImage()),
              SelectionClass::CabinetsOnly);
}

TEST_F(Explorer, TheRightButtonAsksForThePopUpMenu) {
    form->InitDisplay();
    QSignalSpy popup(form.get(), &Form1::popupMenuRequested);
    clickNode("Home\\", Qt::RightButton);
    EXPECT_EQ(popup.count(), 1);
    EXPECT_EQ(label2(), "Archive\\") << "the right button makes no node current";
}

TEST_F(Explorer, EnterFillsTheListForTheSelectedNode) {
    form->InitDisplay();
    tree->expandAll();
    tree->setCurrentIndex(form->display().tree().indexOfKey("Home\\bills\\"));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(label2(), "Archive\\") << "the label stays";
}

TEST_F(Explorer, HeaderClicksSortTheList) {
    form->InitDisplay();
    tree->expandAll();
    clickNode("Home\\Letters\\");
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Zebra note");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Report") << "latest first, the direction kept";
}

TEST_F(Explorer, SizeControlsKeepsBothPanesWide) {
    const double width = splitter->width() * 15.0;
    const struct {
        double x;
        double used;
    } cases[] = {{600, 1500}, {1500, 1500}, {4500, 4500}, {width - 600, width - 1500}};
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
    EXPECT_EQ(x, splitter->width() * 15.0 - 1500);
}

TEST_F(Explorer, ReleasingTheSplitterSavesWhereItWasLetGo) {
    QWidget* handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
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
    EXPECT_NEAR(*ReadPaneWidth(), (before + 120) * 15, 30);

    // Let go near the left edge: the layout keeps 1500, the setting keeps where it was let go.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(-splitter->sizes().at(0) + 40, start.y()), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(-splitter->sizes().at(0) + 40, start.y()), Qt::NoButton);
    EXPECT_EQ(splitter->sizes().at(0), 100);
    EXPECT_LT(*ReadPaneWidth(), 1500);
}

using ExplorerPane = klvtest::CleanState;

TEST_F(ExplorerPane, APositionBeforeTheFirstShowWaitsForTheWidth) {
    Form1 form;
    double x = 4500;
    form.SizeControls(x);
    EXPECT_EQ(x, 4500);
    form.resize(900, 400);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(klvtest::Child<QSplitter>(form, "ImgSplitter")->sizes().at(0), 300);
}
