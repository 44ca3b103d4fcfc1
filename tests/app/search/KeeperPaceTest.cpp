// The index keeper's steps among the program's writes: how long the next works, whether it holds
// on, and when it waits for the program's next write to pass rather than begin.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/search/KeeperPace.h"

using namespace klv;
using ms = std::chrono::milliseconds;

namespace {

// What became of a step before the one planned: it gave way, or committed (budget, held, commit).
struct Before {
    bool gaveWay = false;
    int budget = 0;
    int held = 0;
    int commit = 0;
};

struct PaceCase {
    const char* name;
    std::vector<Before> before;
    std::optional<int> dueMs;     // the program's next write; nothing: its writes keep no pace
    bool afterWrite;              // a write of the program's has just passed
    bool building;                // the index is being built
    std::optional<int> budgetMs;  // nothing: the step waits for the write to pass
    int keys = 0;
    bool holdOn = false;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class NextStep : public ::testing::TestWithParam<PaceCase> {};

TEST_P(NextStep, FitsBeforeTheProgramsNextWriteOrWaitsForIt) {
    const PaceCase& c = GetParam();
    KeeperPace pace;
    for (const Before& b : c.before) {
        if (b.gaveWay)
            pace.gaveWay();
        else
            pace.committed(KeeperPace::Step{ms(b.budget), 0, false}, ms(b.held), ms(b.commit));
    }
    std::optional<std::chrono::steady_clock::duration> due;
    if (c.dueMs) due = ms(*c.dueMs);
    const std::optional<KeeperPace::Step> step = pace.next(due, c.afterWrite, c.building);
    if (!c.budgetMs) {
        EXPECT_FALSE(step) << step->budget.count() << " ms";
        return;
    }
    ASSERT_TRUE(step);
    EXPECT_EQ(step->budget, ms(*c.budgetMs));
    EXPECT_EQ(step->keys, c.keys);
    EXPECT_EQ(step->holdOn, c.holdOn);
}

// A built index's step: a moment's work, then a commit of this long.
Before builtStep(int commit) { return Before{false, 60, commit + 1, commit}; }

constexpr bool kBuilt = false, kBuilding = true;
constexpr bool kMidGap = false, kAfterWrite = true;
const std::optional<int> kWaits;

INSTANTIATE_TEST_SUITE_P(
    Steps, NextStep,
    ::testing::Values(
        PaceCase{"NoPace", {}, std::nullopt, kMidGap, kBuilt, 100, 200},
        // Among writes of a pace: until the next is due, less the commit's share.
        PaceCase{"EarlyInAGap", {}, 80, kMidGap, kBuilt, 60, 120},
        PaceCase{"LateInAGap", {}, 25, kMidGap, kBuilt, kWaits},
        // Right after a write, the gap is the step's however short.
        PaceCase{"RightAfterAWrite", {}, 25, kAfterWrite, kBuilt, 10, 20},
        // A build's step takes what is left of a gap, however short.
        PaceCase{"ABuildLateInAGap", {}, 25, kMidGap, kBuilding, 10, 20},
        // A step that worked its whole time leaves room for its overrun; one done before its time,
        // for its commit.
        PaceCase{
            "AfterOverruns", {{false, 60, 85, 10}, {false, 60, 85, 10}}, 80, kMidGap, kBuilding, 55, 110},
        PaceCase{
            "RoomForItsCommit", {builtStep(30), builtStep(30), builtStep(30)}, 50, kMidGap, kBuilt, 20, 40},
        PaceCase{
            "NoRoomForItsCommit", {builtStep(30), builtStep(30), builtStep(30)}, 35, kMidGap, kBuilt, kWaits},
        // A build leaves the median of the last steps' commits, a built index the longest.
        PaceCase{"ABuildLeavesTheMedian",
                 {builtStep(10), builtStep(10), builtStep(40)},
                 80,
                 kMidGap,
                 kBuilding,
                 70,
                 140},
        PaceCase{"ABuiltIndexLeavesTheLongest",
                 {builtStep(10), builtStep(10), builtStep(40)},
                 80,
                 kMidGap,
                 kBuilt,
                 40,
                 80},
        // One commit the disk held up keeps a built index's steps from the gaps' ends, and short
        // right after a write, until it is among the last no more.
        PaceCase{
            "AfterAStalledCommit", {builtStep(120), builtStep(5), builtStep(5)}, 90, kMidGap, kBuilt, kWaits},
        PaceCase{"AfterAStalledCommitRightAfterAWrite",
                 {builtStep(120), builtStep(5), builtStep(5)},
                 90,
                 kAfterWrite,
                 kBuilt,
                 10,
                 20},
        PaceCase{"AStalledCommitForgotten",
                 {builtStep(120), builtStep(5), builtStep(5), builtStep(5), builtStep(5), builtStep(5)},
                 30,
                 kMidGap,
                 kBuilt,
                 25,
                 50},
        // Giving way halves the next step; after four in a row one holds on, a short one, and once
        // the index is built it too begins only where it fits.
        PaceCase{"AfterAStepGaveWay", {{true}}, std::nullopt, kMidGap, kBuilding, 50, 100},
        PaceCase{"HoldsOnAfterFourGaveWay",
                 {{true}, {true}, {true}, {true}},
                 std::nullopt,
                 kMidGap,
                 kBuilding,
                 0,
                 10,
                 true},
        PaceCase{"HoldsOnRightAfterAWrite",
                 {{true}, {true}, {true}, {true}},
                 90,
                 kAfterWrite,
                 kBuilt,
                 0,
                 10,
                 true},
        PaceCase{"HoldsOnOnlyWhereItFits", {{true}, {true}, {true}, {true}}, 25, kMidGap, kBuilt, kWaits},
        // A step that committed after steps that gave way works longer again.
        PaceCase{"GrowsAfterACommit",
                 {{true}, {true}, {false, 25, 20, 5}},
                 std::nullopt,
                 kMidGap,
                 kBuilding,
                 35,
                 70}),
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

}  // namespace
