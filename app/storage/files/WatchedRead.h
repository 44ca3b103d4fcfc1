// Document reads done off the window's thread and watched: the one way every run reads a
// document (its open included), so that a read that never returns holds neither run nor window.
#pragma once

// A document may lie on a share that stops answering, and then an open or a read of it blocks
// in the kernel for good. A run hands such work to a few reading threads kept for it and waits
// with the window answering (it pumps). Each read is timed from its own start, never from when
// it was handed over: a read waiting for a thread is not blamed for the one that holds it. A
// read that made no progress for the watch's limit is given up, and so is one that has not
// moved for a moment once Stop was asked; the caller goes on at once. The thread of a read given
// up is left to it (another takes its place) and is never joined, not even at exit; the work
// cleans up what it made (a temporary) when its call returns, if it ever does, and what a
// process that ended meanwhile left is taken by the next start's clean-up of temporaries.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/fso/Fso.h"

namespace klv {

// The file calls a document read makes, for tests to stand in for: opening the document,
// reading it, flushing a copy's data to the medium before it is renamed into place (0 or an
// errno), and reading up to size bytes only to have them read (a look ahead), which need not copy
// them out. open, read and readAndDrop return as the system calls do, with errno set. inMemory
// tells whether the system holds every page of an open file of size bytes already, so that a look
// ahead need not read it (false when it cannot tell). copyRange copies up to size bytes from one
// open file to another by the kernel, as copy_file_range does; empty, copies read by hand.
struct DocumentFileCalls {
    std::function<int(const QByteArray& path, int flags)> open{};
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read{};
    std::function<int(int fd, const QString& temp, const QString& placed)> flush{};
    std::function<ssize_t(int fd, std::size_t size)> readAndDrop{};
    std::function<bool(int fd, qint64 size)> inMemory{};
    std::function<ssize_t(int in, int out, std::size_t size)> copyRange{};
};

// The calls in place now.
DocumentFileCalls CurrentDocumentFileCalls();

// Puts calls in place while it lives; an empty member keeps the call before it, except that a read
// stood in for also stands in for readAndDrop unless that is given too, a read or readAndDrop
// stood in for makes inMemory say no unless that is given too, and a read stood in for makes
// copies read by hand unless copyRange is given too.
class ScopedDocumentFileCalls {
public:
    explicit ScopedDocumentFileCalls(DocumentFileCalls calls);
    ~ScopedDocumentFileCalls();
    ScopedDocumentFileCalls(const ScopedDocumentFileCalls&) = delete;
    ScopedDocumentFileCalls& operator=(const ScopedDocumentFileCalls&) = delete;

private:
    DocumentFileCalls previous_;
};

// How long a read may go without progress before it is given up: 30 seconds, or what a test
// set for its lifetime.
std::chrono::milliseconds DocumentReadStall();
class ScopedDocumentReadStall {
public:
    explicit ScopedDocumentReadStall(std::chrono::milliseconds stall);
    ~ScopedDocumentReadStall();
    ScopedDocumentReadStall(const ScopedDocumentReadStall&) = delete;
    ScopedDocumentReadStall& operator=(const ScopedDocumentReadStall&) = delete;

private:
    std::chrono::milliseconds previous_;
};

// The clock reads are timed by: the steady clock, or what a test set for its lifetime (so a test
// of a 30-second limit need not wait 30 seconds).
using ReadClock = std::chrono::steady_clock::time_point (*)();
class ScopedReadClock {
public:
    explicit ScopedReadClock(ReadClock clock);
    ~ScopedReadClock();
    ScopedReadClock(const ScopedReadClock&) = delete;
    ScopedReadClock& operator=(const ScopedReadClock&) = delete;

private:
    ReadClock previous_;
};

// How long a read may wait, and what asks it to give up.
struct ReadWatch {
    // A read that made no progress for this long is given up.
    std::chrono::milliseconds stall = DocumentReadStall();
    // True once the run is asked to stop (on the caller's thread): a read that has not moved for
    // a moment is given up.
    std::function<bool()> stop;
    // What the caller's thread does at each turn of its wait; empty: the window repaints and takes
    // presses (LongOperation::pump).
    std::function<void()> pump;
};

// The watch for work that puts what is complete on the medium (a batch's flushes and renames, a
// commit's flushes): its stall limit and pump, without Stop, which keeps what is complete.
inline ReadWatch KeepingWhatIsComplete(ReadWatch watch) {
    watch.stop = {};
    return watch;
}

// Why a watched read ended early; the work was given up and left to its thread.
enum class ReadGivenUp { No, Stalled, Stopped };

// What follows a document's name when its read was given up: ": reading it made no progress for
// 30 seconds." or ": reading it was stopped.".
QString ReadGivenUpText(ReadGivenUp why, const ReadWatch& watch);

// The error of a read given up, which says why: its own (behindAnother false), or that of another
// read holding the document, which it waited behind or found so (ClaimDocumentRead). Callers tell
// these apart by what the error carries, never by its text.
class ReadWasGivenUp : public FsoError {
public:
    ReadWasGivenUp(const QString& description, ReadGivenUp why, bool behindAnother)
        : FsoError(fsoerr::DeviceIOError, description), why_(why), behindAnother_(behindAnother) {}
    ReadGivenUp why() const { return why_; }
    bool behindAnother() const { return behindAnother_; }

private:
    ReadGivenUp why_;
    bool behindAnother_;
};

// The error an item fails with when the read of document was given up.
ReadWasGivenUp ReadGivenUpError(const QString& document, ReadGivenUp why, const ReadWatch& watch);
class WatchedWork;
// The same for the work that was given up: when it was writing a file then (WritingTo), that file
// and ": writing it was stopped." or ": writing it made no progress for 30 seconds.".
ReadWasGivenUp ReadGivenUpError(const QString& document, ReadGivenUp why, const ReadWatch& watch,
                                const WatchedWork& work);

// Work done on a reading thread while the caller waits with its window answering.
class WatchedWork {
public:
    WatchedWork();
    virtual ~WatchedWork() = default;
    // On the reading thread; calls advance() as it goes. Keeps its own errors.
    virtual void run() = 0;
    // On the reading thread, after run() returned, when the caller gave the work up meanwhile:
    // what run() made and nobody will take goes (a temporary). Work given up before it started
    // never runs.
    virtual void givenUp() {}

