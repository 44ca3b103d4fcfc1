// A clock that ticks on the window's thread while it lives: the window was served while the test
// waited when it ticked, as a status bar's clock shows a user.
#pragma once

#include <QObject>
#include <QTimer>

namespace klvtest {

class WindowClock {
public:
    WindowClock() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
        timer_.start(10);
    }
    // Ticks so far, one each 10 ms the window's events went on.
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    int ticks_ = 0;
};

}  // namespace klvtest
