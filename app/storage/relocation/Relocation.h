// Relocating registered files: moving the stored files of electronic-file items to another
// folder, row after row on the one loop of the runs, with the records following every file.
// Logic only.
#pragma once

// A row is done in three steps, each complete before the next starts: the document is placed
// at its destination (a hard link when source and destination share a file system and the
// document carries no layers, else a copy written under a temporary name, flushed and renamed
// into place once its size is checked) and its folder's entries are flushed to the medium, then
// every record of its family is rewritten in one transaction, then, once that is committed, the
// source goes. Rows processed together go through each step together: each destination folder
// is flushed once for them all, and their records share one transaction. A run killed at any point therefore
// leaves each document at its old place with its old records, or at its new place with its new records, never
// neither; running again over the same rows finishes what was left. The transaction also notes each source
// that is to go in the catalogue (table Custom); a later run removes a source a killed run left, once no row
// names it and it is still the very file that was moved (size and time unchanged).
//
// A document is moved under its lock (StoredFileLock, the one the transforms take), held from
// before it is placed until its source is gone, and placed only while it is still the file that
// was looked at (identity, size and time): a compression or encryption of the same document in
// another process is refused, never half-applied. The open catalogue is never relocated.
//
// A destination that is the stored file of another registered document, or where another
// document of the same group was just placed, is never overwritten: the copy takes a free name
// ("a (2).doc"); what lies at a destination is replaced only when the row saw it there and the
// user allows it, never a file that came there since. A source that is already at its
// destination is passed over as done, and so is one that already lies below the destination
// folder when folders are kept: a second run over relocated rows changes nothing.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/FileIdentity.h"
#include "app/common/LongOperation.h"
#include "app/database/ObjectRecord.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/relocation/RelocationFiles.h"
#include "app/storage/runs/BatchRun.h"
#include "app/storage/runs/RunMedia.h"
#include "platform/dao/DaoTypes.h"
#include "platform/volumes/Volumes.h"

