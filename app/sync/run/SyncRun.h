// Executing the checked rows of a difference list: records, document files and annotations
// copied each way between the current catalogue and the other one.
#pragma once

// Both catalogues are used through connections of the run's own (the current one's open
// connection, the other opened for writing by the run); the program's current catalogue never
// changes. Every row is one step that succeeds, is skipped or fails on its own, and the run goes
// on after a failure; the summary counts each item once, with what became of it. A document is
// written under a temporary name in its destination folder and renamed over the old one once it
// is complete and on the medium, with the origin's modification time and stored form (layers
// included); the old file is never deleted first. A document is looked for, judged, opened and
// read on a thread of its own, so a look or a read that blocks is given up after a time without
// progress or when the run is stopped; it is read from the very file the comparison judged (the
// other catalogue's opened from its folder down following no link), or not at all. A
// destination must be the place of the document its row names in that catalogue, lie below that
// side's root without a link leading out, and be neither catalogue nor any file the engine keeps
// beside one; a file is replaced only while it is still the one the comparison saw (a document
// saved since, or one that came where there was none, is left as it is, and the row says why),
// and an item new on a side is added only with its document. Before each document is written the side's root
// must still be on the medium it was on when the run opened; otherwise the item fails and the run stops. A
// call on a destination given up for the stall limit stops the run too, said once: no later item waits on it
// again. Rows are written in one transaction per catalogue and piece; when the engine ends one by itself (a
// full disk), the items of the piece that wrote into that catalogue fail and nothing more is written there.
// Every statement on the other catalogue runs on a reading thread under the run's watch, what a row reads
// on one side apart from what it writes on the other; one given up for the stall limit (a read also at
// Stop) stops the run, said once, its connection is never used again, and neither catalogue keeps the
// piece. The current catalogue's statements are the window's, as its file is.
// An item's origin is marked published only after its copy was written.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/storage/files/FileDoor.h"
#include "app/storage/runs/BatchRun.h"
#include "app/sync/SyncDifferences.h"
#include "app/sync/SyncSides.h"
#include "app/sync/run/DocumentCopy.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class CatalogueFiles;
class DifferenceModel;
class LongStatements;
struct ObjectRecord;

// The name of the item with this ObjectID in db ("Object" when it cannot be read), " - " and
// the text of a publish result code, "Cannot Synchronize" for publish's "Cannot Publish".
QString GetSyncErrorMessage(const dao::DatabasePtr& db, qint32 objectId, int code);

// The reasons the summary names at most; the rest are counted.
inline constexpr int kSummaryReasons = 12;

// Items, each counted once: failed when any of its rows failed, else done when any row wrote
// something, else skipped.
struct SyncRunSummary {
    int done = 0;
    int skipped = 0;
    int failed = 0;
    QStringList messages;  // one line for each row skipped for a reason or failed
    // The text shown when the run is over.
    QString text() const;
};

// The rows run on the one loop of the runs (BatchRun): an item of the loop is a row, Stop pauses
// only where a difference list's item begins, no turn of the window's events comes between rows,
// a piece's bound counts its rows and the bytes of its documents, its settle places the piece's
// documents and commits both catalogues, and a stop is said in the summary.
class SyncRun : public BatchRun {
public:
    // The checked rows of the model in their order, taken now: the list may be cleared while
    // the run goes on. Rows belong to the item of the record row before them.
    SyncRun(const SyncSides& sides, const DifferenceModel& model);
    SyncRun(const SyncSides& sides, const QList<DiffRow>& checkedRows);
    ~SyncRun() override;
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    // Opens the other catalogue for writing; empty when both are ready, else why the run cannot
    // start (nothing was changed), and the run stops before its first row. Its looks and its
    // opening are one watched work: a share that does not answer ends it at the stall limit or
    // Stop ("<folder>: the disk did not answer."), and nothing is opened later. Never throws.
    QString open();
    // The checked rows, separators included (they are passed over). runFrom executes a piece of
    // them.
    int count() const override { return int(rows_.size()); }
    // Drops the other catalogue's connection (closed on a reading thread under the stall limit)
    // and announces what changed in the current one.
    void close();

