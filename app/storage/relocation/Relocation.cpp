#include "app/storage/relocation/Relocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/Temporaries.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/relocation/RelocationFiles.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/fileio/Sync.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("frmRelocate");
// A Custom row per source that is to go once its move is committed: the name is this prefix and
// the source's stored path, the value its size and modification time (ns) when it was moved.
const QString kLeaving = QStringLiteral("RelocationLeaves:");
// A copy this large, or a key prompt, has what waits for its commit go first.
constexpr qint64 kLargeFile = 8 << 20;

qint32 masterOf(const ObjectRecord& row) { return row.masterID != 0 ? row.masterID : row.ObjectID; }

// Rows read ahead of a run.
constexpr qsizetype kReadAhead = 32;

// The Object rows of ids, by ObjectID, in one query.
QHash<qint32, ObjectRecord> readObjects(const dao::DatabasePtr& db, const QList<qint32>& ids) {
    QHash<qint32, ObjectRecord> rows;
    if (ids.isEmpty()) return rows;
    QJsonArray list;
    for (qint32 id : ids) list.append(id);
    const dao::RecordsetPtr rs = RunComposed(
        db,
        {QStringLiteral("PARAMETERS [pIds] string;select * from Object where ObjectID in "
                        "(select value from json_each([pIds]))"),
         {{QStringLiteral("pIds"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}}});
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        ObjectRecord row = columns.read(*rs);
        const qint32 id = row.ObjectID;
        rows.insert(id, std::move(row));
    }
    return rows;
}

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

// A name of the program's temporary form in the folder; the folder is noted so a start-up
// after a crash removes what is left there.
QString temporaryIn(const QString& folder) {
    NoteTemporariesIn(folder);
    return fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
}

void forgetLeaving(const dao::DatabasePtr& db, const QString& name) {
    ExecuteComposed(
        db, {QStringLiteral("PARAMETERS [pName] string;DELETE * from Custom where ParamName = [pName]"),
             {{QStringLiteral("pName"), name}}});
}

QString leavingName(const QString& source) {
    QString p = source;
    return kLeaving + MakeStoredPath(dbstate().CurrentDbPath, p, false);
}

// What the user is told of an error, for the row's report.
QString whyOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NumberedError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unexpected error.");
}

void tellNotRemoved(const QString& source, const QString& why) {
    MsgBox(QStringLiteral("The document was moved, but its old file could not be removed: ") + source +
               QStringLiteral("\r\n") + why,
           MsgButtons::OK, MsgIcon::Exclamation);
}

}  // namespace

QString RelocateButtonText(LongOperationState state) {
    return LongOperationCaption(state, QStringLiteral("Relocate"));
}

QString RowResultText(const RowReport& report) {
    const auto notMoved = [](QString why) {
        return QStringLiteral("Not moved: ") + why.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    };
    switch (report.outcome) {
        case RowOutcome::Moved:
            return QStringLiteral("Moved");
        case RowOutcome::AlreadyThere:
            return QStringLiteral("Already in place");
        case RowOutcome::NoPair:
            return notMoved(QStringLiteral("its document was not found"));
        case RowOutcome::DestinationExists:
            return notMoved(
                QStringLiteral("a file is there already, and \"Overwrite destination file\" is off"));
        case RowOutcome::Cancelled:
            return notMoved(QStringLiteral("cancelled"));
        case RowOutcome::Failed:
            break;
    }
    return notMoved(report.why.isEmpty() ? QStringLiteral("it failed") : report.why);
}

QString RelocationSummary(const QList<RowReport>& results, int rows) {
    int moved = 0, inPlace = 0;
    for (const RowReport& r : results) {
        if (r.outcome == RowOutcome::Moved) ++moved;
        if (r.outcome == RowOutcome::AlreadyThere) ++inPlace;
    }
    QString text = QStringLiteral("Documents moved: %1 of %2").arg(moved).arg(rows);
    if (inPlace > 0) text += QStringLiteral("; already in place: %1").arg(inPlace);
    if (const int notMoved = rows - moved - inPlace; notMoved > 0)
        text += QStringLiteral("; not moved: %1 (the list says why)").arg(notMoved);
    return text + QLatin1Char('.');
}

QList<RelocationRow> CollectRelocationRows(const QList<qint32>& selectedIds) {
    QList<RelocationRow> rows;
    const QString dbPath = dbstate().CurrentDbPath;
    const volumes::HeldTable drives;
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return rows;
    const QString catalogue = QDir::cleanPath(dbPath);
    const QHash<qint32, ObjectRecord> selected = readObjects(db, selectedIds);
    QList<qint32> masterIds;
    for (const ObjectRecord& row : selected) {
        if (row.masterID != 0 && row.isReference()) masterIds << row.masterID;
    }
    const QHash<qint32, ObjectRecord> masters = readObjects(db, masterIds);
    QSet<qint32> listed;
    for (qint32 id : selectedIds) {
        auto at = selected.constFind(id);
        if (at == selected.cend()) continue;
        if (at->masterID != 0 && at->isReference()) {
            at = masters.constFind(at->masterID);
            if (at == masters.cend()) continue;
        }
        const ObjectRecord& row = *at;
        if (row.ObjectType != QLatin1String(objtype::ElectronicFiles)) continue;
        if (listed.contains(row.ObjectID)) continue;
        // The catalogue as its own row names it; any other name of it the run knows by its identity.
        if (QDir::cleanPath(NamedPlace(dbPath, StoredPathOf(row.FilePath))) == catalogue) continue;
        listed.insert(row.ObjectID);
        rows.append({row.ObjectID, row.ObjectName, row.Description});
    }
    return rows;
}

