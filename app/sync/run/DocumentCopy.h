// Copies of documents for a synchronization: written under a temporary name beside their place
// on a thread of their own, flushed to the medium and only then renamed into place.
#pragma once

// A document is read, its open included, as every run reads one (WatchedRead.h): on a reading
// thread while the caller's keeps the window answering, so a read that never returns cannot
// hold the run. A copy given up is left to its thread, which removes its temporary whenever its
// read returns. The temporary is readable by the user alone until it is complete and flushed;
// the placed document then takes the mode of the file it replaces, or the origin's.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <memory>
#include <vector>

#include "app/storage/files/WatchedRead.h"

namespace klv {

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
// Copies read on the reading threads while the run goes on, then waited for together: the
// window answers meanwhile, and each copy is judged by its own read (WatchedRead.h), so one
// that stalls is given up alone and never holds or fails another. What is not taken is
// discarded with the batch.
class StagedCopies {
public:
    explicit StagedCopies(const ReadWatch& watch = {});
    ~StagedCopies();
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // Starts a copy as StageStoredCopy makes it, and returns its number.
    int start(const QString& found, const QString& target, const QString& replaced = QString());
    // Waits until every copy started is read or given up.
    void wait();
    // The copy, written and not yet in place (waited for first); throws FsoError when it failed
    // or was given up (then nothing of it is left).
    StagedCopy take(int index);

private:
    class Work;
    WatchedReads reads_;
    std::vector<std::shared_ptr<Work>> works_;
    std::vector<bool> taken_;
};

// The new names in a folder reach the medium with the folder. Throws FsoError.
void SyncDocumentFolder(const QString& folder);
// Copies at once: staged, flushed, renamed into place and its folder flushed; the placed path.
QString PlaceStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                        const QString& replaced = QString());

// Whether two files hold the same bytes, read as documents are (a read given up: false).
bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch);

}  // namespace klv
