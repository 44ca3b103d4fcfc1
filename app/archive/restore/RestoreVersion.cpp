#include "app/archive/restore/RestoreVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "app/archive/CopyBatch.h"
#include "app/archive/DocumentPlace.h"
#include "app/archive/DurableBatch.h"
#include "app/archive/VerifiedCopy.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/Sync.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNotAccessible = QStringLiteral("File not Accessible.");

// A restore that ends: whatever needed telling was told.
struct Ended {
    RestoreOutcome outcome;
};

[[noreturn]] void end(RestoreOutcome outcome = RestoreOutcome::NothingDone,
                      const QString& message = QString(), MsgIcon icon = MsgIcon::Critical) {
    if (!message.isEmpty()) MsgBox(message, MsgButtons::OK, icon);
    throw Ended{outcome};
}

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

QString versionType(int kind) {
    return kind == statusbit::Migrated ? QStringLiteral("M") : QStringLiteral("A");
}

// How the version rows read ahead are found again: the request's own words, so a row matches
// exactly when the query for it alone would have found it.
QString versionKey(qint32 masterId, const QString& type, const QString& version) {
    return QString::number(masterId) + QLatin1Char('\t') + type + QLatin1Char('\t') + version;
}

bool onMovableMedium(const QString& path) {
    const auto drive = DriveOf(path);
    return drive && (drive->type == DriveType::Removable || drive->type == DriveType::CDRom);
}

QString driveRoot(const QString& path) {
    const QString drive = GetDriveName(path);
    return drive.endsWith(QLatin1Char('/')) ? drive : drive + QLatin1Char('/');
}

QString when(const QDateTime& t) {
    return t.isValid() ? QLocale().toString(t, QLocale::ShortFormat) : QStringLiteral("unknown");
}

// A picked place must be a full path whose folder exists and can be written.
bool usablePlace(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QString parent = fso::GetParentFolderName(QDir::cleanPath(path));
    return fso::FolderExists(parent) && fso::IsWritable(parent);
}

}  // namespace

// The drives the requests of a batch found ready. A look at a drive goes through the door, a
// hand-over to another thread for every request; but a medium only comes or goes with a mount or
// an unmount, which one poll of the volume table tells. So while the table is as it was, a drive
// found ready for one request is not looked at again for the next of its batch; after any change
// every drive is. A share that stops answering meanwhile is met by the copy's own watched read.
class ReadyDrives {
public:
    // CheckMediaLabel of root, with nothing recorded to compare.
    bool ready(const QString& root) {
        // Taken before the look: a change meanwhile makes the next request look again.
        const quint64 generation = volumes::Generation();
        if (generation != generation_) {
            ready_.clear();
            generation_ = generation;
        }
        if (ready_.contains(root)) return true;
        if (!CheckMediaLabel(root, QString(), QString(), false)) return false;
        ready_.insert(root);
        return true;
    }
    void clear() { ready_.clear(); }

private:
    quint64 generation_ = 0;
    QSet<QString> ready_;
};

// A request that meets a medium mounted on the run's question and gone again: the run stops.
struct MediumGoneAgain {
    QString why;
};

// One request: checked, asked about and copied when it is added to the run; its rows written when
// the run settles.
class VersionRestore {
public:
    VersionRestore(dao::DatabasePtr db, qint32 objectId, int kind, QString version, QString to,
                   const RestorePathPicker& pick, const QHash<qint32, ObjectRecord>& ahead,
                   const QHash<QString, std::optional<VersionRow>>& versionsAhead,
                   std::shared_ptr<const CatalogueFiles> catalogue, ReadyDrives& drives, AskedMedia& asked,
                   const ReadWatch& watch)
        : db_(std::move(db)),
          objectId_(objectId),
          kind_(kind),
          version_(std::move(version)),
          asNew_(to == QLatin1String("New")),
          pick_(pick),
          ahead_(ahead),
          versionsAhead_(versionsAhead),
          catalogue_(std::move(catalogue)),
          drives_(drives),
          asked_(asked),
          watch_(watch) {}

