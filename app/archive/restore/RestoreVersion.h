// Restoring one archived or migrated version of a document, over its file or as a new item.
#pragma once

// The version's stored file is copied through a CopyBatch: its layers are removed, the plain copy
// is written under a temporary name, checked to hold the whole version, flushed to the medium
// and only then renamed into place, with the document's StoredFileLock held until its rows are
// written. Rows are marked only after that, each keeping its own status bits. A file at the target is
// replaced only when the user agreed, having seen both dates; the open catalogue is never a target.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/FileIdentity.h"
#include "app/database/ObjectRecord.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/runs/BatchRun.h"
#include "app/storage/runs/RunMedia.h"

namespace klv {

// What the restore asks of the windows: a place for a document whose stored path cannot be
// reached, picked among the candidates (the first offered first); empty when none was picked.
// Unset: nobody can pick, and the restore says the file is not accessible.
using RestorePathPicker = std::function<QString(const QStringList& candidates)>;

enum class RestoreOutcome {
    Restored,     // the file is in place and the rows are written
    NothingDone,  // ended before the copy (refused, nothing to restore)
    Skipped,      // the user kept the file at the target
    Failed        // the copy failed or could not be verified; no row was changed
};

class CopyBatch;
class ReadyDrives;
class VersionRestore;
// The media a run asked the user to mount, by identity: each is asked for once a run, however
// many requests it holds. True when it was mounted on the question, false when it was declined.
using AskedMedia = QHash<QString, bool>;

// One request as the run will be asked it (the arguments of RestoreVersion).
struct RestoreRequest {
    qint32 objectId = 0;
    int kind = 0;
    QString version;
    QString to{};  // "Orig" or "New"
};

// A version row as a request reads it.
struct VersionRow {
    QString source, destination, uniqueName, label, volName;
};

// What a restore run has done when it tells its hook.
enum class RestoreRunStep {
    Staged,   // a request's copy is being made under a temporary name
    Placed,   // the batch's copies are on the medium and in place, no row written yet
    Recorded  // the batch's rows are written, not yet committed
};

// The restores of one run, in batches. A request is checked and asked about when it is added,
// and its copy made beside the run; the copies of a batch reach the medium together, are renamed
// into place, and only then are the rows of the whole batch written in one transaction (not for
// a request whose copy failed, which is told then). So a killed run leaves each
// request either not restored, or its file whole in place (its rows marked, or not yet);
// a row never names a copy that is not whole on the medium. A request whose place a waiting
// copy holds already settles the batch first, so it sees that copy as it would without one.
class RestoreRun : public BatchRunOf<RestoreOutcome> {
public:
    explicit RestoreRun(RestorePathPicker pickPath = {});
    // Settles what still waits.
    ~RestoreRun();
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;

    // The entries the next requests name, up to the next settle(): their rows (and their
    // masters') are read in one query rather than one each.
    void readAhead(const QList<qint32>& objectIds);
    // The same, and the version rows the requests ask for, in one query more.
    void readAhead(const QList<RestoreRequest>& requests);
    // One request up to its copy (the arguments as for RestoreVersion). Restored: it waits for
    // settle(), which may still fail it (and says so).
    RestoreOutcome add(qint32 objectId, int kind, const QString& version, const QString& to);
    bool pending() const;
    // Puts the waiting copies in place and writes their rows; failures are told, then each
    // request's outcome (itemEnded). Returns the number of requests restored.
    int settle();

    std::function<void(RestoreRunStep)> onStep;

    // The requests of a run, as the dialog runs them (BatchRun): added one after another and
    // settled every kRequestsPerBatch requests or kBatchMs.
    void setRequests(QList<RestoreRequest> requests);
    int count() const override { return int(requests_.size()); }
    // Each request's outcome so far, in the order of the requests (NothingDone until it ran).
    // itemEnded tells each once it is final: as the request ends, or when its batch settles.
    const QList<RestoreOutcome>& outcomes() const { return outcomes_; }

    // How many requests, or how long, the copies of a run wait to be settled together.
    static constexpr int kRequestsPerBatch = 64;
    static constexpr qint64 kBatchMs = 500;

private:
    struct Waiting;
    void step(RestoreRunStep s) const;
    void readAheadItems(int first, int n) override;
    void addItem(int index) override;
    void settleBatch(int first, int end) override;
    void batchEnded(int next) override;
    // settle's work, before the outcomes are told.
    int placeAndRecord();
    // Tells what ended a request with an error, unless the run stopped: then it is counted.
    void tellFailure(const QString& name, const std::exception_ptr& error);

    RestorePathPicker pick_;
    std::unique_ptr<CopyBatch> batch_;
    std::vector<Waiting> waiting_;
    QHash<qint32, ObjectRecord> ahead_;
    // By master, "A" or "M" and version as the requests named them.
    QHash<QString, std::optional<VersionRow>> versionsAhead_;
    std::shared_ptr<const CatalogueFiles> catalogue_;  // looked at once for a batch's requests
    std::unique_ptr<ReadyDrives> drives_;              // the drives a batch's requests found ready
    AskedMedia asked_;                                 // the media the run asked the user for, each once
    // A document's lock file, let go at a settle, serves a later request rather than a new one
    // being made for each. The kept files lie beside the documents: they go on a reading thread.
    std::shared_ptr<StoredFileLock::Reuse> reuseLocks_ = HeldOffTheWindow(new StoredFileLock::Reuse);
    QList<RestoreRequest> requests_;
    QList<RestoreOutcome> outcomes_;
    int current_ = -1;  // the request being added, -1 outside runFrom
};

// One request on its own: kind 4 restores the archived version Version ("Ver" and its number), kind 2 the
// migrated one; any other kind restores nothing. to is "Orig" (over the document's file) or "New" (beside it,
// as a new item). Every message goes through the prompt layer; nothing is thrown.
RestoreOutcome RestoreVersion(qint32 objectId, int kind, const QString& version, const QString& to,
                              const RestorePathPicker& pickPath = {});

// The name of the copy a restore as a new item makes of fileName: base name, "_", "A" or "M",
// "_", the version and, when the file has one, its extension ("Plan_A_Ver2.doc", "Notes_A_Ver1").
QString RestoredEntryName(const QString& fileName, int kind, const QString& version);

}  // namespace klv
