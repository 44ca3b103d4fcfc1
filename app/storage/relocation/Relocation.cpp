#include "app/storage/relocation/Relocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/Temporaries.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/fileio/Pump.h"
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
constexpr std::size_t kChunk = 1 << 20;
// A copy this large runs with the host's events, alone in its batch.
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

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool statOf(const QString& path, struct stat& st) { return ::stat(native(path).constData(), &st) == 0; }

// Two names of one file (one of them possibly a link left by an earlier run).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return statOf(a, sa) && statOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Equal bytes: an earlier run's complete copy, left when the run was killed before its records.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        if (ca.isEmpty() || ca != fb.read(kChunk)) return false;
    }
    return true;
}

// A name of the program's temporary form in the folder; the folder is noted so a start-up
// after a crash removes what is left there.
QString temporaryIn(const QString& folder) {
    NoteTemporariesIn(folder);
    return fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
}

void putInPlace(const QString& temporary, const QString& destination) {
    if (::rename(native(temporary).constData(), native(destination).constData()) != 0) {
        const int error = errno;
        ::unlink(native(temporary).constData());
        throwErrno(error, destination);
    }
}

// "<size> <modification time in ns>" of a file; empty when it is not there.
QString fileStamp(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return QString();
    const long long ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return QStringLiteral("%1 %2").arg(qlonglong(st.st_size)).arg(ns);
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

void tellNotRemoved(const QString& source, const QString& why) {
    MsgBox(QStringLiteral("The document was moved, but its old file could not be removed: ") + source +
               QStringLiteral("\r\n") + why,
           MsgButtons::OK, MsgIcon::Exclamation);
}

// Removes the old file of a committed move unless a row still names it; true when nothing is
// left to do for it. A failure names the file.
bool removeSource(const dao::DatabasePtr& db, const QString& source) {
    if (IsStoredFileStillUsed(db, dbstate().CurrentDbPath, source)) return true;
    const FsoStatus removed = fso::DeleteFile(source);
    if (removed.ok() || !QFileInfo::exists(source)) return true;
    tellNotRemoved(source, removed.description());
    return false;
}

int syncData(const QString& path) {
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    return ::fdatasync(fd.get()) == 0 ? 0 : errno;
}

// A second name for the file on the same file system. False when there is none to be had
// (another file system, or one without links); nothing is left behind then.
bool linkInto(const QString& source, const QString& destination) {
    // A free name takes the link at once; a file there is replaced by a rename.
    if (::link(native(source).constData(), native(destination).constData()) == 0) return true;
    if (const int error = errno; error != EEXIST) return false;
    const QString temporary = temporaryIn(fso::GetParentFolderName(destination));
    if (::link(native(source).constData(), native(temporary).constData()) != 0) return false;
    putInPlace(temporary, destination);
    return true;
}

}  // namespace

QString RelocateButtonText(LongOperationState state) {
    return LongOperationCaption(state, QStringLiteral("Relocate"));
}

QList<RelocationRow> CollectRelocationRows(const QList<qint32>& selectedIds) {
    QList<RelocationRow> rows;
    const QString dbPath = dbstate().CurrentDbPath;
    const volumes::HeldTable drives;
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return rows;
    const QHash<qint32, ObjectRecord> selected = readObjects(db, selectedIds);
    QList<qint32> masterIds;
    for (const ObjectRecord& row : selected) {
        if (row.masterID != 0 && row.isReference()) masterIds << row.masterID;
    }
    const QHash<qint32, ObjectRecord> masters = readObjects(db, masterIds);
    const CatalogueFiles catalogue;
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
        const QString found = FindStoredFile(ResolvePath(dbPath, row.FilePath));
        if (found.isEmpty() || catalogue.contains(found)) continue;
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
    return pairOf(dbPath, *row, destPath, flat);
}

