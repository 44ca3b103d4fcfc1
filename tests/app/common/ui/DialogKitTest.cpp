// Where the dialog kit places a window that is about to open or grows, the row of OK and Cancel
// it makes, and keys bound to a control.
#include "app/common/ui/DialogKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/common/AppState.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

class Placement : public klvtest::CleanState {};
class OkAndCancel : public klvtest::CleanState {};
class ControlKeys : public klvtest::CleanState {};

// A dialog with a box above the kit's row, counting how often it was accepted and rejected.
struct RowDialog {
    explicit RowDialog(const OkCancelButtons& buttons)
        : box(new QLineEdit(&dialog)), row(MakeOkCancelRow(&dialog, buttons)) {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(box);
        layout->addLayout(row.layout);
        QObject::connect(&dialog, &QDialog::accepted, [this] { ++accepted; });
        QObject::connect(&dialog, &QDialog::rejected, [this] { ++rejected; });
    }
    QDialog dialog;
    QLineEdit* box;
    OkCancelRow row;
    int accepted = 0;
    int rejected = 0;
};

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

// How the dialog on items below was made and shown.
struct OnItemsSeen {
    int made = 0;
    QString label;
    QList<qint32> ids;
    QWidget* parent = nullptr;
    bool modal = false;
};

// A dialog shown on items, which records how it was made and shown, leaves another window active
// (as the desktop may) and then closes itself as told.
struct OnItems : QDialog {
    static inline OnItemsSeen seen;
    static inline QWidget* elsewhere = nullptr;
    OnItems(const QString& label, const QList<qint32>& ids, bool accept, QWidget* parent) : QDialog(parent) {
        seen = {seen.made + 1, label, ids, parent, false};
        QTimer::singleShot(0, this, [this, accept] {
            seen.modal = isVisible() && isModal();
            elsewhere->activateWindow();
            if (!QTest::qWaitForWindowActive(elsewhere)) ADD_FAILURE() << "another window took no focus";
            accept ? this->accept() : reject();
        });
    }
};

// A dialog on items: with none and a message for that, the message is said over the owner and
// no dialog is made; else the dialog is made of its arguments and the owner, runs modally, says
// whether it was accepted, and leaves its owner at the front.
TEST_F(Placement, ADialogOnItemsSaysWhenThereAreNoneElseRunsModallyOverItsOwner) {
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    QWidget owner;
    QWidget elsewhere;
    owner.show();
    elsewhere.show();
    OnItems::elsewhere = &elsewhere;
    struct Case {
        QList<qint32> ids;
        NoItemsMessage noItems;
        bool accept;
        bool shown;
    };
    const Case cases[] = {
        {{}, {QStringLiteral("No Items to Restore."), MsgIcon::Exclamation}, true, false},
        {{}, {}, true, true},
        {{3, 5}, {QStringLiteral("No Items to Publish.")}, true, true},
        {{3}, {QStringLiteral("No Items to Publish.")}, false, true},
    };
    for (const Case& c : cases) {
        OnItems::seen = {};
        if (!c.shown) prompt.answer(MsgResult::OK);
        const bool accepted =
            ShowDialogOn<OnItems>(c.ids, &owner, c.noItems, QStringLiteral("made"), c.ids, c.accept);
        EXPECT_EQ(accepted, c.shown && c.accept) << c.ids.size();
        EXPECT_EQ(OnItems::seen.made, c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(OnItems::seen.label, QStringLiteral("made"));
            EXPECT_EQ(OnItems::seen.ids, c.ids);
            EXPECT_EQ(OnItems::seen.parent, &owner);
            EXPECT_TRUE(OnItems::seen.modal);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
        } else {
            EXPECT_EQ(prompt.messageTexts(), QStringList{c.noItems.text});
            EXPECT_EQ(prompt.lastQuestion().icon, c.noItems.icon);
        }
    }
    EXPECT_EQ(prompt.verify(), QString());
}

// The OK and Cancel row: named and captioned as the dialog asks, at the bottom right; Cancel and
// Escape reject; Enter in a box presses OK only where OK is the default button.
TEST_F(OkAndCancel, NamedAsAskedCancelRejectsAndEnterPressesOnlyADefaultOk) {
    struct Case {
        OkCancelButtons buttons;
        const char* ok;
        const char* cancel;
        bool enterAccepts;
        bool okAccepts;
    };
    const Case cases[] = {
        {{}, "cmdOK", "cmdCancel", true, true},
        {{.okName = "Command1",
          .okCaption = QStringLiteral("&OK"),
          .okTip = QStringLiteral("Press to accept."),
          .cancelName = "Command2",
          .cancelCaption = QStringLiteral("&Cancel"),
          .cancelTip = QStringLiteral("Press to cancel and exit."),
          .okDefault = false},
         "Command1",
         "Command2",
         false,
         true},
        {{.okAccepts = false}, "cmdOK", "cmdCancel", false, false},
    };
    for (const Case& c : cases) {
        RowDialog made(c.buttons);
        auto& [dialog, box, row, accepted, rejected] = made;
        ASSERT_EQ(dialog.findChild<QPushButton*>(QLatin1String(c.ok)), row.ok) << c.ok;
        ASSERT_EQ(dialog.findChild<QPushButton*>(QLatin1String(c.cancel)), row.cancel) << c.cancel;
        EXPECT_EQ(row.ok->text(), c.buttons.okCaption);
        EXPECT_EQ(row.ok->toolTip(), c.buttons.okTip);
        EXPECT_EQ(row.cancel->text(), c.buttons.cancelCaption);
        EXPECT_EQ(row.cancel->toolTip(), c.buttons.cancelTip);
        ASSERT_EQ(row.layout->count(), 3);
        EXPECT_TRUE(row.layout->itemAt(0)->spacerItem());
        EXPECT_EQ(row.layout->itemAt(1)->widget(), row.ok);
        EXPECT_EQ(row.layout->itemAt(2)->widget(), row.cancel);

        dialog.show();
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(accepted, c.enterAccepts ? 1 : 0) << c.ok;
        dialog.show();
        row.ok->click();
        EXPECT_EQ(accepted, (c.enterAccepts ? 1 : 0) + (c.okAccepts ? 1 : 0)) << c.ok;
        dialog.show();
        row.cancel->click();
        EXPECT_EQ(rejected, 1);
        dialog.show();
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(rejected, 2);
    }
}

