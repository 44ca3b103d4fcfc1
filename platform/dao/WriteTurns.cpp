#include "platform/dao/WriteTurns.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace dao::detail {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long after the program's last write a keeper stays off the lock. A transaction holds its
// turn until it ends, so after a write on its own (a note added) this need only cover the
// program's steps to its next statement; after a write that came in a run (one transaction after
// another, a statement after a statement), long enough that the run goes on without meeting the
// keeper when a busy machine leaves the program's thread waiting between two writes. After a
// write on its own among writes that keep a pace, none of which a run followed, there is no
// next statement to cover: the keeper may step at once, and has the whole gap to the next write.
constexpr auto kQuiet = 10ms;
constexpr auto kQuietInRun = 50ms;
// A write begun this soon after the one before is part of a run.
constexpr auto kRunGap = 25ms;
// The program's writes keep a pace, the median of the last three gaps between their starts (a run
// counted as one write), while none of those is shorter than half of it: one gap held up (a disk
// that stalled a commit, a window busy for a moment) leaves the pace as it was. The next write is
// due a pace after the last, or as many; the pace is lost once the last is this many paces ago.
constexpr int kPaceGaps = 3;
constexpr int kPaceLostAfter = 3;

std::atomic<WriteTurns::Now> turnClock{&Clock::now};
Clock::time_point now() { return turnClock.load()(); }

struct Turns {
    int keepers = 0;   // keepers holding their turn
    int refusals = 0;  // turns a keeper asked for and was refused
    int writers = 0;   // the program's writes under way or waiting
    int waiting = 0;   // of them, waiting for a keeper to let go
    Clock::time_point lastWrite{};
    Clock::duration quiet = kQuiet;  // after the last write
    bool inRun = false;              // the write under way came in a run

    std::optional<Clock::time_point> lastStart;  // the last write begun on its own (not in a run)
    Clock::duration gaps[kPaceGaps]{};           // between the starts before it, the latest first
    int gapsKnown = 0;
    // Of those starts, the latest first: a run followed the write.
    bool runFollowed[kPaceGaps + 1]{};

    bool quietNow() const { return now() - lastWrite >= quiet; }

    void started(Clock::time_point at) {
        if (lastStart) {
            std::copy_backward(gaps, gaps + kPaceGaps - 1, gaps + kPaceGaps);
            gaps[0] = at - *lastStart;
            gapsKnown = std::min(gapsKnown + 1, kPaceGaps);
        }
        std::copy_backward(runFollowed, runFollowed + kPaceGaps, runFollowed + kPaceGaps + 1);
        runFollowed[0] = false;
        lastStart = at;
    }

    // The quiet after a write that just ended at the moment at.
    Clock::duration quietAfter(Clock::time_point at) const {
        if (inRun) return kQuietInRun;
        const bool runsFollowed =
            std::find(std::begin(runFollowed), std::end(runFollowed), true) != std::end(runFollowed);
        return !runsFollowed && nextIn(at) ? Clock::duration::zero() : Clock::duration(kQuiet);
    }

    std::optional<Clock::duration> nextIn(Clock::time_point at) const {
        if (gapsKnown < kPaceGaps) return std::nullopt;
        Clock::duration sorted[kPaceGaps];
        std::copy(gaps, gaps + kPaceGaps, sorted);
        std::sort(sorted, sorted + kPaceGaps);
        const Clock::duration pace = sorted[kPaceGaps / 2];
        if (sorted[0] <= Clock::duration::zero() || 2 * sorted[0] < pace) return std::nullopt;
        const Clock::duration since = at - *lastStart;
        if (since >= kPaceLostAfter * pace) return std::nullopt;
        return (since / pace + 1) * pace - since;
    }
};

std::mutex m;
std::condition_variable letGo;
QHash<QString, Turns> files;
// Writes of the program's waiting anywhere: a keeper asks between its keys, mostly for nothing.
std::atomic<int> waitingAnywhere{0};

}  // namespace

bool WriteTurns::keeperTakes(const QString& file) {
    std::lock_guard<std::mutex> lock(m);
    Turns& t = files[file];
    if (t.writers > 0 || !t.quietNow()) {
        ++t.refusals;
        return false;
    }
    ++t.keepers;
    return true;
}

int WriteTurns::refusals(const QString& file) {
    std::lock_guard<std::mutex> lock(m);
    return files.value(file).refusals;
}

void WriteTurns::keeperLetsGo(const QString& file) {
    {
        std::lock_guard<std::mutex> lock(m);
        Turns& t = files[file];
        if (t.keepers > 0) --t.keepers;
    }
    letGo.notify_all();
}

bool WriteTurns::programWaits(const QString& file) {
    if (waitingAnywhere.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(m);
    const auto it = files.constFind(file);
    return it != files.constEnd() && it->waiting > 0;
}

bool WriteTurns::programBusy(const QString& file) {
    std::lock_guard<std::mutex> lock(m);
    const auto it = files.constFind(file);
    return it != files.constEnd() && (it->writers > 0 || !it->quietNow());
}

std::optional<std::chrono::steady_clock::duration> WriteTurns::nextWriteIn(const QString& file) {
    std::lock_guard<std::mutex> lock(m);
    const auto it = files.constFind(file);
    if (it == files.constEnd()) return std::nullopt;
    return it->nextIn(now());
}

WriteTurns::ProgramWrite::ProgramWrite(const QString& file, std::chrono::milliseconds limit) : file_(file) {
    std::unique_lock<std::mutex> lock(m);
    Turns& t = files[file_];
    if (t.writers++ == 0) {
        const Clock::time_point at = now();
        t.inRun = at - t.lastWrite < kRunGap;
        if (t.inRun)
            t.runFollowed[0] = true;
        else
            t.started(at);
    }
    if (t.keepers == 0) return;
    ++t.waiting;
    ++waitingAnywhere;
    // A keeper that outstays the limit is left to the engine, which says "locked".
    letGo.wait_for(lock, limit, [this] { return files[file_].keepers == 0; });
    --files[file_].waiting;
    --waitingAnywhere;
}

WriteTurns::ProgramWrite::~ProgramWrite() {
    std::lock_guard<std::mutex> lock(m);
    Turns& t = files[file_];
    --t.writers;
    t.lastWrite = now();
    t.quiet = t.quietAfter(t.lastWrite);
}

WriteTurns::ScopedClock::ScopedClock(Now now) : previous_(turnClock.exchange(now)) {}

WriteTurns::ScopedClock::~ScopedClock() { turnClock.store(previous_); }

}  // namespace dao::detail
