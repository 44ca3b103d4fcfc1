// The editor's calls on its file, off the window's thread: a file on a share that stops answering
// holds a thread of the control's own, never the window of its host.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "controls/texteditor/VeTextCtrlGlobal.h"

class QObject;

namespace vetext {

// What a call off the window's thread shares with the window waiting for it.
class FileCall {
public:
    FileCall();
    // The call made progress (bytes read or written): its time without progress starts again.
    void moved();
    // True once the window gave the call up: the call then changes nothing more (it renames
    // nothing into place) and removes what it made.
    bool givenUp() const { return givenUp_.load(std::memory_order_acquire); }

    // By the window.
    void giveUp() { givenUp_.store(true, std::memory_order_release); }
    std::chrono::steady_clock::time_point lastMoved() const;

private:
    std::atomic<bool> givenUp_{false};
    std::atomic<std::chrono::steady_clock::rep> moved_{0};
};

// Runs call on a thread of its own while the window waits for it with its events going on: for
// half a second with no user input (no second command starts under the first), then with a wait
// naming path, with Cancel. The call is given up once Cancel is pressed or it made no progress for
// the stall limit: the window then says "<path>: the disk did not answer" and this returns false,
// the call left to its thread (it holds by value what it uses). True once the call returned.
bool RunOffWindow(const QString& path, std::function<void(FileCall&)> call, QObject* owner);

// The same, with what call returns; nothing when it was given up.
template <typename R, typename F>
std::optional<R> OffWindow(const QString& path, F call, QObject* owner) {
    // Held by the call too: a call given up may still write its result.
    auto result = std::make_shared<std::optional<R>>();
    if (!RunOffWindow(
            path, [result, call = std::move(call)](FileCall& c) mutable { result->emplace(call(c)); }, owner))
        return std::nullopt;
    return std::move(*result);
}

// For tests: how long a call may go without progress (30 seconds) and the clock that is timed by;
// each returns the one it replaces.
using FileCallClock = std::chrono::steady_clock::time_point (*)();
VETEXTCTRL_EXPORT std::chrono::milliseconds SetFileCallStall(std::chrono::milliseconds stall);
VETEXTCTRL_EXPORT FileCallClock SetFileCallClock(FileCallClock clock);
// The calls whose thread has not returned yet, those given up included.
VETEXTCTRL_EXPORT int FileCallsUnderWay();

}  // namespace vetext