    // Up to the staged copy; beforeCopy runs with the final target before anything is asked
    // about it. The target's medium is noted in media once its identity was checked.
    void prepare(const std::function<void(const QString&)>& beforeCopy, RunMedia& media);
    void stage(CopyBatch& batch);
    // The rows, once the copy is in place; the ids changed and added.
    void record(QList<qint32>& changed, QList<qint32>& added);
    QString name() const { return master_ ? master_->ObjectName : QString(); }
    bool asNew() const { return asNew_; }
    const QString& target() const { return target_; }
    int copyIndex() const { return copyIndex_; }
    bool takenUp() const { return takeUp_; }
    // The copy this restore placed under a new name goes again, unless some row names it.
    void dropNewCopy() const {
        if (!target_.isEmpty() && !IsStoredFileStillUsed(db_, dbPath_, target_))
            RunWatchedCall(target_, watch_, [target = target_] { DeleteStoredFile(target, true); });
    }

private:
    void findTarget();
    bool isWholeCopy(const QString& file) const;
    // "Plan_A_Ver1 (2).doc" for n 2.
    void findSource();
    void checkMedia(RunMedia& media);
    // The medium of path there, asked for (forFile: as MountMediaForFile, else AskMountMedia)
    // only when the run has not asked for it yet; ends the request when it is not there.
    void mountOnce(QString& path, const QString& label, const QString& volName, bool forFile);
    void confirmTarget();
    void markOriginal(QList<qint32>& changed);
    // The medium a new entry in a picked place lies on, when it is not its master's.
    void noteEntryMedium();
    void addEntry(QList<qint32>& added);
    std::optional<ObjectRecord> read(qint32 objectId) const {
        if (const auto it = ahead_.constFind(objectId); it != ahead_.cend()) return *it;
        return ReadObjectByID(db_, objectId);
    }
    std::optional<VersionRow> readVersion(const QString& type) const;

    dao::DatabasePtr db_;
    qint32 objectId_;
    int kind_;
    QString version_;
    bool asNew_;
    const RestorePathPicker& pick_;
    const QHash<qint32, ObjectRecord>& ahead_;  // rows read ahead for the run's next requests
    const QHash<QString, std::optional<VersionRow>>& versionsAhead_;
    std::shared_ptr<const CatalogueFiles> catalogue_;
    ReadyDrives& drives_;
    AskedMedia& asked_;
    ReadWatch watch_;
    // Held from the copy until its rows are written; taken and let go on a reading thread, as its
    // file lies beside the document.
    std::shared_ptr<StoredFileLock> lock_;
    int copyIndex_ = -1;
    QString dbPath_ = dbstate().CurrentDbPath;
    std::optional<ObjectRecord> master_;
    QString target_;
    bool picked_ = false;
    SeenFile judged_;      // the file at the target the user agreed to replace; nothing: none
    bool takeUp_ = false;  // the whole copy is at the target already, named by no row
    QString source_;       // the version's stored file as found
    QString versionLabel_, versionVolName_;
    QString restored_;     // "A-2"
    QString masterPlace_;  // where the master's stored path places its document, as findTarget found
    struct EntryMedium {
        QString volName, label, storeType;
    };
    std::optional<EntryMedium> entryMedium_;
};

void VersionRestore::findTarget() {
    // A path stored beside the catalogue is found by looking there: on a reading thread under the
    // run's watch, with the place it names when nothing is there, in one hand-over.
    const StoredPath stored = StoredPathOf(master_->FilePath);
    std::tie(target_, masterPlace_) =
        RunWatchedCall(NamedPlace(dbPath_, stored), watch_, [dbPath = dbPath_, stored] {
            const QString found = ResolvePath(dbPath, stored);
            return std::pair{found, found.isEmpty() ? StoredPlace(dbPath, stored) : found};
        });
    if (!target_.isEmpty()) return;
    const QString drive = GetDriveName(masterPlace_);
    const QString noPlace = kNotAccessible + QStringLiteral(" on ") + drive;
    const QStringList candidates = GetCandidatePaths(master_->FilePath);
    if (candidates.isEmpty() || !pick_) end(RestoreOutcome::NothingDone, noPlace);
    const QString chosen = pick_(candidates).trimmed();
    if (chosen.isEmpty()) end(RestoreOutcome::NothingDone, noPlace);
    // A typed place is free text: it must name a file in a folder that exists and can be written.
    if (!RunWatchedCall(chosen, watch_, [chosen] { return usablePlace(chosen); }))
        end(RestoreOutcome::NothingDone,
            chosen + QStringLiteral(" cannot be restored to: give a full path in a "
                                    "folder that exists and can be written."));
    target_ = QDir::cleanPath(chosen);
    picked_ = true;
}

