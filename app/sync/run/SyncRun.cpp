#include "app/sync/run/SyncRun.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <thread>
#include <vector>

#include "app/archive/VerifiedCopy.h"
#include "app/archive/publish/Publish.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/LongStatements.h"
#include "app/common/Temporaries.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/KlvSettings.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/runs/RunMedia.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/run/SyncRunParts.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

using namespace publishresult;

namespace syncrun {

QString ItemName(const dao::DatabasePtr& db, qint32 id) {
    try {
        if (const std::optional<ObjectRecord> r = ReadObjectByID(db, id)) return r->ObjectName;
    } catch (const NumberedError&) {
    }
    return QStringLiteral("another item");
}

bool ReadOnlyFile(const QString& path) { return fso::IsReadOnly(path) || !QFileInfo(path).isWritable(); }

}  // namespace syncrun

using namespace syncrun;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The columns a record update takes from the origin's master, Status apart.
const char* const kUpdatedColumns[] = {"Keywords",     "Description", "Creator",       "Password",
                                       "Modified",     "ObjDate1",    "ObjDate2",      "Arguments",
                                       "RegisteredOn", "CheckedOut",  "CheckedToWhom", "Favourite"};

// The master of the row with this ObjectID; nothing when the row or its master is gone.
std::optional<ObjectRecord> masterRow(const dao::DatabasePtr& db, qint32 id) {
    std::optional<ObjectRecord> row = ReadObjectByID(db, id);
    if (!row || !row->isReference()) return row;
    std::optional<ObjectRecord> master = ReadObjectByID(db, row->masterID);
    if (master && master->isReference()) return std::nullopt;
    return master;
}

dao::RecordsetPtr annotationRow(const dao::DatabasePtr& db, qint32 objectId, qint32 annoId) {
    return RunParamQuery(db,
                         QStringLiteral("PARAMETERS [pObjID] Long, [pAnnoID] Long;select * from Annotation "
                                        "where ObjectID = [pObjID] and AnnoID = [pAnnoID]"),
                         {objectId, annoId});
}

}  // namespace

struct SyncRun::OtherStatements {
    using Clock = std::chrono::steady_clock;
    // The engine asks every few thousand steps; a pause longer than this between two asks ends a
    // spell of work, and a spell this long is a long statement (as LongStatements has them).
    static constexpr std::chrono::milliseconds kSpellGap{50};
    static constexpr std::chrono::milliseconds kLong{250};

    std::atomic<bool> stop{false};  // set by the window's thread as it waits for the call
    // On the thread of the statement under way; the run's calls on the connection follow one another.
    Clock::time_point spellBegan{};
    Clock::time_point lastAsked{};

    // The engine's question during a statement: it moves (progress to the run's watch, so only one
    // that waits on its share is given up), and it ends once it ran long after Stop was asked.
    bool check() {
        NoteReadProgress();
        const Clock::time_point now = Clock::now();
        if (now - lastAsked > kSpellGap) spellBegan = now;
        lastAsked = now;
        return now - spellBegan >= kLong && stop.load(std::memory_order_acquire);
    }
};

struct SyncRun::Pending {
    int index = 0;  // in the piece's copies
    qint64 size = 0;
    StagedCopy copy;
    QString name;  // for messages: the destination's plain path
    std::shared_ptr<StoredFileLock> lock;
    int item = 0;
    Side* side = nullptr;  // the side it is written to
};

QString GetSyncErrorMessage(const dao::DatabasePtr& db, qint32 objectId, int code) {
    QString name = QStringLiteral("Object");
    try {
        if (db) {
            if (const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId)) name = row->ObjectName;
        }
    } catch (...) {
    }
    return syncrun::SyncErrorMessage(name, code);
}

QString syncrun::SyncErrorMessage(const QString& name, int code) {
    // A run's own failure says what the run does, not publish's name for it.
    if (code == CannotPublish) return name + QStringLiteral(" - Cannot Synchronize");
    return name + QStringLiteral(" - ") + (code >= 1 && code <= 6 ? PublishResultText(code) : QString());
}

QString SyncRunSummary::text() const {
    QString out =
        QStringLiteral("Synchronized: %1 done, %2 skipped, %3 failed.").arg(done).arg(skipped).arg(failed);
    // A message box grows with its text: past a screenful its OK button would be out of reach.
    // The fresh comparison after the run lists every row still different.
    const qsizetype shown = std::min<qsizetype>(messages.size(), kSummaryReasons);
    for (qsizetype i = 0; i < shown; ++i) out += kCrLf + messages[i];
    if (messages.size() > shown)
        out += kCrLf + QStringLiteral("... and %1 more.").arg(messages.size() - shown);
    return out;
}

