// Copies of a run made ready side by side and put in place together, before rows name them.
#pragma once

// Each copy takes shape under a temporary name in its target's folder (noted for the start-up
// clean-up) and must hold as many bytes as its source had when it was opened. A plain document
// is copied on the pipeline's threads while the run goes on to its next items; its pages are
// sent to the medium as soon as it is written, but waited for only when the batch is placed.
// place() waits for the copies and their flushes, renames each into place and flushes each
// folder once, so rows committed after it never name a file that is not whole on the medium,
// and a run pays for one wait per batch rather than one per file. A copy staged and never
// placed is removed.

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace klv {

class FlushSideBySide;
class SideBySide;

class CopyBatch {
public:
    CopyBatch();
    // Waits for what is still being copied or flushed and removes the copies not placed.
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Stages the plain document at storedSource (its layers undone on the way, an encrypted
    // one asking for its key into key) as a copy for target, with the source's modification
    // time. mustBeFree: the copy never replaces a file that turned up at target meanwhile.
    // Returns the copy's index, or -1 when no plain document came out (a key prompt
    // cancelled). A document with layers is made plain here and throws FsoError and the
    // layers' errors; a plain one is copied side by side, and what fails there is kept for
    // failure(). Nothing of a failed copy stays.
    int stage(const QString& storedSource, const QString& target, bool mustBeFree, QString& key,
              const std::function<void()>& pump = {});

    // True when a staged copy waits to be put at target.
    bool holds(const QString& target) const;
    bool isEmpty() const;

    // Waits for the copies, flushes every one made, renames each into place and flushes their
    // folders. A copy that failed is left out (failure() says why). Throws FsoError when a
    // flush or a rename fails: copies renamed before it are in place, the rest is removed.
    void place();

    // After place(): where copy index lies now, empty when it was not placed.
    QString placed(int index) const;
    // After place(): mustBeFree and its place was taken meanwhile, so it was not placed.
    bool taken(int index) const;
    // After place(): why copy index could not be made, null when it was.
    std::exception_ptr failure(int index) const;

    // Forgets every copy, removing those not placed.
    void clear();

private:
    struct Copy;
    static void makeCopy(Copy& copy, const QString& plain, const QString& storedSource,
                         FlushSideBySide& flushing, const std::function<void()>& pump);

    QList<std::shared_ptr<Copy>> copies_;
    std::unique_ptr<SideBySide> copying_;
    std::unique_ptr<FlushSideBySide> flushing_;  // each copy's flush, started once it is written
    std::function<void()> pump_;                 // offered while place() waits for the copies
};

// The mode a copy placed at target takes: that of the file it replaces (target's stored form),
// else that of the document it copies (source), without set-id bits; 0 when neither can be read.
unsigned PlacedMode(const QString& source, const QString& target);

// Renames from to to; with mustBeFree only while nothing is at to. False when it was taken.
// Throws FsoError.
bool PutInPlace(const QString& from, const QString& to, bool mustBeFree);

}  // namespace klv
