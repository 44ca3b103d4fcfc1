// The reads' clock moved by the window's thread alone: each turn of the window taken while a call
// is held moves it on by a step; otherwise it stands still. A read given up for its time was then
// given up only after the window took that many turns with the call held, so the window was
// served meanwhile however busy the machine is; and no pause of a loaded machine ends a read that
// was not held. One at a time.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>

#include "app/storage/files/WatchedRead.h"

namespace klvtest {

class TurnReadClock {
public:
    using Clock = std::chrono::steady_clock;

    // held tells whether a call is held now; it is asked on the window's thread.
    explicit TurnReadClock(std::function<bool()> held,
                           std::chrono::milliseconds step = std::chrono::milliseconds(100))
        : held_(std::move(held)), step_(step) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!held_()) return;
            ++turnsWhileHeld_;
            ticks_.fetch_add(std::chrono::duration_cast<Clock::duration>(step_).count());
        });
        timer_.start(10);
    }
    TurnReadClock(const TurnReadClock&) = delete;
    TurnReadClock& operator=(const TurnReadClock&) = delete;

    static Clock::time_point now() { return Clock::time_point(Clock::duration(ticks_.load())); }

    // The window's turns taken while a call was held.
    int turnsWhileHeld() const { return turnsWhileHeld_; }
    // The turns a read held for limit needs before it is given up.
    int turnsFor(std::chrono::milliseconds limit) const { return int(limit / step_); }

private:
    inline static std::atomic<Clock::rep> ticks_{0};
    std::function<bool()> held_;
    std::chrono::milliseconds step_;
    int turnsWhileHeld_ = 0;
    QTimer timer_;
    klv::ScopedReadClock scoped_{&TurnReadClock::now};
};

}  // namespace klvtest
