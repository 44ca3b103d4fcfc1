#include "platform/dao/WriteTurns.h"

#include <QHash>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace dao::detail {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long after the program's last write a keeper stays off the lock: a run of writes (one
// transaction after another, a statement after a statement) goes on without meeting it.
constexpr auto kQuiet = 50ms;

struct Turns {
    int keepers = 0;                   // keepers holding their turn
    int refusals = 0;                  // turns a keeper asked for and was refused
    int writers = 0;                   // the program's writes under way or waiting
    int waiting = 0;                   // of them, waiting for a keeper to let go
    Clock::time_point waitingSince{};  // since when some have been waiting
    Clock::time_point lastWrite{};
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
    if (t.writers > 0 || Clock::now() - t.lastWrite < kQuiet) {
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

bool WriteTurns::programWaits(const QString& file, std::chrono::milliseconds atLeast) {
    if (waitingAnywhere.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(m);
    const auto it = files.constFind(file);
    return it != files.constEnd() && it->waiting > 0 && Clock::now() - it->waitingSince >= atLeast;
}

bool WriteTurns::programBusy(const QString& file) {
    std::lock_guard<std::mutex> lock(m);
    const auto it = files.constFind(file);
    return it != files.constEnd() && (it->writers > 0 || Clock::now() - it->lastWrite < kQuiet);
}

WriteTurns::ProgramWrite::ProgramWrite(const QString& file, std::chrono::milliseconds limit) : file_(file) {
    std::unique_lock<std::mutex> lock(m);
    Turns& t = files[file_];
    ++t.writers;
    if (t.keepers == 0) return;
    if (t.waiting++ == 0) t.waitingSince = Clock::now();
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
    t.lastWrite = Clock::now();
}

}  // namespace dao::detail
