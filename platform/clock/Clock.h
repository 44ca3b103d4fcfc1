#pragma once

// The program's one clock. Everything that reads the present date or time asks
// it, so tests can fix the time or move it on (reminders, dates written into
// rows). Times are local time.

#include <QDate>
#include <QDateTime>

namespace klv {

class Clock {
public:
    // The present local date and time: the fixed time when one is set, else the
    // system time plus the offset.
    static QDateTime now();
    static QDate today();
    // now() without its milliseconds: the database keeps dates to the second.
    static QDateTime nowToTheSecond();

    // Stops the clock at a fixed local time (until reset()).
    static void setFixed(const QDateTime& when);
    // Runs the clock at the system time moved by an offset (clears a fixed time).
    static void setOffset(qint64 msecs);
    // Moves a fixed clock on, or adds to the offset of a running one.
    static void advance(qint64 msecs);
    static void reset();
    static bool isFixed();
};

// Fixes the clock for the lifetime of the guard, then lets it run again.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& when) { Clock::setFixed(when); }
    ~ScopedClock() { Clock::reset(); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace klv
