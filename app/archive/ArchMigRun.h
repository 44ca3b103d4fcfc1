// What the archive and migrate dialog shows and builds, below the window: the listed items with
// the room their documents need, an item's versions, and the jobs of a run.
#pragma once

// The destination medium is identified once per run, by the volume name and label typed for
// it (written into its label file when it has none; the volume itself is never renamed), and
// every new version of the run records that same identity.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "app/archive/ArchMigItem.h"
#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/archive/DurableBatch.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/runs/BatchRun.h"
#include "app/storage/runs/RunMedia.h"

namespace klv {

// "Archive" when action is that (any case), else "Migrate".
bool IsArchiveAction(const QString& action);

struct ArchMigListItem {
    qint32 objectId = 0;
    QString name;
    QString status;           // "Archive"/"Migrate" when the item has a version of the action's kind
    bool hasDocument = true;  // false for a memo or a link: a run passes it over
};

struct ArchMigListing {
    QList<ArchMigListItem> items;
    qint64 spaceEstimate = 0;  // bytes the documents need; 20480 for one whose file is missing
};

// The items of the selection that have a row, in order, for the action. Nothing when the
// current database does not open. Engine errors go to the caller.
ArchMigListing ListArchMigItems(const QList<qint32>& ids, const QString& action);

struct VersionListRow {
    QString version;
    QString path;  // the version's folder on this computer
    QString comment;
};

// The versions of the action's kind of the item's master. Engine errors go to the caller.
QList<VersionListRow> ListItemVersions(qint32 objectId, const QString& action);

// True when the folder's file system has more than `needed` bytes free; a folder whose free
// space cannot be measured passes. driveName receives the mount point for the message.
bool DestinationHasRoom(const QString& folder, qint64 needed, QString* driveName);

// One row of the item list as the run reads it.
struct ArchMigRow {
    qint32 objectId = 0;
    bool replace = false;
    QString version;  // the version to replace
};

// The jobs of a run. stopped: a required volume name or label is missing (told); nothing runs.
struct ArchMigBuild {
    QList<ArchMigItem> jobs;
    bool stopped = false;
    bool focusVolume = false;  // the volume-name box is what is missing
};

// Builds one job per document row (memos and links get none; a document whose path does not
// resolve is told, "Cannot " with the action, ": " and its name, and gets none; a replaced
// version that is gone is left out). destFolder is the chosen folder as a usable path.
ArchMigBuild BuildArchMigJobs(const QList<ArchMigRow>& rows, const QString& action, const QString& destFolder,
                              const QString& volName, const QString& label);

// The message a run gives at its end when originals were not removed as asked, and its lines:
// one per such job, the item's name (nameOf its ObjectID), then "not archived" or "not
// migrated" and why for a job refused, or the version made and why its original was kept.
inline constexpr const char* kOriginalsNotRemoved = "These originals were not removed:";
QStringList OriginalsNotRemoved(const QList<ArchMigItem>& jobs, const QString& action,
                                const std::function<QString(qint32)>& nameOf);

// Reads the documents of the jobs a run comes to next, a few megabytes ahead, so that a copy
// finds its source read while the ones before it were made. It reads on a reading thread
// (WatchedRead.h) and is never waited for: while one look ahead is still under way (a share that
// stopped answering) the next is left out. Each document is read whole, as one claim
// (DocumentReadIfFree), never beside another read of it: not the job's about to run, and not one
// whose read stalled. Only regular files are read; a source that is missing, cannot be opened, or
// is larger than the room left is passed over.
class SourceReadAhead {
public:
    SourceReadAhead();
    ~SourceReadAhead();
    // Before the job at index current of jobs runs.
    void advance(const QList<ArchMigItem>& jobs, int current);

private:
    struct Ahead;
    class Work;
    std::shared_ptr<Ahead> ahead_;
    std::unique_ptr<WatchedReads> reads_;
};

// The jobs of one archive or migrate run (BatchRun): the jobs of a piece share one batch of rows
// (DurableBatch), committed at the piece's end: after kJobsPerBatch jobs or kBatchMs (and the
// job prepared before that while was over, which then has its turn), when the run is asked to
// stop, or at the end. Before
// each copy and each commit the destination must still be the medium chosen for the run; when
// it is not, or it is full, that job fails and the run stops (stopped() says why). Each job's
// result stays on it (Result, Version, Warning).
class ArchMigJobRun : public BatchRunOf<ArchMigItem> {
public:
    // media: the destination medium as noted when its folder was chosen (and labelled since).
    ArchMigJobRun(QList<ArchMigItem> jobs, RunMedia media);

    int count() const override { return int(jobs_.size()); }
    const QList<ArchMigItem>& jobs() const { return jobs_; }

    // What each job is given; read afresh before each piece.
    ArchMigJob params;
    // itemEnded: after each job, and again for each job of a batch whose commit failed; the
    // outcome is the job (its Result, Version and Warning).
    // For tests: the batch of rows the jobs share.
    DurableBatch& batch() { return batch_; }

    // How many jobs, or how long, the rows of a run wait to be committed together.
    static constexpr int kJobsPerBatch = 64;
    static constexpr qint64 kBatchMs = 500;

private:
    void batchBegins(int first) override;
    void addItem(int index) override;
    bool begunAhead(int index) const override { return next_ && nextIndex_ == index; }
    void settleBatch(int first, int end) override;
    void ended(int index);
    void prepareNext(const dao::DatabasePtr& db, qint32 master, const QString& target,
                     const VerifiedCopyUnderWay* copying);
    void dropNext();

    QList<ArchMigItem> jobs_;
    SourceReadAhead readAhead_;
    DurableBatch batch_;
    // The piece under way.
    ArchMigJob job_;
    int first_ = 0;
    QList<int> results_;  // of its jobs as last told
    int stopAt_ = -1;     // the job that stopped the run, or the piece's first when its commit did
    int current_ = -1;    // the job under way
    // The job after it, prepared while its copy is made (declared last: it goes first).
    std::unique_ptr<PreparedArchMig> next_;
    int nextIndex_ = -1;
};

}  // namespace klv