namespace {

// The identity the records of a document at the path get: the label file at its drive's root,
// else the system disk's own, else empty texts.
std::pair<QString, QString> destinationIdentity(const QString& destination) {
    VolNameAndLabel identity;
    if (identity.InitializeKLVLabel(destination)) return {identity.VolumeName, identity.MediaLabel};
    if (const std::optional<Volume> drive = DriveOf(destination))
        if (const std::optional<SystemDiskIdentity> own = SystemDiskIdentityOf(*drive))
            return {own->volumeName, own->label};
    return {};
}

// Rewrites the records of the row's family to name the destination and notes the file it
// leaves (when given), in a transaction of their own; inside a group's, a savepoint, so a row
// that fails leaves the others. Returns the family's master; nothing, with nothing changed,
// when the row is gone or anything fails.
std::optional<qint32> rewriteFamily(const dao::DatabasePtr& db, qint32 objectId, const QString& destination,
                                    const QString& leaving, const QString& note,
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
                         {{QStringLiteral("pName"), note}, {QStringLiteral("pValue"), fileStamp(leaving)}}});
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
        identity = destinationIdentity(destination);
    } catch (...) {
        return false;
    }
    const QString note = leaving.isEmpty() ? QString() : leavingName(leaving);
    const std::optional<qint32> master = rewriteFamily(db, objectId, destination, leaving, note, identity);
    if (!master) return false;
    announceFamilies(db, {*master}, {objectId});
    return true;
}

void WriteDestinationLabel(const QString& destPath, const QString& volName, const QString& label) {
    RunGuarded(kSource, [&] {
        const std::optional<Volume> drive = DriveOf(destPath);
        if (!drive) return;
        VolNameAndLabel().SetKlvVolAndlabel(drive->root, volName.trimmed(), label.trimmed(), false);
    });
}

void RemoveRelocationLeftovers() {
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
            const QString source = ResolveStoredFileToDelete(dbPath, name.mid(kLeaving.size()));
            std::optional<StoredFileLock> lock;
            if (!source.isEmpty()) {
                try {
                    lock.emplace(source, StoredFileLock::IfUnwritable::GoOn);
                } catch (const FsoError&) {
                    continue;  // another process is at that document now
                }
            }
            // Only the very file that was moved goes: a file put there since is someone's document.
            const bool leftOver = !source.isEmpty() && fso::FileExists(source) && !IsCatalogueFile(source) &&
                                  fileStamp(source) == stamp;
            if (leftOver && !removeSource(db, source)) continue;
            forgetLeaving(db, name);
        }
    });
}

RelocationRun::RelocationRun(QList<RelocationRow> rows, QString destPath, bool flat)
    : rows_(std::move(rows)), destPath_(std::move(destPath)), flat_(flat) {
    flush = [](const QString& folder) { return fileio::SyncFolder(QFile::encodeName(folder).toStdString()); };
}

void RelocationRun::removeRow(int index) {
    if (index < 0 || index >= rows_.size()) return;
    rows_.removeAt(index);
    if (index < position_) --position_;
}

QList<RowReport> RelocationRun::processSome(std::chrono::milliseconds budget) {
    QList<RowReport> reports;
    QElapsedTimer clock;
    clock.start();
    if (!std::exchange(leftoversRemoved_, true)) RemoveRelocationLeftovers();
    reports_ = &reports;
    // The paths of a call are resolved against one reading of the mounted drives.
    const volumes::HeldTable drives;
    catalogue_.emplace();
    if (!reuseLocks_) reuseLocks_.emplace();
    while (!atEnd()) {
        const RelocationRow row = rows_.at(position_);
        RowReport report;
        try {
            report = process(OpenCurrentDatabase(), row, int(reports.size()));
        } catch (...) {
            settle();
            ReportCurrentException(kSource);
            report.outcome = RowOutcome::Failed;
        }
        reports << report;
        ++position_;
        if (clock.elapsed() >= budget.count()) break;
    }
    settle();
    if (atEnd()) {
        forgetRemoved();
        reuseLocks_.reset();
    }
    reports_ = nullptr;
    // What was read ahead is read again when the run goes on: it may have changed meanwhile.
    writableFolders_.clear();
    readyFolders_.clear();
    records_.clear();
    namedAhead_.clear();
    askedAhead_.clear();
    catalogue_.reset();
    return reports;
}

