// Comparing the selected items of the current catalogue with another catalogue: each side's
// rows and annotations are read once, items are matched by container path and name, and one
// entry per item tells which side is newer in its record, its document file and annotations.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/storage/files/WatchedRead.h"
#include "app/sync/CatalogueSnapshot.h"
#include "app/sync/SyncDifferences.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

struct CompareOptions {
    bool addNewToSource = true;   // list items only the target holds
    bool addNewToTarget = true;   // list items only the source holds
    bool synchronizeAll = false;  // every cabinet instead of the selection
};

struct CompareResult {
    QList<SyncEntry> entries;  // in the order the items were reached
    QStringList messages;      // rows passed over and ambiguous names, one line each
};

struct SyncComparison {
    bool opened = false;
    QString refusal;  // why the target could not be compared; shown once
    CompareResult result;
};

// Compares the selected items (ObjectIDs of the source, containers by their own IDs) of the
// current catalogue with the catalogue at targetPath in both directions, in steps, so a window
// can run it piece by piece and show how far it got: everything the source holds below the
// selection, then what only the target holds inside the selected containers. Step 0 opens the
// target (on a connection of its own, only read, kept until the last step), step 1 reads what
// the selection needs of both sides, then one step per selected item forwards and one
// backwards. A target that cannot be read ends the run at its first step with the reason.
// Every call on the target's file (its looks, its opening, its reads, those the walk makes beyond
// step 1 included, and its close) and every look at a document of either side is made on a reading
// thread under watch, the documents a batch of entries at a time: one given up (the stall limit,
// or watch's stop) ends the comparison with "<folder>: the disk did not answer.", naming the
// target's folder or the documents' folder that did not answer, the window served meanwhile. Two
// documents whose bytes may be equal are read under watch as well (given up: not equal). Never
// throws.
class CompareInSteps {
public:
    CompareInSteps(const QString& targetPath, const QList<qint32>& selection, const CompareOptions& options,
                   ReadWatch watch = {});
    ~CompareInSteps();
    CompareInSteps(const CompareInSteps&) = delete;
    CompareInSteps& operator=(const CompareInSteps&) = delete;

    int count() const;
    // Runs the step at position and returns the position after it (count() when done).
    int runStep(int position);
    // Complete once the last step ran.
    const SyncComparison& outcome() const { return outcome_; }

    // The target's connection and what was read of it, owned by each call on it while it runs.
    struct Target;

private:
    struct State;
    // Runs call on the target on a reading thread and returns its refusal (its errors thrown
    // here); nothing when it was given up, and the target is then the call's alone.
    std::optional<QString> onTarget(std::function<QString(Target&)> call);
    std::optional<QString> onTarget(std::function<QString(Target&)> call, const ReadWatch& watch);
    void startWalk();
    // Looks at the documents of the entries the walk reached, on a reading thread, and completes
    // the entries; throws when the looks were given up or stopped, which ends the comparison.
    void lookAtDocuments();
    QString diskDidNotAnswer() const;
    // diskSilent: a call was given up on a disk beside the target's, which is then waited for a
    // moment at most as it is closed.
    int fail(const QString& refusal, bool givenUp = false, bool diskSilent = false);
    void finish();
    void closeTarget(const ReadWatch& watch);

    QString targetPath_;
    QList<qint32> selection_;
    CompareOptions options_;
    ReadWatch watch_;
    std::unique_ptr<State> state_;
    SyncComparison outcome_;
    bool failed_ = false;
};

// Compares the current catalogue with the catalogue at targetPath, which is opened on a
// connection of its own and only read; the current catalogue stays current. Never throws.
SyncComparison CompareWithCatalogue(const QString& targetPath, const QList<qint32>& selection,
                                    const CompareOptions& options);

}  // namespace klv
