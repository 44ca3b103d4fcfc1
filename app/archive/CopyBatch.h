// Copies of a run made ready side by side and put in place together, before rows name them.
#pragma once

// Each copy takes shape under a temporary name in its target's folder (noted for the start-up
// clean-up) and must hold as many bytes as its source had when it was opened. A document is
// read, opened and copied on the reading threads (WatchedRead.h) while the run goes on to its
// next items (one with layers made plain on the way, in a private folder, its key asked for
// first); its pages are sent to the medium as soon as it is written, but waited for only when
// the batch is placed. place() waits for the copies, each judged by its own read (one that
// stalls, or does not move once Stop is asked, fails alone, and the wait ends), and their
// flushes, renames each into place and flushes each folder once, so rows committed after it
// never name a file that is not whole on the medium, and a run pays for one wait per batch
// rather than one per file. A copy staged and never placed is removed; one whose read was
// given up is removed by its thread when the read returns.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

#include "app/common/SeenFile.h"
#include "app/storage/files/WatchedRead.h"

namespace klv {

class FlushSideBySide;

class CopyBatch {
public:
    explicit CopyBatch(const ReadWatch& watch = {});
    // Removes the copies not placed; never waits for a read (see clear()).
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Stages the plain document at storedSource (its layers undone on the way, an encrypted
    // one's key asked for here into key when it is empty) as a copy for target, with the
    // source's modification time. replaced is the file judged at target, which the copy may
    // replace: it does so in one step with the look at it, only while it is still as it was seen
    // (fso::ReplaceIfUnchanged; else the copy fails with ChangedSinceJudged, "<target> changed
    // after you were asked", the file left as it is). Nothing seen: the copy never replaces a file
    // that turned up at target meanwhile (taken()). Returns the copy's index, or -1 when the key
    // prompt was cancelled (nothing is copied). What fails later is kept for failure(); nothing of
    // a failed copy stays.
    int stage(const QString& storedSource, const QString& target, const SeenFile& replaced, QString& key);

    // A whole copy already at path (left by a run whose rows were not kept), taken up: it reaches
    // the medium with the batch's copies, its folder too, before rows name it.
    void takeUp(const QString& path);

    // True when a staged copy waits to be put at target.
    bool holds(const QString& target) const;
    bool isEmpty() const;

    // Waits for the copies (the window answering), flushes every one made, renames each into
    // place and flushes their folders. A copy that failed or whose read was given up is left
    // out (failure() says why). Throws FsoError when a flush fails: copies renamed before it are
    // in place, the rest is removed. The flushes and renames are made on a reading thread under
    // the batch's watch: when the destination does not move for its stall limit they are given
    // up (Stop does not end them: they keep what is complete), no copy counts as placed (one
    // renamed meanwhile is whole and named by no row), and FsoError 68 says "<folder>: the disk
    // did not answer".
    void place();

    // After place(): where copy index lies now, empty when it was not placed.
    QString placed(int index) const;
    // After place(): its place was to be free and was taken meanwhile, so it was not placed.
    bool taken(int index) const;
    // After place(): why copy index could not be made, null when it was.
    std::exception_ptr failure(int index) const;
    // After place(): when the read of copy index was given up, the document and why; else empty.
    QString readGivenUp(int index) const;

    // Forgets every copy, removing those not placed; a copy still read is given up and goes
    // with its thread. Waits for the flushes started. Both off the window's thread, waited for
    // as a read is (HeldOffTheWindow).
    void clear();

private:
    struct Copy;
    class Work;
    class PlaceWork;

    ReadWatch watch_;
    QList<std::shared_ptr<Copy>> copies_;
    QHash<QString, int> waiting_;  // the targets of the copies staged and not yet put in place
    QStringList takenUpFolders_;
    std::unique_ptr<WatchedReads> reads_;
    // Each copy's flush, started once it is written; shared with the copies' work, which may
    // outlive the batch when its read was given up.
    std::shared_ptr<FlushSideBySide> flushing_;
};

// The mode a copy placed at target takes: that of the file it replaces (target's stored form),
// else that of the document it copies (source), without set-id bits; 0 when neither can be read.
unsigned PlacedMode(const QString& source, const QString& target);

}  // namespace klv
