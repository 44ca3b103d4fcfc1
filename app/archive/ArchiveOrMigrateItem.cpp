#include "app/archive/ArchiveOrMigrateItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <optional>

#include "app/archive/DurableBatch.h"
#include "app/archive/VerifiedCopy.h"
#include "app/archive/VersionRecords.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/runs/RunMedia.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

// The original removed on a reading thread, only while it is still what its copy read: the user
// may have saved it since (the copy is verified and committed a while after it was read).
class RemoveAsCopied : public WatchedWork {
public:
    RemoveAsCopied(QString path, QString copiedFrom, std::optional<CopiedSource> copied,
                   const CatalogueFiles& catalogue)
        : path_(std::move(path)),
          copiedFrom_(std::move(copiedFrom)),
          copied_(std::move(copied)),
          catalogue_(catalogue) {}
    void run() override {
        try {
            isCatalogue_ = catalogue_.contains(path_);
            if (isCatalogue_) return;
            const QString now = FindStoredFile(path_);
            // Gone meanwhile: there is nothing left to remove.
            if (now.isEmpty()) return;
            if (now != copiedFrom_ || !copied_ || catalogue_.contains(now)) {
                changed_ = true;
                return;
            }
            if (fso::IsReadOnly(now)) FsoStatus::error(fsoerr::PermissionDenied).check();
            // In one step with its judgement: a save at that very moment keeps it.
            const fso::ActResult removed = fso::RemoveIfUnchanged(now, JudgedAsCopied(*copied_));
            changed_ = removed.outcome == fso::Acted::Changed;
            keptAs_ = removed.keptAs;
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    bool isCatalogue_ = false;
    bool changed_ = false;
    QString keptAs_;  // changed, and kept under this name as a new file took its own
    std::exception_ptr error_;

private:
    const QString path_, copiedFrom_;
    const std::optional<CopiedSource> copied_;
    const CatalogueFiles catalogue_;
};

// The master and the rows that name it: an item's own rows.
QSet<qint32> familyOf(const dao::DatabasePtr& db, qint32 master) {
    QSet<qint32> family{master};
    for (dao::RecordsetPtr rs = QueryObjectsByMasterID(db, master); !rs->IsEOF(); rs->MoveNext())
        family << rs->Field(QStringLiteral("ObjectID")).toInt();
    return family;
}

// Removes the original of a recorded version; empty when it went, else why it stayed. It goes
// only when no row outside its master's family, and no version, still names it, and only while
// it is what the version's copy read (copiedFrom as copied).
QString RemoveOriginalDocument(const dao::DatabasePtr& db, const QString& dbPath, const QString& path,
                               qint32 master, const CatalogueFiles& catalogue, const QString& copiedFrom,
                               const std::optional<CopiedSource>& copied, const ReadWatch& watch) {
    if (const std::optional<StoredFileUser> user =
            StoredFileUse(db, dbPath).userOf(path, familyOf(db, master))) {
        return path + QStringLiteral(" was kept: ") +
               (user->versionType.isEmpty() ? QStringLiteral("item %1 still names it.").arg(user->objectId)
                                            : QStringLiteral("version %1 of item %2 still names it.")
                                                  .arg(user->version)
                                                  .arg(user->objectId));
    }
    const auto removal = std::make_shared<RemoveAsCopied>(path, copiedFrom, copied, catalogue);
    if (const ReadGivenUp why = RunWatched(removal, watch); why != ReadGivenUp::No)
        return path + QStringLiteral(" was kept") + ReadGivenUpText(why, watch);
    if (removal->error_) std::rethrow_exception(removal->error_);
    if (removal->isCatalogue_) return path + QStringLiteral(" is the open catalogue.");
    if (removal->changed_ && !removal->keptAs_.isEmpty())
        return path + QStringLiteral(" was kept as ") + removal->keptAs_ +
               QStringLiteral(": it changed after it was copied, and a new file took its name.");
    if (removal->changed_) return path + QStringLiteral(" was kept: it changed after it was copied.");
    return QString();
}

// A job that ends: why is told by the time this is thrown (or nothing needs telling).
struct JobFailed {};

// Why a job ends before its copy, as the job that looks first tells it (nothing when message is
// empty: what ended it was told already). The usual job declines on any.
struct Refusal {
    QString message;
    MsgIcon icon = MsgIcon::Critical;
};

// The rows of the run's earlier jobs are committed before anything is asked: no transaction
// stays open while the user thinks.
void settle(DurableBatch& batch) {
    if (batch.pending()) batch.commit();
}

// The source as a look saw it, on a reading thread under the run's watch: a share that stopped
// answering ends the job with the stall limit or at Stop, never the window.
struct SourceLook {
    bool isCatalogue = false;
    QString found;  // the stored file; empty when there is none
    QString whyNotDocument;
    // Of found, when the original is to go.
    bool readOnly = false;
    bool folderWritable = true;
};

// On a reading thread.
SourceLook LookAtSource(const QString& path, const CatalogueFiles& catalogue, bool forRemoval) {
    SourceLook look;
    look.isCatalogue = catalogue.contains(path);
    look.found = FindStoredFile(path);
    if (look.found.isEmpty()) return look;
    look.whyNotDocument = WhyNotADocument(look.found);
    if (forRemoval) {
        look.readOnly = fso::IsReadOnly(look.found);
        look.folderWritable = fso::IsWritable(fso::GetParentFolderName(look.found));
    }
    return look;
}

// The source as most jobs find it: a document to copy as it is, without a key to ask for.
bool LooksUsual(const SourceLook& look) {
    return !look.isCatalogue && !look.found.isEmpty() && look.whyNotDocument.isEmpty() && !look.readOnly &&
           look.folderWritable && !StoredFileNaming::HasLayer(look.found, StoredFileNaming::Layer::Encrypted);
}

// On a reading thread: the destination as most archive jobs of a run find it, looked at as the job
// that looks first would (its drive there and ready, the copy's place free, its folder there and
// writable, nothing leading out of it). False for anything else, which that job meets and tells.
bool DestinationUsual(const QString& folder, const QString& target) {
    // Claimed as the door claims it, while it is looked at: after a look that never returned, the
    // job that looks first meets the door's refusal, which says so. A copy whose source stalls
    // later holds no claim on it.
    const DocumentPathClaim claim(folder);
    const QString place = fso::GetParentFolderName(target);
    return CheckMediaLabel(folder + QLatin1Char('/'), QString(), QString(), true) &&
           StaysUnder(target, folder) && FindStoredFile(target).isEmpty() && fso::FolderExists(place) &&
           fso::IsWritable(place);
}

// The job under way when another is prepared ahead of its turn.
struct BusyJob {
    qint32 master = 0;
    QString target;
    // Its copy, which the prepared one's follows on its reading thread; only while preparing.
    const VerifiedCopyUnderWay* copying = nullptr;
};

// On a reading thread: what lies at a copy's place, target, under folder.
struct PlaceLook {
    bool outside = false;   // the place leads out of folder
    SeenFile found;         // the stored file there, as judged; nothing seen when the place is free
    bool isSource = false;  // it is the document itself (source)
};

PlaceLook LookAtPlace(const QString& target, const QString& folder, const QString& source) {
    PlaceLook look;
    look.outside = !folder.isEmpty() && !StaysUnder(target, folder);
    if (look.outside) return look;
    const QString found = FindStoredFile(target);
    if (found.isEmpty()) return look;
    look.isSource = IsSameFile(target, source) || target.compare(source, Qt::CaseInsensitive) == 0;
    look.found = LookAtFile(found);
    return look;
}

// A drive that is not ready where a folder is to be made: asked about on the window's thread.
struct DriveNotReady {};

// The job's state while it runs. A job goes one of two ways. Most take the usual one: nothing is
// told or asked before the copy, which looks at the source (and, in a run's archive, at the
// destination) as its first step on its reading thread, so the document is handed over once; the
// usual job declines, with nothing told or left behind, whenever anything on its way would be
// told or asked. The job then runs again as it was given, looking first (run), and tells what
// it meets in its order.
class Job {
public:
    Job(ArchMigItem& item, const ArchMigJob& job, dao::DatabasePtr db, DurableBatch& batch,
        std::optional<BusyJob> busy = std::nullopt)
        : item_(&item),
          job_(job),
          db_(std::move(db)),
          batch_(batch),
          isArchive_(job.isArchive()),
          busy_(std::move(busy)) {}
    // A copy still under way (a job prepared ahead and never run, or one that threw on its way)
    // ends before its document's lock goes.
    ~Job() {
        Quietly([&] { abandon(); });
        // The folders made for a copy that failed go again, on the destination; after a call there
        // was given up they stay, as its thread may still be making them.
        if (!gaveUp_ && !folders_->isEmpty())
            Quietly([&] {
                onDestination(
                    fso::GetParentFolderName(target_), [folders = folders_] { folders->removeEmpty(); },
                    true);
            });
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The job that looks first, from its start to its end.
    void run();
    // The usual job up to its copy handed to a reading thread, its document locked: false when it
    // declined. A job prepared ahead takes this step while the job before it still runs.
    bool startUsual();
    // The rest of a job whose copy is under way: false when the usual job declined (its copy's
    // look found what it does not take, or, prepared ahead, its place was taken meanwhile).
    bool finish();
    // Prepared and never finished: its copy is waited for and goes, and its lock.
    void abandon();
    // The item the job's outcome goes to from here on.
    void moveTo(ArchMigItem& item) { item_ = &item; }

private:
    QString cannot() const {
        return QStringLiteral("Cannot ") + job_.operation + QLatin1Char(' ') + objectName();
    }
    QString objectName() const { return row_ ? row_->ObjectName : item_->ItemName; }
    qint32 master() const { return row_ && row_->masterID != 0 ? row_->masterID : item_->ObjectID; }
    QString kind() const { return isArchive_ ? QStringLiteral("A") : QStringLiteral("M"); }
    void step(ArchiveStep s) const {
        if (job_.onStep) job_.onStep(s);
    }
    // A look at or an act on the destination (folder names it), on a reading thread under the run's
    // watch: a medium that stops answering holds the job, never the window. One the stall limit
    // gives up says the destination did not answer, which stops the run as its going does.
    template <typename F>
    auto onDestination(const QString& folder, F call, bool keepsWhatIsComplete = false) const
        -> std::invoke_result_t<F&> {
        try {
            return RunWatchedCall(folder,
                                  keepsWhatIsComplete ? KeepingWhatIsComplete(job_.watch) : job_.watch,
                                  std::move(call));
        } catch (const ReadWasGivenUp& e) {
            gaveUp_ = true;
            if (e.why() != ReadGivenUp::Stalled) throw;
            throw FsoError(fsoerr::DeviceUnavailable, folder + QStringLiteral(": the disk did not answer"));
        }
    }
    // The same for the looks a catalogue routine makes between its reads.
    FileLook destinationLook() const {
        return [this](const QString& path, std::function<void()> call) {
            onDestination(fso::GetParentFolderName(path), std::move(call));
        };
    }
    // A stored path relative to the catalogue's medium is resolved by looking there: on a reading
    // thread under the run's watch. Any other resolves from its text alone.
    template <typename F>
    QString resolvedOnDestination(const QString& stored, F resolve) const {
        const StoredPath sp = StoredPathOf(stored);
        if (sp.form != StoredPathForm::Relative) return resolve();
        return onDestination(QDir::cleanPath(NamedPlace(dbPath_, sp)), std::move(resolve));
    }
    // The chosen destination folder as its stored path resolves, found once for the job.
    const QString& destinationFolder() const {
        if (!destinationFolder_)
            destinationFolder_ =
                resolvedOnDestination(item_->Destination, [dbPath = dbPath_, stored = item_->Destination] {
                    return ResolveFolderPath(dbPath, stored);
                });
        return *destinationFolder_;
    }
    // The file at the copy's place as judged now: nothing seen when there is none.
    SeenFile lookAtTarget() const {
        return onDestination(fso::GetParentFolderName(target_), [target = target_] {
            const QString found = FindStoredFile(target);
            return found.isEmpty() ? SeenFile() : LookAtFile(found);
        });
    }
    [[noreturn]] void fail(const QString& message = QString(), MsgIcon icon = MsgIcon::Critical) const {
        if (!message.isEmpty()) {
            settle(batch_);
            MsgBox(message, MsgButtons::OK, icon);
        }
        throw JobFailed{};
    }
    void failOn(const std::optional<Refusal>& refusal) const {
        if (refusal) fail(refusal->message, refusal->icon);
    }
    MsgResult ask(const QString& message, MsgButtons buttons, MsgIcon icon) const {
        settle(batch_);
        return MsgBox(message, buttons, icon);
    }

    // The steps both ways share; each returns why the job ends there, if it does.
    std::optional<Refusal> readRow();
    std::optional<Refusal> checkSourceMedium() const;
    std::optional<Refusal> readReplacedVersion();
    std::optional<Refusal> nameMigratedCopy(const QString& folder);
    std::optional<Refusal> checkFit();

    // The job that looks first.
    void checkSource();
    // The source looked at again (look_).
    void lookAtSource();
    // The original that the job is to remove can be removed; refuses the job when not.
    void checkOriginalRemovable();
    // The destination folder is still on the medium the run began on.
    void checkMedium(const QString& folder);
    void findReplacedVersion();
    void placeNewVersion();
    void archiveTarget(const QString& folder);
    void searchSubFolders(const QString& folder);
    bool versionOnThisMedium() const;
    void sameAsSource(const PlaceLook& look) const;
    // A place holds one item's document: a file there that another item's row or version names
    // is never offered for overwriting.
    void notAnotherItems(const QString& target) const;
    void startPlainCopy();

    // The usual job, up to its copy: false where the job that looks first would tell or ask.
    bool prepareUsual();
    // Its steps before its lock: false when it declines.
    bool prepareUsualSteps();
    bool mediumUnchanged(const QString& folder) const;
    bool usualReplacedVersion();
    bool usualNewVersion(const QString& folder);
    bool takeFreePlace(const QString& folder, const QString& tail);
    // The lookFirst and destinationLook of the usual job's copy.
    void lookInCopy();

    // Both ways.
    // The copy's folder made where it is missing.
    bool makeFolder(const QString& folder);
    void judgeReplaced(const SeenFile& seen);
    void noteRecordedFolder();
    void lockDocument();
    // The copy handed to a reading thread (request_ names its source and looks), then waited for:
    // nothing when the usual job declined it. Then recorded.
    void startCopy();
    std::optional<VerifiedCopyResult> waitForCopy();
    void recordCopy(const VerifiedCopyResult& copy);
    void removeOriginal();
    bool versionReadable() const;

    ArchMigItem* item_;  // the job's item, moved to its place in the run when a job prepared ahead runs
    const ArchMigJob& job_;
    dao::DatabasePtr db_;
    DurableBatch& batch_;
    bool isArchive_;
    std::optional<ObjectRecord> row_;
    QString dbPath_ = dbstate().CurrentDbPath;
    QString target_;  // the plain usable path of the copy
    mutable std::optional<QString> destinationFolder_;
    QString recordedFolder_;     // the stored folder the version row names
    bool mayOverwrite_ = false;  // the target holds the version replaced or a file the user gave up
    SeenFile replaced_;          // that file as it was judged, replaced only while it is so
    VersionValues values_;
    bool recorded_ = false;
    bool sourceVerifiable_ = true;
    SourceLook look_;
    QString copiedFrom_;                  // the stored file the copy read
    std::optional<CopiedSource> copied_;  // as it read it
    // For the copy: they go again when the job fails. Made on a reading thread.
    std::shared_ptr<MadeFolders> folders_ = std::make_shared<MadeFolders>();
    mutable bool gaveUp_ = false;  // a call on the destination was given up
    // The usual archive job of a run: its copy looks at this destination folder first, the
    // target's place included.
    QString copyLooksAtFolder_;
    std::optional<BusyJob> busy_;  // prepared ahead, while this job ran
    VerifiedCopyRequest request_;
    std::shared_ptr<SourceLook> seen_;  // what the copy's own look saw
    // Taken and let go on a reading thread: its file lies beside the document. A usual job that
    // removes nothing has its copy take and let go the lock instead (request_.lockDocument).
    std::shared_ptr<StoredFileLock> lock_;
    // Declared after the lock: the copy ends before the document's lock goes.
    std::unique_ptr<VerifiedCopyUnderWay> copying_;
};

std::optional<Refusal> Job::readRow() {
    // 2. Nothing to read.
    if (item_->SourcePath.isEmpty())
        return Refusal{item_->ItemName + QStringLiteral(" File not Accessible.")};
    // The row first: every later message names it.
    row_ = ReadObjectByID(db_, item_->ObjectID);
    if (!row_) return Refusal{cannot()};
    return std::nullopt;
}

std::optional<Refusal> Job::checkSourceMedium() const {
    // 3. One removable medium cannot hold both: compare the volumes themselves.
    const QString destFolder = destinationFolder();
    const auto from = DriveOf(item_->SourcePath);
    const auto to = destFolder.isEmpty() ? std::nullopt : DriveOf(destFolder);
    if (from && to && from->root == to->root && from->type == DriveType::Removable)
        return Refusal{QStringLiteral("Cannot Archive ") + item_->ItemName +
                       QStringLiteral(". Source and destination media is same.")};
    return std::nullopt;
}

std::optional<Refusal> Job::readReplacedVersion() {
    const dao::RecordsetPtr version =
        QueryMigrationVersions(db_, master(), kind(), item_->Version, QString());
    if (version->IsEOF())
        return Refusal{cannot() + QStringLiteral(" : ") + item_->Version +
                       QStringLiteral(" no longer exists.")};
    recordedFolder_ = fieldText(version, QStringLiteral("Destination"));
    values_.uniqueName = fieldText(version, QStringLiteral("UniqueName"));
    // The file the version names, as every reader of versions finds it.
    target_ = resolvedOnDestination(recordedFolder_,
                                    [dbPath = dbPath_, folder = recordedFolder_, name = values_.uniqueName,
                                     source = fieldText(version, QStringLiteral("Source"))] {
                                        return VersionCopyPath(dbPath, folder, name, source);
                                    });
    return std::nullopt;
}

std::optional<Refusal> Job::nameMigratedCopy(const QString& folder) {
    // 10. A migration goes into the chosen folder itself, which is not made here.
    const auto [there, under] = onDestination(folder, [folder] {
        const bool there = fso::FolderExists(folder);
        return std::pair{there, there && StaysUnder(folder, folder)};
    });
    if (!there) return Refusal{QStringLiteral("Path not accessible.")};
    if (!under) return Refusal{cannot() + QStringLiteral(" : the copy would lie outside ") + folder};
    values_.uniqueName = MakeMigrateUniqueName(db_, objectName(), folder, destinationLook());
    target_ = fso::BuildPath(folder, values_.uniqueName);
    item_->ItemName = values_.uniqueName;
    return std::nullopt;
}

std::optional<Refusal> Job::checkFit() {
    values_.isArchive = isArchive_;
    values_.source = item_->SourcePath;
    values_.destination = recordedFolder_;
    values_.label = item_->Label;
    values_.volName = item_->VolName;
    values_.storeType = item_->StoreType;
    values_.version = item_->Replace ? item_->Version : NextVersion(db_, master(), kind());
    const QString why = VersionFitError(values_);
    if (!why.isEmpty()) return Refusal{cannot() + QStringLiteral(" : ") + why};
    return std::nullopt;
}

void Job::run() {
    checkSource();
    checkOriginalRemovable();
    // Nothing is made on a medium that is gone, not even a folder.
    checkMedium(destinationFolder());
    if (item_->Replace)
        findReplacedVersion();
    else
        placeNewVersion();
    failOn(checkFit());
    lockDocument();
    startPlainCopy();
    // Its copy looks at nothing first, so it never declines.
    finish();
}

void Job::lookAtSource() {
    look_ = RunWatchedCall(
        item_->SourcePath, job_.watch,
        [path = item_->SourcePath, catalogue = batch_.catalogueFiles(), forRemoval = job_.removeOriginal] {
            return LookAtSource(path, catalogue, forRemoval);
        });
}

void Job::checkSource() {
    failOn(readRow());
    lookAtSource();
    // The current catalogue is never a document to copy away or remove.
    if (look_.isCatalogue) fail(cannot() + QStringLiteral(" : it is the open catalogue."));
    // Only a regular file is a document: a FIFO would hold the copy for ever.
    if (!look_.whyNotDocument.isEmpty())
        fail(cannot() + QStringLiteral(" : ") + look_.whyNotDocument + QLatin1Char('.'));
    failOn(checkSourceMedium());
    // 5. The document's file is missing.
    if (!look_.found.isEmpty()) return;
    const int status = row_->Status;
    if (row_->StatusIsNull) fail(item_->SourcePath + QStringLiteral(" File not found."));
    const bool migrated = status & statusbit::Migrated;
    if (migrated && !(status & statusbit::Restored))
        fail(item_->SourcePath + QStringLiteral("  does not exist. You may need to restore it."),
             MsgIcon::Information);
    if (row_->StoreType != QLatin1String("Removable")) fail();
    QString path = item_->SourcePath;
    settle(batch_);
    if (!MountMediaForFile(path, row_->Label, row_->VolName)) fail();
    item_->SourcePath = path;
    lookAtSource();
}

void Job::checkOriginalRemovable() {
    if (!job_.removeOriginal || look_.found.isEmpty()) return;
    const QString& found = look_.found;
    // A read-only original is never forced: the job is refused before anything is copied, so
    // the document stays as it was, without a version it did not ask for.
    if (look_.readOnly)
        item_->Warning = QStringLiteral("the original ") + found + QStringLiteral(" is read-only.");
    else if (!look_.folderWritable)
        item_->Warning = QStringLiteral("the original ") + found + QStringLiteral(" cannot be removed: ") +
                         fso::GetParentFolderName(found) + QStringLiteral(" cannot be written.");
    if (item_->Warning.isEmpty()) return;
    fail(job_.runListsOriginals ? QString() : cannot() + QStringLiteral(" : ") + item_->Warning);
}

void Job::checkMedium(const QString& folder) {
    if (!job_.onMedium || folder.isEmpty()) return;
    // The run says why it stopped, once.
    if (!job_.onMedium(folder, cannot())) fail();
}

bool Job::makeFolder(const QString& folder) {
    for (;;) {
        // One there already needs no second look at its drive (the destination's answered through
        // the door just now, and the target's place was looked at since).
        const std::optional<bool> made =
            onDestination(folder, [folder, folders = folders_]() -> std::optional<bool> {
                try {
                    return fso::FolderExists(folder) || folders->make(folder, [] { throw DriveNotReady{}; });
                } catch (const DriveNotReady&) {
                    return std::nullopt;
                }
            });
        if (made) return *made;
        settle(batch_);
        if (!AskDriveNotReady()) return false;
    }
}

void Job::judgeReplaced(const SeenFile& seen) {
    mayOverwrite_ = true;
    replaced_ = seen;
}

void Job::findReplacedVersion() {
    failOn(readReplacedVersion());
    SeenFile seen = lookAtTarget();
    if (!seen.seen() && item_->StoreType == QLatin1String("Removable")) {
        QString path = target_;
        settle(batch_);
        if (!MountMediaForFile(path, item_->Label, item_->VolName)) fail();
        target_ = path;
        seen = lookAtTarget();
    }
    // The copy must land where the row says; elsewhere no restore would ever read it.
    if (!seen.seen())
        fail(QStringLiteral("Version file not found: ") + target_ + kCrLf +
             QStringLiteral("Cannot replace ") + item_->Version + QStringLiteral(" of ") + objectName() +
             QLatin1Char('.'));
    judgeReplaced(seen);
}

bool Job::versionOnThisMedium() const {
    // The medium is known by the identity the run records for it (volume name and label).
    for (dao::RecordsetPtr rs =
             QueryMigrationVersions(db_, master(), QStringLiteral("A"), QString(), QString());
         !rs->IsEOF(); rs->MoveNext()) {
        if (fieldText(rs, QStringLiteral("VolName")).compare(item_->VolName, Qt::CaseInsensitive) == 0 &&
            fieldText(rs, QStringLiteral("Label")).compare(item_->Label, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Job::sameAsSource(const PlaceLook& look) const {
    if (look.isSource)
        fail(QStringLiteral("Source and destination paths are the same.") + kCrLf + item_->SourcePath +
                 QStringLiteral(" cannot be archived."),
             MsgIcon::Information);
}

void Job::notAnotherItems(const QString& target) const {
    const std::optional<StoredFileUser> user =
        StoredFileUse(db_, dbPath_).userOf(target, familyOf(db_, master()));
    if (!user || user->objectId == master()) return;
    fail(cannot() + QStringLiteral(" : ") + target +
         (user->versionType.isEmpty()
              ? QStringLiteral(" is the document of item %1; it is not overwritten.").arg(user->objectId)
              : QStringLiteral(" is version %1 of item %2; it is not overwritten.")
                    .arg(user->version)
                    .arg(user->objectId)));
}

void Job::archiveTarget(const QString& folder) {
    const QString tail = GetPathAfterDrive(item_->SourcePath);
    if (tail.isEmpty()) fail(cannot());
    target_ = fso::BuildPath(folder, tail);
    const PlaceLook look = onDestination(fso::GetParentFolderName(target_),
                                         [target = target_, folder, source = item_->SourcePath] {
                                             return LookAtPlace(target, folder, source);
                                         });
    if (look.outside) fail(cannot() + QStringLiteral(" : the copy would lie outside ") + folder);
    if (look.found.seen()) {
        if (versionOnThisMedium())
            fail(QStringLiteral("Current Mounted Volume already has an archived version.") + kCrLf +
                     QStringLiteral("Cannot create new version on this media."),
                 MsgIcon::Information);
        sameAsSource(look);
        notAnotherItems(target_);
        // What the user is asked about: only that file is overwritten, while it is still so.
        replaced_ = look.found;
        if (ask(target_ + QStringLiteral(" Exists! Press OK to Overwrite."), MsgButtons::OKCancel,
                MsgIcon::Information) != MsgResult::OK)
            fail();
        mayOverwrite_ = true;
        return;
    }
    if (!makeFolder(fso::GetParentFolderName(target_))) fail();
}

void Job::searchSubFolders(const QString& folder) {
    const QString tail = GetPathAfterDrive(item_->SourcePath);
    const int n = CountPathSeparators(tail);
    for (int level = 0; level <= n; ++level) {
        const QString piece = GetPathTail(tail, level);
        if (piece.isEmpty()) fail();
        const QString candidate = fso::BuildPath(folder, piece);
        const PlaceLook look = onDestination(fso::GetParentFolderName(candidate),
                                             [candidate, folder, source = item_->SourcePath] {
                                                 return LookAtPlace(candidate, folder, source);
                                             });
        if (look.outside) fail(cannot() + QStringLiteral(" : the copy would lie outside ") + folder);
        if (!look.found.seen()) {
            target_ = candidate;
            if (!makeFolder(fso::GetParentFolderName(candidate))) fail();
            return;
        }
        if (versionOnThisMedium()) {
            if (level == n)
                fail(QStringLiteral("Search of all sub-directories axhausted, unable to archive to ") +
                         candidate + QLatin1Char('.'),
                     MsgIcon::None);
            if (ask(QStringLiteral("Current Mounted Volume has an archived version.") + kCrLf +
                        QStringLiteral("Try create a new version in a sub-directory on this media."),
                    MsgButtons::OKCancel, MsgIcon::Information) != MsgResult::OK)
                fail();
            continue;
        }
        sameAsSource(look);
        if (level == n) {
            notAnotherItems(candidate);
            replaced_ = look.found;
            if (ask(candidate +
                        QStringLiteral(" exists and is not an archived version! Press OK to Overwrite."),
                    MsgButtons::OKCancel, MsgIcon::Information) != MsgResult::OK)
                fail();
            target_ = candidate;
            mayOverwrite_ = true;
            return;
        }
    }
    fail();
}

void Job::noteRecordedFolder() {
    QString dir = fso::GetParentFolderName(target_);
    recordedFolder_ = MakeStoredPath(dbPath_, dir, false);
    if (!recordedFolder_.endsWith(QLatin1Char('/'))) recordedFolder_ += QLatin1Char('/');
}

void Job::placeNewVersion() {
    // 7. The destination folder must be there and readable.
    const QString folder = destinationFolder();
    if (folder.isEmpty() || !CheckMediaLabel(folder + QLatin1Char('/'), QString(), QString(), false))
        fail(QStringLiteral("Path not accessible."));
    if (!isArchive_)
        failOn(nameMigratedCopy(folder));
    else if (job_.archiveToDir)
        searchSubFolders(folder);
    else
        archiveTarget(folder);
    noteRecordedFolder();
}

void Job::lockDocument() {
    // Nobody else changes the document while it is copied and, maybe, removed.
    batch_.reuseLockFiles();
    lock_ = RunWatchedCall(item_->SourcePath, job_.watch,
                           [path = item_->SourcePath] { return HeldOffTheWindow(new StoredFileLock(path)); });
}

void Job::startPlainCopy() {
    // 11. The source as last looked at; the copy finds it there still, as it is now.
    const QString& found = look_.found;
    if (found.isEmpty()) fail(item_->SourcePath + QStringLiteral(" File not found."));
    // 13. Write probes: the target's folder, and the original when it is to go, before any copy.
    if (const QString place = fso::GetParentFolderName(target_);
        !onDestination(place, [place] { return fso::IsWritable(place); }))
        fail(cannot() + QStringLiteral(" : ") + fso::GetParentFolderName(target_) +
             QStringLiteral(" cannot be written."));
    // Decrypting the source may ask for its key.
    if (StoredFileNaming::HasLayer(found, StoredFileNaming::Layer::Encrypted)) settle(batch_);
    checkMedium(fso::GetParentFolderName(target_));
    request_.source = found;
    startCopy();
}

bool Job::startUsual() {
    try {
        if (!prepareUsual()) return false;
    } catch (...) {
        // An error before the source's look: the job that looks first meets it again, or what
        // the look says before it.
        return false;
    }
    lookInCopy();
    // What fails from here on is the copy's, told as it is.
    startCopy();
    return true;
}

bool Job::prepareUsual() {
    if (!prepareUsualSteps()) return false;
    if (job_.removeOriginal) {
        // Held until the original goes.
        lockDocument();
    } else {
        // Taken and let go by the copy itself: no hand-over of its own.
        batch_.reuseLockFiles();
        request_.lockDocument = item_->SourcePath;
    }
    return true;
}

bool Job::prepareUsualSteps() {
    // A run's archive asks the volume table once for these steps, none of which then waits for
    // another thread while the medium is unchanged (a migration's looks at its folder go through
    // the door): each question would be a poll of the mount table.
    std::optional<volumes::HeldMoment> moment;
    if (isArchive_ && !job_.archiveToDir && job_.media) moment.emplace();
    // Whatever the job that looks first would tell or ask on the way declines.
    if (readRow() || checkSourceMedium()) return false;
    const QString folder = destinationFolder();
    if (!mediumUnchanged(folder)) return false;
    if (!(item_->Replace ? usualReplacedVersion() : usualNewVersion(folder))) return false;
    // Prepared ahead, a job shares nothing with the one under way: not its version numbers, not
    // its target.
    if (busy_ && (busy_->master == master() || busy_->target.compare(target_, Qt::CaseInsensitive) == 0))
        return false;
    if (checkFit()) return false;
    const QString place = fso::GetParentFolderName(target_);
    return (!copyLooksAtFolder_.isEmpty() ||
            onDestination(place, [place] { return fso::IsWritable(place); })) &&
           mediumUnchanged(place);
}

bool Job::mediumUnchanged(const QString& folder) const {
    if (!job_.onMedium || folder.isEmpty()) return true;
    // Before the source's look nothing stops the run: a medium gone is told after the look.
    return job_.media && job_.media->checkOrNote(folder).isEmpty();
}

bool Job::usualReplacedVersion() {
    if (readReplacedVersion()) return false;
    const SeenFile seen = lookAtTarget();
    if (!seen.seen()) return false;
    judgeReplaced(seen);
    return true;
}

bool Job::usualNewVersion(const QString& folder) {
    if (folder.isEmpty()) return false;
    if (isArchive_ && !job_.archiveToDir && job_.media) {
        // In a run, the copy looks at the destination too, under the run's watch: one hand-over
        // a document. The run checked its medium just now.
        const QString tail = GetPathAfterDrive(item_->SourcePath);
        if (tail.isEmpty()) return false;
        copyLooksAtFolder_ = folder;
        target_ = fso::BuildPath(folder, tail);
    } else if (!CheckMediaLabel(folder + QLatin1Char('/'), QString(), QString(), false)) {
        return false;
    } else if (!isArchive_) {
        if (nameMigratedCopy(folder)) return false;
    } else {
        // The place the job that looks first takes when it is free; the sub-folders' search
        // goes no further.
        const QString tail = GetPathAfterDrive(item_->SourcePath);
        if (!takeFreePlace(folder, job_.archiveToDir ? GetPathTail(tail, 0) : tail)) return false;
    }
    noteRecordedFolder();
    return true;
}

bool Job::takeFreePlace(const QString& folder, const QString& tail) {
    if (tail.isEmpty()) return false;
    target_ = fso::BuildPath(folder, tail);
    // A drive not ready declines: the job that looks first asks.
    return onDestination(fso::GetParentFolderName(target_), [target = target_, folder, folders = folders_] {
        const QString place = fso::GetParentFolderName(target);
        return StaysUnder(target, folder) && FindStoredFile(target).isEmpty() &&
               (fso::FolderExists(place) || folders->make(place, [] { throw DriveNotReady{}; }));
    });
}

void Job::lookInCopy() {
    VerifiedCopyRequest& request = request_;
    request.source = item_->SourcePath;
    // The look the job that looks first makes, made on the copy's thread under the same watch; a
    // source it would judge otherwise is left to that job.
    const auto seen = seen_ = std::make_shared<SourceLook>();
    request.lookFirst = [seen, path = item_->SourcePath, catalogue = batch_.catalogueFiles(),
                         forRemoval = job_.removeOriginal] {
        try {
            *seen = LookAtSource(path, catalogue, forRemoval);
        } catch (...) {
            return QString();
        }
        return LooksUsual(*seen) ? seen->found : QString();
    };
    if (copyLooksAtFolder_.isEmpty()) return;
    request.destination = copyLooksAtFolder_;
    request.destinationLook = [folder = copyLooksAtFolder_, target = target_, watch = job_.watch] {
        try {
            return DestinationUsual(folder, target);
        } catch (const ReadWasGivenUp& e) {
            if (!e.behindAnother()) throw;
            // Behind another look there that stalled (the next job's, prepared meanwhile),
            // whether it waited for it or found it given up already: to this one the
            // destination stalled as well.
            if (e.why() == ReadGivenUp::Stalled) throw ReadGivenUpError(folder, ReadGivenUp::Stalled, watch);
            // One another operation's Stop gave up is no stall of this run's: the job
            // meets that look in its turn as it meets any there that has not returned.
            return false;
        } catch (...) {
            return false;
        }
    };
}

void Job::startCopy() {
    VerifiedCopyRequest& request = request_;
    request.target = target_;
    request.compress = job_.compress;
    request.key = job_.key;
    request.encrypt = job_.key && !job_.key->isEmpty();
    request.mustBeFree = !mayOverwrite_;
    request.replaced = mayOverwrite_ ? replaced_ : SeenFile();
    // Only an original about to go needs its copy proved on the medium itself first.
    request.durable = job_.removeOriginal;
    request.noteSource = job_.removeOriginal;
    request.watch = job_.watch;
    request.onStep = job_.onStep;
    copying_ = std::make_unique<VerifiedCopyUnderWay>(
        request, busy_ ? std::exchange(busy_->copying, nullptr) : nullptr);
}

std::optional<VerifiedCopyResult> Job::waitForCopy() {
    VerifiedCopyRequest& request = request_;
    VerifiedCopyResult copy;
    for (int attempt = 0;; ++attempt) {
        copy = attempt == 0 ? std::exchange(copying_, {})->finish() : CopyVerified(request);
        if (copy.declined) return std::nullopt;
        if (request.lookFirst) {
            // The copy's look is the job's from here on.
            look_ = *seen_;
            request.lookFirst = {};
            request.source = look_.found;
        }
        // Another run took a freshly made name meanwhile: a migration makes another.
        if (!copy.taken || isArchive_ || attempt > 8) break;
        values_.uniqueName =
            MakeMigrateUniqueName(db_, objectName(), fso::GetParentFolderName(target_), destinationLook());
        target_ = fso::BuildPath(fso::GetParentFolderName(target_), values_.uniqueName);
        item_->ItemName = values_.uniqueName;
        request.target = target_;
    }
    // Prepared ahead, its place was free when it looked; the job before it may have taken it since
    // (two names of one place, through a link): it runs afresh, as it would have in its turn.
    if (copy.taken && busy_) return std::nullopt;
    return copy;
}

void Job::recordCopy(const VerifiedCopyResult& copy) {
    if (copy.taken)
        fail(cannot() + QStringLiteral(" : ") + target_ + QStringLiteral(" was taken meanwhile."));
    if (copy.sourceGone) fail(item_->SourcePath + QStringLiteral(" File not found."));
    if (!copy.done) fail();
    // A file without a key check decrypts under any key; only its compressed inner layer, when
    // it has one, proves the key right.
    sourceVerifiable_ = copy.keyProvable;
    copiedFrom_ = look_.found;
    copied_ = copy.source;
    // What the verified copy replaced at its place: the older forms of the version it overwrote,
    // which would be found before it. The one judged goes only while it is as it was; another
    // (left by an earlier run) as it is found now.
    if (mayOverwrite_)
        Quietly([&] {
            onDestination(
                fso::GetParentFolderName(target_),
                [target = target_, placed = copy.placed, replaced = replaced_] {
                    for (const QString& other : StoredFileNaming::Candidates(target))
                        if (other != placed && fso::FileExists(other))
                            Quietly([&] {
                                (void)fso::RemoveIfUnchanged(
                                    other, JudgedAs(other == replaced.path ? replaced : LookAtFile(other)));
                            });
                },
                true);
        });

    const QString versionBefore = item_->Version;
    try {
        // The rows go into the run's batch; they are committed once the copy is on the medium.
        batch_.open(db_);
        recorded_ = RecordArchMigVersion(db_, isArchive_, job_.comment, *item_, values_, copy.compressed,
                                         job_.logNewVersions);
    } catch (...) {
        // No row names a new copy: it goes again. A replaced version's file holds the document still.
        if (!mayOverwrite_)
            Quietly([&] {
                onDestination(
                    fso::GetParentFolderName(copy.placed),
                    [placed = copy.placed] { DeleteStoredFile(placed, true); }, true);
            });
        throw;
    }
    QList<qint32> rows;
    ReadComposed(db_,
                 {QStringLiteral("PARAMETERS [MID] Long;select ObjectID from object where masterid = [MID]"),
                  {{QStringLiteral("MID"), master()}}},
                 [&](const dao::RowValues& v) { rows << v.Int(0); });
    if (!rows.contains(item_->ObjectID)) rows << item_->ObjectID;
    DurableBatch::Entry entry;
    if (recorded_) entry.files << copy.placed;
    entry.committed = [onStep = job_.onStep, rows] {
        AnnounceObjects(rows, ItemChange::Changed);
        if (onStep) onStep(ArchiveStep::Recorded);
    };
    // The batch's commit failed: the job's rows are gone, and so goes the copy no row names.
    entry.rolledBack = [item = item_, placed = copy.placed, keep = mayOverwrite_, versionBefore,
                        watch = KeepingWhatIsComplete(job_.watch)] {
        item->Result = 0;
        item->Version = versionBefore;
        if (!keep) RunWatchedCall(placed, watch, [placed] { DeleteStoredFile(placed, true); });
    };
    batch_.add(std::move(entry));
}

// The version just recorded is there, where its row says.
bool Job::versionReadable() const {
    const dao::RecordsetPtr v = QueryMigrationVersions(db_, master(), kind(), item_->Version, QString());
    if (v->IsEOF()) return false;
    const QString folder = fieldText(v, QStringLiteral("Destination"));
    const QString name = fieldText(v, QStringLiteral("UniqueName"));
    const QString source = fieldText(v, QStringLiteral("Source"));
    // Found where every reader of versions finds it, in the one look: one kept beside the catalogue
    // is found by looking there, and named meanwhile as its path names it.
    const QString named = StoredPathOf(folder).form == StoredPathForm::Relative
                              ? NamedPlace(dbPath_, StoredPathOf(VersionCopyStoredPath(folder, name, source)))
                              : VersionCopyPath(dbPath_, folder, name, source);
    // Its version committed, the job is finished whatever Stop says: only the stall limit ends it.
    return onDestination(
        fso::GetParentFolderName(named),
        [dbPath = dbPath_, folder, name, source] {
            return !FindStoredFile(VersionCopyPath(dbPath, folder, name, source)).isEmpty();
        },
        true);
}

void Job::removeOriginal() {
    if (!job_.removeOriginal) return;
    if (!recorded_) {
        item_->Warning = item_->SourcePath + QStringLiteral(" was kept: no version of it was recorded.");
    } else if (!versionReadable()) {
        item_->Warning = item_->SourcePath + QStringLiteral(" was kept: its version's copy cannot be found.");
    } else if (!sourceVerifiable_) {
        item_->Warning =
            item_->SourcePath +
            QStringLiteral(" was kept: its encryption has no key check, so the key could not be proved.");
    } else {
        try {
            item_->Warning =
                RemoveOriginalDocument(db_, dbPath_, item_->SourcePath, master(), batch_.catalogueFiles(),
                                       copiedFrom_, copied_, job_.watch);
        } catch (...) {
            item_->Warning = item_->SourcePath + QStringLiteral(" could not be removed.");
        }
    }
    if (!item_->Warning.isEmpty() && !job_.runListsOriginals)
        MsgBox(QStringLiteral("The version was made, but the original was not removed:") + kCrLf +
                   item_->Warning,
               MsgButtons::OK, MsgIcon::Exclamation);
    step(ArchiveStep::OriginalRemoved);
}

bool Job::finish() {
    if (busy_) {
        // Prepared ahead: in its turn the destination must still be the run's medium, as before
        // any copy. Its copy, made meanwhile, goes when it is not.
        try {
            checkMedium(fso::GetParentFolderName(target_));
        } catch (...) {
            abandon();
            throw;
        }
    }
    if (job_.whileCopying) job_.whileCopying(db_, master(), target_, copying_.get());
    const std::optional<VerifiedCopyResult> copy = waitForCopy();
    if (!copy) return false;
    recordCopy(*copy);
    folders_->keep();
    item_->Result = 1;
    // An original goes only once the version naming its copy is committed.
    if (job_.removeOriginal) batch_.commit();
    removeOriginal();
    lock_.reset();
    if (job_.pump) job_.pump();
    return true;
}

void Job::abandon() {
    if (copying_) copying_->abandon();
    copying_.reset();
    lock_.reset();
}

}  // namespace

int CountPathSeparators(const QString& path) { return int(path.count(QLatin1Char('/'))); }

QString GetPathTail(const QString& path, int level) {
    const int count = CountPathSeparators(path);
    if (level > count) return QString();
    if (level == count) return path;
    return path.section(QLatin1Char('/'), -(level + 1));
}

QString MakeMigrateUniqueName(const dao::DatabasePtr& db, const QString& objectName, const QString& folder,
                              const FileLook& look) {
    const QString ext = GetFileExtension(objectName);
    const qsizetype middle = objectName.size() - ext.size() - 1;  // counted from 1
    if (objectName.isEmpty() || middle < 1 || middle > objectName.size())
        throw NumberedError(5, QStringLiteral("Invalid procedure call or argument"));
    const QString prefix = QString(objectName.front()) + objectName.at(middle - 1) + objectName.back();
    for (;;) {
        const QString name =
            prefix + QString::number(QRandomGenerator::global()->bounded(1, 0x10000), 16).toUpper();
        // Every stored form of the name is free, and no version row uses it anywhere.
        const QString place = fso::BuildPath(folder, name);
        if (LookedAt(look, place, [place] { return !FindStoredFile(place).isEmpty(); })) continue;
        const dao::RecordsetPtr used = RunParamQuery(
            db,
            QStringLiteral(
                "PARAMETERS [pName] string; select ObjectID from Migration where UniqueName = [pName]"),
            {name});
        if (used->IsEOF()) return name;
    }
}

struct PreparedArchMig::State {
    ArchMigItem item;  // as the preparation left it
    dao::DatabasePtr db;
    std::unique_ptr<Job> job;
};

PreparedArchMig::PreparedArchMig() : state_(std::make_unique<State>()) {}

PreparedArchMig::~PreparedArchMig() = default;

void PreparedArchMig::abandon() {
    if (state_ && state_->job) state_->job->abandon();
    state_.reset();
}

std::unique_ptr<PreparedArchMig> PrepareArchiveOrMigrateItem(const ArchMigItem& item, const ArchMigJob& job,
                                                             const dao::DatabasePtr& db, qint32 busyMaster,
                                                             const QString& busyTarget,
                                                             const VerifiedCopyUnderWay* busyCopy) {
    // Only the usual archive job of a run: its copy's place is looked at inside the copy, it
    // removes nothing and replaces no version.
    if (!db || !job.batch || !job.media || !job.isArchive() || job.archiveToDir || job.removeOriginal ||
        item.Replace)
        return nullptr;
    auto prepared = std::make_unique<PreparedArchMig>();
    PreparedArchMig::State& s = *prepared->state_;
    s.db = db;
    s.item = item;
    s.item.Result = 0;
    s.item.Warning.clear();
    s.item.StopsRun.clear();
    s.job = std::make_unique<Job>(s.item, job, s.db, *job.batch, BusyJob{busyMaster, busyTarget, busyCopy});
    // Whatever it met, it meets again in its turn, and tells it then.
    try {
        if (!s.job->startUsual()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return prepared;
}

void ArchiveOrMigrateItem(ArchMigItem& item, const ArchMigJob& job,
                          std::unique_ptr<PreparedArchMig> prepared) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    item.Result = 0;
    item.Warning.clear();
    item.StopsRun.clear();
    // A job on its own commits its rows before it returns; in a run, when the run says.
    DurableBatch own;
    DurableBatch& batch = job.batch ? *job.batch : own;
    const QString name = item.ItemName;
    try {
        // Most jobs hand their document to a reading thread once, looking at it in the copy; one
        // that meets anything else on the way runs again as it was given, looking first.
        const ArchMigItem asGiven = item;
        // One prepared ahead runs its last steps; one whose copy declined what it found (the
        // destination as it was then) runs afresh.
        bool done = false;
        if (prepared) {
            PreparedArchMig::State& s = *prepared->state_;
            item = s.item;
            s.job->moveTo(item);
            try {
                done = s.job->finish();
            } catch (...) {
                // Its lock goes before anything is told.
                prepared.reset();
                throw;
            }
            if (!done) item = asGiven;
            prepared.reset();
        }
        if (!done) {
            // Its lock goes before the job that looks first takes it.
            Job usual(item, job, db, batch);
            done = usual.startUsual() && usual.finish();
        }
        if (!done) {
            item = asGiven;
            Job(item, job, db, batch).run();
        }
        if (!job.batch) own.commit();
    } catch (const JobFailed&) {
    } catch (const NumberedError& e) {
        try {
            settle(batch);
        } catch (...) {
            // The earlier jobs' rows could not be committed: they were told; this error is shown.
        }
        const auto row = [&]() -> QString {
            try {
                const auto r = ReadObjectByID(db, item.ObjectID);
                return r ? r->ObjectName : name;
            } catch (...) {
                return name;
            }
        }();
        const QString cannot = QStringLiteral("Cannot ") + job.operation + QLatin1Char(' ') + row;
        QString message = e.number() == fsoerr::PathFileAccessError || e.number() == fsoerr::PathNotFound
                              ? e.description()
                              : cannot + QStringLiteral(" :") + e.description();
        // No room left, or the medium gone: the next job would fail the same way. Whatever failed
        // once the run's medium went (a read-only or failing file there) is its going.
        bool stops = StopsTheRun(e.number());
        if (const QString gone = !stops && job.media ? job.media->whyGone() : QString(); !gone.isEmpty()) {
            message = cannot + QStringLiteral(" : ") + gone;
            stops = true;
        }
        if (stops) item.StopsRun = message;
        if (!(job.runTellsStop && stops)) MsgBox(message, MsgButtons::OK, MsgIcon::Critical);
    } catch (...) {
        Quietly([&] { settle(batch); });
        MsgBox(QStringLiteral("Cannot ") + job.operation + QLatin1Char(' ') + name, MsgButtons::OK,
               MsgIcon::Critical);
    }
}

}  // namespace klv
