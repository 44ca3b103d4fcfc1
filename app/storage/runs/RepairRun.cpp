#include "app/storage/runs/RepairRun.h"

#include <atomic>
#include <memory>
#include <utility>

#include "app/common/LongOperation.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"

namespace klv {

namespace {

// What the repair last told, written on its thread and read on the window's.
struct Told {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

}  // namespace

RepairRun::RepairRun(QString path, RepairOfFile repair)
    : BatchRun({}, RunMedia()), path_(std::move(path)), repair_(std::move(repair)) {}

void RepairRun::addItem(int) {
    const auto told = std::make_shared<Told>();
    auto work = std::make_shared<detail::WatchedCall<dao::RepairReport>>(
        [told, repair = repair_, path = path_]() -> dao::RepairReport {
            // One repair of a file at a time, and none while a repair given up still holds it.
            ClaimDocumentPath(path);
            dao::RepairWatch watch;
            watch.stop = [] { return ReadEndAsked(); };
            watch.progressed = [told](qint64 done, qint64 total) {
                told->total.store(total, std::memory_order_relaxed);
                told->done.store(done, std::memory_order_relaxed);
                NoteReadProgress();
            };
            return repair(watch);
        });
    ReadWatch watch = readWatch();
    const std::weak_ptr<WatchedWork> asked = work;
    watch.pump = [this, told, asked] {
        LongOperation::pump();
        if (pagesDone) pagesDone(told->done.load(), told->total.load());
        // Stop ends the repair at its next step, however long it still has to go.
        if (stopAsked())
            if (const auto w = asked.lock()) w->askToEnd();
    };
    const ReadGivenUp given = RunWatched(work, watch);
    if (given != ReadGivenUp::No) {
        if (given == ReadGivenUp::Stopped)
            stoppedByUser_ = true;
        else
            error_ = std::make_exception_ptr(ReadGivenUpError(path_, given, watch));
        return;
    }
    if (work->error_) {
        try {
            std::rethrow_exception(work->error_);
        } catch (const dao::DaoError& e) {
            if (e.number() == dao::jet::Cancelled && stopAsked()) {
                stoppedByUser_ = true;
                return;
            }
            error_ = work->error_;
        } catch (...) {
            error_ = work->error_;
        }
        return;
    }
    report_ = std::move(*work->result_);
}

}  // namespace klv
