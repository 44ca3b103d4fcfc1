// One archive or migrate job and what a run passes with it.
#pragma once

#include <QString>
#include <functional>

#include "app/storage/files/WatchedRead.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class DurableBatch;
class RunMedia;
class VerifiedCopyUnderWay;

struct ArchMigItem {
    bool IsArchive = false;  // the kind of version recorded; set by the recording
    qint32 ObjectID = 0;     // the selected Object row (a master or a reference)
    int Result = 0;          // 1 when the job succeeded
    QString SourcePath;      // usable path of the document (its plain name)
    QString ItemName;        // the row's name; a migration's stored name once made
    bool Replace = false;    // overwrite the version named by Version
    QString Version;         // "Ver" and a number: the one replaced, or the new one once recorded
    QString Destination;     // stored form: the chosen folder ("/" at the end) or the version's folder
    QString VolName;
    QString Label;
    QString StoreType;
    // Why the original was not removed as asked: the job succeeded and kept it, or (Result 0) it
    // was refused before any copy, as the original cannot be removed. Shown to the user at once,
    // or listed by the run at its end.
    QString Warning;
    // The job failed for what every later job would meet too (no room left on the medium, the
    // medium gone): what to tell. The run stops and tells it once.
    QString StopsRun;
};

// The points of a job's work, for tests that stop a job there. Recorded: the version's rows
// are committed (in a run, with the batch that holds them). The copy's points (CopyChunk, Copied,
// Verified) are told on the reading thread that makes it.
enum class ArchiveStep { CopyChunk, Copied, Verified, Recorded, OriginalRemoved };

// What a run passes with each job; read afresh before each job.
struct ArchMigJob {
    QString operation;  // "Archive" (any case) or anything else for a migration
    QString comment;
    bool compress = true;
    bool logNewVersions = true;  // archives only: record the version; migrations always are
    bool removeOriginal = false;
    // The encryption key of the run; empty means no encryption. Owned by the runner, which wipes
    // it; never copied into a longer-lived place.
    QString* key = nullptr;
    bool archiveToDir = false;  // archives only: search the folder and its sub-folders for room
    // Offered after each job, so the window stays responsive between them.
    std::function<void()> pump;
    // How long the document's read may go without progress (it is read on a reading thread
    // while the window answers), and what asks it to stop.
    ReadWatch watch;
    std::function<void(ArchiveStep)> onStep;
    // The run's batch: the job's rows are committed with those of other jobs, when the run
    // commits it. Without one, a job commits its own before it returns.
    DurableBatch* batch = nullptr;
    // The run's media: a failure once one of them went is their going. Without them it is not asked.
    RunMedia* media = nullptr;
    // The run's check of the destination's medium before the copy (BatchRun::checkMedium): false,
    // and the run stops with cannot and why, once folder is no longer on it. Without it there is none.
    std::function<bool(const QString& folder, const QString& cannot)> onMedium;
    // A run tells once why it stopped: a job failing so leaves its message in StopsRun unsaid.
    bool runTellsStop = false;
    // A run lists at its end the originals it did not remove: a job leaves its Warning unsaid.
    bool runListsOriginals = false;
    // Told once the job's copy is under way on a reading thread, before the job waits for it, with
    // the job's connection, master, target and copy: a run prepares its next job meanwhile.
    std::function<void(const dao::DatabasePtr& db, qint32 master, const QString& target,
                       const VerifiedCopyUnderWay* copying)>
        whileCopying;

    bool isArchive() const { return operation.compare(QLatin1String("Archive"), Qt::CaseInsensitive) == 0; }
};

}  // namespace klv