// A shown window grown for more content: as large as asked where the screen has room, moved as
// little as needed and never left partly off its screen.
TEST_F(Placement, AGrownWindowStaysWholeOnItsScreen) {
    QWidget probe;
    const QRect area = probe.screen()->availableGeometry();
    struct Case {
        QPoint at;  // the top left, from the area's
        QSize atLeast;
        bool stays;  // room enough where it is
    };
    for (const Case& c : {Case{QPoint(20, 20), QSize(300, 200), true},
                          Case{QPoint(area.width() - 250, area.height() - 150), QSize(400, 300), false},
                          Case{QPoint(40, 40), area.size() + QSize(200, 200), false}}) {
        QDialog window;
        window.resize(200, 100);
        window.move(area.topLeft() + c.at);
        window.show();
        const QPoint before = window.frameGeometry().topLeft();
        GrowOnScreen(&window, c.atLeast);
        const QRect grown = window.frameGeometry();
        EXPECT_TRUE(area.contains(grown)) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(window.size(), c.atLeast.boundedTo(area.size() - (grown.size() - window.size())))
            << c.at.x() << "," << c.at.y();
        if (c.stays) {
            EXPECT_EQ(grown.topLeft(), before);
        }
    }
}

// A key bound to a control runs its handler there and goes no further: Enter in a list opens,
// it does not press the dialog's default button; other keys and other controls are left alone.
TEST_F(ControlKeys, AKeyBoundToAControlIsTakenThereOnly) {
    QDialog dialog;
    auto* list = new QListWidget(&dialog);
    list->addItem(QStringLiteral("row"));
    auto* box = new QLineEdit(&dialog);
    const OkCancelRow row = MakeOkCancelRow(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(box);
    layout->addLayout(row.layout);
    int opened = 0;
    int accepted = 0;
    OnKey(list, {Qt::Key_Return, Qt::Key_Enter}, [&] { ++opened; });
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    dialog.show();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(accepted, 0);
    QTest::keyClick(list, Qt::Key_A);
    EXPECT_EQ(opened, 2);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(accepted, 1);
}

// A row whose Cancel has a handler of its own leaves rejecting to it (Escape still rejects); with
// auto-default buttons, Enter presses the focused one, else the default OK whichever has the focus.
TEST_F(OkAndCancel, CancelsOwnHandlerAndEnterOnTheFocusedButton) {
    struct Case {
        OkCancelButtons buttons;
        int rejectsByCancel;
        bool enterOnCancelRejects;
    };
    const Case cases[] = {
        {{}, 1, false},
        {{.cancelRejects = false}, 0, false},
        {{.autoDefault = true}, 1, true},
    };
    for (const Case& c : cases) {
        RowDialog made(c.buttons);
        auto& [dialog, box, row, accepted, rejected] = made;
        EXPECT_EQ(row.ok->autoDefault(), c.buttons.autoDefault);
        EXPECT_EQ(row.cancel->autoDefault(), c.buttons.autoDefault);
        dialog.show();
        row.cancel->click();
        EXPECT_EQ(rejected, c.rejectsByCancel);
        dialog.show();
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(rejected, c.rejectsByCancel + 1);

        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        row.cancel->setFocus();
        QTest::keyClick(row.cancel, Qt::Key_Return);
        EXPECT_EQ(rejected, c.rejectsByCancel + 1 + (c.enterOnCancelRejects ? 1 : 0));
        EXPECT_EQ(accepted, c.enterOnCancelRejects ? 0 : 1);
    }
}

// A row made on a page of a dialog sits on the page, and still accepts and rejects that dialog.
TEST_F(OkAndCancel, ARowOnAPageActsOnItsDialog) {
    QDialog dialog;
    auto* page = new QWidget(&dialog);
    const OkCancelRow row = MakeOkCancelRow(page);
    (new QVBoxLayout(page))->addLayout(row.layout);
    (new QVBoxLayout(&dialog))->addWidget(page);
    EXPECT_EQ(row.ok->parentWidget(), page);
    EXPECT_EQ(row.cancel->parentWidget(), page);
    dialog.show();
    row.ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    row.cancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}