namespace {

bool executable(const DiffRow& row) {
    return row.kind != DiffKind::Separator &&
           (row.direction == SyncDirection::ToTarget || row.direction == SyncDirection::ToSource);
}

// An entry is a separator, its record row and the rows after it: each record row (or a separator
// not followed by one) begins the next item.
template <typename RowAt, typename Take>
void groupByItem(int count, RowAt rowAt, Take take) {
    int item = -1;
    bool afterSeparator = false;
    for (int i = 0; i < count; ++i) {
        const DiffRow& row = rowAt(i);
        if (row.kind == DiffKind::Separator || (row.kind == DiffKind::Record && !afterSeparator) || item < 0)
            ++item;
        afterSeparator = row.kind == DiffKind::Separator;
        take(i, row, item);
    }
}

// Whether the transaction the caller began on db is still open in the engine, which ends it by
// itself after some errors (a full disk).
bool transactionStands(const dao::DatabasePtr& db) {
    return db->TransactionLevel() > 0 && !sqlite3_get_autocommit(db->connection()->db());
}

}  // namespace

SyncRun::SyncRun(const SyncSides& sides, const DifferenceModel& model)
    : BatchRun({kPieceRows, -1, kPieceBytes, false}, RunMedia()), sides_(sides) {
    int items = 0;
    groupByItem(
        model.rowCount(), [&](int i) -> const DiffRow& { return model.rowAt(i); },
        [&](int i, const DiffRow& row, int item) {
            items = item + 1;
            if (model.isChecked(i)) rows_ << Step{row, item};
        });
    items_.resize(items);
}

SyncRun::SyncRun(const SyncSides& sides, const QList<DiffRow>& checkedRows)
    : BatchRun({kPieceRows, -1, kPieceBytes, false}, RunMedia()), sides_(sides) {
    int items = 0;
    groupByItem(
        int(checkedRows.size()), [&](int i) -> const DiffRow& { return checkedRows[i]; },
        [&](int, const DiffRow& row, int item) {
            items = item + 1;
            rows_ << Step{row, item};
        });
    items_.resize(items);
}

SyncRun::~SyncRun() { close(); }

namespace {

// The other catalogue's looks and its opening, in one work on a reading thread: it must not be
// the open one, must open as a catalogue, and is written in place with its journal beside it.
class OpenOtherCatalogue : public WatchedWork {
public:
    OpenOtherCatalogue(QString path, bool readOnlyAsked, QString connect)
        : path_(std::move(path)), readOnlyAsked_(readOnlyAsked), connect_(std::move(connect)) {}

    void run() override {
        try {
            refusal = look();
        } catch (const ReadWasGivenUp& e) {
            refusal = e.description();
        } catch (const NumberedError& e) {
            refusal = path_ + kCrLf + e.description();
        } catch (const std::exception& e) {
            refusal = path_ + kCrLf + QString::fromUtf8(e.what());
        }
        if (!refusal.isEmpty()) closeOpened();
    }
    // Opened after the run gave up on it: closed here, and never used.
    void givenUp() override { closeOpened(); }

    QString refusal;
    dao::DatabasePtr db;
    bool readOnly = false;
    std::shared_ptr<const CatalogueFiles> catalogues;
    QString folderReal;  // the real path of its folder

private:
    QString look() {
        // A second open while an earlier one still waits on the share is refused at once.
        ClaimDocumentPath(path_);
        if (IsCatalogueFile(path_))
            return QStringLiteral("Selected database is same as the current open database.");
        SideCatalogue checked = OpenSideCatalogue(path_);
        if (!checked.db) return checked.refusal;
        checked.db->Close();
        const QString folder = QFileInfo(path_).absolutePath();
        readOnly = readOnlyAsked_ || IsReadOnlyDatabase(path_) || !CanWriteToPath(folder);
        db = dao::DBEngine::OpenDatabase(path_, false, readOnly, connect_);
        if (!db) return path_ + QStringLiteral(" cannot be opened.");
        // Neither catalogue, nor a file the engine keeps beside one, is ever a document's place.
        catalogues = std::make_shared<const CatalogueFiles>(QStringList{path_});
        folderReal = QFileInfo(QDir::cleanPath(folder)).canonicalFilePath();
        return QString();
    }
    void closeOpened() {
        if (db) Quietly([&] { db->Close(); });
        db.reset();
    }

    QString path_;
    bool readOnlyAsked_;
    QString connect_;
};

}  // namespace

QString SyncRun::open() {
    const QString refusal = openSides();
    // Refused, the run stops before its first row.
    if (!refusal.isEmpty()) stop(refusal);
    return refusal;
}

