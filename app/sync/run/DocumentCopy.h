// Copies of documents for a synchronization: written under a temporary name beside their place
// on a thread of their own, flushed to the medium and only then renamed into place.
#pragma once

// A document is read on a worker thread while the caller's thread keeps the window answering,
// so a read that never returns (a stalled network or FUSE mount, a file that never delivers)
// cannot hold the run: the copy is given up after a time without progress, or at once when the
// run is asked to stop and the read has not moved. A copy given up is left to its thread, which
// removes its temporary whenever its read returns. The temporary is readable by the user alone
// until it is complete and flushed; the placed document then takes the mode of the file it
// replaces, or the origin's.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace klv {

// The file calls a document copy makes, for tests to stand in for: reading the origin, and
// flushing the copy's data to the medium before it is renamed into place (0 or an errno).
struct DocumentFileCalls {
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<int(int fd, const QString& temp, const QString& placed)> flush;
};

// Puts calls in place while it lives; an empty member keeps the call before it.
class ScopedDocumentFileCalls {
public:
    explicit ScopedDocumentFileCalls(DocumentFileCalls calls);
    ~ScopedDocumentFileCalls();
    ScopedDocumentFileCalls(const ScopedDocumentFileCalls&) = delete;
    ScopedDocumentFileCalls& operator=(const ScopedDocumentFileCalls&) = delete;

private:
    DocumentFileCalls previous_;
};

// How long a read may wait, and what asks it to give up.
struct ReadWatch {
    // A read that made no progress for this long is given up.
    std::chrono::milliseconds stall{std::chrono::seconds(30)};
    // True once the run is asked to stop: a read that has not moved for a moment is given up.
    std::function<bool()> stop;
};

// Why a watched read ended early; the work was given up and left to its thread.
enum class ReadGivenUp { No, Stalled, Stopped };

// Work done on a thread of its own while the caller waits with its window answering.
class WatchedWork {
public:
    virtual ~WatchedWork() = default;
    // On the worker thread; raises progress as it goes.
    virtual void run() = 0;
    // On the worker thread, after run() returned, when the caller had given up meanwhile.
    virtual void givenUp() {}
    void advance(qint64 bytes) { progress_.fetch_add(bytes, std::memory_order_relaxed); }
    qint64 progress() const { return progress_.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> progress_{0};
};

// Runs work on a thread of its own and waits for it, letting the window repaint and take presses
// meanwhile. No when the work finished (its errors are its own to keep).
ReadGivenUp RunWatched(const std::shared_ptr<WatchedWork>& work, const ReadWatch& watch);

// A copy of a stored file under a temporary name in its destination's folder, written but not
// yet renamed into place.
struct StagedCopy {
    QString temp;
    QString placed;  // the plain destination with the source's layers
    int fd = -1;
    struct timespec times[2]{};
    mode_t mode = 0600;  // the placed document's
    qint64 size = 0;
};

// Writes the stored file found (its layers kept) beside the plain name target; replaced is the
// stored form at the target it is to replace (empty: whatever lies at its place). Throws
// FsoError, also for a read given up (naming found); nothing is left of a failed copy, and the
// file at the place is not touched.
StagedCopy StageStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                           const QString& replaced = QString());
// Puts a staged copy in place once it is on the medium, with the source's times and the mode it
// is to have, renamed over whatever is there. Throws FsoError, and then the copy is gone and the
// old file stays.
void FinishStagedCopy(StagedCopy& c);
void DiscardStagedCopy(StagedCopy& c);
// Copies read one after another on the reading thread while the run goes on, then waited for
// together: the window answers meanwhile, and a copy whose read makes no progress for the
// watch's time, or for a moment once Stop is asked, is given up alone; the copies after it go on
// another thread. What is not taken is discarded with the batch.
class StagedCopies {
public:
    StagedCopies();
    ~StagedCopies();
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // Starts a copy as StageStoredCopy makes it, and returns its number; throws FsoError for what
    // fails before the read (the origin cannot be opened, no temporary can be made).
    int start(const QString& found, const QString& target, const QString& replaced = QString());
    // Waits until every copy started is read or given up.
    void wait(const ReadWatch& watch);
    // After wait(): the copy, written and not yet in place; throws FsoError when it failed or was
    // given up (then nothing of it is left).
    StagedCopy take(int index);

private:
    struct Job;
    struct Shared;
    void post(const std::shared_ptr<Job>& job);

    std::vector<std::shared_ptr<Job>> jobs_;
    std::shared_ptr<Shared> shared_;
};

// The new names in a folder reach the medium with the folder. Throws FsoError.
void SyncDocumentFolder(const QString& folder);
// Copies at once: staged, flushed, renamed into place and its folder flushed; the placed path.
QString PlaceStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                        const QString& replaced = QString());

// Whether two files hold the same bytes, read as documents are (a read given up: false).
bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch);

}  // namespace klv
