/*
 * Counts the opens and closes of one file through inotify to decide when it has been released. The
 * constructor starts the watch, so events from before the wait stay queued in the descriptor.
 * waitUntilReleased drains them, then drains again whenever the notifier fires. Its local event
 * loop ends when no open comes in time, when the file has stayed closed long enough, or when the
 * file is gone.
 */
#include "app/storage/opening/HandOverWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace klv {

struct HandOverWatch::State {
    int fd = -1;
    int opens = 0;  // opens not yet closed
    int openEvents = 0;
    bool opened = false;
    bool gone = false;

    // Takes the events waiting; false when there are none to take.
    bool drain() {
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // The descriptor is non-blocking, so an empty queue gives -1 here and ends the caller's
        // loop.
        if (n <= 0) return false;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_OPEN) {
                ++opens;
                ++openEvents;
                opened = true;
            }
            // A close may belong to an open made before the watch began, so the count stops at
            // zero.
            if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && opens > 0) --opens;
            // Events were lost: what is open now cannot be told, so count on none.
            if (e->mask & IN_Q_OVERFLOW) opens = 0;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        return true;
    }
};

HandOverWatch::HandOverWatch(const QString& path) : state_(std::make_unique<State>()) {
    state_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->fd < 0) return;
    if (::inotify_add_watch(state_->fd, QFile::encodeName(path).constData(),
                            IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF) <
        0) {
        ::close(state_->fd);
        state_->fd = -1;
    }
}

HandOverWatch::~HandOverWatch() {
    if (state_->fd >= 0) ::close(state_->fd);
}

void HandOverWatch::waitUntilReleased(const HandOverLimits& limits) {
    State& s = *state_;
    QEventLoop loop;
    QTimer firstOpen;
    firstOpen.setSingleShot(true);
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (s.fd < 0) {
        QObject::connect(&firstOpen, &QTimer::timeout, &loop, &QEventLoop::quit);
        firstOpen.start(limits.firstOpen);
        loop.exec();
        return;
    }
    // Decides after every batch of events whether the application is done.
    const auto look = [&] {
        // Reveals an open and close within one batch: opens goes 0, 1, 0, but openEvents grows
        // from 2 to 3, so a running settle timer restarts.
        const int openedBefore = s.openEvents;
        while (s.drain()) {
        }
        if (s.gone) {
            loop.quit();
        } else if (!s.opened) {
            if (!firstOpen.isActive()) firstOpen.start(limits.firstOpen);
        } else if (s.opens > 0) {
            settle.stop();
        } else if (!settle.isActive() || s.openEvents != openedBefore) {
            // Closed again: the quiet time starts afresh from the last close.
            settle.start(limits.settle);
        }
    };
    QObject::connect(&firstOpen, &QTimer::timeout, &loop, [&] {
        // An open does not stop this timer, so its timeout must not end the wait by then.
        if (!s.opened) loop.quit();
    });
    QSocketNotifier events(s.fd, QSocketNotifier::Read);
    QObject::connect(&events, &QSocketNotifier::activated, &loop, look);
    look();
    // quit() has no effect before exec(), so a file already gone must return here.
    if (s.gone || (limits.firstOpen.count() <= 0 && !s.opened)) return;
    loop.exec();
}

}  // namespace klv