    // Bytes moved: the work is making progress.
    void advance(qint64 bytes);
    // True once the caller gave the work up: it leaves what cannot be undone (a rename into place).
    bool givenUpMeanwhile() const { return givenUp_.load(std::memory_order_acquire); }
    // The caller asks a work that still moves to end at its next step (ReadEndAsked); one that
    // does not move is given up as ever.
    void askToEnd() { endAsked_.store(true, std::memory_order_release); }
    bool endAsked() const { return endAsked_.load(std::memory_order_acquire); }
    // Asked to end or given up: what ReadEndAsked tells on its thread.
    bool endWanted() const { return endAsked() || givenUpMeanwhile(); }
    qint64 progress() const { return progress_.load(std::memory_order_relaxed); }
    // When the work last made progress, or started.
    std::chrono::steady_clock::time_point moved() const;
    // By the readers: the work is taken up (its time is counted from now), or given up.
    void started();
    void markGivenUp();
    // The file the work was writing when it was given up (WritingTo); empty: it was reading.
    QString stalledWriting() const;

private:
    friend class WritingTo;
    mutable std::mutex writingLock_;
    QString writing_;
    QString stalledWriting_;
    std::atomic<bool> givenUp_{false};
    std::atomic<bool> endAsked_{false};
    std::atomic<qint64> progress_{0};
    std::atomic<std::chrono::steady_clock::rep> moved_{0};
};

// Inside a watched work: while it lives the work writes path (a copy's temporary, its flush), so
// that a work given up meanwhile is said to have stalled writing it, not reading.
class WritingTo {
public:
    explicit WritingTo(const QString& path);
    ~WritingTo();
    WritingTo(const WritingTo&) = delete;
    WritingTo& operator=(const WritingTo&) = delete;

private:
    WatchedWork* work_;
    QString before_;
};

// Inside a watched work: while it lives, the calls a layer component makes on its output file
// (which it tells, ComponentAtOutput) are the writing of path, the copy as the user knows it rather
// than its temporary; the component's reads of its input stay the reading. Off a reading thread it
// does nothing.
class ComponentOutputIs {
public:
    explicit ComponentOutputIs(const QString& path);
    ~ComponentOutputIs();
    ComponentOutputIs(const ComponentOutputIs&) = delete;
    ComponentOutputIs& operator=(const ComponentOutputIs&) = delete;

private:
    QString before_;
};

// Told by a layer component on this thread: its calls on its output begin (true) or end (false).
// Inside ComponentOutputIs they are the work's writing (WritingTo); elsewhere nothing is noted.
void ComponentAtOutput(bool at);

// A group of reads started on the reading threads and waited for by the caller: the copies of a
// batch, say. Every wait lets the window repaint and take presses.
class WatchedReads {
public:
    explicit WatchedReads(ReadWatch watch = {});
    // Never waits: a read still under way is given up and left to its thread.
    ~WatchedReads();
    WatchedReads(const WatchedReads&) = delete;
    WatchedReads& operator=(const WatchedReads&) = delete;

