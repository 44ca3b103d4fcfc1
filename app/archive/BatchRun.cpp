#include "app/archive/BatchRun.h"

#include <QElapsedTimer>
#include <algorithm>

#include "app/common/LongOperation.h"
#include "platform/prompt/Prompt.h"

namespace klv {

BatchRun::BatchRun(Limits limits, RunMedia media) : limits_(limits), media_(std::move(media)) {}

int BatchRun::runFrom(int position) {
    const int total = count();
    if (position < 0 || position >= total || !stopped_.isEmpty()) return total;
    // Items run one after another, each followed by a turn of the message loop that may ask the
    // run to stop; the batch is settled every few items, and before the piece returns.
    QElapsedTimer clock;
    clock.start();
    pieceBegins(position);
    readAheadItems(position, std::min(limits_.items, total - position));
    int next = position;
    do {
        addItem(next);
        ++next;
        if (progressed) progressed(next);
        LongOperation::pump();
    } while (next < total && next - position < limits_.items &&
             (limits_.ms < 0 || clock.elapsed() < limits_.ms) && stopped_.isEmpty() && !stopAsked());
    settleBatch(position, next);
    if (progressed) progressed(next);
    tellStop(total - next);
    pieceEnded(next);
    return stopped_.isEmpty() ? next : total;
}

void BatchRun::tellStop(int notRun) {
    if (stopped_.isEmpty() || stopTold_) return;
    stopTold_ = true;
    MsgBox(RunStoppedMessage(stopped_, notDone_ + notRun), MsgButtons::OK, MsgIcon::Critical);
}

ReadWatch BatchRun::readWatch() const {
    ReadWatch watch;
    watch.stop = [this] { return stopAsked(); };
    return watch;
}

void BatchRun::stop(const QString& why) {
    if (stopped_.isEmpty()) stopped_ = why;
}

bool BatchRun::onMedium(const QString& folder) {
    const QString why = media_.checkOrNote(folder);
    if (why.isEmpty()) return true;
    stop(why);
    return false;
}

}  // namespace klv
