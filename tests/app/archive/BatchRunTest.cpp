// The one loop of the runs that copy documents: why a run stopped is the first reason met.
#include <gtest/gtest.h>

#include "app/archive/BatchRun.h"
#include "platform/prompt/ScriptedPrompt.h"

using namespace klv;

namespace {

// Four items; the run must stop at the places a case names, each with its own reason.
class StoppingRun : public BatchRun {
public:
    struct At {
        int item = -1;            // the item whose step stops the run
        bool settle = false;      // the batch's settle stops it
        bool pieceEnded = false;  // the end of the piece does
    };
    StoppingRun(At first, At later) : BatchRun({}, RunMedia()), first_(first), later_(later) {}
    int count() const override { return 4; }

private:
    void stopAt(const At& at, int item, bool settle, bool pieceEnded, const QString& why) {
        if ((at.item >= 0 && at.item == item) || (at.settle && settle) || (at.pieceEnded && pieceEnded))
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
    void pieceEnded(int) override {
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
        int notDone;
    };
    for (const Case& c :
         {Case{"an item, then the settle", At{1, false, false}, At{-1, true, false}, 2},
          Case{"the settle, then the piece's end", At{-1, true, false}, At{-1, false, true}, 0}}) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        prompt.answer(MsgResult::OK);
        StoppingRun run(c.first, c.later);
        EXPECT_EQ(run.runFrom(0), run.count());
        EXPECT_EQ(run.stopped(), "The medium is gone.");
        EXPECT_EQ(prompt.messageTexts(), QStringList{RunStoppedMessage("The medium is gone.", c.notDone)});
        // Nothing runs, nor is told, again.
        EXPECT_EQ(run.runFrom(0), run.count());
        EXPECT_EQ(run.stopped(), "The medium is gone.");
        EXPECT_EQ(prompt.messageTexts().size(), 1);
    }
}
