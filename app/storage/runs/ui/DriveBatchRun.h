// How every run's dialog drives its run (BatchRun): the press that begins, the count, each batch,
// Stop and the progress bar, bound in one go.
#pragma once

#include "app/storage/runs/RunDriving.h"

class QProgressBar;

namespace klv {

// How the bar follows the run: after each item, or after each batch.
enum class BarMoves { EachItem, EachBatch };

// DriveBatchRun (RunDriving.h), and the bar: once a run starts it is shown counting the run's items
// from none, and follows the position reached. bar must outlive op.
void DriveBatchRun(LongOperation& op, RunDriving driving, QProgressBar* bar,
                   BarMoves moves = BarMoves::EachItem);

}  // namespace klv
