// How long work (a scan, a validation) lets the window breathe and asks whether to go on.
#pragma once

#include <QtGlobal>
#include <functional>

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

}  // namespace klv
