// The one loop of the runs that copy documents and record them in batches (archive and migrate,
// publish, restore, the synchronization): a run gives it its item step and its batch's settle,
// nothing more.
#pragma once

// The loop runs items one after another from a position, with a turn of the window's events
// after each (unless the run's limits say not), so Stop takes effect after the item under way (or
// at the next place the run may pause) and a later press resumes at the position reached. One
// call of runFrom runs one batch: it is settled (its copies on the medium and in place, then its
// rows committed durably) after a few items, after a while or once it staged so many bytes, as
// the run's limits say, when Stop is asked, when the run must stop, and before the call returns.
// The loop keeps the media the run's destinations lie on, which each copy and each commit checks
// first; the stop for a full or gone medium, said once with the items not done (in a box, unless
// the run says it otherwise); and the watch of every document read (WatchedRead.h), whose wait
// Stop ends.

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>

#include "app/storage/files/WatchedRead.h"
#include "app/storage/runs/RunMedia.h"

namespace klv {

class BatchRun {
public:
    // A batch holds at most this many items, what this long brings, or items that staged this many
    // bytes (staged()).
    struct Limits {
        int items = std::numeric_limits<int>::max();
        qint64 ms = -1;     // none
        qint64 bytes = -1;  // none
        // A turn of the window's events after each item; without it the window takes presses
        // between batches only.
        bool turnAfterEachItem = true;
    };

    virtual ~BatchRun() = default;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // The items of the run.
    virtual int count() const = 0;
    // Runs the items from position, a batch of them, and settles it; returns the position after
    // the last item run, count() once the run stopped (stopped()).
    int runFrom(int position);

    // Polled between items: the driver wants the run to pause. Also ends the wait for a document
    // that does not read.
    std::function<bool()> stopWanted;
    // After each item and after each settle: the position reached.
    std::function<void(int position)> progressed;

    // Why the run stopped before its end (a medium full or gone); empty while it has not. Said
    // once, with the items not done; what fails after the stop is counted there, not said.
    const QString& stopped() const { return stopped_; }
    // Says why the run stopped, once, counting notRun items more than those failed since.
    void tellStop(int notRun);
    // Once the run must stop, before it says why: every item it ran has been told by then, so a
    // dialog marks the rows the run will not come to.
    std::function<void()> stopping;
    // The media the run writes to, as noted when their folders were chosen.
    RunMedia& media() { return media_; }

protected:
    BatchRun(Limits limits, RunMedia media);

    // The hooks, in the order the loop calls them. A batch begins at first: what the run keeps for
    // a batch starts afresh.
    virtual void batchBegins(int first) { Q_UNUSED(first); }
    // Before a batch's items from first (at most n): what they need, read in one go.
    virtual void readAheadItems(int first, int n) {
        Q_UNUSED(first);
        Q_UNUSED(n);
    }
    // One item: checked, asked about, its copy begun, its rows left for the batch.
    virtual void addItem(int index) = 0;
    // Whether Stop may pause the run before the item at index (after the one before it). A run
    // whose items span several steps pauses only where one begins.
    virtual bool mayPauseBefore(int index) const {
        Q_UNUSED(index);
        return true;
    }
    // Whether the item at index was begun while the one before it ran (its copy under way): the
    // batch's while does not end before it, since ending there would throw that work away. A run
    // begins an item ahead only while batchTimeLeft(), so its rows wait at most one item longer.
    virtual bool begunAhead(int index) const {
        Q_UNUSED(index);
        return false;
    }
    // The batch of the items from first to end: its copies placed and its rows committed; what
    // failed is told (or counted, once the run stopped).
    virtual void settleBatch(int first, int end) = 0;
    // After a batch is settled and a stop said: next is where the run goes on.
    virtual void batchEnded(int next) { Q_UNUSED(next); }
    // Says why the run stopped, with the items not done: a box, unless the run says it its own way
    // (in its summary).
    virtual void sayStop(const QString& why, int notDone);

    // How long a document's read may go without progress; unset: the program's limit
    // (DocumentReadStall) as it is when a read begins.
    std::optional<std::chrono::milliseconds> stall;

    bool stopAsked() const { return stopWanted && stopWanted(); }
    // The batch under way has time left before its limits' while is over.
    bool batchTimeLeft() const { return limits_.ms < 0 || batchClock_.elapsed() < limits_.ms; }
    // The watch of the run's document reads: the stall limit, and Stop.
    ReadWatch readWatch() const;
    // The run must stop: the first reason is kept.
    void stop(const QString& why) {
        if (stopped_.isEmpty()) stopped_ = why;
    }
    // Empty while folder is still on the medium noted for it; else why not, and the run stops
    // (saying what could not be done first, when given).
    QString checkMedium(const QString& folder, const QString& what = QString());
    // False, and the run stops, when folder is no longer on the medium noted for it.
    bool onMedium(const QString& folder) { return checkMedium(folder).isEmpty(); }
    // A run opened anew: no reason to stop, these media.
    void restart(RunMedia media) {
        stopped_.clear();
        media_ = std::move(media);
    }

    // Items that failed once the run stopped: counted for the one message, not said each.
    void countNotDone(int items = 1) { notDone_ += items; }
    // The item under way staged this many bytes for the batch (limits' bytes).
    void staged(qint64 bytes) { staged_ += bytes; }

private:
    RunMedia media_;
    QString stopped_;
    Limits limits_;
    QElapsedTimer batchClock_;
    qint64 staged_ = 0;
    bool stopTold_ = false;
    int notDone_ = 0;
};

// A batch run whose items' news carries what became of each: the one form in which archive and
// migrate, publish and restore tell their dialogs about an item.
template <typename Outcome>
class BatchRunOf : public BatchRun {
public:
    // An item ended, or its batch's settle changed what became of it: its position and outcome.
    std::function<void(int index, const Outcome& outcome)> itemEnded;

protected:
    using BatchRun::BatchRun;
    void tellItem(int index, const Outcome& outcome) {
        if (itemEnded) itemEnded(index, outcome);
    }
};

}  // namespace klv
