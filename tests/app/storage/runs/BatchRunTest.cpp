// The one loop of the runs that copy documents: what bounds and settles a batch, and why a run
// stopped is the first reason met.
#include <gtest/gtest.h>

#include <QObject>

#include "app/storage/runs/BatchRun.h"
#include "platform/prompt/ScriptedPrompt.h"

using namespace klv;

namespace {

// Four items; the run must stop at the places a case names, each with its own reason.
class StoppingRun : public BatchRun {
public:
    struct At {
        int item = -1;            // the item whose step stops the run
        bool settle = false;      // the batch's settle stops it
        bool batchEnded = false;  // the end of the batch does
    };
    StoppingRun(At first, At later) : BatchRun({}, RunMedia()), first_(first), later_(later) {}
    int count() const override { return 4; }

private:
    void stopAt(const At& at, int item, bool settle, bool batchEnded, const QString& why) {
        if ((at.item >= 0 && at.item == item) || (at.settle && settle) || (at.batchEnded && batchEnded))
            stop(why);
    }
    void addItem(int index) override {
        stopAt(first_, index, false, false, "The medium is gone.");
        stopAt(later_, index, false, false, "The medium is full.");
    }
    void settleBatch(int, int) override {
        stopAt(first_, -1, true, false, "The medium is gone.");
        stopAt(later_, -1, true, false, "The medium is full.");
    }
    void batchEnded(int) override {
        stopAt(first_, -1, false, true, "The medium is gone.");
        stopAt(later_, -1, false, true, "The medium is full.");
    }
    At first_, later_;
};

}  // namespace

TEST(BatchRun, ARunStoppedKeepsAndTellsTheFirstReason) {
    using At = StoppingRun::At;
    struct Case {
        const char* what;
        At first, later;
        const char* told;
    };
    for (const Case& c : {Case{"an item, then the settle", At{1, false, false}, At{-1, true, false},
                               "The medium is gone.\r\nThe run stopped: 2 items were not done."},
                          Case{"the settle, then the batch's end", At{-1, true, false}, At{-1, false, true},
                               "The medium is gone.\r\nThe run stopped: 0 items were not done."}}) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        prompt.answer(MsgResult::OK);
        StoppingRun run(c.first, c.later);
        EXPECT_EQ(run.runFrom(0), run.count());
        EXPECT_EQ(run.stopped(), "The medium is gone.");
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.told});
        // Nothing runs, nor is told, again.
        EXPECT_EQ(run.runFrom(0), run.count());
        EXPECT_EQ(run.stopped(), "The medium is gone.");
        EXPECT_EQ(prompt.messageTexts().size(), 1);
    }
}

namespace {

// Five items; says what the loop asked of it, in order, and each turn of the window's events
// that came between them.
class RecordingRun : public BatchRun {
public:
    explicit RecordingRun(Limits limits) : BatchRun(limits, RunMedia()) {}
    int count() const override { return 5; }
    int stopAt = -1;            // the item whose step stops the run
    qint64 stagedEach = 0;      // the bytes each item stages
    bool inPairs = false;       // Stop may pause the run only before an even item
    bool sayInSummary = false;  // the run says its stop itself
    QStringList asked;

private:
    void batchBegins(int first) override { asked << QString("begin %1").arg(first); }
    void readAheadItems(int first, int n) override { asked << QString("ahead %1+%2").arg(first).arg(n); }
    void addItem(int index) override {
        asked << QString("item %1").arg(index);
        if (index == stopAt) stop("The medium is gone.");
        staged(stagedEach);
        QMetaObject::invokeMethod(
            &events_, [this] { asked << "turn"; }, Qt::QueuedConnection);
    }
    bool mayPauseBefore(int index) const override { return !inPairs || index % 2 == 0; }
    void settleBatch(int first, int end) override { asked << QString("settle %1-%2").arg(first).arg(end); }
    void batchEnded(int next) override { asked << QString("ended %1").arg(next); }
    void sayStop(const QString& why, int notDone) override {
        if (!sayInSummary) return BatchRun::sayStop(why, notDone);
        asked << QString("said %1, %2 not done").arg(why).arg(notDone);
    }
    QObject events_;  // what a turn of the events would deliver, dropped with the run
};

}  // namespace