std::optional<ObjectRecord> RelocationRun::record(const dao::DatabasePtr& db, qint32 objectId) {
    if (!records_.contains(objectId)) {
        QList<qint32> ahead{objectId};
        for (qsizetype i = position_ + 1; i < rows_.size() && ahead.size() < kReadAhead; ++i) {
            if (!records_.contains(rows_[i].objectId)) ahead << rows_[i].objectId;
        }
        const QHash<qint32, ObjectRecord> read = readObjects(db, ahead);
        records_.insert(read);
        // Where they are to go, asked for them all at once: whether another document is stored
        // there (a destination that turns out otherwise is asked on its own).
        const QString dbPath = dbstate().CurrentDbPath;
        const QString folder = fso::WithTrailingSeparator(destPath_);
        QJsonArray forms;
        for (const ObjectRecord& r : read) {
            const QString resolved = StoredFileNaming::WithoutLayers(ResolvePath(dbPath, r.FilePath));
            const QString rest = flat_ ? fso::GetFileName(resolved) : GetPathAfterDrive(resolved);
            if (resolved.isEmpty() || rest.isEmpty()) continue;
            QString plain = folder + rest;
            const QString stored = MakeStoredPath(dbPath, plain, false);
            if (askedAhead_.contains(stored)) continue;
            askedAhead_.insert(stored);
            forms.append(stored);
        }
        if (!forms.isEmpty()) {
            ReadComposed(
                db,
                {QStringLiteral("PARAMETERS [pForms] string;select f.value, o.ObjectID, o.masterID from "
                                "json_each([pForms]) as f, Object as o where o.FilePath = f.value"),
                 {{QStringLiteral("pForms"),
                   QString::fromUtf8(QJsonDocument(forms).toJson(QJsonDocument::Compact))}}},
                [&](const dao::RowValues& row) {
                    namedAhead_[row.Text(0)] << (row.Int(2) != 0 ? row.Int(2) : row.Int(1));
                });
        }
    }
    const auto at = records_.constFind(objectId);
    if (at == records_.cend()) return std::nullopt;
    std::optional<ObjectRecord> row = *at;
    records_.erase(at);
    return row;
}

RowReport RelocationRun::processNext() { return processSome(std::chrono::milliseconds(0)).value(0); }

void RelocationRun::step(RelocationStep s) const {
    if (onStep) onStep(s);
}

void RelocationRun::abandon(const QList<Placed>& placed) const {
    for (const Placed& p : placed) {
        if (!p.inPlace) DeleteFileQuietly(p.destination);
        if (reports_ && p.report < reports_->size()) (*reports_)[p.report].outcome = RowOutcome::Failed;
    }
}

bool RelocationRun::pendingElsewhere(const QString& destination, qint32 master) const {
    for (const Placed& p : placed_) {
        if (p.master != master && p.destination == destination) return true;
    }
    return false;
}

void RelocationRun::settle() {
    if (placed_.isEmpty()) return;
    QList<Placed> placed = std::exchange(placed_, {});
    // Each folder once for the whole group: its entries hold every name given in it so far.
    QStringList folders;
    for (const Placed& p : std::as_const(placed)) {
        const QString folder = fso::GetParentFolderName(p.destination);
        if (folders.contains(folder)) continue;
        folders << folder;
        if (const int error = flush ? flush(folder) : 0) {
            // Nothing of the group is named anywhere yet: each document stays at its old place.
            abandon(placed);
            try {
                throwErrno(error, p.destination);
            } catch (...) {
                ReportCurrentException(kSource);
            }
            return;
        }
    }
    for (int i = 0; i < placed.size(); ++i) step(RelocationStep::Placed);
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        abandon(placed);
        return;
    }
    QList<Placed> failed;
    QList<qint32> masters;
    QList<qint32> ids;
    try {
        // One label file read per folder, not per document.
        QHash<QString, std::pair<QString, QString>> identities;
        InWriteTransaction(db, [&] {
            // The notes of the sources the group before removed ride along.
            for (const QString& name : std::as_const(forget_)) forgetLeaving(db, name);
            for (qsizetype i = 0; i < placed.size();) {
                const Placed& p = placed[i];
                const QString folder = fso::GetParentFolderName(p.destination);
                if (!identities.contains(folder))
                    identities.insert(folder, destinationIdentity(p.destination));
                if (const std::optional<qint32> master = rewriteFamily(
                        db, p.objectId, p.destination, p.source, p.note, identities.value(folder))) {
                    masters << *master;
                    ids << p.objectId;
                    ++i;
                } else {
                    failed << placed.takeAt(i);
                }
            }
        });
    } catch (...) {
        // Nothing of the group holds: each document stays at its old place with its old records.
        abandon(placed + failed);
        ReportCurrentException(kSource);
        return;
    }
    forget_.clear();
    announceFamilies(db, masters, ids);
    for (const Placed& p : std::as_const(failed)) {
        abandon({p});
        MsgBox(QStringLiteral("Error moving file: ") + p.source + QStringLiteral("\r\nto: ") + p.destination,
               MsgButtons::OK, MsgIcon::Exclamation);
    }
    if (!placed.isEmpty()) removeSources(db, placed);
    // The notes of the removed sources go with the next group's records, or together once the
    // run ends or pauses; a run killed before forgets them at its next start, their files being gone.
}

