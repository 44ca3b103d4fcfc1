// The one binding of a dialog's start button to its run: the first press, the count and each
// batch from the run, and Stop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "app/storage/runs/BatchRun.h"
#include "app/storage/runs/RunDriving.h"

using namespace klv;

namespace {

// Items run two a batch; each says whether Stop was wanted when it ran.
class CountingRun : public BatchRun {
public:
    explicit CountingRun(int items) : BatchRun({2, -1, -1, false}, RunMedia()), items_(items) {}
    int count() const override { return items_; }
    QStringList asked;
    std::function<void(int index)> during;  // what comes while an item runs

private:
    void addItem(int index) override {
        if (during) during(index);
        asked << QString("item %1%2").arg(index).arg(stopAsked() ? " stop" : "");
    }
    void settleBatch(int, int) override {}
    int items_;
};

// Presses the button and runs the window's events until the run rests.
void pressAndRest(LongOperation& op) {
    op.press();
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < 5000 && op.state() == LongOperationState::Running);
}

}  // namespace

// What the first press does, by what the dialog's begin says and the run it made: the run's own
// count decides how far the button goes, whatever list the dialog keeps.
TEST(RunDriving, TheFirstPressBeginsAndTheRunsCountAndBatchesDrive) {
    struct Case {
        const char* what;
        bool withBegin;               // the dialog gets ready on the press; else the run is made before
        LongOperation::Begin begins;  // what its begin says
        int items;                    // of the run made (-1: none)
        LongOperationState after;
        const char* asked;
        const char* batches;  // the positions each batch started at
        int started;          // times the run was told it starts
    };
    for (const Case& c : {
             Case{"a run of five made by begin", true, LongOperation::Begin::Start, 5,
                  LongOperationState::Done, "item 0|item 1|item 2|item 3|item 4", "0 2 4", 1},
             Case{"begin says stay", true, LongOperation::Begin::Stay, 5, LongOperationState::NotStarted, "",
                  "", 0},
             Case{"begin says there is nothing", true, LongOperation::Begin::Empty, -1,
                  LongOperationState::Done, "", "", 0},
             Case{"a run made before the press",
                  false,
                  {},
                  3,
                  LongOperationState::Done,
                  "item 0|item 1|item 2",
                  "0 2",
                  1},
             Case{"a run of none made before", false, {}, 0, LongOperationState::Done, "", "", 0},
             Case{"no run at all", false, {}, -1, LongOperationState::NotStarted, "", "", 0},
         }) {
        SCOPED_TRACE(c.what);
        LongOperation op;
        std::unique_ptr<CountingRun> run;
        if (!c.withBegin && c.items >= 0) run = std::make_unique<CountingRun>(c.items);
        QStringList batches;
        int started = 0;
        RunDriving driving{[&] { return run.get(); }};
        if (c.withBegin)
            driving.begin = [&] {
                if (c.items >= 0) run = std::make_unique<CountingRun>(c.items);
                return c.begins;
            };
        driving.beforeBatch = [&](int position) { batches << QString::number(position); };
        driving.started = [&](BatchRun& r) {
            EXPECT_EQ(&r, run.get());
            ++started;
        };
        DriveBatchRun(op, driving);
        pressAndRest(op);
        EXPECT_EQ(op.state(), c.after);
        EXPECT_EQ(run ? run->asked.join('|') : QString(), c.asked);
        EXPECT_EQ(batches.join(' '), c.batches);
        EXPECT_EQ(started, c.started);
    }
}

// Stop, pressed while a batch runs, reaches the run: it pauses after the item under way, and
// Resume goes on from there.
TEST(RunDriving, StopReachesTheRun) {
    LongOperation op;
    CountingRun run(4);
    DriveBatchRun(op, {[&] { return &run; }});
    // Pressed while the first item runs: the item sees it, and the run rests after it.
    run.during = [&](int index) {
        if (index == 0) op.press();
    };
    op.press();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && op.state() != LongOperationState::Paused)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(op.state(), LongOperationState::Paused);
    EXPECT_EQ(run.asked, QStringList{"item 0 stop"});
    EXPECT_EQ(op.position(), 1);
    pressAndRest(op);
    EXPECT_EQ(op.state(), LongOperationState::Done);
    EXPECT_EQ(run.asked, QStringList({"item 0 stop", "item 1", "item 2", "item 3"}));
}