    // Hands the work to a reading thread (or queues it) and returns its number in the group.
    // waitedForAtOnce: the caller waits for it now (a look through the door, say), so it goes
    // before the reads queued, whose callers wait for them later (a batch's copies).
    int start(std::shared_ptr<WatchedWork> work, bool waitedForAtOnce = false);
    // The same, in order behind read index of before: the thread that runs it takes this one up
    // as soon as it is over, straight on, with no thread woken for it (a run's next copy behind
    // the one under way). Handed to a thread of its own, as start() does, when that read is not
    // running and moving now, or once it is given up or stops moving for a moment.
    int follow(std::shared_ptr<WatchedWork> work, const WatchedReads& before, int index);
    // Waits for read index: No once it finished (its results are its own), else why it was
    // given up.
    ReadGivenUp wait(int index);
    // Waits for every read started.
    void waitAll();
    // Whether read index finished (not given up), and why it was given up (No while it was not).
    bool finished(int index) const;
    ReadGivenUp givenUp(int index) const;
    // The caller is done with read index: unless it finished it is given up (its work then
    // cleans up after itself on its thread). True when it had finished: what it made is the
    // caller's to keep or remove.
    bool release(int index);
    int count() const { return int(reads_.size()); }
    const ReadWatch& watch() const { return watch_; }