QString SyncRun::openSides() {
    const DbState& state = dbstate();
    source_ = Side{};
    target_ = Side{};
    restart(RunMedia());
    const dao::DatabasePtr current = OpenCurrentDatabase();
    if (!current) return QStringLiteral("No catalogue is open.");
    source_.db = current;
    source_.dbPath = state.CurrentDbPath;
    source_.sync = sides_.source;
    source_.current = true;
    // A catalogue open through a working copy is read-only too: what is written there is lost.
    if (state.DbReadOnly || (!state.WorkingDbPath.isEmpty() && state.WorkingDbPath != state.CurrentDbPath))
        source_.readOnly = state.CurrentDbPath + QStringLiteral(" is open read-only.");

    const QString path = sides_.target.databasePath;
    if (path.isEmpty()) return QStringLiteral("Please select a database to synchronize with.");
    otherFolder_ = QDir::cleanPath(QFileInfo(path).absolutePath());
    // Looked at and opened on a reading thread under the run's watch: a share that does not
    // answer holds that thread, not the window.
    const auto other =
        std::make_shared<OpenOtherCatalogue>(path, sides_.targetReadOnly, DatabaseConnectText());
    if (RunWatched(other, readWatch()) != ReadGivenUp::No)
        return otherFolder_ + QStringLiteral(": the disk did not answer.");
    if (!other->refusal.isEmpty()) return other->refusal;
    target_.dbPath = path;
    target_.sync = sides_.target;
    if (other->readOnly) target_.readOnly = path + QStringLiteral(" cannot be written.");
    target_.db = std::exchange(other->db, {});
    catalogues_ = other->catalogues;
    otherFolderReal_ = other->folderReal;
    // The medium each side's documents go to, as noted when its folder was chosen: the folder
    // must still lie on it. Looked at under the run's watch, as the run's own looks are.
    media().watchWith(readWatch());
    for (const Side* side : {&source_, &target_}) {
        if (side->sync.rootDirectory.isEmpty()) continue;
        media().note(side->sync.medium);
        if (!media().checkOrNote(side->sync.rootDirectory).isEmpty())
            return QStringLiteral("Drive Not Ready");
    }
    statements_ = std::make_unique<LongStatements>([this] { return stopAsked(); });
    statements_->watch(source_.db);
    // The other catalogue's statements all run on reading threads, under the run's watch.
    otherStatements_ = std::make_shared<OtherStatements>();
    target_.db->SetProgressCheck([statements = otherStatements_] { return statements->check(); });
    return QString();
}

void SyncRun::close() {
    statements_.reset();
    for (const std::unique_ptr<Pending>& item : pending_) discard(item->copy, *item->side);
    pending_.clear();
    copies_.reset();
    if (target_.db) {
        // Closed on a reading thread under the run's stall limit: given up, the connection goes
        // with that thread whenever its calls return.
        try {
            RunWatchedCall(otherFolder_, KeepingWhatIsComplete(readWatch()),
                           [db = std::exchange(target_.db, {})] { Quietly([&] { db->Close(); }); });
        } catch (const ReadWasGivenUp&) {
            messages_ << otherFolder_ + QStringLiteral(": the disk did not answer.");
        }
    }
    source_.db.reset();
    // The one announcement of what the current catalogue gained and what changed in it.
    if (!addedHere_.isEmpty()) AnnounceObjects(addedHere_, ItemChange::Added);
    if (!changedHere_.isEmpty()) AnnounceObjects(changedHere_, ItemChange::Changed);
    addedHere_.clear();
    changedHere_.clear();
}

void SyncRun::noteChange(Side& side, qint32 id, bool added) {
    if (!side.wrote.contains(item_)) side.wrote << item_;
    if (!side.current) return;
    changedCurrent_ = true;
    QList<qint32>& list = added ? addedHere_ : changedHere_;
    if (!list.contains(id)) list << id;
}

void SyncRun::note(int item, Outcome outcome, const QString& why) {
    if (item >= 0 && item < items_.size()) {
        ItemResult& r = items_[item];
        switch (outcome) {
            case Outcome::Done:
                r.done = true;
                break;
            case Outcome::Skipped:
            case Outcome::Nothing:
                r.skipped = true;
                break;
            case Outcome::Failed:
                r.failed = true;
                break;
            case Outcome::Pending:
                break;
        }
    }
    if (!why.isEmpty()) messages_ << why;
}

SyncRunSummary SyncRun::summary() const {
    SyncRunSummary out;
    for (const ItemResult& r : items_) {
        if (r.failed)
            ++out.failed;
        else if (r.done)
            ++out.done;
        else if (r.skipped)
            ++out.skipped;
    }
    out.messages = messages_;
    return out;
}

