// How the index keeper's steps fit among the program's writes: how long the next step works, how
// many keys it takes at a time, whether it holds on, and whether it begins now at all.
#pragma once

// A step's transaction holds the write lock for its work and its commit; a write of the program's
// that comes meanwhile has the step rolled back while it works (the write waits for the rollback)
// but waits for the rest of a commit. Among writes that keep a pace (a note added every tenth of a
// second) a step works only until the next write is due, less what its commit and its last piece
// of work took lately: while the index is built, the median of the last few steps, so that a note
// now and then waits for the rest of a commit, and a build's step begins whatever is left of the
// gap (a gap let pass as too short costs the build more, on a busy machine, than the steps that
// then give way or hold a write up). Once the index is built, its steps (the changed keys, the
// merges the build left) have no pace to keep: they leave the longest of those, and a step begins
// only where that leaves it a moment's work, and otherwise waits for the next write to pass and
// begins as it ends, with the whole gap before it.

#include <chrono>
#include <deque>
#include <optional>

namespace klv {

class KeeperPace {
public:
    using ms = std::chrono::milliseconds;

    struct Step {
        ms budget;
        int keys;
        bool holdOn;  // not ended for a write: the write waits for it
    };

    // The next step, when the program's next write is due in due (nothing: its writes keep no
    // pace), whether a write of the program's has just passed and whether the index is being built;
    // nothing when the step should wait for the next write to pass.
    std::optional<Step> next(std::optional<std::chrono::steady_clock::duration> due, bool afterWrite,
                             bool building) const;
    // A step that gave way to a write.
    void gaveWay();
    // A step that committed: how long it held the lock, to the end of its commit, and of that how
    // long its commit took.
    void committed(const Step& step, ms held, ms commit);

    // What a step leaves before the program's next write for its commit and its last piece of work:
    // the median of those of the last steps, and the longest.
    ms reserve() const;
    ms needs() const;

private:
    ms stepTime_ = kStepTime;
    int gaveWayInARow_ = 0;
    std::deque<ms> tails_;  // of the last steps that committed, the latest last

public:
    // A step's transaction holds the write lock about this long before it commits, unless a write
    // of the program's comes. Each commit costs its flushes, so steps are not shorter; and not
    // longer, so that a commit has little to write and the changes of a step stay in the
    // connection's cache.
    static constexpr ms kStepTime{100};
    // After a step that gave way the next works half as long, down to this; after one that
    // committed, longer again by kStepGrowth: among a run of writes the steps come to fit between
    // them, and alone they are kStepTime again after a few.
    static constexpr ms kShortestStep{10};
    static constexpr ms kStepGrowth{10};
    // Keys indexed at a time within a step of kStepTime; a shorter step takes fewer at a time, so
    // that its first batch fits its time too.
    static constexpr int kStepKeys = 200;
    static constexpr int kFewestKeys = 10;
    // After this many steps in a row that gave way, the next holds on, kept to a merge piece and
    // kFewestKeys keys: work that does not fit between the program's writes (a merge piece longer
    // than their gap, a machine too busy to commit between them) would otherwise be rolled back
    // again and again.
    static constexpr int kGiveWaysBeforeHolding = 4;
    // The commit and last piece of work of a step, until steps have said.
    static constexpr ms kCommitReserve{20};
    static constexpr size_t kTailsKept = 5;
};

}  // namespace klv