QString RelocationPair::text() const {
    return valid() ? source + QStringLiteral("::") + destination : QString();
}

namespace {

RelocationPair pairOf(const QString& dbPath, const ObjectRecord& row, const QString& destPath, bool flat) {
    RelocationPair pair;
    const QString folder = fso::WithTrailingSeparator(destPath);
    const QString source = FindStoredFile(ResolvePath(dbPath, row.FilePath));
    if (source.isEmpty()) return pair;
    // Below the drive, a path that would climb out of the folder gives nothing.
    const QString rest = flat ? fso::GetFileName(source) : GetPathAfterDrive(source);
    if (rest.isEmpty()) return pair;
    pair.source = source;
    pair.destination = folder + rest;
    return pair;
}

}  // namespace

RelocationPair GetRelocationPair(qint32 objectId, const QString& destPath, bool flat) {
    const QString dbPath = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return {};
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return {};
    // Where the document lies is looked for off the window's thread.
    return ThroughDoor(NamedPlace(dbPath, StoredPathOf(row->FilePath)),
                       [dbPath, row = *row, destPath, flat] { return pairOf(dbPath, row, destPath, flat); });
}

namespace {

// Rewrites the records of the row's family to name the destination and notes the file it
// leaves (when given, with its stamp), in a transaction of their own; inside a group's, a savepoint, so a row
// that fails leaves the others. Returns the family's master; nothing, with nothing changed,
// when the row is gone or anything fails.
std::optional<qint32> rewriteFamily(const dao::DatabasePtr& db, qint32 objectId, const QString& destination,
                                    const QString& leaving, const QString& note, const QString& stamp,
                                    const std::pair<QString, QString>& identity) {
    try {
        const auto& [volName, label] = identity;
        QString plain = StoredFileNaming::WithoutLayers(destination);
        const QString stored = MakeStoredPath(dbstate().CurrentDbPath, plain, false);
        return InWriteTransaction(db, [&]() -> std::optional<qint32> {
            // Read here, so the family is the one the commit leaves.
            std::optional<qint32> master;
            ReadComposed(
                db,
                {QStringLiteral("PARAMETERS [pID] Long;select ObjectID, masterID from Object where "
                                "ObjectID = [pID]"),
                 {{QStringLiteral("pID"), QVariant(int(objectId))}}},
                [&](const dao::RowValues& row) { master = row.Int(1) != 0 ? row.Int(1) : row.Int(0); });
            if (!master) return std::nullopt;
            ExecuteComposed(db,
                            {QStringLiteral("PARAMETERS [pPath] string, [pVol] string, [pLabel] string, "
                                            "[pMaster] Long, [pID] Long;update Object set FilePath = "
                                            "[pPath], VolName = [pVol], Label = [pLabel] where masterID = "
                                            "[pMaster] or ObjectID = [pID]"),
                             {{QStringLiteral("pPath"), stored},
                              {QStringLiteral("pVol"), volName},
                              {QStringLiteral("pLabel"), label},
                              {QStringLiteral("pMaster"), QVariant(int(*master))},
                              {QStringLiteral("pID"), QVariant(int(objectId))}}});
            if (!leaving.isEmpty() && db->HasTable(QStringLiteral("Custom"))) {
                forgetLeaving(db, note);
                ExecuteComposed(
                    db, {QStringLiteral("PARAMETERS [pName] string, [pValue] string;INSERT INTO Custom "
                                        "(ParamName, ParamValue) VALUES ([pName], [pValue])"),
                         {{QStringLiteral("pName"), note}, {QStringLiteral("pValue"), stamp}}});
            }
            return master;
        });
    } catch (...) {
        return std::nullopt;
    }
}

// Tells the lists that the rows and the families of the masters changed.
void announceFamilies(const dao::DatabasePtr& db, const QList<qint32>& masters, const QList<qint32>& ids) {
    QList<qint32> changed;
    QSet<qint32> seen;
    Quietly([&] {
        QJsonArray list;
        for (qint32 m : masters) list.append(m);
        ReadComposed(
            db,
            {QStringLiteral("PARAMETERS [pMasters] string;select ObjectID from Object where masterID "
                            "in (select value from json_each([pMasters]))"),
             {{QStringLiteral("pMasters"),
               QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}}},
            [&](const dao::RowValues& row) {
                if (!seen.contains(row.Int(0))) changed << row.Int(0);
                seen.insert(row.Int(0));
            });
    });
    for (qint32 id : ids) {
        if (!seen.contains(id)) changed << id;
        seen.insert(id);
    }
    if (!changed.isEmpty()) AnnounceObjects(changed, ItemChange::Changed);
}

}  // namespace