CopyOrigin SyncRun::originOf(const Side& origin, const DiffSide& from, const QString& place) const {
    CopyOrigin o;
    o.place = QDir::cleanPath(place);
    o.seen = from.seen;
    // Read mid-run as a document, a catalogue would be copied over a newer document of the user's.
    o.catalogues = catalogues_;
    if (&origin == &target_ && from.beneath) {
        // Spelled below the folder as the catalogue's path spells it, or as its real path.
        o.beneath = !otherFolderReal_.isEmpty() && !volumes::IsUnder(o.place, otherFolder_) &&
                            volumes::IsUnder(o.place, otherFolderReal_)
                        ? otherFolderReal_
                        : otherFolder_;
    }
    return o;
}

QString SyncRun::mediumProblem(const Side& side) {
    if (side.sync.rootDirectory.isEmpty()) return QString();
    const QString why = checkMedium(side.sync.rootDirectory);
    return why.isEmpty() ? why : why + QStringLiteral(" The run stops.");
}

void SyncRun::sayLost(Side& side) {
    if (side.lostSaid || side.lost.isEmpty()) return;
    side.lostSaid = true;
    messages_ << side.lost;
}

void SyncRun::checkTransaction(Side& side) {
    if (!side.inPiece || !side.lost.isEmpty() || !side.db) return;
    if (transactionStands(side.db)) return;
    side.lost = side.dbPath + QStringLiteral(
                                  " - the database engine ended the transaction after an error; "
                                  "nothing more was written to it.");
}

void SyncRun::otherGivenUp() {
    // The call may still be in the connection: nothing here touches it again.
    target_.db.reset();
    const QString why = otherFolder_ + QStringLiteral(": the disk did not answer.");
    target_.lost = why + QStringLiteral(" The run stops.");
    stop(why);
    throw OtherLost(fsoerr::DeviceUnavailable, target_.lost);
}

ReadWatch SyncRun::otherWatch(OtherCall kind) const {
    ReadWatch watch = readWatch();
    if (otherStatements_) otherStatements_->stop.store(stopAsked(), std::memory_order_release);
    // Asked on this thread as it waits: Stop gives up a read that does not move, never a write
    // (which keeps what is complete), and ends a statement there that runs long either way.
    watch.stop = [this, kind, statements = otherStatements_] {
        const bool stop = stopAsked();
        if (statements) statements->stop.store(stop, std::memory_order_release);
        return kind == OtherCall::Read && stop;
    };
    return watch;
}

FileLook SyncRun::catalogueReads(const Side& side) {
    if (side.current) return {};
    return [this](const QString&, std::function<void()> call) { onOther(std::move(call), OtherCall::Read); };
}

QString SyncRun::itemName(const Side& side, qint32 id) {
    return onSide(side, OtherCall::Read, [db = side.db, id] { return ItemName(db, id); });
}

void SyncRun::batchBegins(int) {
    // The rows of a piece share one transaction in each catalogue (a row that fails is undone
    // alone), and their documents reach the medium together before it is committed.
    copies_ = std::make_unique<StagedCopies>(readWatch());
    for (Side* side : {&source_, &target_}) {
        side->inPiece = false;
        side->lost.clear();
        side->lostSaid = false;
        side->wrote.clear();
        if (!side->db || !side->readOnly.isEmpty()) continue;
        try {
            if (side->current)
                side->db->BeginTrans(true);
            else
                onOther([db = side->db] { db->BeginTrans(true); });
            side->inPiece = true;
        } catch (const NumberedError& e) {
            // A catalogue that did not answer is lost for the run, which stops.
            if (side->db)
                side->readOnly = side->dbPath + QStringLiteral(" - ") + e.description();
            else
                sayLost(*side);
        }
    }
}

bool SyncRun::mayPauseBefore(int index) const {
    // Stop takes effect after the item under way, all of its rows.
    return rows_[index].item != item_;
}

void SyncRun::addItem(int index) {
    const Step& step = rows_[index];
    if (!executable(step.row)) return;
    item_ = step.item;
    const DiffRow& row = step.row;
    QString why;
    Outcome outcome = Outcome::Failed;
    const DiffSide& from = row.direction == SyncDirection::ToTarget ? row.source : row.target;
    try {
        outcome = runRow(row, why);
    } catch (const OtherLost&) {
        // Said once, for the piece the other catalogue lost.
        why.clear();
        sayLost(target_);
    } catch (const NumberedError& e) {
        why = from.text + QStringLiteral(" - ") + e.description();
    } catch (const std::exception& e) {
        why = from.text + QStringLiteral(" - ") + QString::fromUtf8(e.what());
    }
    // A failed statement may have taken the whole transaction with it.
    if (outcome == Outcome::Failed)
        for (Side* side : {&source_, &target_}) checkTransaction(*side);
    if (outcome == Outcome::Pending) staged(pending_.back()->size);
    note(step.item, outcome, why);
}

void SyncRun::settleBatch(int, int) {
    finishPending();
    endPiece();
}

