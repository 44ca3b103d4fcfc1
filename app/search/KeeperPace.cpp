#include "app/search/KeeperPace.h"

#include <algorithm>
#include <vector>

namespace klv {

std::optional<KeeperPace::Step> KeeperPace::next(std::optional<std::chrono::steady_clock::duration> due,
                                                 bool afterWrite, bool building) const {
    const bool holdOn = gaveWayInARow_ >= kGiveWaysBeforeHolding;
    ms budget = stepTime_;
    if (due) {
        const ms left = std::chrono::duration_cast<ms>(*due);
        // Begun now, its commit would still run when the write comes, and the write would wait for
        // it: the gap after that write is the step's.
        if (!building && !afterWrite && left < needs() + kShortestStep) return std::nullopt;
        // A build leaves its commit the median room, trading a note now and then held up for the
        // rest of a commit against its pace; a built index's merges leave the longest.
        budget = std::clamp(left - (building ? reserve() : needs()), kShortestStep, budget);
    }
    if (holdOn) return Step{ms(0), kFewestKeys, true};
    return Step{budget, std::max(kFewestKeys, int(kStepKeys * budget / kStepTime)), false};
}

void KeeperPace::gaveWay() {
    stepTime_ = std::max(kShortestStep, stepTime_ / 2);
    ++gaveWayInARow_;
}

void KeeperPace::committed(const Step& step, ms held, ms commit) {
    stepTime_ = std::min(kStepTime, stepTime_ + kStepGrowth);
    gaveWayInARow_ = 0;
    if (step.holdOn) return;
    // A step that worked its whole time took its commit and its last piece of work beyond it; one
    // done before its time, its commit.
    if (tails_.size() == kTailsKept) tails_.pop_front();
    tails_.push_back(std::max(commit, held - step.budget));
}

KeeperPace::ms KeeperPace::reserve() const {
    if (tails_.empty()) return kCommitReserve;
    std::vector<ms> sorted(tails_.begin(), tails_.end());
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

KeeperPace::ms KeeperPace::needs() const {
    if (tails_.empty()) return kCommitReserve;
    return *std::max_element(tails_.begin(), tails_.end());
}

}  // namespace klv
