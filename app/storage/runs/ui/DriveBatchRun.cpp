/*
 * Puts a progress bar in front of the plain DriveBatchRun by wrapping the started callback, then
 * hands the binding on to it.
 */
#include "app/storage/runs/ui/DriveBatchRun.h"

#include <QProgressBar>
#include <utility>

#include "app/storage/runs/BatchRun.h"

namespace klv {

void DriveBatchRun(LongOperation& op, RunDriving driving, QProgressBar* bar, BarMoves moves) {
    // The dialog's own started is called last, so it finds the bar already reset and may still
    // change the run.
    driving.started = [bar, moves, started = std::move(driving.started)](BatchRun& run) {
        bar->setRange(0, run.count());
        bar->setValue(0);
        bar->show();
        if (moves == BarMoves::EachItem) run.progressed = [bar](int position) { bar->setValue(position); };
        if (started) started(run);
    };
    if (moves == BarMoves::EachBatch)
        QObject::connect(&op, &LongOperation::progressed, bar,
                         [bar](int position, int) { bar->setValue(position); });
    DriveBatchRun(op, std::move(driving));
}

}  // namespace klv