void SyncRun::endPiece() {
    // An item's row on one side and its mark on the other go together: a piece one side lost is
    // kept on neither.
    bool keep = true;
    for (Side* side : {&source_, &target_}) {
        checkTransaction(*side);
        if (side->inPiece && !side->lost.isEmpty()) keep = false;
    }
    // The other catalogue commits first: its medium (removable, shared, filling up) is the one
    // likelier to fail, and then this side's part is rolled back with it instead of leaving marks
    // and rows here that the other side lacks.
    for (Side* side : {&target_, &source_}) {
        if (!side->inPiece) continue;
        side->inPiece = false;
        if (keep) {
            try {
                if (side->current)
                    side->db->CommitTrans();
                else
                    onOther([db = side->db] { db->CommitTrans(); });
                continue;
            } catch (const NumberedError& e) {
                // A commit given up may still be made; this catalogue keeps none of the piece all
                // the same, and the run stops (onOther).
                if (side->db)
                    side->lost = side->dbPath + QStringLiteral(" - the changes could not be saved: ") +
                                 e.description();
                keep = false;
            }
        }
        if (side->current) {
            Quietly([&] { side->db->Rollback(); });
        } else if (side->db) {
            try {
                onOther([db = side->db] { Quietly([&] { db->Rollback(); }); });
            } catch (const NumberedError&) {
                // Said by the side's loss below.
            }
        }
        // What the items of the piece wrote there is gone: none of them is done.
        if (!side->lost.isEmpty())
            sayLost(*side);
        else if (!side->wrote.isEmpty())
            messages_ << side->dbPath +
                             QStringLiteral(
                                 " - the changes were not kept, as the other catalogue lost them.");
        for (int item : std::as_const(side->wrote))
            if (item >= 0 && item < items_.size()) items_[item].failed = true;
    }
}

void SyncRun::discard(StagedCopy& copy, const Side& side) {
    if (copy.temp.isEmpty() && copy.fd < 0) return;
    // Its temporary lies at the destination: dropped off the window's thread, or by the thread
    // of a call given up whenever it returns. A destination that stopped answering is not waited
    // for again.
    if (side.stalled) {
        std::thread([c = std::exchange(copy, {})]() mutable { DiscardStagedCopy(c); }).detach();
        return;
    }
    try {
        RunWatchedCall(copy.placed, readWatch(),
                       [c = std::exchange(copy, {})]() mutable { DiscardStagedCopy(c); });
    } catch (const NumberedError&) {
    }
}

void SyncRun::stalledAt(Side& side, const QString& path, bool folder, const ReadWasGivenUp& e) {
    if (e.why() != ReadGivenUp::Stalled) return;
    // Named as the folder of that side's documents when it lies there, else as its own folder.
    const QString at = QDir::cleanPath(path);
    QString where = folder ? at : fso::GetParentFolderName(at);
    if (const QString root = QDir::cleanPath(side.sync.rootDirectory);
        !side.sync.rootDirectory.isEmpty() && volumes::IsUnder(at, root))
        where = root;
    side.stalled = true;
    const QString why = where + QStringLiteral(": the disk did not answer.");
    stop(why);
    throw FsoError(fsoerr::DeviceUnavailable, why + QStringLiteral(" The run stops."));
}

FileLook SyncRun::destinationLook(Side& side) {
    return [this, &side](const QString& path, std::function<void()> call) {
        onDestination(side, path, std::move(call));
    };
}

void SyncRun::finishPending() {
    QHash<QString, QList<int>> folders;
    QHash<QString, Side*> folderSides;
    if (copies_) copies_->wait();
    for (const std::unique_ptr<Pending>& item : pending_) {
        // Its destination stopped answering: the run stopped, and its copy is not placed.
        if (item->side->stalled) {
            try {
                item->copy = copies_->take(item->index);
            } catch (...) {
            }
            discard(item->copy, *item->side);
            note(item->item, Outcome::Failed, QString());
            continue;
        }
        try {
            try {
                item->copy = copies_->take(item->index);
            } catch (const ChangedSinceJudged& e) {
                // The origin is not what was compared: nothing is wrong, and nothing is copied.
                note(item->item, Outcome::Skipped,
                     item->name + QStringLiteral(" was left as it is: ") + e.description());
                continue;
            }
            if (item->copy.same) {
                note(item->item, Outcome::Nothing, QString());
                continue;
            }
            if (const QString problem = mediumProblem(*item->side); !problem.isEmpty())
                throw FsoError(fsoerr::DeviceUnavailable, problem);
            // Renamed into place off the window's thread; given up, its thread finishes or drops
            // the copy whenever its calls return.
            const QString placed = item->copy.placed;
            onDestination(*item->side, placed, [c = std::exchange(item->copy, {})]() mutable {
                try {
                    FinishStagedCopy(c);
                } catch (...) {
                    DiscardStagedCopy(c);
                    throw;
                }
            });
            folders[QFileInfo(placed).absolutePath()] << item->item;
            folderSides[QFileInfo(placed).absolutePath()] = item->side;
            note(item->item, Outcome::Done, QString());
        } catch (const ChangedSinceJudged& e) {
            // A document saved there since the comparison stays.
            discard(item->copy, *item->side);
            note(item->item, Outcome::Skipped, e.description());
        } catch (const NumberedError& e) {
            discard(item->copy, *item->side);
            note(item->item, Outcome::Failed,
                 item->name + QStringLiteral(" was left as it is: ") + e.description());
        }
    }
    pending_.clear();
    copies_.reset();
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        Side& side = *folderSides.value(it.key());
        try {
            if (side.stalled) throw FsoError(fsoerr::DeviceUnavailable, QString());
            onDestination(
                side, it.key(), [folder = it.key()] { SyncDocumentFolder(folder); }, true);
        } catch (const NumberedError& e) {
            // The new names may not survive a power cut: the items are not done.
            for (int item : it.value()) note(item, Outcome::Failed, QString());
            if (!e.description().isEmpty()) messages_ << e.description();
        }
    }
}

