#include "app/storage/runs/ui/DriveBatchRun.h"

#include <QProgressBar>

#include "app/common/LongOperation.h"
#include "app/storage/runs/BatchRun.h"

namespace klv {

void DriveBatchRun(BatchRun& run, const LongOperation& op, QProgressBar* bar) {
    run.stopWanted = [&op] { return op.stopRequested(); };
    run.progressed = [bar](int position) { bar->setValue(position); };
    bar->setRange(0, run.count());
    bar->setValue(0);
    bar->show();
}

}  // namespace klv
