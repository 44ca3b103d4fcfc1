#include "app/common/LongStatements.h"

#include <chrono>

#include <QCoreApplication>
#include <QThread>

#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "platform/dao/Database.h"

namespace klv {

namespace {

using Clock = std::chrono::steady_clock;

// The engine asks every few thousand steps; a pause longer than this between two asks ends a
// spell of work (another statement, or the run's own work in between).
constexpr std::chrono::milliseconds kSpellGap{50};
// A statement busy this long is a long one.
constexpr std::chrono::milliseconds kLong{250};
constexpr std::chrono::milliseconds kPumpEvery{40};

}  // namespace

struct LongStatements::State {
    std::function<bool()> stop;
    Clock::time_point spellBegan{};
    Clock::time_point lastAsked{};
    Clock::time_point pumped{};

    bool check() {
        // Only the window's thread pumps its events.
        if (const QCoreApplication* app = QCoreApplication::instance();
            app && QThread::currentThread() != app->thread())
            return false;
        const Clock::time_point now = Clock::now();
        if (now - lastAsked > kSpellGap) spellBegan = now;
        lastAsked = now;
        if (now - spellBegan < kLong) return false;
        if (now - pumped >= kPumpEvery) {
            pumped = now;
            LongOperation::pump();
        }
        return stop && stop();
    }
};

LongStatements::LongStatements(std::function<bool()> stop) : state_(std::make_shared<State>()) {
    state_->stop = std::move(stop);
}

LongStatements::~LongStatements() { release(); }

void LongStatements::watch(const dao::DatabasePtr& db) {
    if (!db || watched_.contains(db)) return;
    db->SetProgressCheck([state = state_] { return state->check(); });
    watched_ << db;
}

void LongStatements::release() {
    for (const dao::DatabasePtr& db : std::as_const(watched_)) Quietly([&] { db->SetProgressCheck({}); });
    watched_.clear();
}

}  // namespace klv
