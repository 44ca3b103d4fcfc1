#include "app/storage/files/FileDoor.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>

#include "app/common/BusyPointer.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

using Clock = std::chrono::steady_clock;

// How long the window waits, taking no user input, before it shows what it waits for.
constexpr std::chrono::milliseconds kShowWaitAfter{500};
// How often a call that waits for the user's answer says it still moves.
constexpr std::chrono::milliseconds kAnswerTurn{100};
// Once Cancel is pressed, how long a call may go without moving before it is given up: a slow
// share whose calls each answer within it still moves, and the call ends at its next step.
constexpr std::chrono::milliseconds kCancelGrace{750};

// What the window's thread keeps of one pass through the door. A question of the call may come
// after the door returned (the call was given up and its thread came back): it then finds over.
struct DoorState {
    bool over = false;
    std::unique_ptr<WaitNotice> notice;
    bool cancelled = false;
    Clock::time_point since = Clock::now();
};

// One question of the call, asked on the window's thread while the call waits for it.
struct Question {
    std::function<void()> ask;  // refers to the waiting call's own values
    std::mutex lock;
    std::condition_variable answeredReady;
    bool answered = false;
    std::exception_ptr error;
};

// The prompt of the call's thread: every question goes to the window's thread, whose wait runs
// it. A call asked to end, or given up, gets no more questions: DoorCancelled instead.
class QuestionsToWindow : public Prompt {
public:
    QuestionsToWindow(std::shared_ptr<DoorState> state, const WatchedWork& work)
        : state_(std::move(state)), work_(work) {}

    MsgResult message(const MessageRequest& r) override {
        return ask([&] { return Prompt::instance().message(r); });
    }
    std::optional<QString> input(const InputRequest& r) override {
        return ask([&] { return Prompt::instance().input(r); });
    }
    std::optional<QStringList> files(const FileDialogRequest& r) override {
        return ask([&] { return Prompt::instance().files(r); });
    }
    std::optional<QString> folder(const FolderRequest& r) override {
        return ask([&] { return Prompt::instance().folder(r); });
    }
    std::optional<QString> secret(const SecretRequest& r) override {
        return ask([&] { return Prompt::instance().secret(r); });
    }
    std::optional<PrinterChoice> printer(const PrinterRequest& r) override {
        return ask([&] { return Prompt::instance().printer(r); });
    }
    void run(const std::function<void()>& question) {
        ask([&] {
            question();
            return true;
        });
    }

private:
    template <typename F>
    auto ask(F question) -> decltype(question()) {
        // Not even sent: the window's thread may not turn again before this thread would wait.
        if (work_.endAsked() || work_.givenUpMeanwhile()) throw DoorCancelled{};
        std::optional<decltype(question())> answer;
        auto q = std::make_shared<Question>();
        q->ask = [&] { answer.emplace(question()); };
        // The work and the question outlive the window's turn: this thread waits for it below.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [q, state = state_, work = &work_] {
                try {
                    if (state->over || work->endAsked() || work->givenUpMeanwhile()) throw DoorCancelled{};
                    // The user answers now, not the disk: the wait shows again only if the disk
                    // then keeps it waiting.
                    state->notice.reset();
                    q->ask();
                    state->since = Clock::now();
                } catch (...) {
                    q->error = std::current_exception();
                }
                {
                    const std::lock_guard<std::mutex> hold(q->lock);
                    q->answered = true;
                }
                q->answeredReady.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(q->lock);
        while (!q->answered) {
            q->answeredReady.wait_for(hold, kAnswerTurn);
            NoteReadProgress();
        }
        if (q->error) std::rethrow_exception(q->error);
        return std::move(*answer);
    }

    std::shared_ptr<DoorState> state_;
    const WatchedWork& work_;
};

class DoorWork;
// The call the reading thread runs now.
thread_local DoorWork* tDoor = nullptr;

class DoorWork : public WatchedWork {
public:
    DoorWork(QString path, std::function<void()> call, std::shared_ptr<DoorState> state)
        : path_(std::move(path)), call_(std::move(call)), questions_(std::move(state), *this) {}

    void run() override {
        try {
            if (!path_.isEmpty()) ClaimDocumentPath(path_);
        } catch (...) {
            refused = true;
            return;
        }
        Prompt* const previous = Prompt::installForThisThread(&questions_);
        tDoor = this;
        {
            const std::lock_guard<std::mutex> hold(cpuLock_);
            ticking_ = ::pthread_getcpuclockid(::pthread_self(), &cpu_) == 0;
        }
        try {
            call_();
        } catch (...) {
            error = std::current_exception();
        }
        atClaim_.reset();
        {
            const std::lock_guard<std::mutex> hold(cpuLock_);
            ticking_ = false;
        }
        tDoor = nullptr;
        Prompt::installForThisThread(previous);
    }