    SyncRunSummary summary() const;
    // Whether the current catalogue was changed (the explorer refills).
    bool changedCurrent() const { return changedCurrent_; }

private:
    QString openSides();
    struct Side {
        dao::DatabasePtr db;
        QString dbPath;  // paths stored in it resolve against this file
        SyncSide sync;
        bool current = false;
        QString readOnly;       // why nothing may be written to it; empty when it may
        bool inPiece = false;   // the piece's transaction was begun
        QString lost;           // why the piece's transaction is gone
        bool lostSaid = false;  // lost is among the summary's reasons
        QList<int> wrote;       // items of the piece that wrote rows into it
        bool stalled = false;   // a call on its destination was given up for the stall limit
    };
    struct Step {
        DiffRow row;
        int item = 0;
    };
    enum class Outcome { Done, Skipped, Failed, Pending, Nothing };
    struct ItemResult {
        bool done = false;
        bool skipped = false;
        bool failed = false;
    };
    struct Pending;
    static constexpr int kPieceRows = 64;
    static constexpr qint64 kPieceBytes = 64 << 20;
    // The loop's steps: a piece's transactions begun, a row, its documents placed and both sides
    // committed.
    void batchBegins(int first) override;
    void addItem(int index) override;
    bool mayPauseBefore(int index) const override;
    void settleBatch(int first, int end) override;
    // Each row that met the stop says so among the summary's reasons.
    void sayStop(const QString&, int) override {}
    void note(int item, Outcome outcome, const QString& why);
    void finishPending();
    // Drops a copy not placed, its temporary removed under the run's watch (or, on a side that
    // stopped answering, by a thread of its own whenever its calls return).
    void discard(StagedCopy& copy, const Side& side);
    // Runs call, which names path at side's destination (a folder when folder), on a reading
    // thread under the run's watch. Given up for the stall limit, the run stops there, said once
    // ("<folder>: the disk did not answer."), and it throws that; Stop's giving up passes.
    template <typename F>
    auto onDestination(Side& side, const QString& path, F call, bool folder = false)
        -> std::invoke_result_t<F&>;
    // A call on the other catalogue's connection: a read, which Stop may end too, or a write (or
    // a step of the piece's transaction), which Stop lets finish: it keeps what is complete.
    enum class OtherCall { Read, Write };
    // The other catalogue was given up on: the run stops (OtherLost).
    struct OtherLost : FsoError {
        using FsoError::FsoError;
    };
    // Runs call, which uses the other catalogue's connection (it holds by value what it uses: the
    // connection, copies of rows and ids), on a reading thread under the run's stall limit, and
    // returns what it returns. Given up, its connection goes with that thread and the run uses it
    // no more; the run stops, said once ("<folder>: the disk did not answer. The run stops."),
    // and this throws OtherLost.
    template <typename F>
    auto onOther(F call, OtherCall kind = OtherCall::Write) -> std::invoke_result_t<F&>;
    // call on side's connection: on this thread for the current catalogue, else onOther.
    template <typename F>
    auto onSide(const Side& side, OtherCall kind, F call) -> std::invoke_result_t<F&>;
    [[noreturn]] void otherGivenUp();
    // The watch of a call on the other catalogue: the stall limit, and Stop for a read; Stop, once
    // asked, also ends a statement there that has run long (as on the current one).
    ReadWatch otherWatch(OtherCall kind) const;
    // The reads of side's catalogue for a StoredFileUse (readWith): empty for the current one.
    FileLook catalogueReads(const Side& side);
    // The name of side's item id, for messages ("another item" when it cannot be read).
    QString itemName(const Side& side, qint32 id);
    // onDestination's looks, for a caller that takes a FileLook.
    FileLook destinationLook(Side& side);
    // After a call on side's destination was given up: when for the stall limit, the run stops
    // and this throws the stop; else nothing.
    void stalledAt(Side& side, const QString& path, bool folder, const ReadWasGivenUp& e);
    void endPiece();
    void checkTransaction(Side& side);
    // Says why side's piece is gone, once.
    void sayLost(Side& side);
    // Empty while the side's root is still on the medium it was on when the run opened; else
    // why not, and the run stops.
    QString mediumProblem(const Side& side);
    // Where a row's document is read from: its place, what the comparison saw there and, for the
    // other catalogue's document judged a file of its folder, that folder to open it from.
    CopyOrigin originOf(const Side& origin, const DiffSide& from, const QString& place) const;
    Outcome runRow(const DiffRow& row, QString& why);
    Outcome runRecord(const DiffRow& row, Side& origin, Side& dest, const DiffSide& from, const DiffSide& to,
                      QString& why);
    // An item the other side lacks: its document, its row, its origin's marks.
    struct NewDocument;
    Outcome createItem(Side& origin, Side& dest, const DiffSide& from, const ObjectRecord& row, QString& why);
    // The item named name failed for a publish result code.
    static Outcome itemFailed(const QString& name, int code, QString& why, const QString& detail = QString());
    Outcome findNewDocument(Side& origin, const DiffSide& from, const ObjectRecord& row, NewDocument& doc,
                            QString& why);
    Outcome placeNewDocument(Side& dest, const ObjectRecord& row, NewDocument& doc, QString& why);
    Outcome putNewDocument(Side& dest, const ObjectRecord& row, const QString& root, const QString& target,
                           NewDocument& doc, QString& why);
    // Whether a new item's document may not be written at place below root.
    bool cannotTake(Side& dest, const QString& place, const QString& root, const NewDocument& doc);
    // The origin's part read on its side, the new rows written on the other's.
    void addItemRows(Side& origin, Side& dest, const ObjectRecord& row, const NewDocument& doc);
    static QString newItemFilePath(const Side& dest, const ObjectRecord& row, const NewDocument& doc);
    void markPublished(Side& origin, const ObjectRecord& row);
    Outcome runFile(const DiffSide& from, const DiffSide& to, const Side& origin, Side& dest, QString& why);
    // What the disk says of a document's destination, looked at on a reading thread.
    struct DestinationLook {
        QString registered;       // the place the row names there; empty: none
        bool outside = false;     // where that side's documents may not lie
        bool catalogue = false;   // a catalogue, or a file the engine keeps beside one
        bool folderGone = false;  // its folder is not there
        bool changed = false;     // the file there is not the one the comparison saw
        bool denied = false;      // the file there or its folder cannot be written
    };
    // Why destPath may not take the other side's document (" is a catalogue; ..."): it is not the
    // place of the document the row names there, lies where that side's documents may not, or is
    // another item's document too. Empty when it may. The catalogue is read on this thread, the
    // disk looked at under the run's watch; looked says what the disk said.
    QString destinationRefusal(const DiffSide& to, Side& dest, const QString& destPath,
                               DestinationLook& looked);
    Outcome runAnnotation(const DiffSide& from, const DiffSide& to, Side& origin, Side& dest, QString& why);
    void noteChange(Side& side, qint32 id, bool added);

