// Where the dialog kit places a window that is about to open.
#include "app/common/ui/DialogKit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QScreen>

#include <stdexcept>

#include "app/common/AppState.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

class Placement : public klvtest::CleanState {};

}  // namespace

// Over the window it was opened from, wherever that window stands; on the screen's middle when
// the owner is not showing; never partly off the screen.
TEST_F(Placement, AWindowOpensCentredOnItsOwner) {
    QWidget owner;
    const QRect area = owner.screen()->availableGeometry();
    struct Case {
        QRect ownerAt;
        bool shown;
    };
    for (const Case& c : {Case{QRect(area.topLeft() + QPoint(40, 30), QSize(400, 300)), true},
                          Case{QRect(area.topLeft() + QPoint(300, 250), QSize(420, 320)), true},
                          Case{QRect(area.topLeft(), QSize(200, 150)), true},
                          Case{QRect(area.topLeft() + QPoint(40, 30), QSize(400, 300)), false}}) {
        owner.setGeometry(c.ownerAt);
        owner.setVisible(c.shown);
        QDialog window(&owner);
        window.setFixedSize(260, 180);
        CentreOnOwner(&window, &owner);
        const QRect placed = window.frameGeometry();
        EXPECT_TRUE(area.contains(placed)) << c.ownerAt.x();
        if (!c.shown) {
            EXPECT_EQ(placed.center(), area.center());
            continue;
        }
        QRect expected(QPoint(), placed.size());
        expected.moveCenter(owner.frameGeometry().center());
        if (area.contains(expected))
            EXPECT_EQ(placed.topLeft(), expected.topLeft()) << c.ownerAt.x();
        else
            EXPECT_EQ(placed.topLeft(), area.topLeft()) << c.ownerAt.x();
    }
}

// The items a dialog is shown on are the selection while it shows, and none once it is closed,
// however it ended.
TEST_F(Placement, ADialogOnTheSelectionSeesItsItemsAndLeavesNone) {
    QList<qint32> seen;
    ShowOnSelection({4, 7}, [&](const QList<qint32>& ids) {
        EXPECT_EQ(ids, (QList<qint32>{4, 7}));
        seen = appstate().SelectedObjectIds;
    });
    EXPECT_EQ(seen, (QList<qint32>{4, 7}));
    EXPECT_TRUE(appstate().SelectedObjectIds.isEmpty());
    EXPECT_THROW(ShowOnSelection({9}, [](const QList<qint32>&) { throw std::runtime_error("failed"); }),
                 std::runtime_error);
    EXPECT_TRUE(appstate().SelectedObjectIds.isEmpty());
}