bool UpdateRelocatedObject(const dao::DatabasePtr& db, qint32 objectId, const QString& destination,
                           const QString& leaving) {
    std::pair<QString, QString> identity;
    try {
        identity = relocation::DestinationIdentity(destination);
    } catch (...) {
        return false;
    }
    const QString note = leaving.isEmpty() ? QString() : leavingName(leaving);
    const std::optional<qint32> master =
        rewriteFamily(db, objectId, destination, leaving, note, relocation::FileStamp(leaving), identity);
    if (!master) return false;
    announceFamilies(db, {*master}, {objectId});
    return true;
}

void WriteDestinationLabel(RunMedia& media, const QString& destPath, const QString& volName,
                           const QString& label) {
    // Written off the window's thread on a copy of the media: a call given up may run on.
    media = ThroughDoor(destPath,
                        [media, destPath, volName = volName.trimmed(), label = label.trimmed()]() mutable {
                            RunGuarded(kSource, [&] { LabelNotedMedium(media, destPath, volName, label); });
                            return media;
                        });
}

namespace {

// Work handed to a reading thread: what it throws is kept for the caller, and what it leaves
// when given up goes once it returns.
class CallWork : public WatchedWork {
public:
    CallWork(std::function<void(WatchedWork&)> work, std::function<void()> givenUp)
        : work_(std::move(work)), givenUp_(std::move(givenUp)) {}
    void run() override {
        try {
            work_(*this);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void givenUp() override {
        if (givenUp_) givenUp_();
    }
    std::exception_ptr error_;

private:
    std::function<void(WatchedWork&)> work_;
    std::function<void()> givenUp_;
};

}  // namespace

// A document placed at its destination on a reading thread; a copy given up takes its temporary
// away whenever its read returns.
struct RelocationRun::PlaceWork : WatchedWork {
    explicit PlaceWork(relocation::PlaceAsked asked) : asked_(std::move(asked)) {}
    void run() override {
        try {
            // Taken here, before the document is placed, which checks it is still the file looked at.
            lock_ = HeldOffTheWindow(new StoredFileLock(asked_.found));
            placing_ = relocation::PlaceDocument(asked_, [this] { return givenUpMeanwhile(); });
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    // No record will name what was placed after the run gave the placing up (a second name made
    // once a share answered): it goes, with the temporary.
    void givenUp() override {
        Quietly([&] {
            relocation::RemoveTemporary(*asked_.dest, asked_.temporary);
            relocation::TakeAway(*asked_.dest, asked_.destination, placing_);
        });
    }

    const relocation::PlaceAsked asked_;
    relocation::Placing placing_;
    std::exception_ptr error_;
    // Held until the source is gone; read once the work finished.
    std::shared_ptr<StoredFileLock> lock_;
};

namespace {

// The text of a refused lock: the document changed hands while it was looked at.
FsoError changing(const QString& found) {
    return FsoError(fsoerr::PermissionDenied,
                    QStringLiteral("Permission denied: another process is changing ") +
                        StoredFileNaming::WithoutLayers(found));
}

}  // namespace

RelocationRun::RelocationRun(QList<RelocationRow> rows, QString destPath, bool flat, RunMedia media,
                             Limits limits)
    : BatchRunOf(limits, std::move(media)),
      rows_(std::move(rows)),
      destPath_(std::move(destPath)),
      flat_(flat) {}

RelocationRun::~RelocationRun() {
    // The lock files kept for reuse go on a thread of their own: a window closing waits for nothing.
    if (reuseLocks_) {
        auto* reuse = new std::shared_ptr<StoredFileLock::Reuse>(std::move(reuseLocks_));
        std::thread([reuse] { delete reuse; }).detach();
    }
    Quietly([&] {
        if (forget_.isEmpty()) return;
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        InWriteTransaction(db, [&] {
            for (const QString& name : std::as_const(forget_)) forgetLeaving(db, name);
        });
    });
}

void RelocationRun::removeRow(int index) {
    if (index >= 0 && index < rows_.size()) rows_.removeAt(index);
}

void RelocationRun::watched(const QString& path, std::function<void(WatchedWork&)> work,
                            std::function<void()> givenUp) {
    auto call = std::make_shared<CallWork>(std::move(work), std::move(givenUp));
    const ReadWatch watch = readWatch();
    if (const ReadGivenUp why = RunWatched(call, watch); why != ReadGivenUp::No)
        throw ReadGivenUpError(path, why, watch);
    if (call->error_) std::rethrow_exception(call->error_);
}

void RelocationRun::batchBegins(int) {
    if (!std::exchange(leftoversRemoved_, true)) removeLeftovers();
    // The paths of a batch are resolved against one reading of the mounted drives.
    drives_.emplace();
    catalogue_ = std::make_shared<const CatalogueFiles>();
    lookAtOnce_ = int(kReadAhead);
    if (!reuseLocks_) reuseLocks_ = HeldOffTheWindow(new StoredFileLock::Reuse);
}

void RelocationRun::addItem(int index) {
    RowReport report;
    try {
        report = process(OpenCurrentDatabase(), index);
    } catch (...) {
        report.outcome = RowOutcome::Failed;
        report.why = whyOf(std::current_exception());
        // A medium full or gone fails every row after this one too: the run stops and says so once.
        if (const QString stops = stopsTheRun(std::current_exception()); !stops.isEmpty()) {
            stop(stops);
            countNotDone();
        } else {
            settle();
            ReportCurrentException(kSource);
        }
    }
    // A moved row is told once its records are committed.
    if (report.outcome != RowOutcome::Moved) tellItem(index, report);
}

void RelocationRun::settleBatch(int, int) { settle(); }

void RelocationRun::batchEnded(int next) {
    if (next >= count()) {
        forgetRemoved();
        reuseLocks_.reset();
    }
    // The destination is let go once the run is over; a paused run keeps it.
    if (next >= count() || !stopped().isEmpty()) dest_.reset();
    // What was read ahead is read again when the run goes on: it may have changed meanwhile.
    writableFolders_.clear();
    ahead_.clear();
    namedAhead_.clear();
    askedAhead_.clear();
    catalogue_.reset();
    drives_.reset();
}

void RelocationRun::lookAhead(const dao::DatabasePtr& db, int index) {
    const int end = std::min(int(rows_.size()), index + std::max(1, lookAtOnce_));
    QList<qint32> ids;
    for (int i = index; i < end; ++i) ids << rows_[i].objectId;
    const QHash<qint32, ObjectRecord> read = readObjects(db, ids);
    const QString dbPath = dbstate().CurrentDbPath;
    // A row's document, and what lies where it is to go, looked at off the window's thread: even
    // where its stored path leads (a relative one is looked for beside the catalogue).
    struct Asked {
        int row = 0;
        QString stored;
    };
    struct Seen {
        QString resolved;
        QString wanted;
        std::optional<relocation::Look> look;
    };
    std::vector<Asked> asked;
    QHash<int, qint32> masters;
    for (int i = index; i < end; ++i) {
        const auto at = read.constFind(rows_[i].objectId);
        if (at == read.cend()) {
            ahead_.insert(i, Ahead{});
            continue;
        }
        masters.insert(i, masterOf(*at));
        asked.push_back({i, at->FilePath});
    }
    if (asked.empty()) return;
    auto seen = std::make_shared<std::vector<Seen>>();
    try {
        watched(NamedPlace(dbPath, StoredPathOf(asked.front().stored)),
                [seen, asked, dbPath, folder = fso::WithTrailingSeparator(destPath_), destPath = destPath_,
                 flat = flat_, destCanonical = destCanonical_, writable = writableFolders_,
                 catalogue = catalogue_, dest = dest_](WatchedWork& work) {
                    for (const Asked& a : asked) {
                        Seen s;
                        s.resolved = StoredFileNaming::WithoutLayers(ResolvePath(dbPath, a.stored));
                        // Below the drive, a path that would climb out of the folder gives nothing.
                        const QString rest =
                            flat ? fso::GetFileName(s.resolved) : GetPathAfterDrive(s.resolved);
                        if (!s.resolved.isEmpty() && !rest.isEmpty()) {
                            s.wanted = folder + rest;
                            s.look = relocation::LookAt(
                                {s.resolved, s.wanted, destPath, flat, destCanonical,
                                 writable.contains(fso::GetParentFolderName(s.resolved)), catalogue, dest});
                        }
                        seen->push_back(std::move(s));
                        work.advance(0);
                    }
                });
    } catch (...) {
        // Given up, or failed: each row is looked at on its own when its turn comes.
        lookAtOnce_ = 1;
        throw;
    }
    // Where they are to go, asked for them all at once: whether another document is stored
    // there (a destination that turns out otherwise is asked on its own).
    QJsonArray forms;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        Seen& s = (*seen)[k];
        Ahead a;
        a.master = masters.value(asked[k].row);
        a.resolved = s.resolved;
        a.found = s.look.has_value();
        if (a.found) {
            a.wanted = s.wanted;
            a.look = std::move(s.look);
            QString plain = a.wanted;
            const QString stored = MakeStoredPath(dbPath, plain, false);
            if (!askedAhead_.contains(stored)) {
                askedAhead_.insert(stored);
                forms.append(stored);
            }
        }
        ahead_.insert(asked[k].row, a);
    }
    if (!forms.isEmpty()) {
        ReadComposed(db,
                     {QStringLiteral("PARAMETERS [pForms] string;select f.value, o.ObjectID, o.masterID from "
                                     "json_each([pForms]) as f, Object as o where o.FilePath = f.value"),
                      {{QStringLiteral("pForms"),
                        QString::fromUtf8(QJsonDocument(forms).toJson(QJsonDocument::Compact))}}},
                     [&](const dao::RowValues& row) {
                         namedAhead_[row.Text(0)] << (row.Int(2) != 0 ? row.Int(2) : row.Int(1));
                     });
    }
}

std::shared_ptr<StoredFileLock> RelocationRun::lockOf(const QString& found,
                                                      StoredFileLock::IfUnwritable ifUnwritable) {
    auto lock = std::make_shared<std::shared_ptr<StoredFileLock>>();
    watched(found, [lock, found, ifUnwritable](WatchedWork&) {
        *lock = HeldOffTheWindow(new StoredFileLock(found, ifUnwritable));
    });
    return *lock;
}

void RelocationRun::step(RelocationStep s) const {
    if (onStep) onStep(s);
}

bool RelocationRun::pendingElsewhere(const QString& destination, qint32 master) const {
    for (const Placed& p : placed_) {
        if (p.master != master && p.destination == destination) return true;
    }
    return false;
}

bool RelocationRun::taken(const dao::DatabasePtr& db, const QString& plain, qint32 master) const {
    if (pendingElsewhere(plain, master)) return true;
    QString p = plain;
    const QString stored = MakeStoredPath(dbstate().CurrentDbPath, p, false);
    if (askedAhead_.contains(stored)) {
        const QList<qint32> masters = namedAhead_.value(stored);
        return std::any_of(masters.begin(), masters.end(), [&](qint32 m) { return m != master; });
    }
    bool other = false;
    ReadComposed(db,
                 {QStringLiteral("PARAMETERS [FPath] string;select ObjectID, masterID from Object where "
                                 "FilePath = [FPath]"),
                  {{QStringLiteral("FPath"), stored}}},
                 [&](const dao::RowValues& row) {
                     const qint32 itsMaster = row.Int(1) != 0 ? row.Int(1) : row.Int(0);
                     other = other || itsMaster != master;
                 });
    return other;
}

bool RelocationRun::openDestination() {
    if (dest_) return true;
    for (;;) {
        auto ready = std::make_shared<bool>(false);
        watched(destPath_,
                [ready, folder = destPath_](WatchedWork&) { *ready = relocation::DriveReady(folder); });
        if (*ready) break;
        // Nothing waits for its commit while the user is asked.
        settle();
        if (MsgBox(QStringLiteral("Drive is not ready."), MsgButtons::RetryCancel, MsgIcon::Critical) ==
            MsgResult::Cancel)
            return false;
        // The drive may have been mounted meanwhile.
        volumes::LookAgain();
    }
    // Opened between two checks of its medium: with no mount or unmount between them, what was
    // opened is on that medium, and stays it whatever is mounted at its path later.
    if (const QString why = checkMedium(destPath_); !why.isEmpty())
        throw FsoError(fsoerr::DeviceUnavailable, why);
    auto opened = std::make_shared<std::shared_ptr<const relocation::DestinationFolder>>();
    watched(destPath_, [opened, folder = destPath_, device = media().notedFor(destPath_).dev](WatchedWork&) {
        *opened = relocation::DestinationFolder::Open(folder, device);
    });
    if (const QString why = checkMedium(destPath_); !why.isEmpty())
        throw FsoError(fsoerr::DeviceUnavailable, why);
    dest_ = *opened;
    return true;
}

QString RelocationRun::stopsTheRun(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NumberedError& e) {
        if (StopsTheRun(e.number())) return e.description();
    } catch (...) {
    }
    // What failed once the destination's medium went is its going.
    return media().whyGone();
}

RowReport RelocationRun::process(const dao::DatabasePtr& db, int index) {
    RowReport report;
    if (!db) return report;
    // What lies at the destination is looked at, and placed, through the folder held open.
    if (!openDestination()) {
        report.outcome = RowOutcome::Cancelled;
        return report;
    }
    if (!ahead_.contains(index)) lookAhead(db, index);
    const Ahead ahead = ahead_.take(index);
    if (!ahead.found) return report;
    const qint32 master = ahead.master;
    const QString& wanted = ahead.wanted;
    const std::optional<relocation::Look>& look = ahead.look;
    const QString found = look->found;
    if (found.isEmpty()) return report;
    if (look->catalogue)
        throw FsoError(fsoerr::PathFileAccessError,
                       QStringLiteral("The open catalogue is not relocated: ") + found);
    if (!look->whyNot.isEmpty())
        throw FsoError(fsoerr::PathFileAccessError, found + QStringLiteral(": ") + look->whyNot);
    report.source = found;
    report.destination = wanted;
    if (!flat_ && destCanonical_.isEmpty()) destCanonical_ = look->destCanonical;
    // Done by an earlier run: the file is its own destination, or, keeping folders, it already
    // lies below the destination folder (going again would only nest it one level deeper).
    if (look->alreadyThere) {
        report.outcome = RowOutcome::AlreadyThere;
        return report;
    }

    // The destination, or the first free name "name (n).ext" beside it when another document is
    // stored there (the open catalogue among them): two documents never share a file. A free
    // name may hold this document already: the copy of a run stopped before its records.
    QString destination = wanted;
    relocation::CandidateLook there{look->there, look->thereIsCatalogue, look->thereHoldsIt,
                                    look->thereReadOnly, look->thereSeen};
    if (there.catalogue || taken(db, wanted, master)) {
        const QString folder = fso::GetParentFolderName(wanted);
        const QString name = fso::GetFileName(wanted);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2;; ++n) {
            const QString candidate = fso::BuildPath(folder, base + QStringLiteral(" (%1)").arg(n) + ext);
            auto c = std::make_shared<relocation::CandidateLook>();
            watched(candidate, [c, candidate, found, catalogue = catalogue_, dest = dest_](WatchedWork&) {
                *c = relocation::LookAtCandidate(candidate, found, catalogue, dest);
            });
            if ((c->there.isEmpty() || c->holdsIt) && !c->catalogue && !taken(db, candidate, master)) {
                destination = candidate;
                there = *c;
                break;
            }
        }
    }
    report.destination = destination;
    const bool inPlace = look->plain && there.holdsIt;
    if (!there.there.isEmpty() && !inPlace) {
        if (!replaceExisting) {
            report.outcome = RowOutcome::DestinationExists;
            return report;
        }
        if (there.readOnly)
            throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + there.there);
    }
    // A long copy or a key prompt: what waits for its commit goes first.
    if (!look->plain || look->seen.size > kLargeFile) settle();
    // The source must be able to go once its copy is in place.
    if (look->readOnly || !look->sourceFolderWritable)
        throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + found);
    writableFolders_.insert(fso::GetParentFolderName(found));
    const QString destinationFolder = fso::GetParentFolderName(destination);
    // Nothing is written on a medium other than the one chosen.
    if (!checkMedium(destinationFolder).isEmpty()) {
        report.outcome = RowOutcome::Failed;
        countNotDone();
        return report;
    }
    int read = -1;
    std::shared_ptr<PlaceWork> placing;
    // The document's lock is taken where it is placed; one already in place is locked here, before
    // its records change (a transform that held it may have renamed it meanwhile).
    std::shared_ptr<StoredFileLock> lock;
    if (inPlace) lock = lockOf(found);
    if (!inPlace) {
        relocation::PlaceAsked place;
        // An encrypted document's key is asked for here, where the window is.
        if (StoredFileNaming::HasLayer(found, StoredFileNaming::Layer::Encrypted)) {
            place.key = AskEncryptionKey();
            if (place.key.isEmpty()) {
                report.outcome = RowOutcome::Cancelled;
                return report;
            }
        }
        place.found = found;
        place.seen = look->seen;
        place.dest = dest_;
        place.destination = destination;
        place.temporary = temporaryIn(destinationFolder);
        place.chunkCopied = [onStep = onStep] {
            if (onStep) onStep(RelocationStep::CopyChunk);
        };
        // Only what the row saw there, and chose to replace, is replaced.
        place.replace = !there.there.isEmpty();
        place.replaced = there.seen;
        // Placed on a reading thread while the run goes on; the batch's settle waits for it.
        auto work = std::make_shared<PlaceWork>(std::move(place));
        if (!places_) places_ = std::make_unique<WatchedReads>(readWatch());
        read = places_->start(work);
        placing = std::move(work);
        // A copy's bytes count towards the batch's bound; a second name's do not.
        if (look->seen.device != look->destDev) staged(look->seen.size);
    }
    // Its folder's entries are flushed, and its records written, with the batch's (settle).
    // A file already in place is what the row placed: its old name goes while it is another name
    // of that file.
    const relocation::Placing already{inPlace, there.seen.device, there.seen.inode};
    placed_.append({rows_.at(index).objectId, master, index, found, leavingName(found), destination, inPlace,
                    already, look->seen, QString(), lock, read, placing});
    report.outcome = RowOutcome::Moved;
    return report;
}