std::optional<VersionRow> VersionRestore::readVersion(const QString& type) const {
    const auto it = versionsAhead_.constFind(versionKey(master_->ObjectID, type, version_));
    if (it != versionsAhead_.cend()) return *it;
    const dao::RecordsetPtr v = QueryMigrationVersions(db_, master_->ObjectID, type, version_, QString());
    if (v->IsEOF()) return std::nullopt;
    return VersionRow{fieldText(v, QStringLiteral("Source")), fieldText(v, QStringLiteral("Destination")),
                      fieldText(v, QStringLiteral("UniqueName")), fieldText(v, QStringLiteral("Label")),
                      fieldText(v, QStringLiteral("VolName"))};
}

void VersionRestore::findSource() {
    const QString type = versionType(kind_);
    const std::optional<VersionRow> v = readVersion(type);
    if (!v) end();
    restored_ = type + QLatin1Char('-') + version_.mid(3);
    versionLabel_ = v->label;
    versionVolName_ = v->volName;
    const QString origin = v->source.isEmpty() ? master_->FilePath : v->source;
    // A copy kept beside the catalogue is looked for there, off the window's thread too.
    source_ = RunWatchedCall(NamedPlace(dbPath_, StoredPathOf(v->destination)), watch_,
                             [dbPath = dbPath_, destination = v->destination, uniqueName = v->uniqueName,
                              origin] { return VersionCopyPath(dbPath, destination, uniqueName, origin); });
    if (source_.isEmpty())
        end(RestoreOutcome::NothingDone,
            kNotAccessible + QStringLiteral(" on ") + GetDriveName(v->destination));
}

void VersionRestore::checkMedia(RunMedia& media) {
    if (!drives_.ready(driveRoot(source_))) {
        if (!onMovableMedium(source_))
            end(RestoreOutcome::NothingDone,
                name() +
                    (kind_ == statusbit::Migrated ? QStringLiteral(" - Migrated : ")
                                                  : QStringLiteral(" - Archived : ")) +
                    version_ + QStringLiteral("- ") + kNotAccessible);
        mountOnce(source_, versionLabel_, versionVolName_, false);
    }
    // The document's medium is the one its row names: its mount point alone proves nothing, as
    // an unmounted medium leaves a bare folder of another file system there.
    const bool named = !picked_ && !master_->VolName.isEmpty();
    if (const auto drive = DriveOf(target_); (drive && drive->type == DriveType::Removable) || named)
        mountOnce(target_, master_->Label, master_->VolName, false);
    // Noted before anything is asked: a medium pulled meanwhile is not written to.
    const QString folder = fso::GetParentFolderName(target_);
    if (named)
        media.noteConfirmed(folder);
    else
        media.note(folder);
    // A version on a medium that can be swapped is checked by its identity before it is read.
    if (onMovableMedium(source_)) mountOnce(source_, versionLabel_, versionVolName_, true);
    const QString found =
        RunWatchedCall(source_, watch_, [source = source_] { return FindStoredFile(source); });
    if (found.isEmpty())
        end(RestoreOutcome::Failed, QStringLiteral("Restore of ") + name() + QStringLiteral(" failed: ") +
                                        source_ + QStringLiteral(" was not found."));
    source_ = found;
}

void VersionRestore::mountOnce(QString& path, const QString& label, const QString& volName, bool forFile) {
    if (MediaMounted(path, label, volName, forFile)) return;
    const QString medium = volName.isEmpty() && label.isEmpty()
                               ? GetDriveName(path)
                               : volName.toUpper() + QLatin1Char(':') + label.toUpper();
    if (const auto asked = asked_.constFind(medium); asked != asked_.cend()) {
        // Declined once: its requests are passed over without a question.
        if (!*asked) end();
        throw MediumGoneAgain{QStringLiteral("The medium ") +
                              (volName.isEmpty() && label.isEmpty() ? QStringLiteral("at ") + medium
                                                                    : volName + QLatin1Char(':') + label) +
                              QStringLiteral(" that was mounted for this run is not there any more.")};
    }
    const bool mounted =
        forFile ? MountMediaForFile(path, label, volName) : AskMountMedia(path, label, volName);
    asked_.insert(medium, mounted);
    if (!mounted) end();
}