    struct Read;

private:
    int hand(std::shared_ptr<WatchedWork> work, bool first, const std::shared_ptr<Read>& after);
    ReadWatch watch_;
    std::vector<std::shared_ptr<Read>> reads_;
};

// Runs one piece of work as a group of its own and waits for it. On a reading thread itself it
// runs the work at once: a read never waits for another read's thread.
ReadGivenUp RunWatched(const std::shared_ptr<WatchedWork>& work, const ReadWatch& watch);

// Runs call as a watched work (RunWatched) and returns what it returns: a look at a document or a
// medium inside a run's item step (a stat, a label file, a header), which may block for good on a
// share that stopped answering, so the stall limit and Stop end its wait as they end a read's.
// Its errors are thrown here as they were thrown there. Given up, it throws ReadGivenUpError
// naming path, and call is left to its thread: it holds by value what it uses.
template <typename F>
auto RunWatchedCall(const QString& path, const ReadWatch& watch, F call) -> std::invoke_result_t<F&>;

namespace detail {
template <typename R>
class WatchedCall : public WatchedWork {
public:
    explicit WatchedCall(std::function<R()> call) : call_(std::move(call)) {}
    void run() override {
        try {
            if constexpr (std::is_void_v<R>)
                call_();
            else
                result_.emplace(call_());
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    std::function<R()> call_;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result_;
    std::exception_ptr error_;
};
}  // namespace detail

template <typename F>
auto RunWatchedCall(const QString& path, const ReadWatch& watch, F call) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    auto work = std::make_shared<detail::WatchedCall<R>>(std::move(call));
    if (const ReadGivenUp why = RunWatched(work, watch); why != ReadGivenUp::No)
        throw ReadGivenUpError(path, why, watch);
    if (work->error_) std::rethrow_exception(work->error_);
    if constexpr (!std::is_void_v<R>) return std::move(*work->result_);
}

// One document is read by one thread at a time. A second read of a file while one is under way
// only waits behind it; and after a read that never returns (a share that stopped answering) it
// would hold its thread in the kernel beyond any kill, for an open there may wait, unkillably,
// for the pages the first read holds. So each read claims its document, known by its device and
// inode whatever path reached it, before it opens it.
//
// Claims the document st describes (path names it in errors) for the work on this reading thread,
// until its run returns. While another work reads it this waits, that work's progress counting as
// this one's, so waiting behind a healthy read is never taken for a stall. Throws ReadWasGivenUp
// naming path: ": an earlier read of it has not returned." when the read that holds it had been
// given up (its thread is still in the call); the text of a read given up (ReadGivenUpText) when
// that read is given up while this one waits, or this one is. A work asked to end waits no longer:
// ECANCELED's error. Off a reading thread nothing is claimed; only the first check is made.
void ClaimDocumentRead(const QString& path, const struct stat& st);

// The same claim for a file known only by its path, for a call that may itself not return (a look-up
// on a share that stopped answering): the path's text, cleaned, stands for the file. A second
// look-up of a path whose first never returned would wait behind it in the kernel, beyond any
// kill, as a second read would.
void ClaimDocumentPath(const QString& path);

// That claim for one step of a longer work (a look at a destination before a copy): let go once
// the step's calls returned, with its scope. Throws as ClaimDocumentPath.
class DocumentPathClaim {
public:
    explicit DocumentPathClaim(const QString& path);
    ~DocumentPathClaim();
    DocumentPathClaim(const DocumentPathClaim&) = delete;
    DocumentPathClaim& operator=(const DocumentPathClaim&) = delete;

private:
    QString key_;
};

// A claim taken only when nobody reads the document, for the work on this reading thread, and
// let go with its scope: what reads ahead passes over a document another read holds, a stalled
// one above all.
class DocumentReadIfFree {
public:
    explicit DocumentReadIfFree(const struct stat& st);
    ~DocumentReadIfFree();
    DocumentReadIfFree(const DocumentReadIfFree&) = delete;
    DocumentReadIfFree& operator=(const DocumentReadIfFree&) = delete;
    explicit operator bool() const { return held_; }

private:
    dev_t device_;
    ino_t inode_;
    bool held_ = false;
};

// True on a reading thread.
bool OnReadingThread();
// The works on reading threads now, those given up included: a test waits for this to be 0 to
// see what a read given up left once it returned.
int ReadsUnderWay();
// On a reading thread, the work under way made progress (bytes may be 0: it still moves), so what
// runs inside a work (a copy by the kernel, a checksum, a layer component's pump) says so
// without knowing the work. Elsewhere it does nothing.
void NoteReadProgress(qint64 bytes = 0);
// On a reading thread, true once the work under way was asked to end or given up: what goes in
// steps (a layer component's chunks, a folder's entries) stops at the next one. Elsewhere false.
bool ReadEndAsked();
// On a reading thread, the work under way; elsewhere null. A piece of it done on another thread
// (a checksum's parts read side by side) tells it of its progress there and hears when to end.
WatchedWork* WorkOnThisThread();

}  // namespace klv
