// How a dialog drives its run (BatchRun) with its one start button (LongOperation): the press that
// begins, the count, each batch and Stop, bound in one go. The dialog's progress bar joins in
// through the overload in app/storage/runs/ui/DriveBatchRun.h.
#pragma once

#include <functional>

#include "app/common/LongOperation.h"

namespace klv {

class BatchRun;

struct RunDriving {
    // The dialog's run as it is now: null until one is made.
    std::function<BatchRun*()> run;
    // What a first press does: the dialog gets ready, and makes its run when it starts one. Unset:
    // the run made before the press starts, or is done at once when it has no item.
    std::function<LongOperation::Begin()> begin = {};
    // Before each batch from position: what the dialog gives its run's items, read afresh.
    std::function<void(int position)> beforeBatch = {};
    // The run starts from its beginning (after begin, with Stop bound).
    std::function<void(BatchRun& run)> started = {};
};

// Binds op to the run: a first press does begin; once a run starts, Stop (or the dialog closing)
// pauses it after the item under way and ends the wait for a document that does not read; the
// count is the run's, and each piece of op is one batch of it. op must outlive the run.
void DriveBatchRun(LongOperation& op, RunDriving driving);

}  // namespace klv
