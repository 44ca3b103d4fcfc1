#include "app/storage/runs/BatchRun.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

#include "app/common/LongOperation.h"
#include "platform/prompt/Prompt.h"

namespace klv {

BatchRun::BatchRun(Limits limits, RunMedia media) : media_(std::move(media)), limits_(limits) {}

ReadWatch BatchRun::readWatch() const {
    ReadWatch watch;
    if (stall) watch.stall = *stall;
    watch.stop = [this] { return stopAsked(); };
    return watch;
}

QString BatchRun::checkMedium(const QString& folder, const QString& what) {
    const QString why = media_.checkOrNote(folder);
    if (!why.isEmpty()) stop(what.isEmpty() ? why : what + QStringLiteral(" : ") + why);
    return why;
}

int BatchRun::runFrom(int position) {
    const int total = count();
    if (position < 0 || position >= total || !stopped().isEmpty()) return total;
    // Items run one after another, each followed by a turn of the message loop that may ask the
    // run to stop; the batch is settled once it is full, and before the call returns.
    batchClock_.start();
    staged_ = 0;
    // What the run's media look at on the disk, they look at under the run's watch.
    media_.watchWith(readWatch());
    batchBegins(position);
    readAheadItems(position, std::min(limits_.items, total - position));
    int next = position;
    do {
        addItem(next);
        ++next;
        if (progressed) progressed(next);
        if (limits_.turnAfterEachItem) LongOperation::pump();
    } while (next < total && next - position < limits_.items && (batchTimeLeft() || begunAhead(next)) &&
             (limits_.bytes < 0 || staged_ < limits_.bytes) && stopped().isEmpty() &&
             !(stopAsked() && mayPauseBefore(next)));
    settleBatch(position, next);
    if (progressed) progressed(next);
    tellStop(total - next);
    batchEnded(next);
    return stopped().isEmpty() ? next : total;
}

void BatchRun::tellStop(int notRun) {
    if (stopped().isEmpty() || stopTold_) return;
    stopTold_ = true;
    if (stopping) std::exchange(stopping, {})();
    sayStop(stopped(), notDone_ + notRun);
}

void BatchRun::sayStop(const QString& why, int notDone) {
    MsgBox(RunStoppedMessage(why, notDone), MsgButtons::OK, MsgIcon::Critical);
}

}  // namespace klv