    // The processor time the call's thread has used, while the call runs. A thread held in a
    // system call that does not return uses none; one whose calls return, however slowly, uses a
    // little at each: the call still moves.
    std::optional<qint64> cpuTime() const {
        const std::lock_guard<std::mutex> hold(cpuLock_);
        timespec ts{};
        if (!ticking_ || ::clock_gettime(cpu_, &ts) != 0) return std::nullopt;
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // The file the call is at now, for the message of a call given up. The one it was at before
    // answered: a call given up later stalled elsewhere, and leaves it to the next.
    void at(const QString& path) {
        {
            const std::lock_guard<std::mutex> hold(atLock_);
            at_ = path;
        }
        atClaim_.reset();
        try {
            atClaim_.emplace(path);
        } catch (const FsoError&) {
            throw DiskDidNotAnswer(path);
        }
    }
    QString at() const {
        const std::lock_guard<std::mutex> hold(atLock_);
        return at_.isEmpty() ? path_ : at_;
    }

    QuestionsToWindow& questions() { return questions_; }

    // Read by the window's thread once the work is over.
    bool refused = false;  // an earlier call on the path never returned
    std::exception_ptr error;

private:
    const QString path_;
    mutable std::mutex atLock_;
    QString at_;
    std::optional<DocumentPathClaim> atClaim_;  // of the file the call is at now, on its thread
    mutable std::mutex cpuLock_;
    clockid_t cpu_{};
    bool ticking_ = false;
    const std::function<void()> call_;
    QuestionsToWindow questions_;
};

}  // namespace

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && !OnReadingThread();
}

void DoorAt(const QString& path) {
    if (tDoor) {
        tDoor->at(path);
        return;
    }
    try {
        ClaimDocumentPath(path);
    } catch (const FsoError&) {
        throw DiskDidNotAnswer(path);
    }
}

void AskOnWindowThread(const std::function<void()>& question) {
    if (tDoor)
        tDoor->questions().run(question);
    else
        question();
}

void EndIfAsked() {
    if (ReadEndAsked()) throw DoorCancelled{};
}

void RunThroughDoor(const QString& path, std::function<void()> call, const DoorWatch& watch) {
    if (!OnWindowThread()) {
        call();
        return;
    }
    // Only the first look: a path whose earlier call never returned is not tried again.
    try {
        if (!path.isEmpty()) ClaimDocumentPath(path);
    } catch (const FsoError&) {
        throw DiskDidNotAnswer(path);
    }
    BusyPointer busy;
    auto state = std::make_shared<DoorState>();
    auto work = std::make_shared<DoorWork>(path, std::move(call), state);
    bool stopped = false;
    // When the call last moved: its chunks, its questions, or its thread's time.
    std::optional<qint64> cpuSeen;
    auto progressSeen = work->moved();
    Clock::time_point lastMoved = Clock::now();
    // At each turn of the wait: notes whether the call moved, shows the wait with its Cancel when
    // the caller has no Stop of its own, and says whether to give the call up: only once it was
    // asked to stop and then stopped moving.
    const auto followAndJudgeGiveUp = [&] {
        if (const std::optional<qint64> cpu = work->cpuTime(); cpu && cpu != cpuSeen) {
            if (cpuSeen) {
                work->advance(0);
                lastMoved = Clock::now();
            }
            cpuSeen = cpu;
        }
        if (work->moved() != progressSeen) {
            progressSeen = work->moved();
            lastMoved = Clock::now();
        }
        if (watch.stop) {
            stopped = stopped || watch.stop();
        } else {
            if (!state->notice && !state->cancelled && Clock::now() - state->since >= kShowWaitAfter) {
                WaitRequest request;
                request.text = QStringLiteral("Waiting for the disk: ") + work->at();
                state->notice = Prompt::instance().wait(request);
            }
            if (state->notice && state->notice->cancelled()) {
                state->cancelled = true;
                state->notice.reset();
            }
            stopped = state->cancelled;
        }
        if (!stopped) return false;
        // Asked to end at its next step; given up only once it stopped moving.
        work->askToEnd();
        return Clock::now() - lastMoved >= kCancelGrace;
    };
    ReadWatch readWatch;
    readWatch.stop = followAndJudgeGiveUp;
    readWatch.pump = [&] {
        // Presses reach the window only where the caller takes them, or the wait with its Cancel.
        const bool input = watch.stop || state->notice;
        QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    };
    const ReadGivenUp why = RunWatched(work, readWatch);
    state->over = true;
    state->notice.reset();
    if (why != ReadGivenUp::No) throw DiskDidNotAnswer(work->at());
    if (work->refused) throw DiskDidNotAnswer(path);
    if (!work->error) return;
    if (stopped) throw DoorCancelled{};
    std::rethrow_exception(work->error);
}

bool LookThroughDoor(const QString& folder, std::function<bool()> call) {
    return UnlessNotAnswering([&] { return ThroughDoor(folder, std::move(call)); }).value_or(false);
}

}  // namespace klv