    SyncSides sides_;
    QList<Step> rows_;
    QList<ItemResult> items_;
    QStringList messages_;
    Side source_;
    Side target_;
    std::shared_ptr<const CatalogueFiles> catalogues_;  // the copies' reading threads ask it too
    // The other catalogue's folder as its path spells it, and its real path.
    QString otherFolder_;
    QString otherFolderReal_;
    std::unique_ptr<LongStatements> statements_;  // Stop ends a long statement on the current side
    // Stop as the other catalogue's statements see it on their threads: one that runs long ends.
    struct OtherStatements;
    std::shared_ptr<OtherStatements> otherStatements_;
    std::vector<std::unique_ptr<Pending>> pending_;
    std::unique_ptr<StagedCopies> copies_;  // the piece's, under the run's watch
    int item_ = 0;                          // the item of the row under way
    bool changedCurrent_ = false;
    QList<qint32> addedHere_;
    QList<qint32> changedHere_;
};

template <typename F>
auto SyncRun::onOther(F call, OtherCall kind) -> std::invoke_result_t<F&> {
    try {
        return RunWatchedCall(otherFolder_, otherWatch(kind), std::move(call));
    } catch (const ReadWasGivenUp&) {
        otherGivenUp();
    }
}

template <typename F>
auto SyncRun::onSide(const Side& side, OtherCall kind, F call) -> std::invoke_result_t<F&> {
    if (side.current) return call();
    return onOther(std::move(call), kind);
}

template <typename F>
auto SyncRun::onDestination(Side& side, const QString& path, F call, bool folder)
    -> std::invoke_result_t<F&> {
    try {
        return RunWatchedCall(path, readWatch(), std::move(call));
    } catch (const ReadWasGivenUp& e) {
        stalledAt(side, path, folder, e);
        throw;
    }
}

}  // namespace klv
