// The frame of the one-button run dialogs: the caption follows the run, a press once it is done
// accepts the dialog and refreshes the lists, and a close asked while an item runs waits for the
// item, runs nothing after it and then closes the dialog.
#include "app/common/ui/LongOperationDialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "support/CleanState.h"

using namespace klv;

namespace {

class RunDialog : public LongOperationDialog {
public:
    RunDialog() : LongOperationDialog(nullptr) {
        button = new QPushButton(this);
        bindStartButton(button, [](LongOperationState state) { return LongOperationCaption(state, "Run"); });
        run_.begin = [] { return LongOperation::Begin::Start; };
        run_.count = [] { return 4; };
        run_.runFrom = [this](int position) {
            ran << position;
            if (during) during(position);
            return position + 1;
        };
    }
    void press() { run_.press(); }
    void runClosing() override { ++closings; }
    void runEndedByClose(LongOperation& run) override { endedByClose << &run; }
    using LongOperationDialog::lockList;

    QPushButton* button;
    QList<int> ran;
    std::function<void(int)> during;
    int closings = 0;
    QList<LongOperation*> endedByClose;
};

// A dialog that drives a second run of its own beside the start button's.
class TwoRunDialog : public RunDialog {
public:
    TwoRunDialog() {
        other.count = [] { return 3; };
        other.runFrom = [this](int position) {
            otherRan << position;
            if (duringOther) duringOther(position);
            return position + 1;
        };
        driveRun(other);
    }
    LongOperation other;
    QList<int> otherRan;
    std::function<void(int)> duringOther;
};

class RunDialogTest : public klvtest::CleanState {
protected:
    static void settle() {
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }
    RunDialog dialog;
};

}  // namespace

TEST_F(RunDialogTest, TheCaptionFollowsTheRunAndAPressWhenDoneAccepts) {
    dialog.show();
    dialog.press();
    EXPECT_EQ(dialog.button->text(), "Stop &Run");
    settle();
    EXPECT_EQ(dialog.ran, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(dialog.button->text(), "Done &Run");
    dialog.press();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.closings, 0);
}

// Closing the window and Escape take the same way: during an item the dialog stays until the item
// has returned, then goes with nothing run after it.
TEST_F(RunDialogTest, ACloseDuringAnItemWaitsForItThenClosesTheDialog) {
    for (const bool escape : {false, true}) {
        RunDialog d;
        d.show();
        bool stillShown = false;
        d.during = [&](int position) {
            if (position != 1) return;
            if (escape)
                static_cast<QDialog&>(d).reject();  // Escape
            else
                d.close();
            stillShown = d.isVisible();
        };
        d.press();
        settle();
        EXPECT_TRUE(stillShown) << escape;
        EXPECT_EQ(d.ran, (QList<int>{0, 1})) << escape;
        EXPECT_FALSE(d.isVisible()) << escape;
        EXPECT_EQ(d.result(), QDialog::Rejected) << escape;
        EXPECT_EQ(d.closings, 1) << escape;
    }
}

// Any run the dialog drives holds a close until its piece is done; the dialog then goes, having
// told which run the close ended.
TEST_F(RunDialogTest, ACloseWaitsForThePieceOfWhicheverRunIsUnderWay) {
    for (const bool escape : {false, true}) {
        TwoRunDialog d;
        d.show();
        bool stillShown = false;
        d.duringOther = [&](int position) {
            if (position != 1) return;
            if (escape)
                static_cast<QDialog&>(d).reject();
            else
                d.close();
            stillShown = d.isVisible();
        };
        d.other.press();
        settle();
        EXPECT_TRUE(stillShown) << escape;
        EXPECT_EQ(d.otherRan, (QList<int>{0, 1})) << escape;
        EXPECT_TRUE(d.ran.isEmpty()) << escape;
        EXPECT_FALSE(d.isVisible()) << escape;
        EXPECT_EQ(d.result(), QDialog::Rejected) << escape;
        EXPECT_EQ(d.endedByClose, QList<LongOperation*>{&d.other}) << escape;
        EXPECT_EQ(d.closings, 1) << escape;
    }
    // With no piece under way it goes at once.
    TwoRunDialog idle;
    idle.show();
    idle.close();
    EXPECT_FALSE(idle.isVisible());
    EXPECT_TRUE(idle.endedByClose.isEmpty());
}

TEST_F(RunDialogTest, AClosePausedGoesAtOnce) {
    dialog.show();
    dialog.during = [this](int position) {
        if (position == 0) dialog.press();
    };
    dialog.press();
    settle();
    ASSERT_EQ(dialog.state(), LongOperationState::Paused);
    EXPECT_EQ(dialog.button->text(), "Resume &Run");
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.closings, 1);
    settle();
    EXPECT_EQ(dialog.ran, QList<int>{0});
}

// The button is as wide as its widest caption from the start, so the row it shares does not jump
// when "Stop" becomes "Resume" and back.
TEST_F(RunDialogTest, TheStartButtonIsWideEnoughForEveryCaptionFromTheStart) {
    RunDialog d;
    d.show();
    const int width = d.button->minimumWidth();
    d.during = [&](int position) {
        if (position == 0) d.press();
    };
    d.press();
    EXPECT_GE(width, d.button->sizeHint().width()) << "Stop";
    settle();
    ASSERT_EQ(d.state(), LongOperationState::Paused);
    EXPECT_GE(width, d.button->sizeHint().width()) << "Resume";
    d.press();
    settle();
    ASSERT_EQ(d.state(), LongOperationState::Done);
    EXPECT_GE(width, d.button->sizeHint().width()) << "Done";
    EXPECT_EQ(d.button->minimumWidth(), width);
}

// A list locked for the run still scrolls, so results far down can be read, but a click or a
// double-click on a row neither selects nor activates it.
TEST_F(RunDialogTest, ALockedListScrollsButTakesNoChoice) {
    RunDialog d;
    auto* list = new QTreeWidget(&d);
    list->setGeometry(0, 40, 200, 80);
    for (int i = 0; i < 50; ++i) new QTreeWidgetItem(list, {QString::number(i)});
    d.show();
    QSignalSpy clicked(list, &QTreeWidget::itemClicked);
    QSignalSpy activated(list, &QTreeWidget::itemActivated);
    d.lockList(list);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(list->verticalScrollBar()->isEnabled());

    const QPoint onRow = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(activated.count(), 0);

    QWheelEvent wheel(QPointF(onRow), list->viewport()->mapToGlobal(QPointF(onRow)), {}, {0, -120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}