SyncRun::Outcome SyncRun::runRow(const DiffRow& row, QString& why) {
    const bool toTarget = row.direction == SyncDirection::ToTarget;
    Side& origin = toTarget ? source_ : target_;
    Side& dest = toTarget ? target_ : source_;
    const DiffSide& from = toTarget ? row.source : row.target;
    const DiffSide& to = toTarget ? row.target : row.source;
    // Never written on outside the piece's transaction once the engine ended it, nor on a
    // catalogue given up on.
    for (const Side* side : {&dest, &origin}) {
        if (!side->lost.isEmpty()) {
            // A catalogue given up on was said to be once.
            if (!side->lostSaid) why = from.text + QStringLiteral(" - ") + side->lost;
            return Outcome::Failed;
        }
    }
    if (!origin.db || !dest.db) {
        why = from.text + QStringLiteral(" - the catalogues are not open.");
        return Outcome::Failed;
    }
    if (!dest.readOnly.isEmpty()) {
        why = from.text + QStringLiteral(" - ") + dest.readOnly;
        return Outcome::Failed;
    }
    switch (row.kind) {
        case DiffKind::Record:
            return runRecord(row, origin, dest, from, to, why);
        case DiffKind::File:
            return runFile(from, to, origin, dest, why);
        case DiffKind::Annotation:
            return runAnnotation(from, to, origin, dest, why);
        case DiffKind::Separator:
            break;
    }
    return Outcome::Skipped;
}

SyncRun::Outcome SyncRun::runRecord(const DiffRow&, Side& origin, Side& dest, const DiffSide& from,
                                    const DiffSide& to, QString& why) {
    // The origin's master and what an update takes from it, read on its side in one call.
    struct Origin {
        std::optional<ObjectRecord> master;
        QHash<QString, QVariant> columns;
    };
    const Origin read =
        from.held
            ? onSide(origin, OtherCall::Read,
                     [db = origin.db, id = from.objectId, update = to.held] {
                         Origin o;
                         o.master = masterRow(db, id);
                         if (!o.master || !update) return o;
                         const dao::RecordsetPtr in = QueryObjectByID(db, o.master->ObjectID);
                         if (in->IsEOF()) {
                             o.master.reset();
                             return o;
                         }
                         for (const char* column : kUpdatedColumns)
                             o.columns.insert(QLatin1String(column), in->Field(QLatin1String(column)));
                         o.columns.insert(QStringLiteral("Status"), in->Field(QStringLiteral("Status")));
                         return o;
                     })
            : Origin{};
    if (!read.master) {
        why = from.text + QStringLiteral(" no longer exists in ") + origin.dbPath + QStringLiteral(".");
        return Outcome::Failed;
    }
    if (!to.held) return createItem(origin, dest, from, *read.master, why);

    // The destination's master looked for and updated on its side in one call; 0: it is gone.
    const qint32 updated =
        onSide(dest, OtherCall::Write, [db = dest.db, id = to.objectId, columns = read.columns]() -> qint32 {
            const std::optional<ObjectRecord> destMaster = masterRow(db, id);
            if (!destMaster) return 0;
            InWriteTransaction(db, [&] {
                const dao::RecordsetPtr out = QueryObjectByID(db, destMaster->ObjectID);
                if (out->IsEOF()) throw NumberedError(3021, QStringLiteral("The item is no longer there."));
                out->Edit();
                for (const char* column : kUpdatedColumns)
                    out->SetField(QLatin1String(column), columns.value(QLatin1String(column)));
                if (HoldsRepeatCode(destMaster->ObjectType, destMaster->Type))
                    out->SetField(QStringLiteral("Status"), columns.value(QStringLiteral("Status")));
                else
                    out->SetField(QStringLiteral("Status"), destMaster->Status | statusbit::Registered);
                out->Update();
            });
            return destMaster->ObjectID;
        });
    if (updated == 0) {
        why = to.text + QStringLiteral(" no longer exists in ") + dest.dbPath + QStringLiteral(".");
        return Outcome::Failed;
    }
    noteChange(dest, updated, false);
    return Outcome::Done;
}