void VersionRestore::confirmTarget() {
    // What lies at a place, looked at on a reading thread under the run's watch: the stored file
    // there, whether it is the open catalogue, and for one to be replaced how it is now.
    struct Seen {
        QString there;
        bool catalogue = false;
        SeenFile judged;
        bool readOnly = false;
        QDateTime thereModified, sourceModified;
    };
    const auto lookAt = [&](const QString& place, bool replaced) {
        return RunWatchedCall(place, watch_, [place, replaced, source = source_, catalogue = catalogue_] {
            Seen s;
            s.catalogue = catalogue->contains(place);
            s.there = FindStoredFile(place);
            if (!replaced || s.catalogue || s.there.isEmpty()) return s;
            s.judged = LookAtFile(place);
            s.readOnly = fso::IsReadOnly(s.there);
            s.thereModified = QFileInfo(s.there).lastModified();
            s.sourceModified = QFileInfo(source).lastModified();
            return s;
        });
    };
    Seen seen;
    if (asNew_) {
        target_ = fso::BuildPath(fso::GetParentFolderName(target_),
                                 RestoredEntryName(fso::GetFileName(target_), kind_, version_));
        // A file there that no row names was left by a run stopped between placing its copy
        // and recording it: when it is this version whole it is taken up. Anything else there
        // keeps its name, and the new entry takes the next free one.
        const QString first = target_;
        for (int n = 2;; ++n) {
            seen = lookAt(target_, false);
            const QString& there = seen.there;
            if (there.isEmpty()) break;
            if (IsStoredFileStillUsed(db_, dbPath_, target_))
                end(RestoreOutcome::NothingDone,
                    QStringLiteral("Selected version already restored as ") + fso::GetFileName(target_),
                    MsgIcon::None);
            if (there == target_ && isWholeCopy(there)) {
                takeUp_ = true;
                break;
            }
            target_ = NumberedPlace(first, n);
        }
    } else {
        seen = lookAt(target_, true);
    }
    // Nothing is ever written over the catalogue the program has open.
    if (seen.catalogue)
        end(RestoreOutcome::NothingDone, QStringLiteral("Cannot Restore ") + name() + QStringLiteral(" : ") +
                                             target_ + QStringLiteral(" is the open catalogue."));
    if (asNew_) return;
    const QString& present = seen.there;
    if (present.isEmpty()) return;
    // What the user is asked about: only that file is replaced, while it is still as it was.
    judged_ = seen.judged;
    // The user protected that file: it is left as it is.
    if (seen.readOnly)
        end(RestoreOutcome::NothingDone, QStringLiteral("Cannot Restore ") + name() + QStringLiteral(" : ") +
                                             present + QStringLiteral(" is read-only."));
    // The file there may be newer work than the version: the user decides, seeing both dates.
    const QString question = target_ + QStringLiteral(" exists, last changed ") + when(seen.thereModified) +
                             QLatin1Char('.') + kCrLf + QStringLiteral("Replace it with ") + version_ +
                             QStringLiteral(" of ") + name() + QStringLiteral(", last changed ") +
                             when(seen.sourceModified) + QStringLiteral("?");
    // No is the default: Enter keeps the file that is there.
    MessageRequest ask;
    ask.text = question;
    ask.buttons = MsgButtons::YesNo;
    ask.icon = MsgIcon::Question;
    ask.defaultButton = int(ButtonsOf(MsgButtons::YesNo).indexOf(MsgResult::No));
    if (Prompt::instance().message(ask) != MsgResult::Yes) end(RestoreOutcome::Skipped);
}

bool VersionRestore::isWholeCopy(const QString& file) const {
    try {
        // A layered version is compared as the plain document it holds.
        QString none, key;
        const auto wipe = qScopeGuard([&] { WipeText(key); });
        const std::optional<FileChecksum> there = PlainChecksumOf(file, none, watch_);
        return there && there == PlainChecksumOf(source_, key, watch_);
    } catch (...) {
        return false;
    }
}

void VersionRestore::stage(CopyBatch& batch) {
    QString key;
    lock_ = RunWatchedCall(target_, watch_, [target = target_, takeUp = takeUp_] {
        auto lock = HeldOffTheWindow(new StoredFileLock(target));
        // The copy is there already; its name reaches the medium before a row names it.
        if (takeUp)
            if (const int e = fileio::SyncFileAndFolder(QFile::encodeName(target).toStdString()))
                throw FsoErrorFromErrno(e, target);
        return lock;
    });
    if (takeUp_) return;
    try {
        copyIndex_ = batch.stage(source_, target_, asNew_ ? SeenFile() : judged_, key);
    } catch (...) {
        WipeText(key);
        lock_.reset();
        throw;
    }
    WipeText(key);
    // A cancelled key prompt: nothing was written and nothing is recorded.
    if (copyIndex_ < 0) {
        lock_.reset();
        end(RestoreOutcome::Failed, QStringLiteral("Restore of ") + name() + QStringLiteral(" failed."));
    }
}