void RelocationRun::abandon(const QList<Placed>& placed, const QString& why) {
    QList<std::pair<QString, relocation::Placing>> copies;
    for (const Placed& p : placed) {
        if (!p.inPlace && p.placing.placed) copies.append({p.destination, p.placing});
        tellItem(p.index, {RowOutcome::Failed, p.source, p.destination, why});
    }
    if (copies.isEmpty() || !dest_) return;
    // Taken away where they were placed, whatever is mounted at the destination's path now.
    auto left = std::make_shared<QStringList>();
    try {
        watched(copies.first().first, [copies, left, dest = dest_](WatchedWork&) {
            for (const auto& [copy, placing] : copies)
                if (!relocation::TakeAway(*dest, copy, placing).isEmpty()) *left << copy;
        });
    } catch (...) {
        left->clear();
        for (const auto& [copy, placing] : copies) *left << copy;
    }
    leftAtDestination_ += *left;
}

void RelocationRun::sayStop(const QString& why, int notDone) {
    QString text = why;
    if (!leftAtDestination_.isEmpty())
        text += QStringLiteral("\r\nThese copies could not be taken away: ") +
                leftAtDestination_.join(QStringLiteral(", ")) + QLatin1Char('.');
    BatchRun::sayStop(text, notDone);
}

