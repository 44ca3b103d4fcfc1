// Copies of a run made ready one by one and put in place together, before rows name them.
#pragma once

// Each copy takes shape under a temporary name in its target's folder (noted for the start-up
// clean-up) and must hold as many bytes as its source had when it was opened; its pages are
// sent to the medium at once but waited for only when the batch is placed. place() then flushes
// every copy, renames each into place and flushes each folder once, so rows committed after it
// never name a file that is not whole on the medium, and a run pays for one wait per batch
// rather than one per file. A copy staged and never placed is removed.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace klv {

class CopyBatch {
public:
    CopyBatch();
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Stages the plain document at storedSource (its layers undone on the way, an encrypted
    // one asking for its key into key) as a copy for target, with the source's modification
    // time. mustBeFree: the copy never replaces a file that turned up at target meanwhile.
    // Returns the copy's index, or -1 when no plain document came out (a key prompt
    // cancelled). Throws FsoError and the layers' errors; nothing of a failed copy stays.
    int stage(const QString& storedSource, const QString& target, bool mustBeFree, QString& key,
              const std::function<void()>& pump = {});

    // True when a staged copy waits to be put at target.
    bool holds(const QString& target) const;
    bool isEmpty() const;

    // Flushes every staged copy, renames each into place and flushes their folders. Throws
    // FsoError on the first failure: copies renamed before it are in place, the rest is removed.
    void place();

    // After place(): where copy index lies now, empty when it was not placed.
    QString placed(int index) const;
    // After place(): mustBeFree and its place was taken meanwhile, so it was not placed.
    bool taken(int index) const;

    // Forgets every copy, removing those not placed.
    void clear();

private:
    struct Copy;
    QList<std::shared_ptr<Copy>> copies_;
};

// Renames from to to; with mustBeFree only while nothing is at to. False when it was taken.
// Throws FsoError.
bool PutInPlace(const QString& from, const QString& to, bool mustBeFree);

}  // namespace klv