void VersionRestore::markOriginal(QList<qint32>& changed) {
    QString stored = master_->FilePath;
    if (picked_) {
        QString place = target_;
        stored = MakeStoredPath(dbPath_, place, false);
    }
    const QList<std::pair<QString, QVariant>> values{{QStringLiteral("pPath"), master_->FilePath},
                                                     {QStringLiteral("pRestored"), restored_},
                                                     {QStringLiteral("pStored"), stored}};
    InWriteTransaction(db_, [&] {
        ReadComposed(
            db_,
            {QStringLiteral("PARAMETERS [pPath] string;select ObjectID from Object where FilePath = [pPath]"),
             {values.front()}},
            [&](const dao::RowValues& r) { changed << r.Int(0); });
        // Each row keeps its own marks (a reference may be published where its master is not).
        ExecuteComposed(db_,
                        {QStringLiteral("PARAMETERS [pPath] string, [pRestored] string, [pStored] string;"
                                        "update Object set Status = coalesce(Status, 0) | %1, Restored = "
                                        "[pRestored]%2 where FilePath = [pPath]")
                             .arg(statusbit::Restored)
                             .arg(picked_ ? QStringLiteral(", FilePath = [pStored]") : QString()),
                         values});
    });
}

void VersionRestore::addEntry(QList<qint32>& added) {
    const std::optional<ObjectRecord> master = ReadObjectByID(db_, master_->ObjectID);
    if (!master) {
        // Its item went meanwhile: the copy no row names goes too.
        dropNewCopy();
        end();
    }
    QString volName = master->VolName, label = master->Label, storeType = master->StoreType;
    if (entryMedium_) {
        volName = entryMedium_->volName;
        label = entryMedium_->label;
        storeType = entryMedium_->storeType;
    }
    QString place = target_;
    const QString stored = MakeStoredPath(dbPath_, place, false);
    const QDateTime now = Clock::nowToTheSecond();
    const QDateTime placed =
        RunWatchedCall(target_, watch_, [target = target_] { return QFileInfo(target).lastModified(); });
    qint32 id = 0;
    InWriteTransaction(db_, [&] {
        id = GetNextObjectID(db_);
        if (id == 0) throw NumberedError(3021, QStringLiteral("No new item number could be read."));
        const dao::RecordsetPtr rs = OpenTable(db_, QStringLiteral("Object"));
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), id);
        rs->SetField(QStringLiteral("masterID"), id);
        rs->SetField(QStringLiteral("FilePath"), stored);
        rs->SetField(QStringLiteral("ObjectName"), fso::GetFileName(target_));
        rs->SetField(QStringLiteral("objectcontainer"), master->ObjectContainer);
        rs->SetField(QStringLiteral("Keywords"), master->Keywords);
        rs->SetField(QStringLiteral("Description"), master->Description);
        const dao::RecordsetPtr from = QueryObjectByID(db_, master->ObjectID);
        rs->SetField(QStringLiteral("creator"), from->Field(QStringLiteral("creator")));
        rs->SetField(QStringLiteral("StoreType"), storeType);
        rs->SetField(QStringLiteral("RegisteredOn"), now);
        rs->SetField(QStringLiteral("Modified"), now);
        rs->SetField(QStringLiteral("LastAccessed"), now);
        rs->SetField(QStringLiteral("ObjDate1"), placed);
        rs->SetField(QStringLiteral("Status"), statusbit::Registered);
        rs->SetField(QStringLiteral("Arguments"), QString(QLatin1String("")));
        for (const char* column : {"Migrated", "Archived", "Restored", "Published", "Favourite"})
            rs->SetField(QLatin1String(column), QStringLiteral("No"));
        rs->SetField(QStringLiteral("VolName"), volName);
        rs->SetField(QStringLiteral("Label"), label);
        rs->SetField(QStringLiteral("Type"), from->Field(QStringLiteral("Type")));
        rs->SetField(QStringLiteral("VersionNo"), 1);
        rs->SetField(QStringLiteral("objectType"), master->ObjectType);
        rs->SetField(QStringLiteral("Password"), QStringLiteral("NULL"));
        rs->SetField(QStringLiteral("CheckedToWhom"), QString(QLatin1String("")));
        rs->Update();
    });
    added << id;
}

