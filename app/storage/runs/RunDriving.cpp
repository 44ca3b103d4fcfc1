/*
 * Binds a LongOperation to a run through the three callbacks set here. They share one RunDriving
 * and ask its run function for the run at each call, so a dialog may make its run late.
 */
#include "app/storage/runs/RunDriving.h"

#include <memory>
#include <utility>

#include "app/storage/runs/BatchRun.h"

namespace klv {

void DriveBatchRun(LongOperation& op, RunDriving driving) {
    const auto d = std::make_shared<const RunDriving>(std::move(driving));
    op.begin = [&op, d] {
        BatchRun* run = d->run();
        const LongOperation::Begin begun = d->begin           ? d->begin()
                                           : !run             ? LongOperation::Begin::Stay
                                           : run->count() > 0 ? LongOperation::Begin::Start
                                                              : LongOperation::Begin::Empty;
        // Asked again, since begin may have just made the run: the pointer taken above could still
        // be null, and Stop would then stay unbound.
        run = d->run();
        if (begun == LongOperation::Begin::Start && run) {
            run->stopWanted = [&op] { return op.stopRequested(); };
            if (d->started) d->started(*run);
        }
        return begun;
    };
    op.count = [d] {
        const BatchRun* run = d->run();
        return run ? run->count() : 0;
    };
    op.runFrom = [d](int position) {
        if (d->beforeBatch) d->beforeBatch(position);
        return d->run()->runFrom(position);
    };
}

}  // namespace klv
