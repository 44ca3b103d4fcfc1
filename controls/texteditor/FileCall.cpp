#include "controls/texteditor/FileCall.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/prompt/Prompt.h"

namespace vetext {

namespace {

using Clock = std::chrono::steady_clock;

// How long the window waits, taking no user input, before it shows what it waits for.
constexpr std::chrono::milliseconds kShowWaitAfter{500};
// How often the window turns while it waits.
constexpr std::chrono::milliseconds kTurn{10};

std::atomic<std::chrono::milliseconds::rep> gStall{30000};
std::atomic<FileCallClock> gClock{&Clock::now};
std::atomic<int> gUnderWay{0};

Clock::time_point now() { return gClock.load()(); }

// Kept by the call's thread and the window alike: the thread may outlive the wait.
struct Running {
    FileCall call;
    std::mutex lock;
    std::condition_variable doneReady;
    bool done = false;
};

// The busy pointer while the window waits.
class WaitPointer {
public:
    WaitPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QGuiApplication::restoreOverrideCursor(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
};

}  // namespace

FileCall::FileCall() { moved(); }

void FileCall::moved() { moved_.store(now().time_since_epoch().count(), std::memory_order_release); }

Clock::time_point FileCall::lastMoved() const {
    return Clock::time_point(Clock::duration(moved_.load(std::memory_order_acquire)));
}

bool RunOffWindow(const QString& path, std::function<void(FileCall&)> call, QObject* owner) {
    auto running = std::make_shared<Running>();
    gUnderWay.fetch_add(1);
    std::thread([running, call = std::move(call)] {
        try {
            call(running->call);
        } catch (...) {
            // The call keeps its own errors; nothing of it may end the process.
        }
        {
            const std::lock_guard<std::mutex> hold(running->lock);
            running->done = true;
        }
        running->doneReady.notify_all();
        gUnderWay.fetch_sub(1);
    }).detach();

    const WaitPointer busy;
    const Clock::time_point since = Clock::now();
    std::unique_ptr<klv::WaitNotice> notice;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(running->lock);
            if (running->doneReady.wait_for(hold, kTurn, [&] { return running->done; })) return true;
        }
        if (!notice && Clock::now() - since >= kShowWaitAfter) {
            klv::WaitRequest request;
            request.text = QStringLiteral("Waiting for the disk: ") + path;
            request.owner = owner;
            notice = klv::Prompt::instance().wait(request);
        }
        const bool cancelled = notice && notice->cancelled();
        if (cancelled || now() - running->call.lastMoved() >= std::chrono::milliseconds(gStall.load())) break;
        // Presses reach the window only once the wait with its Cancel shows.
        QCoreApplication::processEvents(notice ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    running->call.giveUp();
    notice.reset();
    klv::MsgBox(path + QStringLiteral(": the disk did not answer"), klv::MsgButtons::OK,
                klv::MsgIcon::Critical, QString(), owner);
    return false;
}

std::chrono::milliseconds SetFileCallStall(std::chrono::milliseconds stall) {
    return std::chrono::milliseconds(gStall.exchange(stall.count()));
}

FileCallClock SetFileCallClock(FileCallClock clock) { return gClock.exchange(clock ? clock : &Clock::now); }

int FileCallsUnderWay() { return gUnderWay.load(); }

}  // namespace vetext
