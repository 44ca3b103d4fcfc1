// Relocating registered files: moving the stored files of electronic-file items to another
// folder, one row at a time, with the records following every file. Logic only.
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
// before its stored file is looked up until its source is gone: a compression or encryption of
// the same document in another process waits its turn or is refused, never half-applied. The
// open catalogue is never relocated.
//
// A destination that is the stored file of another registered document, or where another
// document of the same group was just placed, is never overwritten: the copy takes a free name
// ("a (2).doc"). A source that is already at its destination is
// passed over as done, and so is one that already lies below the destination folder when
// folders are kept: a second run over relocated rows changes nothing.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/FileIdentity.h"
#include "app/common/LongOperation.h"
#include "app/database/ObjectRecord.h"
#include "app/storage/files/StoredFileLock.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The button text of each state ("Begin &Relocate", "Resume &Relocate", ...).
QString RelocateButtonText(LongOperationState state);

// One row of the relocate list: a master document with a stored file on disk.
struct RelocationRow {
    qint32 objectId = 0;
    QString name;
    QString description;
};

// The masters of the selected objects (a reference gives its master) that are electronic files
// whose stored file exists, once each, in selection order. Nothing when the current database
// does not open. Engine errors go to the caller.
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
// file is found, or the path below the drive would climb out of the destination folder.
RelocationPair GetRelocationPair(qint32 objectId, const QString& destPath, bool flat);

// Rewrites FilePath (the stored form of the destination's plain name), VolName and Label (from
// the label file at the root of the destination's drive; empty texts without one) of the row
// and every row of its family, in one transaction, and announces them. leaving, when given, is
// the file the document leaves (its stored file as it lies), noted in the same transaction as a
// file to remove. True when they were rewritten; false, with nothing changed, on any error.
bool UpdateRelocatedObject(const dao::DatabasePtr& db, qint32 objectId, const QString& destination,
                           const QString& leaving = QString());

// Removes the sources that runs killed between their commit and the removal left behind, and
// forgets each note: a source goes only when the catalogue notes it, no row or version names it,
// and it is the file that was moved (its size and modification time unchanged). A source that
// cannot be removed is named in a message and stays noted. Nothing on a read-only catalogue.
void RemoveRelocationLeftovers();

// Gives the destination's drive the identity typed for it (blanks trimmed); what the label
// file then holds is what the records get. The result is of no consequence to a run.
void WriteDestinationLabel(const QString& destPath, const QString& volName, const QString& label);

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
};

// The points of a row's work, for tests that stop a run there.
enum class RelocationStep { CopyChunk, Placed, RecordsRewritten, SourceRemoved };

// A relocation over a list of rows, processed one at a time from a position kept between calls,
// so the window decides when the next row runs (and a pause falls between rows).
class RelocationRun {
public:
    RelocationRun(QList<RelocationRow> rows, QString destPath, bool flat);
    ~RelocationRun();
    RelocationRun(const RelocationRun&) = delete;
    RelocationRun& operator=(const RelocationRun&) = delete;

    bool replaceExisting = true;  // "Overwrite destination file"
    // Offered to the host while the folders are made and while a large copy runs (at most every
    // few milliseconds), so its window stays responsive.
    std::function<void()> pump;
    std::function<void(RelocationStep)> onStep;
    // Writes the entries of a folder that documents were placed in through to the medium before
    // their records name them; 0 or an errno. Tests stand in for a medium that fails.
    std::function<int(const QString& folder)> flush;

    const QList<RelocationRow>& rows() const { return rows_; }
    void removeRow(int index);
    const QString& destPath() const { return destPath_; }
    bool flat() const { return flat_; }
    // The next row to process (0-based), rows().size() at the end.
    int position() const { return position_; }
    bool atEnd() const { return position_ >= rows_.size(); }
    void restart() { position_ = 0; }

    // Processes rows from the position until the budget is spent (one row at least) and moves
    // on. Their records are committed together, and only then do their sources go; a long copy,
    // a prompt or an error first commits what is pending. Errors are reported (message boxes) and
    // end that row only. Needs the current database.
    QList<RowReport> processSome(std::chrono::milliseconds budget);
    // One row: its records are committed and its source gone when it returns.
    RowReport processNext();

    // Flushes the folders of the documents placed so far, commits their records and removes
    // their sources.
    void settle();
    // Placed documents wait for their records.
    bool batchOpen() const { return !placed_.isEmpty(); }

private:
    struct Placed {
        qint32 objectId = 0;
        qint32 master = 0;
        QString source;
        QString note;  // the source's name in the catalogue's notes of files to remove
        QString destination;
        bool inPlace = false;  // the destination was already there, not made by this row
        int report = 0;
        std::shared_ptr<StoredFileLock> lock;  // held until the source is gone
    };
    RowReport process(const dao::DatabasePtr& db, const RelocationRow& row, int reportIndex);
    // The row of a list entry, read with those of the next entries in one query.
    std::optional<ObjectRecord> record(const dao::DatabasePtr& db, qint32 objectId);
    // Removes the sources of a committed group that no row or version names.
    void removeSources(const dao::DatabasePtr& db, const QList<Placed>& placed);
    void step(RelocationStep s) const;
    // The group's placed documents leave: their copies go, their reports say Failed.
    void abandon(const QList<Placed>& placed) const;
    // The destination of a placed document of another family, waiting for its records.
    bool pendingElsewhere(const QString& destination, qint32 master) const;
    // Forgets the notes of the sources removed so far, in one commit.
    void forgetRemoved();

    QList<RelocationRow> rows_;
    QString destPath_;
    bool flat_ = false;
    int position_ = 0;
    QList<Placed> placed_;
    // Notes of removed sources still in the catalogue; they go with the next group's records.
    QStringList forget_;
    QList<RowReport>* reports_ = nullptr;
    bool leftoversRemoved_ = false;
    QHash<qint32, ObjectRecord> records_;  // read ahead, for the rows of this call only
    // For the destinations of the rows read ahead: the masters of the rows that name each (by
    // its stored form), and which were asked about.
    QHash<QString, QList<qint32>> namedAhead_;
    QSet<QString> askedAhead_;
    std::optional<CatalogueFiles> catalogue_;
    // Folders found writable (sources) and made (destinations) in this call: asked once each.
    QSet<QString> writableFolders_;
    QSet<QString> readyFolders_;
    QString destCanonical_;
    // From the first group to the end of the run: the groups take turns with the same lock files.
    std::optional<StoredFileLock::Reuse> reuseLocks_;
};

}  // namespace klv