void RelocationRun::removeSources(const dao::DatabasePtr& db, const QList<Placed>& placed) {
    QList<std::pair<QString, QString>> notRemoved;
    std::exception_ptr error;
    try {
        // The whole group asked at once, and the catalogue held until its old files are gone, so
        // no other process names one of them between the answer and the removal.
        InWriteTransaction(db, [&] {
            QStringList sources;
            for (const Placed& p : placed) sources << p.source;
            const QList<bool> used = StoredFileUse(db, dbstate().CurrentDbPath).stillUsedEach(sources);
            for (qsizetype i = 0; i < placed.size(); ++i) {
                const Placed& p = placed[i];
                step(RelocationStep::RecordsRewritten);
                // Moved all the same when it stays: the records name the new place, and the old
                // file stays noted for the next run.
                if (used[i]) {
                    forget_ << p.note;
                } else if (const FsoStatus removed = fso::DeleteFile(p.source);
                           removed.ok() || !QFileInfo::exists(p.source)) {
                    forget_ << p.note;
                } else {
                    notRemoved.append({p.source, removed.description()});
                }
                step(RelocationStep::SourceRemoved);
            }
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Told once the catalogue is let go: a message box waits for the user.
    for (const auto& [source, why] : notRemoved) tellNotRemoved(source, why);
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

RelocationRun::~RelocationRun() {
    Quietly([&] {
        if (forget_.isEmpty()) return;
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        InWriteTransaction(db, [&] {
            for (const QString& name : std::as_const(forget_)) forgetLeaving(db, name);
        });
    });
}

namespace {

// The work of one row, with the run's settings.
class RowMove {
public:
    // pending: whether a destination is taken by a document of another family placed in the
    // group, its records not yet written.
    // namedAhead: whether a stored path is another family's, when the rows read ahead told.
    RowMove(RelocationRun& run, const dao::DatabasePtr& db, const CatalogueFiles& catalogue,
            std::function<bool(const QString&, qint32)> pending,
            std::function<std::optional<bool>(const QString&, qint32)> namedAhead)
        : run_(run),
          db_(db),
          catalogue_(catalogue),
          pending_(std::move(pending)),
          namedAhead_(std::move(namedAhead)) {}

    void step(RelocationStep s) const {
        if (run_.onStep) run_.onStep(s);
    }
    // Other handlers must not run while records wait for their commit.
    void pump() const {
        if (run_.pump && !run_.batchOpen()) run_.pump();
    }

    // True when the plain path is the stored file of a document outside the family.
    bool taken(const QString& plain, qint32 master) const {
        // Never in the place of the open catalogue either, whatever the overwrite option says.
        if (catalogue_.contains(plain) || pending_(plain, master)) return true;
        QString p = plain;
        const QString stored = MakeStoredPath(dbstate().CurrentDbPath, p, false);
        if (const std::optional<bool> known = namedAhead_(stored, master)) return *known;
        bool other = false;
        ReadComposed(db_,
                     {QStringLiteral("PARAMETERS [FPath] string;select ObjectID, masterID from Object where "
                                     "FilePath = [FPath]"),
                      {{QStringLiteral("FPath"), stored}}},
                     [&](const dao::RowValues& row) {
                         const qint32 itsMaster = row.Int(1) != 0 ? row.Int(1) : row.Int(0);
                         other = other || itsMaster != master;
                     });
        return other;
    }

    // The destination, or the first free name "name (n).ext" beside it when another document
    // is stored there: two documents never share a file.
    QString freeDestination(const QString& plain, qint32 master, const QString& found) const {
        if (!taken(plain, master)) return plain;
        const QString folder = fso::GetParentFolderName(plain);
        const QString name = fso::GetFileName(plain);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2;; ++n) {
            const QString candidate = fso::BuildPath(folder, base + QStringLiteral(" (%1)").arg(n) + ext);
            // A free name may hold this document already: the copy of a run stopped before its records.
            const QString there = FindStoredFile(candidate);
            const bool free = there.isEmpty() ||
                              (there == candidate && (sameFile(there, found) || sameContent(there, found)));
            if (free && !taken(candidate, master)) return candidate;
        }
    }

    // Makes the destination's folders, asking while its drive is not ready (what waits for its
    // commit goes first). False on Cancel.
    bool makeFolders(const QString& folder) const {
        pump();
        return !CreateDirectoryPath(folder, [this] { run_.settle(); }).isEmpty();
    }

    // A copy under a temporary name beside the destination, renamed into place once it holds as
    // many bytes as the source and is on disk.
    void copyPlain(const QString& source, const QString& destination) const {
        // A FIFO put in its place meanwhile would hold the run for ever.
        struct stat st {};
        Fd in(OpenDocumentForReading(source, st));
        const QString temporary = temporaryIn(fso::GetParentFolderName(destination));
        const QByteArray tmp = native(temporary);
        Fd out(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.get() < 0) throwErrno(errno, destination);
        const auto fail = [&](int error, const QString& path) {
            ::unlink(tmp.constData());
            throwErrno(error, path);
        };
        fileio::FileOperation operation;
        if (!run_.batchOpen()) operation.pump = run_.pump;
        fileio::Pump pumping(operation);
        std::vector<char> buffer(kChunk);
        qint64 copied = 0;
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, source);
            }
            if (n == 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.get(), buffer.data() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    fail(errno, destination);
                }
                done += w;
            }
            copied += n;
            try {
                step(RelocationStep::CopyChunk);
                pumping.maybe();
            } catch (...) {
                ::unlink(tmp.constData());
                throw;
            }
        }
        struct stat written {};
        if (::fstat(out.get(), &written) != 0) fail(errno, destination);
        if (copied != st.st_size || written.st_size != st.st_size) {
            ::unlink(tmp.constData());
            throw FsoError(fsoerr::DeviceIOError, QStringLiteral("The copy is incomplete: ") + destination);
        }
        ::fchmod(out.get(), st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        if (::fdatasync(out.get()) != 0) fail(errno, destination);
        if (::close(out.release()) != 0) fail(errno, destination);
        putInPlace(temporary, destination);
    }

    // The document in plain form at the destination. False when the key prompt was cancelled.
    bool place(const QString& found, const QString& destination) const {
        if (StoredFileNaming::Layers(found).isEmpty()) {
            if (!linkInto(found, destination)) copyPlain(found, destination);
            return true;
        }
        // Layers come off on the way; the plain result takes shape under a temporary name, so
        // a cancelled key or a failed step never counts an older file there as the copy.
        const QString temporary = temporaryIn(fso::GetParentFolderName(destination));
        QString key;
        try {
            CopyStoredFile(found, temporary, false, false, key);
        } catch (...) {
            DeleteFileQuietly(temporary);
            throw;
        }
        if (!QFileInfo(temporary).isFile()) return false;
        // Its bytes on the medium before its name is.
        if (const int error = syncData(temporary)) {
            DeleteFileQuietly(temporary);
            throwErrno(error, destination);
        }
        putInPlace(temporary, destination);
        return true;
    }

private:
    RelocationRun& run_;
    dao::DatabasePtr db_;
    const CatalogueFiles& catalogue_;
    std::function<bool(const QString&, qint32)> pending_;
    std::function<std::optional<bool>(const QString&, qint32)> namedAhead_;
};

}  // namespace

