// The turns the window's thread takes while a call is held, counted on that thread as TurnReadClock
// counts them, without moving the reads' clock: a window whose thread waits in the call, or for
// it, takes none until the call is given up, however busy or idle the machine; a window served
// meanwhile takes them all along. Work of the window before the call is held (a catalogue made on
// this machine, say) does not count.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace klvtest {

class WindowTurns {
public:
    // Far fewer than a served window takes while the door waits for a call and its Cancel, even
    // on a loaded machine; more than a window that waited in the call takes once it returns.
    static constexpr int kServed = 5;

    // held tells whether a call is held now; it is asked on the window's thread.
    explicit WindowTurns(std::function<bool()> held) : held_(std::move(held)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!held_()) return;
            if (whileHeld_++ == 0) firstHeld_.start();
        });
        timer_.start(10);
    }
    WindowTurns(const WindowTurns&) = delete;
    WindowTurns& operator=(const WindowTurns&) = delete;

    // Turns before now no longer count.
    void restart() {
        whileHeld_ = 0;
        firstHeld_.invalidate();
    }
    int whileHeld() const { return whileHeld_; }
    // Milliseconds since the first of those turns (-1 before it).
    qint64 sinceFirstHeld() const { return firstHeld_.isValid() ? firstHeld_.elapsed() : -1; }

private:
    std::function<bool()> held_;
    int whileHeld_ = 0;
    QElapsedTimer firstHeld_;
    QTimer timer_;
};

}  // namespace klvtest
