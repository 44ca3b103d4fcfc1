// How long work (a scan, a validation) lets the window breathe and asks whether to go on.
#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

#include "app/storage/files/FileDoor.h"
#include "app/storage/files/WatchedRead.h"

namespace klv {

// Called now and then with the number of entries done so far; the window yields to its event
// loop there and shows the count. Returns false when the user asked to stop.
using WorkPace = std::function<bool(qint64 done)>;

// Calls the pace every `every` steps, and remembers a refusal so later calls stop at once.
class PaceKeeper {
public:
    explicit PaceKeeper(WorkPace pace, int every = 256) : pace_(std::move(pace)), every_(every) {}
    // One more entry done; false once the user asked to stop.
    bool step() {
        ++done_;
        if (stopped_) return false;
        if (done_ % every_ == 0) check();
        return !stopped_;
    }
    // Asks the pace now (at a folder's start, before a slow step).
    bool check() {
        if (!stopped_ && pace_ && !pace_(done_)) stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }
    qint64 done() const { return done_; }

private:
    WorkPace pace_;
    int every_;
    qint64 done_ = 0;
    bool stopped_ = false;
};

// Runs work, which steps through many entries of a disk (a folder walk, a list of documents), through
// the FileDoor on path. work gets a pace of its own for the reading thread: it counts the entries and
// stops the work once the door asks it to end. The caller's pace is asked on the window's thread
// at every turn of the wait, with the count so far, and is the door's Stop (the window's own
// Cancel). Returns what work returns.
template <typename Work>
auto PacedThroughDoor(const QString& path, const WorkPace& pace, Work work) {
    auto done = std::make_shared<std::atomic<qint64>>(0);
    DoorWatch watch;
    bool stopped = false;
    if (pace)
        watch.stop = [&] {
            stopped = stopped || !pace(done->load(std::memory_order_relaxed));
            return stopped;
        };
    return ThroughDoor(
        path,
        [work = std::move(work), done]() mutable {
            const WorkPace inner = [done](qint64 count) {
                done->store(count, std::memory_order_relaxed);
                NoteReadProgress();
                return !ReadEndAsked();
            };
            return work(inner);
        },
        watch);
}

}  // namespace klv