// A batch begins, reads ahead for the items it may run, runs them until it holds its
// items, its time or its bytes, Stop is asked where the run may pause or the run must stop, then
// settles them and ends; the window's events have a turn after each item unless the run says not.
TEST(BatchRun, ABatchRunsItsItemsUntilItIsFullOrStopIsAskedThenSettlesThem) {
    struct Case {
        const char* what;
        int items;
        qint64 ms;
        qint64 bytes;
        bool turns;  // a turn of the window's events after each item
        int from;
        int stopAskedAfter;  // the item after which Stop is asked
        bool inPairs;        // Stop may pause the run only before an even item
        int stopAt;          // the item whose step stops the run
        int returned;
        const char* asked;
    };
    const int all = std::numeric_limits<int>::max();
    for (const Case& c : {
             Case{"two items a batch", 2, -1, -1, false, 0, -1, false, -1, 2,
                  "begin 0|ahead 0+2|item 0|item 1|settle 0-2|ended 2"},
             Case{"the last items, fewer than a batch", 2, -1, -1, false, 3, -1, false, -1, 5,
                  "begin 3|ahead 3+2|item 3|item 4|settle 3-5|ended 5"},
             Case{"no time for a second item", all, 0, -1, false, 1, -1, false, -1, 2,
                  "begin 1|ahead 1+4|item 1|settle 1-2|ended 2"},
             Case{"25 bytes a batch, 10 an item", all, -1, 25, false, 0, -1, false, -1, 3,
                  "begin 0|ahead 0+5|item 0|item 1|item 2|settle 0-3|ended 3"},
             Case{"no bound", all, -1, -1, false, 0, -1, false, -1, 5,
                  "begin 0|ahead 0+5|item 0|item 1|item 2|item 3|item 4|settle 0-5|ended 5"},
             Case{"no bound, a turn after each item", all, -1, -1, true, 2, -1, false, -1, 5,
                  "begin 2|ahead 2+3|item 2|turn|item 3|turn|item 4|turn|settle 2-5|ended 5"},
             Case{"Stop asked", all, -1, -1, false, 0, 1, false, -1, 2,
                  "begin 0|ahead 0+5|item 0|item 1|settle 0-2|ended 2"},
             Case{"Stop asked within a pair", all, -1, -1, false, 0, 2, true, -1, 4,
                  "begin 0|ahead 0+5|item 0|item 1|item 2|item 3|settle 0-4|ended 4"},
             Case{"the run stopped", all, -1, -1, false, 0, -1, false, 1, 5,
                  "begin 0|ahead 0+5|item 0|item 1|settle 0-2|ended 2"},
             Case{"the run stopped within a pair", all, -1, -1, false, 0, -1, true, 2, 5,
                  "begin 0|ahead 0+5|item 0|item 1|item 2|settle 0-3|ended 3"},
         }) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        if (c.stopAt >= 0) prompt.answer(MsgResult::OK);
        RecordingRun run({c.items, c.ms, c.bytes, c.turns});
        run.stopAt = c.stopAt;
        run.stagedEach = 10;
        run.inPairs = c.inPairs;
        run.stopWanted = [&] {
            return c.stopAskedAfter >= 0 && run.asked.contains(QString("item %1").arg(c.stopAskedAfter));
        };
        EXPECT_EQ(run.runFrom(c.from), c.returned);
        EXPECT_EQ(run.asked.join('|'), c.asked);
        EXPECT_EQ(prompt.verify(), QString());
    }
}

// A run that says its stop itself (in its summary) is given the reason and the items not done,
// once, and no box is shown; the driver hears of the stop first, once, with every item run told.
TEST(BatchRun, ARunThatSaysItsStopItselfGetsNoBox) {
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    RecordingRun run({2, -1, -1, false});
    run.stopAt = 1;
    run.sayInSummary = true;
    run.stopping = [&] { run.asked << "stopping"; };
    EXPECT_EQ(run.runFrom(0), run.count());
    EXPECT_EQ(run.runFrom(0), run.count());
    EXPECT_EQ(
        run.asked.join('|'),
        "begin 0|ahead 0+2|item 0|item 1|settle 0-2|stopping|said The medium is gone., 3 not done|ended 2");
    EXPECT_TRUE(prompt.messageTexts().isEmpty());
    EXPECT_EQ(prompt.verify(), QString());
}
