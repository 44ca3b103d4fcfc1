// A clock that ticks on the window's thread while it lives: the window was served while the test
// waited when no pause between its ticks was long, as a status bar's clock shows a user. A window
// whose thread waits in a system call does not tick at all until the call returns.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace klvtest {

class WindowClock {
public:
    WindowClock() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = since_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        since_.start();
        timer_.start(10);
    }
    // Pauses before now no longer count.
    void restart() {
        last_ = since_.elapsed();
        longest_ = 0;
    }
    // The longest time the window's thread went without a tick, until now (ms).
    qint64 longestPause() const { return std::max(longest_, since_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace klvtest