namespace klv {

// The button text of each state ("Begin &Relocate", "Resume &Relocate", ...).
QString RelocateButtonText(LongOperationState state);

// One row of the relocate list: a master document with a stored file on disk.
struct RelocationRow {
    qint32 objectId = 0;
    QString name;
    QString description;
};

// The masters of the selected objects (a reference gives its master) that are electronic files,
// once each, in selection order; not the open catalogue as its rows name it. Read from the
// catalogue alone: whether a row's document is there is the run's question, asked off the
// window's thread (a row without one is passed over). Nothing when the current database does
// not open. Engine errors go to the caller.
QList<RelocationRow> CollectRelocationRows(const QList<qint32>& selectedIds);

// Where one document goes: its stored file as it lies on disk (suffixes included) and its
// destination (the folder joined with the file's name in the flat layout, or with its path
// below its drive otherwise).
struct RelocationPair {
    QString source;
    QString destination;
    bool valid() const { return !source.isEmpty() && !destination.isEmpty(); }
    // "source::destination"; empty when not valid.
    QString text() const;
};

// The pair of an object; not valid when the database does not open, there is no row, no stored
// file is found, or the path below the drive would climb out of the destination folder. The
// document is looked for through the door (FileDoor.h): a disk that does not answer ends the
// call with DiskDidNotAnswer, or DoorCancelled.
RelocationPair GetRelocationPair(qint32 objectId, const QString& destPath, bool flat);

// Rewrites FilePath (the stored form of the destination's plain name), VolName and Label (from
// the label file at the root of the destination's drive; empty texts without one) of the row
// and every row of its family, in one transaction, and announces them. leaving, when given, is
// the file the document leaves (its stored file as it lies), noted in the same transaction as a
// file to remove. True when they were rewritten; false, with nothing changed, on any error.
bool UpdateRelocatedObject(const dao::DatabasePtr& db, qint32 objectId, const QString& destination,
                           const QString& leaving = QString());

// Gives the destination's drive the identity typed for it (blanks trimmed) while it is still the
// medium media noted there, which then knows the label; what the label file then holds is what
// the records get. The result is of no consequence to a run, unless the disk does not answer:
// the label file is written through the door (FileDoor.h), whose DiskDidNotAnswer or
// DoorCancelled ends the press, media as it was.
void WriteDestinationLabel(RunMedia& media, const QString& destPath, const QString& volName,
                           const QString& label);

// What became of one row.
enum class RowOutcome {
    Moved,
    AlreadyThere,       // the stored file already is the destination
    NoPair,             // no pair could be built (no row, no stored file, no database)
    DestinationExists,  // a file is there and overwriting is off
    Cancelled,          // the user cancelled at the drive-not-ready prompt or the key prompt
    Failed              // reported; the source and its records stay
};

struct RowReport {
    RowOutcome outcome = RowOutcome::NoPair;
    QString source;
    QString destination;  // where the document went (a free name when the first was taken)
    QString why;          // a row not moved: why, as the user was told (empty when not told)
};

// What became of a row, as its line in the list says it: "Moved", "Already in place", or "Not
// moved: " and why.
QString RowResultText(const RowReport& report);
// The line that ends a run over rows rows, of which results were told: how many were moved, were
// in place already, and were not moved.
QString RelocationSummary(const QList<RowReport>& results, int rows);

// The points of a row's work, for tests that stop a run there. CopyChunk is told on the reading
// thread that copies; the others on the run's.
enum class RelocationStep { CopyChunk, Placed, RecordsRewritten, SourceRemoved };

// A relocation over a list of rows, run by the one loop of the runs (BatchRun): a row is an item,
// whose step decides where its document goes and starts placing it there; a batch's rows have
// their records committed together, and only then do their sources go (its settle). Looking at
// the documents and their destinations, locking, placing them, flushing their folders and
// removing the sources is done on reading threads while the window answers, watched as every
// run's reads are (WatchedRead.h): a call that makes no progress for the stall limit, or does not
// move once Stop is asked, is given up and its row fails; a placing given up takes what it made
// (its temporary, a second name) away when its call returns, and its lock goes when it does.
//
// The destination's medium is the one noted when its folder was chosen. The destination folder
// is opened once, between two checks of that medium, and everything at the destination is looked
// at and placed through it (DestinationFolder.h): another medium at the same mount point, or the
// bare folder an unmount leaves, never receives a copy. The medium is checked again before each
// copy and each commit, and each folder placed in is checked to be still the one its path names
// before any record names it; once the medium is gone, or full, the run stops with one message,
// and what the batch placed is taken away through the folder held open (what could not be is
// named). Other errors are reported (message boxes) and end that row only. Needs the current
// database.
class RelocationRun : public BatchRunOf<RowReport> {
public:
    // A batch: the rows of 150 ms, or whose copies hold 64 MiB; a large copy or a key prompt
    // after what waits goes first.
    static constexpr Limits kBatch{std::numeric_limits<int>::max(), 150, qint64(64) << 20, true};

    // media: the destination's, as noted when destPath was chosen.
    RelocationRun(QList<RelocationRow> rows, QString destPath, bool flat, RunMedia media = {},
                  Limits limits = kBatch);
    ~RelocationRun() override;

    bool replaceExisting = true;  // "Overwrite destination file"
    std::function<void(RelocationStep)> onStep;
    // Stands in for writing the entries of a folder that documents were placed in through to the
    // medium before their records name them (done through the folder held open when unset); 0 or
    // an errno. Called on a reading thread. Tests stand in for a medium that fails.
    std::function<int(const QString& folder)> flush;
    // itemEnded: once a row's outcome is known, a moved row's once its records are committed.

    int count() const override { return int(rows_.size()); }
    const QList<RelocationRow>& rows() const { return rows_; }
    // Before the run: the row leaves the list.
    void removeRow(int index);
    const QString& destPath() const { return destPath_; }
    bool flat() const { return flat_; }

private:
    struct PlaceWork;
    struct Placed {
        qint32 objectId = 0;
        qint32 master = 0;
        int index = 0;  // the row's
        QString source;
        QString note;  // the source's name in the catalogue's notes of files to remove
        QString destination;
        bool inPlace = false;                  // the destination was already there, not made by this row
        relocation::Placing placing;           // the file at the destination, once placed
        SeenFile seen;                         // the source as it was looked at and placed
        QString stamp;                         // the source's, noted with it
        std::shared_ptr<StoredFileLock> lock;  // held until the source is gone (else the work's)
        int read = -1;                         // its placing among the batch's reads (places_)
        std::shared_ptr<PlaceWork> work;
    };
    // A row ahead: where its document is and goes, and what was seen there.
    struct Ahead {
        bool found = false;  // its row and a path for it
        qint32 master = 0;
        QString resolved;
        QString wanted;
        std::optional<relocation::Look> look;
    };