RowReport RelocationRun::process(const dao::DatabasePtr& db, const RelocationRow& row, int reportIndex) {
    RowReport report;
    if (!db) return report;
    const std::optional<ObjectRecord> record = this->record(db, row.objectId);
    if (!record) return report;
    if (!catalogue_) catalogue_.emplace();
    const RelocationPair pair = pairOf(dbstate().CurrentDbPath, *record, destPath_, flat_);
    if (!pair.valid()) return report;
    // Taken before the stored file is looked up: a transform that held it may have renamed it.
    const auto lock = std::make_shared<StoredFileLock>(pair.source);
    const QString found = FindStoredFile(StoredFileNaming::WithoutLayers(pair.source));
    if (found.isEmpty()) return report;
    if (catalogue_->contains(found))
        throw FsoError(fsoerr::PathFileAccessError,
                       QStringLiteral("The open catalogue is not relocated: ") + found);
    // Only a regular file is a document: a FIFO, a socket or a device is neither moved nor read.
    if (const QString why = WhyNotADocument(found); !why.isEmpty())
        throw FsoError(fsoerr::PathFileAccessError, found + QStringLiteral(": ") + why);
    report.source = found;
    QString destination = StoredFileNaming::WithoutLayers(pair.destination);
    report.destination = destination;
    const QString there = FindStoredFile(destination);
    // Done by an earlier run: the file is its own destination, or, keeping folders, it already
    // lies below the destination folder (going again would only nest it one level deeper).
    if (!flat_ && destCanonical_.isEmpty()) destCanonical_ = QFileInfo(destPath_).canonicalFilePath();
    const bool below = !flat_ && !destCanonical_.isEmpty() &&
                       volumes::IsUnder(QFileInfo(found).canonicalFilePath(), destCanonical_);
    if (below ||
        (!there.isEmpty() && QFileInfo(there).canonicalFilePath() == QFileInfo(found).canonicalFilePath())) {
        report.outcome = RowOutcome::AlreadyThere;
        return report;
    }
    RowMove move(
        *this, db, *catalogue_, [this](const QString& d, qint32 m) { return pendingElsewhere(d, m); },
        [this](const QString& stored, qint32 master) -> std::optional<bool> {
            if (!askedAhead_.contains(stored)) return std::nullopt;
            const QList<qint32> masters = namedAhead_.value(stored);
            return std::any_of(masters.begin(), masters.end(), [&](qint32 m) { return m != master; });
        });
    const QString wanted = destination;
    destination = move.freeDestination(destination, masterOf(*record), found);
    report.destination = destination;

    // An earlier run may have placed this very document there and been stopped before its records.
    const QString existing = destination == wanted ? there : FindStoredFile(destination);
    const bool plainSource = StoredFileNaming::Layers(found).isEmpty();
    const bool inPlace =
        existing == destination && plainSource && (sameFile(existing, found) || sameContent(existing, found));
    if (!existing.isEmpty() && !inPlace) {
        if (!replaceExisting) {
            report.outcome = RowOutcome::DestinationExists;
            return report;
        }
        if (fso::IsReadOnly(existing))
            throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + existing);
    }
    // A long copy or a key prompt runs with the host's events: what waits for its commit goes first.
    if (batchOpen() && (!plainSource || QFileInfo(found).size() > kLargeFile)) settle();
    // The source must be able to go once its copy is in place.
    const QString sourceFolder = fso::GetParentFolderName(found);
    if (fso::IsReadOnly(found) || !(writableFolders_.contains(sourceFolder) || fso::IsWritable(sourceFolder)))
        throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + found);
    writableFolders_.insert(sourceFolder);
    const QString destinationFolder = fso::GetParentFolderName(destination);
    if (!readyFolders_.contains(destinationFolder) && move.makeFolders(destinationFolder))
        readyFolders_.insert(destinationFolder);
    if (!readyFolders_.contains(destinationFolder) || (!inPlace && !move.place(found, destination))) {
        report.outcome = RowOutcome::Cancelled;
        return report;
    }
    // Its folder's entries are flushed, and its records written, with the group's (settle).
    placed_.append({row.objectId, masterOf(*record), found, leavingName(found), destination, inPlace,
                    reportIndex, lock});
    report.outcome = RowOutcome::Moved;
    return report;
}

}  // namespace klv