QString SyncRun::destinationRefusal(const DiffSide& to, Side& dest, const QString& destPath,
                                    DestinationLook& looked) {
    // The destination must still be the place of the document this row names there; a file that is
    // also another item's document there is never replaced. Read on that side in one call.
    struct Named {
        std::optional<ObjectRecord> row;
        QSet<qint32> filings;  // the row and its further filings
    };
    const Named named = onSide(dest, OtherCall::Read, [db = dest.db, id = to.objectId] {
        Named n;
        n.row = masterRow(db, id);
        if (!n.row) return n;
        n.filings << n.row->ObjectID;
        for (const dao::RecordsetPtr rs = QueryObjectsByMasterID(db, n.row->ObjectID); !rs->IsEOF();
             rs->MoveNext())
            n.filings << rs->Field(QStringLiteral("ObjectID")).toInt();
        return n;
    });
    const std::optional<ObjectRecord>& destRow = named.row;
    const bool document = destRow && destRow->ObjectType == QLatin1String(objtype::ElectronicFiles);
    const StoredPath stored = StoredPathOf(document ? destRow->FilePath : QString());
    // The other catalogue may name any file the user can write: its copy is replaced only under
    // the folder chosen for its documents or its own folder. This catalogue's places are the user's.
    const bool other = &dest == &target_;
    const QString root = dest.sync.rootDirectory;
    // What the disk says of the place, looked at off the window's thread in one call.
    looked = onDestination(
        dest, destPath,
        [document, stored, dbPath = dest.dbPath, destPath, other, root, catalogues = catalogues_,
         seenThere = to.held ? to.seen : SeenFile{}] {
            DestinationLook out;
            if (document) {
                out.registered = ResolveStoredFileToDelete(dbPath, stored);
                if (out.registered.isEmpty()) {
                    const QString place = QDir::cleanPath(StoredPlace(dbPath, stored));
                    if (QDir::isAbsolutePath(place) && !place.split(u'/').contains(QStringLiteral("..")))
                        out.registered = place;
                }
            }
            if (out.registered.isEmpty() || QDir::cleanPath(out.registered) != destPath) return out;
            out.outside = other && !(!root.isEmpty() && StaysUnder(destPath, root)) &&
                          !StaysUnder(destPath, QFileInfo(dbPath).absolutePath());
            out.catalogue = catalogues->contains(destPath);
            const QString folder = fso::GetParentFolderName(destPath);
            out.folderGone = !QFileInfo(folder).isDir();
            if (out.folderGone) return out;
            // Replaced only while it is the file the comparison saw: a document saved there
            // since, or one that came where there was none, stays.
            const QString there = FindStoredFile(destPath);
            out.changed = !UnchangedSince(seenThere, seenThere.seen() ? there : destPath) ||
                          (!seenThere.seen() && !there.isEmpty());
            out.denied = (!there.isEmpty() && (QFileInfo(there).isSymLink() || ReadOnlyFile(there))) ||
                         !fso::IsWritable(folder);
            return out;
        });
    if (looked.registered.isEmpty() || QDir::cleanPath(looked.registered) != destPath)
        return QStringLiteral(" is not the place of a document of ") + dest.dbPath +
               QStringLiteral("; it was left as it is.");
    if (looked.outside)
        return QStringLiteral(" lies outside the folder of ") + dest.dbPath +
               QStringLiteral(" and the folder for its documents; it was left as it is.");
    if (looked.catalogue) return QStringLiteral(" is a catalogue; it was left as it is.");
    StoredFileUse use(dest.db, dest.dbPath);
    use.lookWith(destinationLook(dest));
    use.readWith(catalogueReads(dest));
    if (const std::optional<StoredFileUser> user = use.userOf(destPath, named.filings))
        return QStringLiteral(" is also the document of ") + itemName(dest, user->objectId) +
               QStringLiteral(" in ") + dest.dbPath + QStringLiteral("; it was left as it is.");
    return {};
}