    void batchBegins(int first) override;
    void addItem(int index) override;
    void settleBatch(int first, int end) override;
    void batchEnded(int next) override;
    // Names the copies that could not be taken away after the run stopped.
    void sayStop(const QString& why, int notDone) override;

    // The row's work up to its document placed: the report, Moved once it waits in placed_.
    RowReport process(const dao::DatabasePtr& db, int index);
    // Waits for the documents being placed, flushes their folders, commits their records and
    // removes their sources; each row is told.
    void settle();
    // The rows from index on: their records read in one query, their documents and destinations
    // looked at in one go off the window's thread.
    void lookAhead(const dao::DatabasePtr& db, int index);
    // Whether plain is the stored file of another family's document (master's is its own).
    bool taken(const dao::DatabasePtr& db, const QString& plain, qint32 master) const;
    // Opens the destination folder once (dest_), made when missing, asking while its drive is not
    // ready (what waits for its commit goes first), between two checks of its medium. False on
    // Cancel; throws when it is not on the medium noted for it (the run then stops).
    bool openDestination();
    // Why the run stops after error: a medium full or gone; empty when it goes on.
    QString stopsTheRun(const std::exception_ptr& error);
    // Removes the sources of a committed group that no row or version names; their locks go.
    void removeSources(const dao::DatabasePtr& db, QList<Placed>& placed);
    // The document's lock, taken on a reading thread under the run's watch (its lock file lies
    // beside the document) and let go off the window's thread.
    std::shared_ptr<StoredFileLock> lockOf(const QString& found, StoredFileLock::IfUnwritable ifUnwritable =
                                                                     StoredFileLock::IfUnwritable::Refuse);
    // Removes the sources runs killed between their commit and the removal left behind.
    void removeLeftovers();
    void step(RelocationStep s) const;
    // The batch's placed documents stay where they were: their rows fail (saying why, when given),
    // and what they placed is taken away through the folder held open; what could not be is
    // named when the run stops.
    void abandon(const QList<Placed>& placed, const QString& why = QString());
    // The destination of a placed document of another family, waiting for its records.
    bool pendingElsewhere(const QString& destination, qint32 master) const;
    // Forgets the notes of the sources removed so far, in one commit.
    void forgetRemoved();
    // Runs work on a reading thread under the run's watch; what it throws is thrown here, and
    // a work given up throws the error of a read given up, naming path.
    void watched(const QString& path, std::function<void(WatchedWork&)> work,
                 std::function<void()> givenUp = {});

    QList<RelocationRow> rows_;
    QString destPath_;
    bool flat_ = false;
    QList<Placed> placed_;
    // Notes of removed sources still in the catalogue; they go with the next group's records.
    QStringList forget_;
    bool leftoversRemoved_ = false;
    QHash<int, Ahead> ahead_;  // by row, for the rows of this batch only
    int lookAtOnce_ = 1;       // rows looked at in one go; one at a time after a look was given up
    std::unique_ptr<WatchedReads> places_;  // the batch's documents being placed
    // For the destinations of the rows read ahead: the masters of the rows that name each (by
    // its stored form), and which were asked about.
    QHash<QString, QList<qint32>> namedAhead_;
    QSet<QString> askedAhead_;
    // Looked at on the reading threads, so shared with what they still do.
    std::shared_ptr<const CatalogueFiles> catalogue_;
    std::optional<volumes::HeldTable> drives_;  // one reading of the drives per batch
    // Folders found writable (sources) and made (destinations) in this batch: asked once each.
    QSet<QString> writableFolders_;
    QString destCanonical_;
    // destPath_ held open for the run, once judged to be on its medium; shared with what the
    // reading threads still do.
    std::shared_ptr<const relocation::DestinationFolder> dest_;
    // Copies placed before a stop that could not be taken away: named in the stop's message.
    QStringList leftAtDestination_;
    // From the first batch to the end of the run: the batches take turns with the same lock files.
    std::shared_ptr<StoredFileLock::Reuse> reuseLocks_;  // let go off the window's thread
};

}  // namespace klv
