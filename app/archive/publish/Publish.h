// Publishing one item into another catalogue: its document beside that catalogue, its row, and
// the cabinets and folders above it.
#pragma once

// The published catalogue is opened through a connection of its own and never becomes the
// program's current catalogue. Every statement on it runs on a reading thread under the run's
// watch; what its rows take from the current catalogue is read on the window's thread first, so
// the current catalogue's connection never leaves that thread. A document is copied through a CopyBatch
// (temporary name, checked to hold the whole document, flushed, renamed over the target), so a killed or
// failed copy leaves the old target or the complete new one. The item's master is marked published only after
// its row was copied.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/common/FileIdentity.h"
#include "app/database/ObjectRecord.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/runs/BatchRun.h"
#include "app/storage/runs/RunMedia.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The per-item codes of publishing.
namespace publishresult {
inline constexpr int Done = 0;
inline constexpr int InvalidObject = 1;
inline constexpr int Cancelled = 2;
inline constexpr int NotAccessible = 3;
inline constexpr int CannotPublish = 5;
inline constexpr int RestoreFirst = 6;
inline constexpr int RecordFailed = 7;
inline constexpr int Declined = 10;
}  // namespace publishresult

// The text the dialogs show after the item's name and " - " ("" for 0, 7 and 10).
QString PublishResultText(int code);

// Why the file cannot be the published catalogue, or empty: its name must end in ".klv", it must
// not be the open catalogue under any spelling or link, and an existing file must be writable.
QString PublishTargetProblem(const QString& publishedDbPath);

class CopyBatch;
class MadeFolders;
class NumberedError;
class PublishCopier;

// What a publish run has done when it tells its hook.
enum class PublishRunStep {
    Staged,    // an item's copy is being made under a temporary name
    Recorded,  // the batch's rows are written into the published catalogue, not yet committed
    Placed,    // the batch's copies are on the medium and in place, the rows still not committed
    Marked     // the rows are committed and their masters marked published
};

// What became of an item of a publish run: its code (publishresult).
struct PublishOutcome {
    qint32 objectId = 0;
    int code = publishresult::Done;
};

// The items of one publish run, in batches, into one published catalogue opened once for the
// run. Each item's document is checked and asked about when it is added, as PublishDocumentFile
// does, and copied side by side while the run goes on. When the batch settles, the rows of its
// items are written in one transaction of the published catalogue while the copies are finished;
// the copies reach the medium together and are renamed into place; only then are the rows
// committed (written again without an item whose copy failed), and then their masters are
// marked in one transaction of the current catalogue. A killed run so leaves each document the
// old one or the whole new one, and no row naming a file that is not whole.
class PublishRun : public BatchRunOf<PublishOutcome> {
public:
    // media: the publish folder's medium as noted when the folder was chosen; when it holds
    // none, the medium of the published catalogue's folder is noted now. Every copy and every
    // commit of the run checks that it is still that medium.
    PublishRun(QString publishedDbPath, QString connect = {}, QString volName = {}, QString label = {},
               RunMedia media = {});
    // Settles what still waits.
    ~PublishRun();
    PublishRun(const PublishRun&) = delete;
    PublishRun& operator=(const PublishRun&) = delete;

    // The items the next calls name, up to the next settle(): their rows (and their masters')
    // are read in one query rather than one each.
    void readAhead(const QList<qint32>& objectIds);
    // PublishDocumentFile's work; a copy made waits for settle(). The item's code.
    int publishDocument(qint32 objectId);
    // PublishObject's work, its rows waiting for settle(): 0, or 7 when it fails at once (told).
    int publishRecord(qint32 objectId);
    bool pending() const;
    // Puts the waiting copies in place and writes the waiting rows, then the marks. What fails
    // here is kept for takeFailures() (5 for a copy, 7 for a row, whose error is told).
    void settle();
    // The items that failed while settling, with their codes, since the last call.
    QList<std::pair<qint32, int>> takeFailures();

    std::function<void(PublishRunStep)> onStep;

    // The items of a run, as the dialog runs them (BatchRun): each item's document and then its
    // row, the copies and rows settled every kItemsPerBatch items or kBatchMs.
    void setItems(QList<qint32> ids);
    int count() const override { return int(ids_.size()); }
    // What the run says once for the items published so far: the documents that took a free
    // name beside a place another item's document held ("name (2).ext"), since the last call.
    QStringList takeNotes();
    // Why an item's copy failed, as the system said it (a read given up: the document and why);
    // empty when not known.
    QString causeOf(qint32 objectId) const;
    // itemEnded: an item's code once, when it is final: as the item runs when it ends there, else
    // when its batch settles.

    // How many items, or how long, the copies and rows of a run wait to be settled together.
    // Each batch commits in both catalogues and flushes its folders, so many small documents go
    // in large batches; the time keeps a batch of large ones short.
    static constexpr int kItemsPerBatch = 256;
    static constexpr qint64 kBatchMs = 500;

private:
    struct Waiting;
    struct TargetLook;
    struct PublishedHeld;
    void step(PublishRunStep s) const;
    std::optional<ObjectRecord> row(const dao::DatabasePtr& db, qint32 objectId) const;
    // Looked at once for a batch's many identity checks.
    const CatalogueFiles& catalogue();
    // The published catalogue, opened once for the run. Throws when it cannot be opened.
    const dao::DatabasePtr& published();
    // Who names a place in the published catalogue, asked for a batch's items.
    StoredFileUse& storedFileUse();
    QString publishedName(qint32 objectId);
    bool intoOpenCatalogue();
    // Runs call, which looks at the publish folder, on a reading thread under the run's watch
    // (its stall limit alone when it keepsWhatIsComplete). Given up, it throws the run's stop
    // ("<folder>: the disk did not answer"); a call that readsPublished may still be in the
    // published catalogue, which the run then uses no more.
    template <typename F>
    auto onDestination(F call, bool readsPublished = false, bool keepsWhatIsComplete = false)
        -> std::invoke_result_t<F&>;
    // A step of a batch's transaction on the published catalogue (its rows written, committed or
    // rolled back): Stop does not end it, the stall limit does.
    template <typename F>
    auto onPublished(F call) -> std::invoke_result_t<F&>;
    // The published catalogue's connection and what reads it go on a reading thread, once no
    // call uses them; the run uses them no more.
    void letPublishedGo();
    // Removes the folders still empty, off the window's thread.
    void removeFolders(std::vector<std::shared_ptr<MadeFolders>> folders);

