// The one runner of long operations: a press advances begin, stop, resume and done; pieces run
// from the event loop; presses during a piece take effect after it; the key lives for one run.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/common/LongOperation.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

class Runner : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        op.count = [this] { return items; };
        op.runFrom = [this](int position) {
            ran << position;
            if (during) during(position);
            return position + 1;
        };
    }
    void settle() {
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }

    LongOperation op;
    int items = 5;
    QList<int> ran;
    std::function<void(int)> during;
};

}  // namespace

TEST_F(Runner, APressAdvancesTheRunOneTransitionAtATime) {
    QSignalSpy closing(&op, &LongOperation::closeRequested);
    QList<LongOperationState> seen;
    QObject::connect(&op, &LongOperation::stateChanged, &op, [&](LongOperationState s) { seen << s; });
    // Stop pressed while the second item runs: it completes, the third waits.
    during = [this](int position) {
        if (position == 1) op.press();
    };
    op.press();
    settle();
    EXPECT_EQ(ran, (QList<int>{0, 1}));
    EXPECT_EQ(op.state(), LongOperationState::Paused);
    EXPECT_EQ(op.position(), 2);
    EXPECT_EQ(LongOperationCaption(op.state(), "Archive"), "Resume &Archive");
    during = {};
    op.press();
    settle();
    EXPECT_EQ(ran, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(op.state(), LongOperationState::Done);
    EXPECT_EQ(closing.count(), 0);
    op.press();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(seen, (QList<LongOperationState>{LongOperationState::Running, LongOperationState::Paused,
                                               LongOperationState::Running, LongOperationState::Done}));
}

TEST_F(Runner, AResumeDuringThePausedPieceNeverStartsASecondLoop) {
    // Stop and Resume both pressed while item 0 runs (its copy pumps the events).
    during = [this](int position) {
        if (position != 0) return;
        QTimer::singleShot(0, [this] { op.press(); });
        QTimer::singleShot(0, [this] { op.press(); });
        for (int i = 0; i < 20; ++i) LongOperation::pump();
    };
    op.press();
    settle();
    EXPECT_EQ(ran, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(op.state(), LongOperationState::Done);
}

TEST_F(Runner, BeginDecidesWhetherTheRunStarts) {
    struct Case {
        LongOperation::Begin begin;
        bool settled;
        LongOperationState state;
        int ran;
    };
    for (const Case& c : {Case{LongOperation::Begin::Stay, true, LongOperationState::NotStarted, 0},
                          Case{LongOperation::Begin::Empty, true, LongOperationState::Done, 0},
                          Case{LongOperation::Begin::Start, false, LongOperationState::NotStarted, 0},
                          Case{LongOperation::Begin::Start, true, LongOperationState::Done, 5}}) {
        SCOPED_TRACE(int(c.begin) * 10 + c.settled);
        op.reset();
        ran.clear();
        op.begin = [&] { return c.begin; };
        op.beforeRunning = [&] { return c.settled; };
        op.press();
        settle();
        EXPECT_EQ(op.state(), c.state);
        EXPECT_EQ(ran.size(), c.ran);
    }
}

TEST_F(Runner, ClosingLetsThePieceFinishAndRunsNothingAfter) {
    bool closedAtOnce = true;
    during = [&](int position) {
        if (position == 2) closedAtOnce = op.close();
    };
    op.press();
    settle();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(ran, (QList<int>{0, 1, 2}));
    EXPECT_EQ(op.state(), LongOperationState::NotStarted);
    // Paused, it ends at once.
    op.reset();
    ran.clear();
    during = [this](int position) {
        if (position == 0) op.press();
    };
    op.press();
    settle();
    EXPECT_TRUE(op.close());
    settle();
    EXPECT_EQ(ran, QList<int>{0});
}

TEST_F(Runner, TheKeyLivesForOneRunOnly) {
    op.beforeRunning = [this] {
        if (op.key().isEmpty()) op.key() = "password1";
        return true;
    };
    QStringList keys;
    during = [&](int position) {
        keys << op.key();
        if (position == 1) op.press();
    };
    op.press();
    settle();
    op.press();  // resumed with the same key, not asked again
    settle();
    EXPECT_EQ(keys, QStringList(5, "password1"));
    EXPECT_EQ(op.state(), LongOperationState::Done);
    EXPECT_TRUE(op.key().isEmpty());
    // Closed while paused: gone as well.
    op.reset();
    during = [this](int position) {
        if (position == 0) op.press();
    };
    op.press();
    settle();
    ASSERT_EQ(op.key(), "password1");
    op.close();
    EXPECT_TRUE(op.key().isEmpty());
}
