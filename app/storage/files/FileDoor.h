// The one door through which the window reaches a disk: a file-system call on a document, a
// medium (its label file included) or a destination that the window's thread would make runs on
// a reading thread instead (WatchedRead.h), while the window keeps its events.
#pragma once

// The window waits with the busy pointer: for half a second taking no user input, so that no
// second command starts under the first, then with a small wait naming the path, with Cancel
// (through the prompt layer, which tests script). A call moves while its steps, its questions or
// its thread's system calls return, however slowly. It ends when it makes no progress for the
// runs' stall limit (DocumentReadStall) or when, Cancel pressed, it does not move for a moment: it
// is given up, its thread left to return on its own, and the door throws DiskDidNotAnswer ("<path>:
// the disk did not answer"), which the handler guard shows as that one message. Until that
// thread returns, the next call on the same path is refused at once with the same error (the
// path is claimed as a document read is, ClaimDocumentPath). A call that still moves when Cancel
// is pressed (a layer component's chunks, a folder's entries) is asked to end at its next step
// (ReadEndAsked); the door then throws DoorCancelled, which nothing shows.
//
// A question the call asks (a key, a medium to mount, "Replace?") goes to the window's thread
// and is asked there while the call waits for the answer; the time the user takes is no stall.
// The call must not reach the catalogue or a window, and it holds by value what it uses: a call
// given up may run on after its caller returned. Its errors reach the caller as they were thrown.
// Off the window's thread (a run's watched step, a tool without a window) the call runs at once.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/common/HandlerGuard.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"  // DiskDidNotAnswer

namespace klv {

// The user cancelled a call that still moved; it ended at its next step. Not an error: nothing
// is shown for it (it is no std::exception, so the handler guard passes over it).
struct DoorCancelled {};

struct DoorWatch {
    // The caller's own Stop, asked on the window's thread at every turn of the wait (the scan
    // window's Cancel): with one, the window takes every press as before, and the door shows no
    // wait of its own.
    std::function<bool()> stop;
};

// True on the application's thread, where the windows live and calls go through the door.
bool OnWindowThread();

// Inside a call: ends it with DoorCancelled once its caller gave it up or asked it to end. A call
// checks before a step that changes a file, so one given up does not go on to change it.
void EndIfAsked();

// Inside a call: runs question on the window's thread, as the prompt's questions are, and waits
// for it (a window of the program's own that the prompt layer does not ask, the login window).
// Elsewhere it runs at once.
void AskOnWindowThread(const std::function<void()>& question);

// Inside a call that goes through many files (a validation of entries): the call is at path now.
// The path is claimed as the door's own is, and a call given up is said to have stalled there.
// Throws DiskDidNotAnswer naming path when an earlier call on it never returned.
void DoorAt(const QString& path);

// Runs call through the door (on the window's thread) or at once (elsewhere). An empty path
// claims nothing: the call names its files with DoorAt.
void RunThroughDoor(const QString& path, std::function<void()> call, const DoorWatch& watch = {});

// The same, with what call returns.
template <typename F>
auto ThroughDoor(const QString& path, F call, const DoorWatch& watch = {}) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        RunThroughDoor(path, std::function<void()>(std::move(call)), watch);
    } else {
        // Held by the call too: a call given up may still write its result.
        auto result = std::make_shared<std::optional<Result>>();
        RunThroughDoor(
            path, [result, call = std::move(call)]() mutable { result->emplace(call()); }, watch);
        return std::move(**result);
    }
}

// For a caller that goes on without what call (which goes through the door itself) would have
// given: its result, or nothing when the door gave the call up or the user cancelled its wait. A
// disk that did not answer is handed to notAnswered, or by default shown as the handler guard
// shows it; a Cancel says nothing. A call returning nothing gives whether it returned. Any other
// error passes.
template <typename F>
auto UnlessNotAnswering(F&& call, const std::function<void(const DiskDidNotAnswer&)>& notAnswered = {}) {
    using Result = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            call();
            return true;
        } else {
            return std::optional<Result>(call());
        }
    } catch (const DiskDidNotAnswer& e) {
        if (notAnswered)
            notAnswered(e);
        else
            ReportCurrentException(QString());
    } catch (const DoorCancelled&) {
    }
    if constexpr (std::is_void_v<Result>)
        return false;
    else
        return std::optional<Result>();
}

// A window's look at a folder it is given (the folder browser's, GetFolder.h): call through the
// door; a folder that does not answer is said so and counts as neither there nor writable.
bool LookThroughDoor(const QString& folder, std::function<bool()> call);

// How a caller whose catalogue reads stay on its own thread has the file looks between them made:
// runs call, which names path, through the door or under a run's watch, and throws as they throw.
// call holds by value what it uses: given up, it may run on after its caller returned.
using FileLook = std::function<void(const QString& path, std::function<void()> call)>;

// A run's looks: each a watched call (RunWatchedCall) under watch.
inline FileLook WatchedLook(const ReadWatch& watch) {
    return [watch](const QString& path, std::function<void()> call) {
        RunWatchedCall(path, watch, std::move(call));
    };
}

// What call returns, looked at through look; at once when look is empty.
template <typename F>
auto LookedAt(const FileLook& look, const QString& path, F call) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    if (!look) return call();
    // Held by the call too: one given up may still write its result.
    auto result = std::make_shared<std::optional<Result>>();
    look(path, [result, call = std::move(call)]() mutable { result->emplace(call()); });
    return std::move(**result);
}

namespace detail {
template <typename T>
class LetGo : public WatchedWork {
public:
    explicit LetGo(std::unique_ptr<T> held) : held_(std::move(held)) {}
    ~LetGo() override {
        if (T* held = held_.release()) std::thread([held] { delete held; }).detach();
    }
    void run() override { held_.reset(); }

private:
    std::unique_ptr<T> held_;
};
}  // namespace detail

// What reaches a disk as it goes (a document's lock, whose file lies beside the document; the lock
// files kept for reuse), held by shared pointers and let go on a reading thread: on the window's
// thread the window waits with its events served, as for a read, until the stall limit at most.
// One given up before it ran goes on a thread of its own.
template <typename T>
std::shared_ptr<T> HeldOffTheWindow(T* held) {
    return std::shared_ptr<T>(held, [](T* p) {
        if (!OnWindowThread()) {
            delete p;
            return;
        }
        RunWatched(std::make_shared<detail::LetGo<T>>(std::unique_ptr<T>(p)), ReadWatch{});
    });
}

// The same let go under a run's watch: its stall limit, and Stop, end the window's wait for it.
template <typename T>
std::shared_ptr<T> HeldOffTheWindow(T* held, ReadWatch watch) {
    return std::shared_ptr<T>(held, [watch = std::move(watch)](T* p) {
        if (!OnWindowThread()) {
            delete p;
            return;
        }
        RunWatched(std::make_shared<detail::LetGo<T>>(std::unique_ptr<T>(p)), watch);
    });
}

}  // namespace klv