void VersionRestore::prepare(const std::function<void(const QString&)>& beforeCopy, RunMedia& media) {
    const std::optional<ObjectRecord> row = read(objectId_);
    if (!row) end();
    master_ = row->masterID == row->ObjectID ? row : read(row->masterID);
    if (!master_) end();
    if (master_->ObjectType == QLatin1String(objtype::InternetLinks) ||
        master_->ObjectType == QLatin1String(objtype::Memo))
        end();
    findTarget();
    if (!drives_.ready(driveRoot(target_)))
        end(RestoreOutcome::NothingDone, name() + QLatin1Char(' ') + kNotAccessible);
    if (kind_ != statusbit::Archived && kind_ != statusbit::Migrated) end();
    findSource();
    checkMedia(media);
    if (asNew_)
        beforeCopy(fso::BuildPath(fso::GetParentFolderName(target_),
                                  RestoredEntryName(fso::GetFileName(target_), kind_, version_)));
    else
        beforeCopy(target_);
    confirmTarget();
    noteEntryMedium();
}

void VersionRestore::noteEntryMedium() {
    if (!asNew_ || !picked_) return;
    // A copy in a picked place lies on its own medium, which the master's columns may not name.
    const auto drive = DriveOf(target_);
    const auto masterDrive = DriveOf(masterPlace_);
    if (!drive || (masterDrive && masterDrive->root == drive->root)) return;
    // Its label file is read here, in the request's step under the run's watch, not once the
    // batch's rows are being written.
    entryMedium_ = RunWatchedCall(target_, watch_, [target = target_, drive = *drive] {
        EntryMedium medium{drive.name, QString(), StoreTypeName(drive.type)};
        VolNameAndLabel file;
        if (file.InitializeKLVLabel(target)) {
            medium.volName = file.VolumeName;
            medium.label = file.MediaLabel;
        }
        return medium;
    });
}

void VersionRestore::record(QList<qint32>& changed, QList<qint32>& added) {
    if (asNew_)
        addEntry(added);
    else
        markOriginal(changed);
}

QString RestoredEntryName(const QString& fileName, int kind, const QString& version) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    return base + (kind == statusbit::Archived ? QStringLiteral("_A_") : QStringLiteral("_M_")) + version +
           ext;
}

namespace {

// What ended a request with an error, and whether it stops the run (no room, the medium gone).
std::pair<QString, bool> failureText(const QString& name, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChangedSinceJudged& e) {
        // Said as the other outcome of its kind, a place taken meanwhile, is.
        return {QStringLiteral("Restore of ") + name + QStringLiteral(" failed: ") + e.description(), false};
    } catch (const NumberedError& e) {
        if (e.number() == fsoerr::PermissionDenied)
            return {QStringLiteral("Cannot Restore ") + name + QStringLiteral(" :") + e.description(), false};
        if (e.number() == fsoerr::PathFileAccessError || e.number() == fsoerr::PathNotFound)
            return {e.description(), false};
        return {QStringLiteral("Restore of ") + name + QStringLiteral(" failed: ") + e.description(),
                StopsTheRun(e.number())};
    } catch (...) {
        return {QStringLiteral("Restore of ") + name + QStringLiteral(" failed."), false};
    }
}

}  // namespace

struct RestoreRun::Waiting {
    std::unique_ptr<VersionRestore> restore;
    int index = -1;  // in the run's requests
};

RestoreRun::RestoreRun(RestorePathPicker pickPath)
    : BatchRunOf({kRequestsPerBatch, kBatchMs}, RunMedia()),
      pick_(std::move(pickPath)),
      drives_(std::make_unique<ReadyDrives>()) {}

RestoreRun::~RestoreRun() {
    if (!waiting_.empty()) Quietly([&] { settle(); });
}

bool RestoreRun::pending() const { return !waiting_.empty(); }

void RestoreRun::step(RestoreRunStep s) const {
    if (onStep) onStep(s);
}

void RestoreRun::readAhead(const QList<qint32>& objectIds) {
    ahead_.clear();
    versionsAhead_.clear();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    ahead_ = ReadObjectsWithMasters(db, objectIds);
}