    void readAheadItems(int first, int n) override;
    void addItem(int index) override;
    void settleBatch(int first, int end) override;
    // A batch's item failed with code: its row is not written, and it is told once.
    void failWaiting(Waiting& w, int code);
    // A batch's copy failed: its cause, and on a full or gone medium the run stops.
    void copyFailed(Waiting& w, const std::exception_ptr& error);
    // Puts the batch's copies in place (none on a medium that is no longer the run's) and fails
    // the items whose copies did not get there; the folders made for them go.
    void placeCopies(std::vector<Waiting>& waiting, std::unique_ptr<CopyBatch>& batch);
    // Marks the masters of the recorded items published in this catalogue: those marked.
    QList<qint32> markPublished(const dao::DatabasePtr& db, const QList<Waiting*>& recorded,
                                QList<NumberedError>& errors);
    // Removes the copies placed for items whose rows the batch was to write and did not keep.
    void dropUnrecorded(std::vector<Waiting>& waiting, const QSet<const Waiting*>& rowWanted,
                        const QList<Waiting*>& recorded);
    void tell(qint32 objectId, int code);
    // Tells each item of the batches settled since the last call what became of it.
    void tellSettled();
    // Empty while the publish folder is on the medium the run began on; else it stops the run.
    bool mediumGone();
    // True when e means no later item can be published (no room, the medium gone): the run stops.
    bool stopsTheRun(const QString& name, const NumberedError& e);
    // True, and the run stops, when e is the published catalogue finding no room for its rows,
    // or any error of the engine there once the medium went: said once as the run's stop.
    bool publishedStops(const NumberedError& e);

    QString path_, connect_, volName_, label_;
    QList<qint32> ids_;
    QHash<qint32, int> indexOf_;  // of an item in ids_
    bool mediumGone_ = false;
    QHash<qint32, QString> causes_;
    QStringList notes_;
    dao::DatabasePtr target_;
    bool publishedLost_ = false;  // a look that read it was given up
    std::shared_ptr<PublishedHeld> held_;
    std::unique_ptr<PublishCopier> copier_;  // the rows' way into target_
    std::unique_ptr<CopyBatch> batch_;
    std::vector<Waiting> waiting_;
    QList<std::pair<qint32, int>> failures_;
    QSet<qint32> untold_;    // items run whose outcome waits for their batch
    QList<qint32> settled_;  // of those, the ones a settle decided, in the order settled
    QHash<qint32, ObjectRecord> ahead_;
    std::optional<CatalogueFiles> catalogue_;
    // What a batch looked at once for all its items.
    struct Looked {
        std::optional<bool> intoOpenCatalogue;
        QSet<QString> foldersMade;
        QHash<QString, bool> staysUnder;  // by folder, for documents new in it
        std::shared_ptr<StoredFileUse> use;
    };
    Looked looked_;
};

// One item on its own. Copies the document of an electronic-file item of the current catalogue to the folder
// of the published catalogue, below the path it has on its own drive; other items give 0. An existing target
// is replaced only when the user agrees (10 when not). The copy is the plain document and keeps the source's
// modification time.
int PublishDocumentFile(qint32 objectId, const QString& publishedDbPath);

// One item on its own. Writes the item's row into the published catalogue (connect opens it), first the
// cabinet and folder rows of its container path that are missing there, then marks the item's master in the
// current catalogue as published. 0, or 7 when the row could not be copied (said).
int PublishObject(qint32 objectId, const QString& publishedDbPath, const QString& connect,
                  const QString& volName, const QString& label);

// Adds to target the cabinet and folder rows of the container path that it lacks: a level is
// there when target holds a cabinet of that name (a level's first) or a folder of that name in
// the level above. Each added row takes the columns of source's row of that level when source
// has one. StoreType is that of targetPath's drive. Runs in the caller's transaction; engine
// errors go to the caller.
void AddContainerChain(const dao::DatabasePtr& source, const dao::DatabasePtr& target,
                       const QString& container, const QString& targetPath);

// What AddContainerChain takes from source, read beforehand, so that the rows can be added on
// another thread than the one that reads source: each level's name and, when source has a row
// for it, that row's columns; and the StoreType the added rows take.
struct ContainerChain {
    struct Level {
        QString name;
        std::optional<QHash<QString, QVariant>> columns;
    };
    std::vector<Level> levels;
    QString storeType;
};
ContainerChain ReadContainerChain(const dao::DatabasePtr& source, const QString& container,
                                  const QString& targetPath);
void AddContainerChain(const ContainerChain& chain, const dao::DatabasePtr& target);

// The room a publish of these items needs: 80 KB, 256 bytes an item, and each document's plain
// size (20 KB for one whose file is missing). A document kept only compressed or encrypted is
// published expanded, so it counts the plain size its stored form records, or four times the
// stored size where that is not readable.
qint64 PublishSpaceEstimate(const QList<qint32>& ids);

}  // namespace klv
