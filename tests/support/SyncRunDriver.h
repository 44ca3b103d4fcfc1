// A synchronization run driven as its wizard drives it, outside any window, for the tests.
#pragma once

#include "app/sync/DifferenceModel.h"
#include "app/sync/run/SyncRun.h"

namespace klvtest {

// The checked rows of model run as the wizard runs them: the run opens; when it refuses, the
// wizard shows why and runs nothing, so the summary has nothing done and the refusal as its one
// line; else every row runs, a piece at a time, and the run closes.
inline klv::SyncRunSummary RunSyncRows(const klv::SyncSides& sides, const klv::DifferenceModel& model) {
    klv::SyncRun run(sides, model);
    if (const QString refusal = run.open(); !refusal.isEmpty()) {
        klv::SyncRunSummary refused;
        refused.messages << refusal;
        return refused;
    }
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    run.close();
    return run.summary();
}

}  // namespace klvtest