SyncRun::Outcome SyncRun::runFile(const DiffSide& from, const DiffSide& to, const Side& origin, Side& dest,
                                  QString& why) {
    if (to.unreachable) {
        why = itemName(dest, to.objectId) + QStringLiteral(" - its document's place in ") + dest.dbPath +
              QStringLiteral(", ") + to.text +
              QStringLiteral(", names no place on this computer; the document was not copied.");
        return Outcome::Failed;
    }
    // A document new on that side is copied with its record.
    if (!to.pathKnown || to.text.isEmpty()) return Outcome::Nothing;
    const QString destPath = QDir::cleanPath(to.text);
    const auto refuse = [&](const QString& reason) {
        why = destPath + reason;
        return Outcome::Failed;
    };
    DestinationLook looked;
    if (const QString reason = destinationRefusal(to, dest, destPath, looked); !reason.isEmpty())
        return refuse(reason);
    const QString folder = fso::GetParentFolderName(destPath);
    if (looked.folderGone)
        return refuse(QStringLiteral(" was left as it is: its folder ") + folder +
                      QStringLiteral(" no longer exists."));
    const SeenFile seenThere = to.held ? to.seen : SeenFile{};
    if (looked.changed) {
        why = ChangedAfterComparison(destPath);
        return Outcome::Skipped;
    }
    if (looked.denied) return refuse(QStringLiteral(": Permission denied."));

    if (const QString problem = mediumProblem(dest); !problem.isEmpty())
        return refuse(QStringLiteral(" was left as it is: ") + problem);

    auto item = std::make_unique<Pending>();
    // Taken and let go off the window's thread: its file lies beside the document.
    item->lock =
        onDestination(dest, destPath, [destPath] { return HeldOffTheWindow(new StoredFileLock(destPath)); });
    // Looked for, judged and read off the window's thread while the run goes on; the piece
    // waits for its copies before it places them.
    item->index = copies_->start(originOf(origin, from, from.text), destPath, seenThere);
    item->size = from.seen.size;
    item->name = destPath;
    item->item = item_;
    item->side = &dest;
    pending_.push_back(std::move(item));
    return Outcome::Pending;
}

SyncRun::Outcome SyncRun::runAnnotation(const DiffSide& from, const DiffSide& to, Side& origin, Side& dest,
                                        QString& why) {
    const QString name = from.text.isEmpty() ? to.text : from.text;
    if (!from.held || from.annoId == 0 || from.masterId == 0 || to.masterId == 0) {
        why = name + QStringLiteral(" - the annotation cannot be found.");
        return Outcome::Failed;
    }
    // The origin's annotation read on its side, then written on the destination's.
    using Columns = QHash<QString, QVariant>;
    const std::optional<Columns> in =
        onSide(origin, OtherCall::Read,
               [db = origin.db, masterId = from.masterId, annoId = from.annoId]() -> std::optional<Columns> {
                   const dao::RecordsetPtr rs = annotationRow(db, masterId, annoId);
                   if (rs->IsEOF()) return std::nullopt;
                   Columns columns;
                   for (const char* column : kAnnotationColumns)
                       columns.insert(QLatin1String(column), rs->Field(QLatin1String(column)));
                   return columns;
               });
    if (!in) {
        why = name + QStringLiteral(" - the annotation no longer exists in ") + origin.dbPath +
              QStringLiteral(".");
        return Outcome::Failed;
    }
    enum class Written { Done, ItemGone, AnnotationGone };
    const Written written = onSide(
        dest, OtherCall::Write, [db = dest.db, masterId = to.masterId, annoId = to.annoId, columns = *in] {
            const std::optional<ObjectRecord> item = ReadObjectByID(db, masterId);
            if (!item || item->isReference()) return Written::ItemGone;
            bool there = true;
            InWriteTransaction(db, [&] {
                dao::RecordsetPtr out;
                if (annoId != 0) {
                    out = annotationRow(db, masterId, annoId);
                    if (out->IsEOF()) {
                        there = false;
                        return;
                    }
                    out->Edit();
                } else {
                    const qint32 newId = GetNextAnnoID(db);
                    if (newId == 0)
                        throw NumberedError(3021, QStringLiteral("No new annotation number could be read."));
                    out = OpenTable(db, QStringLiteral("Annotation"));
                    out->AddNew();
                    out->SetField(QStringLiteral("ObjectID"), masterId);
                    out->SetField(QStringLiteral("AnnoID"), newId);
                }
                for (const char* column : kAnnotationColumns)
                    out->SetField(QLatin1String(column), columns.value(QLatin1String(column)));
                out->Update();
            });
            return there ? Written::Done : Written::AnnotationGone;
        });
    if (written == Written::ItemGone) {
        why = name + QStringLiteral(" - its item no longer exists in ") + dest.dbPath + QStringLiteral(".");
        return Outcome::Failed;
    }
    if (written == Written::AnnotationGone) {
        why = name + QStringLiteral(" - the annotation no longer exists in ") + dest.dbPath +
              QStringLiteral(".");
        return Outcome::Failed;
    }
    noteChange(dest, to.masterId, false);
    return Outcome::Done;
}

}  // namespace klv