void RelocationRun::settle() {
    if (placed_.isEmpty()) return;
    QList<Placed> placed = std::exchange(placed_, {});
    // What was looked at ahead is looked at again: what the batch placed changed it.
    ahead_.clear();
    askedAhead_.clear();
    namedAhead_.clear();
    // The documents being placed, waited for with the window answering; those that could not be
    // placed fail, told once the others' records are committed.
    QList<std::pair<Placed, std::exception_ptr>> failures;
    if (const std::unique_ptr<WatchedReads> reads = std::move(places_)) {
        for (qsizetype i = 0; i < placed.size();) {
            const Placed& p = placed[i];
            std::exception_ptr why;
            if (p.read < 0) {
            } else if (const ReadGivenUp given = reads->wait(p.read); given != ReadGivenUp::No) {
                why = std::make_exception_ptr(ReadGivenUpError(p.source, given, reads->watch(), *p.work));
            } else if (p.work->error_) {
                why = p.work->error_;
            } else if (!p.work->placing_.placed) {
                why = std::make_exception_ptr(changing(p.source));
            }
            if (!why) {
                if (p.work) placed[i].placing = p.work->placing_;
                ++i;
                continue;
            }
            failures.append({p, why});
            placed.removeAt(i);
        }
    }
    // What failed on a full medium, or once the destination's medium went, the rows after it would
    // meet too: the run stops and says so once.
    if (!failures.isEmpty()) {
        if (const QString stops = stopsTheRun(failures.first().second); !stops.isEmpty()) {
            stop(stops);
            for (const auto& [p, why] : std::as_const(failures))
                tellItem(p.index, {RowOutcome::Failed, p.source, p.destination, whyOf(why)});
            countNotDone(int(failures.size()));
            failures.clear();
        }
    }
    const auto tellFailures = [&] {
        for (const auto& [p, why] : std::as_const(failures)) {
            tellItem(p.index, {RowOutcome::Failed, p.source, p.destination, whyOf(why)});
            try {
                std::rethrow_exception(why);
            } catch (...) {
                ReportCurrentException(kSource);
            }
        }
    };
    const auto told = qScopeGuard(tellFailures);
    if (placed.isEmpty()) return;
    QStringList folders;
    for (const Placed& p : std::as_const(placed)) {
        const QString folder = fso::GetParentFolderName(p.destination);
        if (!folders.contains(folder)) folders << folder;
    }
    // Nothing is named on a medium other than the one chosen; what was placed on one that went is
    // taken away through the folder held open, which is still where it was placed.
    for (const QString& folder : std::as_const(folders)) {
        if (const QString why = checkMedium(folder); !why.isEmpty()) {
            abandon(placed, why);
            countNotDone(int(placed.size()));
            return;
        }
    }
    // Each folder once for the whole batch, its entries holding every name given in it so far,
    // with the identity the label file at its drive gives; and still the folder its path names.
    auto flushed = std::make_shared<relocation::FoldersFlushed>();
    try {
        watched(folders.first(), [flushed, folders, flush = flush, dest = dest_](WatchedWork&) {
            *flushed = relocation::FlushFolders(*dest, folders, flush);
        });
        if (!flushed->moved.isEmpty()) {
            stop(flushed->moved);
            abandon(placed, flushed->moved);
            countNotDone(int(placed.size()));
            return;
        }
        if (flushed->error != 0) {
            const auto at = std::find_if(placed.cbegin(), placed.cend(), [&](const Placed& p) {
                return fso::GetParentFolderName(p.destination) == flushed->failed;
            });
            throwErrno(flushed->error, at != placed.cend() ? at->destination : flushed->failed);
        }
    } catch (...) {
        // Nothing of the batch is named anywhere yet: each document stays at its old place.
        const QString why = whyOf(std::current_exception());
        abandon(placed, why);
        if (const QString stops = stopsTheRun(std::current_exception()); !stops.isEmpty()) {
            stop(stops);
            countNotDone(int(placed.size()));
        } else {
            ReportCurrentException(kSource);
        }
        return;
    }
    // A file left is known by what was copied of it: one saved since is someone's work.
    for (qsizetype i = 0; i < placed.size(); ++i) {
        placed[i].stamp = relocation::FileStamp(placed[i].seen);
        step(RelocationStep::Placed);
    }
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        abandon(placed);
        return;
    }
    QHash<QString, std::pair<QString, QString>> identities;
    for (qsizetype i = 0; i < folders.size(); ++i)
        identities.insert(folders[i], flushed->identities.value(i));
    QList<Placed> failed;
    QList<qint32> masters;
    QList<qint32> ids;
    try {
        InWriteTransaction(db, [&] {
            // The notes of the sources the batch before removed ride along.
            for (const QString& name : std::as_const(forget_)) forgetLeaving(db, name);
            for (qsizetype i = 0; i < placed.size();) {
                const Placed& p = placed[i];
                if (const std::optional<qint32> master =
                        rewriteFamily(db, p.objectId, p.destination, p.source, p.note, p.stamp,
                                      identities.value(fso::GetParentFolderName(p.destination)))) {
                    masters << *master;
                    ids << p.objectId;
                    ++i;
                } else {
                    failed << placed.takeAt(i);
                }
            }
        });
    } catch (...) {
        // Nothing of the batch holds: each document stays at its old place with its old records.
        abandon(placed + failed, whyOf(std::current_exception()));
        ReportCurrentException(kSource);
        return;
    }
    forget_.clear();
    announceFamilies(db, masters, ids);
    for (const Placed& p : std::as_const(failed)) {
        const QString why =
            QStringLiteral("Error moving file: ") + p.source + QStringLiteral("\r\nto: ") + p.destination;
        abandon({p}, why);
        MsgBox(why, MsgButtons::OK, MsgIcon::Exclamation);
    }
    if (placed.isEmpty()) return;
    removeSources(db, placed);
    for (const Placed& p : std::as_const(placed))
        tellItem(p.index, {RowOutcome::Moved, p.source, p.destination, QString()});
    // The notes of the removed sources go with the next batch's records, or together once the
    // run ends; a run killed before forgets them at its next start, their files being gone.
}