void RestoreRun::readAhead(const QList<RestoreRequest>& requests) {
    QList<qint32> ids;
    for (const RestoreRequest& r : requests) ids << r.objectId;
    readAhead(ids);
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    // Each request's master, type and version; the engine matches them as it would one by one.
    QJsonArray wanted;
    for (const RestoreRequest& r : requests) {
        const auto row = ahead_.constFind(r.objectId);
        if (row == ahead_.cend() || !ahead_.contains(row->masterID)) continue;
        // No version named: any of its kind would do, which only the query for it alone says.
        if ((r.kind != statusbit::Archived && r.kind != statusbit::Migrated) || r.version.isEmpty()) continue;
        const QString key = versionKey(row->masterID, versionType(r.kind), r.version);
        if (versionsAhead_.contains(key)) continue;
        versionsAhead_.insert(key, std::nullopt);
        wanted.append(QJsonArray{row->masterID, versionType(r.kind), r.version, key});
    }
    if (wanted.isEmpty()) return;
    ReadComposed(
        db,
        {QStringLiteral("PARAMETERS [pWanted] string;"
                        "select json_extract(w.value, '$[3]'), m.Source, m.Destination, m.UniqueName, "
                        "m.Label, m.VolName from json_each([pWanted]) as w, Migration as m "
                        "where m.ObjectID = json_extract(w.value, '$[0]') and m.type = "
                        "json_extract(w.value, '$[1]') and m.version = json_extract(w.value, '$[2]')"),
         {{QStringLiteral("pWanted"),
           QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact))}}},
        [&](const dao::RowValues& r) {
            std::optional<VersionRow>& row = versionsAhead_[r.Text(0)];
            // The first row found, as the query for one request takes.
            if (!row) row = VersionRow{r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Text(5)};
        });
}

RestoreOutcome RestoreRun::add(qint32 objectId, int kind, const QString& version, const QString& to) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return RestoreOutcome::NothingDone;
    if (!catalogue_) catalogue_ = std::make_shared<const CatalogueFiles>();
    auto restore =
        std::make_unique<VersionRestore>(db, objectId, kind, version, to, pick_, ahead_, versionsAhead_,
                                         catalogue_, *drives_, asked_, readWatch());
    try {
        // A second copy for a place that already waits for one: the first is settled, so the
        // second sees it there as it would have without the batch.
        restore->prepare(
            [this](const QString& target) {
                if (batch_ && batch_->holds(target)) settle();
            },
            media());
        // Nothing is copied onto a medium that is no longer the one the run first met there.
        if (!onMedium(fso::GetParentFolderName(restore->target()))) {
            countNotDone();
            return RestoreOutcome::Failed;
        }
        if (!batch_) batch_ = std::make_unique<CopyBatch>(readWatch());
        restore->stage(*batch_);
    } catch (const Ended& e) {
        return e.outcome;
    } catch (const MediumGoneAgain& e) {
        stop(e.why);
        countNotDone();
        return RestoreOutcome::NothingDone;
    } catch (...) {
        tellFailure(restore->name(), std::current_exception());
        return RestoreOutcome::Failed;
    }
    step(RestoreRunStep::Staged);
    waiting_.push_back(Waiting{std::move(restore), current_});
    return RestoreOutcome::Restored;
}

void RestoreRun::tellFailure(const QString& name, const std::exception_ptr& error) {
    const auto [text, stops] = failureText(name, error);
    if (stops) stop(text);
    // Whatever failed once a medium of the run went (a read-only or failing file there) is its
    // going: the one message of the stop says so.
    if (const QString gone = stops ? QString() : media().whyGone(); !gone.isEmpty()) stop(gone);
    // Once the run stopped, what fails is counted for the one message that says so.
    if (!stopped().isEmpty()) {
        countNotDone();
        return;
    }
    MsgBox(text, MsgButtons::OK, MsgIcon::Critical);
}

void RestoreRun::setRequests(QList<RestoreRequest> requests) {
    requests_ = std::move(requests);
    outcomes_ = QList<RestoreOutcome>(requests_.size(), RestoreOutcome::NothingDone);
}

void RestoreRun::readAheadItems(int first, int n) { readAhead(requests_.mid(first, n)); }

void RestoreRun::addItem(int index) {
    const RestoreRequest& r = requests_[index];
    current_ = index;
    outcomes_[index] = add(r.objectId, r.kind, r.version, r.to);
    current_ = -1;
    // Restored only once its batch is settled: told then.
    if (outcomes_[index] != RestoreOutcome::Restored) tellItem(index, outcomes_[index]);
}

void RestoreRun::settleBatch(int, int) { settle(); }

void RestoreRun::batchEnded(int next) {
    // Ended or pausing: no lock file kept for reuse stays beside the documents meanwhile.
    if (next >= count() || !stopped().isEmpty() || stopAsked()) {
        // The last user of the kept files removes them, so they go before the next is made.
        reuseLocks_.reset();
        reuseLocks_ = HeldOffTheWindow(new StoredFileLock::Reuse, KeepingWhatIsComplete(readWatch()));
    }
}

int RestoreRun::settle() {
    QList<int> settled;
    for (const Waiting& w : waiting_)
        if (w.index >= 0 && w.index < outcomes_.size()) settled << w.index;
    const int restored = placeAndRecord();
    for (const int index : std::as_const(settled)) tellItem(index, outcomes_[index]);
    return restored;
}

