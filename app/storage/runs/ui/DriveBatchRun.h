// How the dialog of archive and migrate, publish or restore drives its run (BatchRun): Stop and
// the progress bar, bound in one go.
#pragma once

class QProgressBar;

namespace klv {

class BatchRun;
class LongOperation;

// Binds run to the dialog's long operation and progress bar: Stop, or the dialog closing,
// pauses the run after the item under way and ends the wait for a document that does not read;
// the bar is shown counting the run's items from none and follows the position reached. op and
// bar must outlive the run.
void DriveBatchRun(BatchRun& run, const LongOperation& op, QProgressBar* bar);

}  // namespace klv