void RelocationRun::removeSources(const dao::DatabasePtr& db, QList<Placed>& placed) {
    auto notRemoved = std::make_shared<QList<std::pair<QString, QString>>>();
    std::exception_ptr error;
    try {
        // The whole batch asked at once, and the catalogue held until its old files are gone, so
        // no other process names one of them between the answer and the removal.
        InWriteTransaction(db, [&] {
            QStringList sources;
            QList<relocation::Placing> placings;
            QList<SeenFile> seen;
            for (const Placed& p : placed) {
                sources << p.source;
                placings << p.placing;
                seen << p.seen;
            }
            const QList<bool> used = StoredFileUse(db, dbstate().CurrentDbPath).stillUsedEach(sources);
            // Moved all the same when one stays: the records name the new place, and the old
            // file stays noted for the next run.
            auto gone = std::make_shared<QList<bool>>();
            // Each lock goes there once its source is gone (or stays, named).
            auto locks = std::make_shared<QList<std::shared_ptr<StoredFileLock>>>();
            for (Placed& p : placed) {
                *locks << std::exchange(p.lock, {});
                if (p.work) *locks << std::exchange(p.work->lock_, {});
            }
            watched(sources.first(),
                    [sources, placings, seen, used, gone, notRemoved, locks, onStep = onStep](WatchedWork&) {
                        for (qsizetype i = 0; i < sources.size(); ++i) {
                            if (onStep) onStep(RelocationStep::RecordsRewritten);
                            QString why;
                            // Looked at again right before it goes.
                            if (!used.value(i))
                                why = relocation::RemoveSourceAsSeen(sources[i], seen[i], placings[i]);
                            if (!why.isEmpty()) notRemoved->append({sources[i], why});
                            *gone << why.isEmpty();
                            if (onStep) onStep(RelocationStep::SourceRemoved);
                        }
                        locks->clear();
                    });
            for (qsizetype i = 0; i < placed.size(); ++i)
                if (gone->value(i)) forget_ << placed[i].note;
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Told once the catalogue is let go: a message box waits for the user.
    for (const auto& [source, why] : std::as_const(*notRemoved)) tellNotRemoved(source, why);
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            ReportCurrentException(kSource);
        }
    }
}

void RelocationRun::forgetRemoved() {
    if (forget_.isEmpty()) return;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    try {
        InWriteTransaction(db, [&] {
            for (const QString& name : std::as_const(forget_)) forgetLeaving(db, name);
        });
        forget_.clear();
    } catch (...) {
        ReportCurrentException(kSource);
    }
}

void RelocationRun::removeLeftovers() {
    RunGuarded(kSource, [&] {
        const QString dbPath = dbstate().CurrentDbPath;
        if (dbstate().DbReadOnly) return;
        const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
        if (!db || !db->HasTable(QStringLiteral("Custom"))) return;
        QList<std::pair<QString, QString>> notes;
        ReadComposed(db, {QStringLiteral("select ParamName, ParamValue from Custom"), {}},
                     [&](const dao::RowValues& row) {
                         if (row.Text(0).startsWith(kLeaving)) notes.append({row.Text(0), row.Text(1)});
                     });
        for (const auto& [name, stamp] : notes) {
            const QString stored = name.mid(kLeaving.size());
            // Only the very file that was moved goes: a file put there since is someone's document.
            // Where it is, too, is looked for off the window's thread.
            auto found = std::make_shared<QString>();
            auto left = std::make_shared<bool>(false);
            watched(NamedPlace(dbPath, StoredPathOf(stored)),
                    [found, left, dbPath, stored, stamp](WatchedWork&) {
                        *found = ResolveStoredFileToDelete(dbPath, stored);
                        const QString& source = *found;
                        *left = !source.isEmpty() && fso::FileExists(source) && !IsCatalogueFile(source) &&
                                relocation::FileStamp(source) == stamp;
                    });
            const QString source = *found;
            if (*left) {
                std::shared_ptr<StoredFileLock> lock;
                try {
                    lock = lockOf(source, StoredFileLock::IfUnwritable::GoOn);
                } catch (const FsoError&) {
                    continue;  // another process is at that document now
                }
                if (!IsStoredFileStillUsed(db, dbPath, source)) {
                    // Looked at again right before it goes.
                    auto why = std::make_shared<QString>();
                    watched(source, [why, source, stamp](WatchedWork&) {
                        *why = relocation::RemoveLeftOver(source, stamp);
                    });
                    if (!why->isEmpty()) {
                        tellNotRemoved(source, *why);
                        continue;
                    }
                }
            }
            forgetLeaving(db, name);
        }
    });
}

}  // namespace klv