int RestoreRun::placeAndRecord() {
    // What was read ahead, or looked at, may change once the batch is written.
    ahead_.clear();
    versionsAhead_.clear();
    catalogue_.reset();
    drives_->clear();
    if (waiting_.empty()) return 0;
    std::vector<Waiting> waiting = std::exchange(waiting_, {});
    std::unique_ptr<CopyBatch> batch = std::move(batch_);
    // A copy no row names is not left behind; a restored original stays restored.
    const auto dropNewCopy = [&](const VersionRestore& r) {
        if (r.asNew() && !batch->placed(r.copyIndex()).isEmpty()) Quietly([&] { r.dropNewCopy(); });
    };
    // Each request's outcome once the batch is settled: restored only when its rows are written.
    const auto outcome = [&](const Waiting& w, RestoreOutcome o) {
        if (w.index >= 0 && w.index < outcomes_.size()) outcomes_[w.index] = o;
    };
    QStringList told;
    try {
        // Not one copy is put in place on a medium that went.
        for (const Waiting& w : waiting)
            if (!onMedium(fso::GetParentFolderName(w.restore->target())))
                throw NumberedError(fsoerr::DeviceUnavailable, stopped());
        batch->place();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        for (const Waiting& w : waiting) {
            dropNewCopy(*w.restore);
            outcome(w, RestoreOutcome::Failed);
            tellFailure(w.restore->name(), error);
        }
        return 0;
    }
    step(RestoreRunStep::Placed);
    const dao::DatabasePtr db = OpenCurrentDatabase();
    QList<qint32> changed, added;
    QList<const VersionRestore*> recorded;
    QList<std::pair<QString, std::exception_ptr>> failures;
    try {
        if (!db) throw NumberedError(3024, QStringLiteral("The catalogue cannot be opened."));
        // One transaction for the batch; each request's rows stand or fall on their own in it.
        InWriteTransaction(db, [&] {
            for (const Waiting& w : waiting) {
                const VersionRestore& r = *w.restore;
                outcome(w, RestoreOutcome::Failed);
                // Its medium went after the copy was placed: its rows are not written.
                if (!onMedium(fso::GetParentFolderName(r.target()))) {
                    dropNewCopy(r);
                    countNotDone();
                    continue;
                }
                // Its copy could not be made: nothing of it is recorded.
                if (const std::exception_ptr error = batch->failure(r.copyIndex())) {
                    failures.append({r.name(), error});
                    continue;
                }
                if (batch->taken(r.copyIndex())) {
                    told << QStringLiteral("Restore of ") + r.name() + QStringLiteral(" failed: ") +
                                r.target() + QStringLiteral(" was taken meanwhile.");
                    continue;
                }
                QList<qint32> c, a;
                try {
                    InWriteTransaction(db, [&] { w.restore->record(c, a); });
                } catch (const Ended&) {
                    continue;
                } catch (...) {
                    // The engine may have ended the whole transaction: then none of the batch's
                    // rows stands and nothing more is written.
                    if (!TransactionStands(db)) {
                        recorded << &r;  // told and its new copy dropped with the others
                        throw;
                    }
                    dropNewCopy(r);
                    failures.append({r.name(), std::current_exception()});
                    continue;
                }
                changed << c;
                added << a;
                recorded << &r;
                outcome(w, RestoreOutcome::Restored);
            }
            step(RestoreRunStep::Recorded);
        });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        for (const Waiting& w : waiting) outcome(w, RestoreOutcome::Failed);
        for (const VersionRestore* r : recorded) {
            dropNewCopy(*r);
            failures.append({r->name(), error});
        }
        recorded.clear();
        changed.clear();
        added.clear();
    }
    waiting.clear();  // the locks go
    for (const QString& message : told) MsgBox(message, MsgButtons::OK, MsgIcon::Critical);
    for (const auto& [name, error] : failures) tellFailure(name, error);
    if (!recorded.isEmpty()) {
        AnnounceObjects(changed, ItemChange::Changed);
        AnnounceObjects(added, ItemChange::Added);
    }
    return int(recorded.size());
}

RestoreOutcome RestoreVersion(qint32 objectId, int kind, const QString& version, const QString& to,
                              const RestorePathPicker& pickPath) {
    RestoreRun run(pickPath);
    RestoreOutcome outcome = run.add(objectId, kind, version, to);
    if (outcome == RestoreOutcome::Restored && run.settle() != 1) outcome = RestoreOutcome::Failed;
    run.tellStop(0);
    return outcome;
}

}  // namespace klv
