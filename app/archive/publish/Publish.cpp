#include "app/archive/publish/Publish.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>

#include "app/archive/CopyBatch.h"
#include "app/archive/DocumentPlace.h"
#include "app/archive/DurableBatch.h"
#include "app/archive/ReplaceQuestion.h"
#include "app/archive/VerifiedCopy.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/itemops/CopyItems.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/Fd.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

using namespace publishresult;

bool plainIsStored(const QString& path) { return FindStoredFile(path) == path; }

void showStandardError(const NumberedError& e) {
    MsgBox(StandardErrorText(e.number(), QString(), e.description(), QStringLiteral("PublishObject")),
           MsgButtons::OK, MsgIcon::None);
}

// The container row of one level in db: a cabinet (no container) or a folder below parent.
dao::RecordsetPtr containerRow(const dao::DatabasePtr& db, const QString& parent, const QString& name) {
    if (parent.isEmpty()) {
        // A cabinet has no container.
        const dao::RecordsetPtr rs =
            QueryObjectsByNameAndType(db, name, QLatin1String(objtype::Cabinet), QString());
        for (; !rs->IsEOF(); rs->MoveNext())
            if (rs->Field(QStringLiteral("ObjectContainer")).toString().isEmpty()) return rs;
        return nullptr;
    }
    const dao::RecordsetPtr rs = QueryObjectsByContainerAndName(db, parent, name, QString());
    for (; !rs->IsEOF(); rs->MoveNext())
        if (rs->Field(QStringLiteral("ObjectType")).toString() == QLatin1String(objtype::Folder)) return rs;
    return nullptr;
}

}  // namespace

ContainerChain ReadContainerChain(const dao::DatabasePtr& source, const QString& container,
                                  const QString& targetPath) {
    ContainerChain chain;
    QString parent;
    for (const QString& name : container.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        ContainerChain::Level level{name, std::nullopt};
        if (const dao::RecordsetPtr from = containerRow(source, parent, name)) {
            level.columns.emplace();
            for (const char* column : {"Creator", "Description", "Password", "RegisteredOn"})
                level.columns->insert(QLatin1String(column), from->Field(QLatin1String(column)));
        }
        chain.levels.push_back(std::move(level));
        parent += name + QLatin1Char('\\');
    }
    const auto drive = DriveOf(targetPath);
    chain.storeType = StoreTypeName(drive ? drive->type : DriveType::Unknown);
    return chain;
}

void AddContainerChain(const ContainerChain& chain, const dao::DatabasePtr& target) {
    QString parent;
    for (const ContainerChain::Level& level : chain.levels) {
        if (!containerRow(target, parent, level.name)) {
            const qint32 id = GetNextObjectID(target);
            if (id == 0) throw NumberedError(3021, QStringLiteral("No new item number could be read."));
            const dao::RecordsetPtr rs = OpenTable(target, QStringLiteral("Object"));
            rs->AddNew();
            rs->SetField(QStringLiteral("ObjectID"), id);
            rs->SetField(QStringLiteral("masterID"), id);
            rs->SetField(QStringLiteral("ObjectName"), level.name);
            rs->SetField(QStringLiteral("ObjectType"),
                         QString::fromLatin1(parent.isEmpty() ? objtype::Cabinet : objtype::Folder));
            if (!parent.isEmpty()) rs->SetField(QStringLiteral("ObjectContainer"), parent);
            rs->SetField(QStringLiteral("StoreType"), chain.storeType);
            if (level.columns) {
                for (auto it = level.columns->cbegin(); it != level.columns->cend(); ++it)
                    rs->SetField(it.key(), it.value());
            } else {
                rs->SetField(QStringLiteral("RegisteredOn"), QDateTime(Clock::today(), QTime(0, 0)));
                rs->SetField(QStringLiteral("Description"), QString(QLatin1String("")));
            }
            rs->Update();
        }
        parent += level.name + QLatin1Char('\\');
    }
}

void AddContainerChain(const dao::DatabasePtr& source, const dao::DatabasePtr& target,
                       const QString& container, const QString& targetPath) {
    AddContainerChain(ReadContainerChain(source, container, targetPath), target);
}

namespace {

// The plain sizes that layered documents' stored forms record, read on a reading thread: one
// that cannot be read, or not in time, keeps four times its stored size.
class PlainSizes : public WatchedWork {
public:
    struct Stored {
        QString found;
        qint64 stored = 0;
        qint64 plain = 0;
    };
    std::vector<Stored> files;

    void run() override {
        for (Stored& f : files) {
            const bool encrypted = f.found.endsWith(QLatin1String(".kle"), Qt::CaseInsensitive);
            const bool compressed = f.found.contains(QLatin1String(".klc"), Qt::CaseInsensitive);
            if (encrypted && !compressed) {
                const EncryptedFileFacts facts = ReadEncryptedFileFacts(f.found);
                if (facts.valid) f.plain = facts.plainLength;
            } else if (compressed && !encrypted && f.stored >= 18) {
                // gzip records the plain length (modulo 4 GiB) in its last four bytes.
                try {
                    struct stat st {};
                    fileio::Fd fd(OpenDocumentForReading(f.found, st));
                    unsigned char tail[4];
                    if (::pread(fd.get(), tail, 4, f.stored - 4) == 4)
                        f.plain =
                            std::max<qint64>(f.stored, quint32(tail[0]) | quint32(tail[1]) << 8 |
                                                           quint32(tail[2]) << 16 | quint32(tail[3]) << 24);
                } catch (const NumberedError&) {
                }
            }
            advance(1);
        }
    }
};

}  // namespace

qint64 PublishSpaceEstimate(const QList<qint32>& ids) {
    qint64 need = 81920 + 256 * qint64(ids.size());
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return need;
    QStringList stored;
    for (qint32 id : ids) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, id);
        if (row && row->ObjectType == QLatin1String(objtype::ElectronicFiles)) stored << row->FilePath;
    }
    if (stored.isEmpty()) return need;
    // The documents are found and measured off the window's thread: when they do not answer, the
    // estimate goes without them (the run still stops on a full medium).
    struct Measured {
        qint64 plain = 0;  // of the documents kept plain, and 20480 for each one missing
        std::vector<PlainSizes::Stored> layered;
    };
    const std::optional<Measured> measured = UnlessNotAnswering([&] {
        return ThroughDoor(QString(), [dbPath = dbstate().CurrentDbPath, stored] {
            Measured m;
            for (const QString& s : stored) {
                if (const QString named = NamedPlace(dbPath, StoredPathOf(s)); !named.isEmpty())
                    DoorAt(named);
                const QString source = ResolvePath(dbPath, s);
                const QString found = source.isEmpty() ? QString() : FindStoredFile(source);
                if (found.isEmpty()) {
                    m.plain += 20480;
                    continue;
                }
                const qint64 size = QFileInfo(found).size();
                if (found == source)
                    m.plain += size;
                else
                    m.layered.push_back({found, size, 4 * size});
            }
            return m;
        });
    });
    if (!measured) return need;
    need += measured->plain;
    if (measured->layered.empty()) return need;
    // The plain sizes of the others are read under a watch of their own: what a share that stopped
    // answering keeps from the work is counted as unread.
    auto layered = std::make_shared<PlainSizes>();
    layered->files = measured->layered;
    std::vector<PlainSizes::Stored> sizes = layered->files;
    if (RunWatched(layered, ReadWatch{}) == ReadGivenUp::No) sizes = layered->files;
    for (const PlainSizes::Stored& f : sizes) need += f.plain;
    return need;
}

QString PublishResultText(int code) {
    switch (code) {
        case InvalidObject:
            return QStringLiteral("Invalid Object");
        case Cancelled:
            return QStringLiteral("Operation Cancelled.");
        case NotAccessible:
            return QStringLiteral("File not Accessible.");
        case 4:
            return QStringLiteral("Insufficient disk space or permission denied.");
        case CannotPublish:
            return QStringLiteral("Cannot Publish");
        case RestoreFirst:
            return QStringLiteral(" does not exist. You may need to restore it.");
        default:
            return QString();
    }
}

QString PublishTargetProblem(const QString& path) {
    if (!QFileInfo(path).fileName().endsWith(QLatin1String(".klv"), Qt::CaseInsensitive) ||
        QFileInfo(path).fileName().size() <= 4)
        return QStringLiteral("The published catalogue's name must end in \".klv\".");
    if (!QDir::isAbsolutePath(path)) return QStringLiteral("Give the published catalogue's full path.");
    if (IsCatalogueFile(path))
        return path + QStringLiteral(" currently open, cannot publish to same database.");
    const QFileInfo file(path);
    if (file.exists() ? !fso::IsWritable(path) || fso::IsReadOnly(path) || !file.isWritable()
                      : !fso::IsWritable(fso::GetParentFolderName(path)))
        return path + QStringLiteral(" cannot be written.");
    return QString();
}

// What reads the published catalogue, held by every look that may read it too: given up, it goes
// once the last of them returned, on its thread, never while one still uses the connection.
struct PublishRun::PublishedHeld {
    dao::DatabasePtr db;
    std::unique_ptr<PublishCopier> copier;
    std::shared_ptr<StoredFileUse> use;
};

struct PublishRun::Waiting {
    qint32 objectId = 0;
    int copy = -1;         // the item's copy in the batch, -1 for none
    bool fresh = false;    // the copy goes where nothing was
    bool takenUp = false;  // its copy was there already, whole
    QString placed;        // where the copy was put, once placed
    bool record = false;   // its row waits too
    bool failed = false;   // told once
    ObjectRecord row;
    std::shared_ptr<MadeFolders> folders;  // made for its copy: they go again when it fails
    QString filePath;                      // its document's place in the published catalogue
    QString note;                          // said once its row is in: why its document took another name
};

PublishRun::PublishRun(QString publishedDbPath, QString connect, QString volName, QString label,
                       RunMedia media)
    : BatchRunOf({kItemsPerBatch, kBatchMs}, std::move(media)),
      path_(std::move(publishedDbPath)),
      connect_(std::move(connect)),
      volName_(std::move(volName)),
      label_(std::move(label)),
      held_(std::make_shared<PublishedHeld>()) {
    this->media().note(fso::GetParentFolderName(QDir::cleanPath(path_)));
}

void PublishRun::setItems(QList<qint32> ids) {
    ids_ = std::move(ids);
    indexOf_.clear();
    for (int i = int(ids_.size()) - 1; i >= 0; --i) indexOf_.insert(ids_[i], i);
}

bool PublishRun::mediumGone() {
    // Once gone, gone for the rest of the run.
    if (!mediumGone_ && !onMedium(fso::GetParentFolderName(QDir::cleanPath(path_)))) mediumGone_ = true;
    return mediumGone_;
}

bool PublishRun::stopsTheRun(const QString& name, const NumberedError& e) {
    if (!StopsTheRun(e.number())) return false;
    stop(name + QStringLiteral(" - ") + PublishResultText(CannotPublish) + QStringLiteral(": ") +
         e.description());
    return true;
}

bool PublishRun::publishedStops(const NumberedError& e) {
    // A published catalogue whose folder did not answer is given up on for the rest of the run.
    if (publishedLost_ && e.number() == fsoerr::DeviceUnavailable) {
        stop(e.description());
        return true;
    }
    // The published catalogue lies on the medium: no room for its rows is no room on the medium,
    // and an engine error there (read-only, input or output) once the medium went is its going.
    if (e.number() != dao::jet::DiskFull) return mediumGone();
    stop(path_ + QStringLiteral(": ") + e.description());
    return true;
}

QString PublishRun::causeOf(qint32 objectId) const { return causes_.value(objectId); }

void PublishRun::tell(qint32 objectId, int code) {
    // Once the run stopped, what fails is counted for the one message that says so.
    if (!stopped().isEmpty() && code != Done && code != Declined) countNotDone();
    tellItem(indexOf_.value(objectId, -1), PublishOutcome{objectId, code});
}

void PublishRun::tellSettled() {
    const QList<std::pair<qint32, int>> failures = takeFailures();
    for (const qint32 id : std::exchange(settled_, {})) {
        int code = Done;
        for (const auto& [failed, why] : failures)
            if (failed == id) {
                code = why;
                break;
            }
        tell(id, code);
    }
}

void PublishRun::readAheadItems(int first, int n) { readAhead(ids_.mid(first, n)); }

void PublishRun::addItem(int index) {
    const qint32 id = ids_[index];
    int code = CannotPublish;
    try {
        code = publishDocument(id);
        if (code == Done) code = publishRecord(id);
    } catch (...) {
        code = CannotPublish;
    }
    // A batch settled while the item ran (its place was another's waiting copy).
    tellSettled();
    // Its copy and row wait for their batch: what became of it is told once, when it settles.
    const bool waits =
        std::any_of(waiting_.cbegin(), waiting_.cend(), [id](const Waiting& w) { return w.objectId == id; });
    if (code == Done && waits) {
        untold_.insert(id);
        return;
    }
    tell(id, code);
}

void PublishRun::settleBatch(int, int) {
    settle();
    tellSettled();
}

PublishRun::~PublishRun() {
    if (pending()) Quietly([&] { settle(); });
    // Closing the published catalogue looks at its file: it is closed on a reading thread.
    if (target_) Quietly([&] { letPublishedGo(); });
}

bool PublishRun::pending() const { return !waiting_.empty(); }

void PublishRun::step(PublishRunStep s) const {
    if (onStep) onStep(s);
}

QList<std::pair<qint32, int>> PublishRun::takeFailures() { return std::exchange(failures_, {}); }

void PublishRun::readAhead(const QList<qint32>& objectIds) {
    ahead_.clear();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    ahead_ = ReadObjectsWithMasters(db, objectIds);
    // The places their documents go to, looked up in the published catalogue in one query rather
    // than one each. Whatever fails here is met again, and told, item by item.
    Quietly([&] {
        QStringList places;
        const QString publishDir = fso::GetParentFolderName(QDir::cleanPath(path_));
        for (const qint32 id : objectIds) {
            const auto it = ahead_.constFind(id);
            if (it == ahead_.cend() || it->ObjectType != QLatin1String(objtype::ElectronicFiles)) continue;
            // Named, not looked for: a path stored beside the catalogue is taken to lie there (one
            // found elsewhere is met item by item).
            const StoredPath stored = StoredPathOf(it->FilePath);
            const QString place = stored.form == StoredPathForm::Relative
                                      ? NamedPlace(dbstate().CurrentDbPath, stored)
                                      : StoredPlace(dbstate().CurrentDbPath, stored);
            if (const QString tail = GetPathAfterDrive(place); !tail.isEmpty())
                places << fso::BuildPath(publishDir, tail);
        }
        if (places.isEmpty()) return;
        // The rows on a reading thread; the places through the door, as the look at one would.
        storedFileUse();
        onDestination(
            [use = looked_.use, held = held_, places] {
                (void)held;
                use->readRowsAhead(places);
            },
            true);
        looked_.use->lookAtPlacesAhead();
    });
}

std::optional<ObjectRecord> PublishRun::row(const dao::DatabasePtr& db, qint32 objectId) const {
    if (const auto it = ahead_.constFind(objectId); it != ahead_.cend()) return *it;
    return ReadObjectByID(db, objectId);
}

namespace {

// The item's own row asks a key only when its document is compared: the look that compares stops
// and the window's thread asks.
struct NeedsKey {};
// The folder's drive is not ready: the window's thread asks before the look is made again.
struct DriveNotReady {};

// A new file in a folder another new file of the batch went to is judged as that one was: the
// folder is what the answer rests on.
bool StaysUnderJudged(QHash<QString, bool>& judged, const QString& target, const QString& publishDir) {
    const QString clean = QDir::cleanPath(target);
    const QString name = QFileInfo(clean).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        QFileInfo::exists(clean))
        return StaysUnder(target, publishDir);
    const QString folder = fso::GetParentFolderName(clean);
    if (const auto it = judged.constFind(folder); it != judged.cend()) return *it;
    const bool under = StaysUnder(target, publishDir);
    judged.insert(folder, under);
    return under;
}

// A row of the published catalogue stands for the item when its master is the item's master
// published before: the same place, name and kind.
bool PublishedFormOf(const dao::DatabasePtr& published, const StoredFileUser& user,
                     const std::optional<ObjectRecord>& master) {
    if (!user.versionType.isEmpty()) return false;
    const std::optional<ObjectRecord> there = ReadObjectByID(published, user.objectId);
    if (!there) return false;
    const std::optional<ObjectRecord> thereMaster =
        there->isReference() ? ReadObjectByID(published, there->masterID) : there;
    return thereMaster && master && thereMaster->ObjectType == master->ObjectType &&
           thereMaster->ObjectName.compare(master->ObjectName, Qt::CaseInsensitive) == 0 &&
           thereMaster->ObjectContainer.compare(master->ObjectContainer, Qt::CaseInsensitive) == 0;
}

// Whether the plain file there holds the document found (layers undone), as a copy a run placed
// does. An encrypted document's key, when not given yet, is asked for first (NeedsKey).
bool HoldsPlainCopy(const QString& there, const QString& found, const QString& key, const ReadWatch& watch) {
    // Publishing places plain files: a layered one or a link there is not a copy of ours.
    struct stat at {};
    if (there != FindStoredFile(there) || !StoredFileNaming::Layers(there).isEmpty() ||
        ::lstat(QFile::encodeName(there).constData(), &at) != 0 || !S_ISREG(at.st_mode))
        return false;
    // A plain document of another size cannot be it; nothing is read then.
    struct stat from {};
    if (StoredFileNaming::Layers(found).isEmpty() &&
        (::stat(QFile::encodeName(found).constData(), &from) != 0 || from.st_size != at.st_size))
        return false;
    if (StoredFileNaming::HasLayer(found, StoredFileNaming::Layer::Encrypted) && key.isEmpty())
        throw NeedsKey{};
    try {
        QString none, given = key;
        const auto wipe = qScopeGuard([&] { WipeText(given); });
        const std::optional<FileChecksum> placed = PlainChecksumOf(there, none, watch);
        return placed && placed == PlainChecksumOf(found, given, watch);
    } catch (const NumberedError&) {
        return false;
    }
}

}  // namespace

// What the look at an item's place in the publish folder found, made on a reading thread.
struct PublishRun::TargetLook {
    enum class Ends { Chosen, Refused, DriveNotReady, NeedsKey };
    Ends ends = Ends::Chosen;
    bool folderMade = false;
    DocumentPlace place;
    bool takeUp = false;         // the file there holds the document already: taken up as it is
    SeenFile replaced;           // the file judged at the place, which the copy would replace
    QDateTime replacedModified;  // its time and the document's, for the question
    QDateTime sourceModified;
    QHash<QString, bool> staysUnder;  // as the look left the batch's judgements
};

template <typename F>
auto PublishRun::onDestination(F call, bool readsPublished, bool keepsWhatIsComplete)
    -> std::invoke_result_t<F&> {
    const QString publishDir = fso::GetParentFolderName(QDir::cleanPath(path_));
    try {
        return RunWatchedCall(publishDir,
                              keepsWhatIsComplete ? KeepingWhatIsComplete(readWatch()) : readWatch(),
                              std::move(call));
    } catch (const ReadWasGivenUp&) {
        // The call may still be in the published catalogue: its connection goes with the call's
        // thread, and the run uses it no more.
        if (readsPublished) letPublishedGo();
        throw FsoError(fsoerr::DeviceUnavailable, publishDir + QStringLiteral(": the disk did not answer"));
    }
}

template <typename F>
auto PublishRun::onPublished(F call) -> std::invoke_result_t<F&> {
    return onDestination(std::move(call), true, true);
}

void PublishRun::letPublishedGo() {
    publishedLost_ = true;
    if (!held_) return;
    held_->db = std::exchange(target_, {});
    held_->copier = std::move(copier_);
    held_->use = std::move(looked_.use);
    (void)HeldOffTheWindow(new std::shared_ptr<PublishedHeld>(std::exchange(held_, {})));
}

const CatalogueFiles& PublishRun::catalogue() {
    // The published catalogue and its journals count as the open one's: no document goes over them.
    if (!catalogue_)
        catalogue_.emplace(onDestination([path = path_] { return CatalogueFiles(QStringList{path}); }));
    return *catalogue_;
}

const dao::DatabasePtr& PublishRun::published() {
    if (publishedLost_)
        throw NumberedError(fsoerr::DeviceUnavailable, fso::GetParentFolderName(QDir::cleanPath(path_)) +
                                                           QStringLiteral(": the disk did not answer"));
    // The published catalogue is opened once for the run and its connection kept.
    if (!target_)
        target_ =
            onDestination([path = path_, connect = connect_.isEmpty() ? DatabaseConnectText() : connect_] {
                return dao::DBEngine::OpenDatabase(path, false, false, connect);
            });
    if (!target_) throw NumberedError(3024, path_ + QStringLiteral(" cannot be opened."));
    return target_;
}

StoredFileUse& PublishRun::storedFileUse() {
    if (!looked_.use) looked_.use = std::make_shared<StoredFileUse>(published(), path_);
    return *looked_.use;
}

QString PublishRun::publishedName(qint32 objectId) {
    try {
        const std::optional<ObjectRecord> r = onDestination(
            [db = published(), held = held_, objectId] {
                (void)held;
                return ReadObjectByID(db, objectId);
            },
            true);
        if (r) return r->ObjectName;
    } catch (const NumberedError&) {
    }
    return QStringLiteral("another item");
}

QStringList PublishRun::takeNotes() { return std::exchange(notes_, {}); }

bool PublishRun::intoOpenCatalogue() {
    if (!looked_.intoOpenCatalogue)
        looked_.intoOpenCatalogue = onDestination([path = path_] { return IsCatalogueFile(path); });
    return *looked_.intoOpenCatalogue;
}

void PublishRun::removeFolders(std::vector<std::shared_ptr<MadeFolders>> folders) {
    folders.erase(std::remove(folders.begin(), folders.end(), nullptr), folders.end());
    if (folders.empty()) return;
    Quietly([&] {
        onDestination([folders] {
            for (const auto& f : folders) f->removeEmpty();
        });
    });
}

int PublishRun::publishDocument(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return Done;
    const std::optional<ObjectRecord> row = this->row(db, objectId);
    if (!row) return InvalidObject;
    if (row->ObjectType != QLatin1String(objtype::ElectronicFiles)) return Done;
    // The document is looked for on a reading thread under the run's watch, its medium asked for
    // when it is not there: one whose share does not answer fails its item alone.
    std::optional<RowDocument> document;
    try {
        document = FindRowDocument(dbstate().CurrentDbPath, StoredPathOf(row->FilePath), row->VolName,
                                   row->Label, WatchedLook(readWatch()));
    } catch (const ReadWasGivenUp& e) {
        causes_.insert(objectId, e.description());
        return CannotPublish;
    }
    if (!document) return Cancelled;
    const QString& source = document->place;
    const QString& found = document->found;
    if (found.isEmpty())
        return row->Status & (statusbit::Archived | statusbit::Migrated) ? RestoreFirst : NotAccessible;
    try {
        if (intoOpenCatalogue()) return CannotPublish;
        // Nothing is copied onto a medium that is no longer the one the run began on.
        if (mediumGone()) return CannotPublish;
        const QString publishDir = fso::GetParentFolderName(QDir::cleanPath(path_));
        const QString tail = GetPathAfterDrive(source);
        if (tail.isEmpty()) return CannotPublish;
        const QString target = fso::BuildPath(publishDir, tail);
        const QString folder = fso::GetParentFolderName(target);
        // Folders made for a copy that then fails go again.
        auto made = std::make_shared<MadeFolders>();
        const auto unmade = qScopeGuard([&] {
            if (!made) return;
            looked_.foldersMade.remove(folder);
            removeFolders({std::exchange(made, {})});
        });
        // An encrypted document's key, asked once for comparing and copying it.
        QString key;
        const auto wipeKey = qScopeGuard([&] { WipeText(key); });
        // A place holds one item's document: where another item's lies, the copy takes a free
        // name beside it. A copy for the chosen place that waits in the batch (a reference after
        // its master, an item passed over to the same free name) is settled first, and the place
        // chosen again, so this item finds it there as it would have without the batch.
        if (batch_ && batch_->holds(target)) settle();
        const std::optional<ObjectRecord> master = row->isReference() ? this->row(db, row->masterID) : row;
        // Everything the item asks of the publish folder, its catalogue's rows of the place
        // included, is looked at on a reading thread under the run's watch.
        const auto look = [&] {
            const bool makeFolder = !looked_.foldersMade.contains(folder);
            const CatalogueFiles& files = catalogue();
            storedFileUse();
            return onDestination(
                [target, publishDir, folder, found, source, key, master, makeFolder, made, files,
                 use = looked_.use, publishedDb = target_, held = held_, judged = looked_.staysUnder,
                 watch = readWatch()] {
                    (void)held;
                    TargetLook out;
                    out.staysUnder = judged;
                    // The document goes below the publish folder, whatever its stored path holds.
                    if (!StaysUnderJudged(out.staysUnder, target, publishDir) || files.contains(target) ||
                        IsSameFile(target, found)) {
                        out.ends = TargetLook::Ends::Refused;
                        return out;
                    }
                    try {
                        if (makeFolder) {
                            (void)made->make(folder, [] { throw DriveNotReady{}; });
                            out.folderMade = true;
                        }
                        out.place = ChooseDocumentPlace(
                            *use, target,
                            [&](const QString& there) { return HoldsPlainCopy(there, found, key, watch); },
                            [&](const StoredFileUser& user) {
                                return PublishedFormOf(publishedDb, user, master);
                            });
                    } catch (const DriveNotReady&) {
                        out.ends = TargetLook::Ends::DriveNotReady;
                        return out;
                    } catch (const NeedsKey&) {
                        out.ends = TargetLook::Ends::NeedsKey;
                        return out;
                    }
                    const DocumentPlace& place = out.place;
                    if (place.path != target && (!StaysUnderJudged(out.staysUnder, place.path, publishDir) ||
                                                 files.contains(place.path))) {
                        out.ends = TargetLook::Ends::Refused;
                        return out;
                    }
                    // A file there that no row names and that holds the document already was
                    // placed by a run whose rows were not kept: taken up as it is. The item's own
                    // document is asked about.
                    out.takeUp = place.whole && !place.own && place.existing == place.path;
                    if (!out.takeUp && !place.existing.isEmpty()) {
                        // Only plain files on both sides can be compared by time; a read-only one
                        // is left as it is.
                        if (!plainIsStored(place.path) || found != source ||
                            fso::IsReadOnly(place.existing)) {
                            out.ends = TargetLook::Ends::Refused;
                            return out;
                        }
                        // The file judged there: only it is replaced, while it is still as it was.
                        out.replaced = LookAtFile(place.path);
                        out.replacedModified = QFileInfo(place.existing).lastModified();
                        out.sourceModified = QFileInfo(source).lastModified();
                    }
                    return out;
                },
                true);
        };
        TargetLook looked;
        for (bool settledForIt = false;;) {
            looked = look();
            looked_.staysUnder = looked.staysUnder;
            if (looked.folderMade) looked_.foldersMade.insert(folder);
            if (looked.ends == TargetLook::Ends::DriveNotReady) {
                if (!AskDriveNotReady(&LongOperation::pump)) return CannotPublish;
                continue;
            }
            if (looked.ends == TargetLook::Ends::NeedsKey) {
                key = AskEncryptionKey();
                if (key.isEmpty()) return CannotPublish;
                continue;
            }
            if (looked.ends == TargetLook::Ends::Refused) return CannotPublish;
            if (batch_ && batch_->holds(looked.place.path) && !std::exchange(settledForIt, true)) {
                settle();
                continue;
            }
            break;
        }
        const DocumentPlace& place = looked.place;
        if (!batch_) batch_ = std::make_unique<CopyBatch>(readWatch());
        Waiting w;
        w.objectId = objectId;
        if (looked.takeUp) {
            batch_->takeUp(place.path);
            w.takenUp = true;
        } else {
            if (looked.replaced.seen() &&
                !AgreeToReplaceOf(place.path, looked.replacedModified, looked.sourceModified))
                return Declined;
            w.copy = batch_->stage(found, place.path, looked.replaced, key);
            if (w.copy < 0) return CannotPublish;
            w.fresh = !looked.replaced.seen();
        }
        w.folders = std::exchange(made, {});
        // Its row names the place found here: its stored path is not looked up again as the rows
        // are written, on the window's thread.
        w.filePath = QDir(publishDir).relativeFilePath(place.path);
        if (!place.passedOver.isEmpty()) {
            w.note = row->ObjectName + QStringLiteral(" - its document was published as ") + place.path +
                     QStringLiteral(": ") + place.passedOver + QStringLiteral(" is the document of ") +
                     publishedName(place.passedOverFor) + QStringLiteral(".");
        }
        waiting_.push_back(std::move(w));
        step(PublishRunStep::Staged);
        return Done;
    } catch (const NumberedError& e) {
        // The cause as it is, and on a full or gone medium no item after this one.
        causes_.insert(objectId, e.description());
        stopsTheRun(row->ObjectName, e);
        return CannotPublish;
    } catch (...) {
        return CannotPublish;
    }
}

int PublishRun::publishRecord(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return Done;
    try {
        if (intoOpenCatalogue()) {
            MsgBox(path_ + QStringLiteral(" currently open, cannot publish to same database."),
                   MsgButtons::OK, MsgIcon::Critical);
            return RecordFailed;
        }
        const std::optional<ObjectRecord> row = this->row(db, objectId);
        if (!row) return RecordFailed;
        if (IsContainer(row->ObjectType)) return Done;
        // Its copy, when it has one, was staged just before.
        if (!waiting_.empty() && waiting_.back().objectId == objectId && !waiting_.back().record) {
            waiting_.back().record = true;
            waiting_.back().row = *row;
        } else {
            Waiting w;
            w.objectId = objectId;
            w.record = true;
            w.row = *row;
            waiting_.push_back(std::move(w));
        }
        return Done;
    } catch (const NumberedError& e) {
        // A publish folder that did not answer stops the run, said once.
        if (!stopsTheRun(path_, e)) showStandardError(e);
        return RecordFailed;
    }
}

void PublishRun::failWaiting(Waiting& w, int code) {
    w.record = false;
    if (std::exchange(w.failed, true)) return;
    failures_.append({w.objectId, code});
}

void PublishRun::copyFailed(Waiting& w, const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NumberedError& e) {
        causes_.insert(w.objectId, e.description());
        stopsTheRun(w.row.ObjectName, e);
    } catch (...) {
    }
    failWaiting(w, CannotPublish);
}

void PublishRun::placeCopies(std::vector<Waiting>& waiting, std::unique_ptr<CopyBatch>& batch) {
    if (batch) {
        std::exception_ptr placing;
        try {
            // Not one copy is put in place on a medium that is no longer the run's.
            if (mediumGone()) throw NumberedError(fsoerr::DeviceUnavailable, stopped());
            batch->place();
        } catch (...) {
            // Copies renamed before the failure are in place; the rest went.
            placing = std::current_exception();
        }
        for (Waiting& w : waiting) {
            if (w.copy >= 0) w.placed = batch->placed(w.copy);
            // A copy taken up whose flush failed is not known to be on the medium.
            if (w.takenUp && placing) copyFailed(w, placing);
        }
        for (Waiting& w : waiting)
            if (w.copy >= 0 && w.placed.isEmpty()) {
                // A read given up is told with the document and why.
                if (const QString why = batch->readGivenUp(w.copy); !why.isEmpty()) {
                    causes_.insert(w.objectId, why);
                    failWaiting(w, CannotPublish);
                } else {
                    copyFailed(w, batch->failure(w.copy) ? batch->failure(w.copy) : placing);
                }
            }
        batch.reset();
        // The folders made for copies that failed go, now that their temporaries went.
        std::vector<std::shared_ptr<MadeFolders>> unused;
        for (Waiting& w : waiting)
            if (w.folders && w.failed && w.placed.isEmpty()) unused.push_back(std::exchange(w.folders, {}));
        removeFolders(std::move(unused));
    }
    step(PublishRunStep::Placed);
}

QList<qint32> PublishRun::markPublished(const dao::DatabasePtr& db, const QList<Waiting*>& recorded,
                                        QList<NumberedError>& errors) {
    QList<qint32> marked;
    if (recorded.isEmpty()) return marked;
    try {
        // The batch's masters in two statements, whatever their number.
        QList<qint32> masters;
        for (const Waiting* w : recorded)
            if (!masters.contains(w->row.masterID)) masters << w->row.masterID;
        const QString in = dao::IdListIn(QStringLiteral("pIds"));
        const QList<std::pair<QString, QVariant>> ids{{QStringLiteral("pIds"), dao::IdListText(masters)}};
        InWriteTransaction(db, [&] {
            ReadComposed(
                db,
                {QStringLiteral("PARAMETERS [pIds] string;select ObjectID from Object where ObjectID in ") +
                     in,
                 ids},
                [&](const dao::RowValues& r) { marked << r.Int(0); });
            ExecuteComposed(db,
                            {QStringLiteral("PARAMETERS [pIds] string;update Object set Published = 'Yes', "
                                            "Status = coalesce(Status, 0) | %1 where ObjectID in ")
                                     .arg(statusbit::Published) +
                                 in,
                             ids});
        });
    } catch (const NumberedError& e) {
        errors << e;
        marked.clear();
        for (Waiting* w : recorded) failures_.append({w->objectId, RecordFailed});
    }
    return marked;
}

void PublishRun::settle() {
    // What was read ahead, or looked at, may change once the batch is written.
    const auto forget = qScopeGuard([&] {
        ahead_.clear();
        catalogue_.reset();
        looked_ = {};
    });
    if (waiting_.empty()) return;
    std::vector<Waiting> waiting = std::exchange(waiting_, {});
    // The folders of what settled stay: those of copies that failed went already.
    const auto keepFolders = qScopeGuard([&] {
        for (Waiting& w : waiting)
            if (w.folders) w.folders->keep();
    });
    for (const Waiting& w : waiting)
        if (untold_.remove(w.objectId)) settled_ << w.objectId;
    std::unique_ptr<CopyBatch> batch = std::move(batch_);
    // A row never names a file that is not whole on the medium: the rows are committed only once
    // the copies are in place. Until then an item whose copy failed is known by no row.
    bool placedYet = false;
    const auto placeCopiesOnce = [&] {
        if (!std::exchange(placedYet, true)) placeCopies(waiting, batch);
    };
    // Whatever ends the settling, the copies made are put in place.
    const auto placeAnyway = qScopeGuard([&] { Quietly(placeCopiesOnce); });
    QList<NumberedError> errors;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    QList<Waiting*> recorded;
    // The items whose rows this batch is to write: a copy placed for one whose row is then not
    // kept goes again.
    QSet<const Waiting*> rowWanted;
    for (const Waiting& w : waiting)
        if (w.record) rowWanted.insert(&w);
    // Rows whose document then failed to reach its place.
    struct RowsAgain {};
    try {
        if (!db) throw NumberedError(3024, QStringLiteral("The catalogue cannot be opened."));
        if (std::none_of(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.record; })) return;
        published();
        if (!copier_) copier_ = std::make_unique<PublishCopier>(target_, path_, volName_, label_);
        const auto forgetRows = qScopeGuard([&] {
            if (copier_) copier_->forget();
        });
        // What the rows take from the current catalogue is read here, on the window's thread; the
        // published catalogue is written on a reading thread under the run's watch, and never
        // with the current catalogue's connection.
        QHash<QString, std::shared_ptr<const ContainerChain>> chains;
        struct Item {
            Waiting* w = nullptr;
            std::shared_ptr<const ContainerChain> chain;
            std::shared_ptr<const PublishCopier::Rows> rows;
        };
        const auto readRows = [&] {
            std::vector<Item> items;
            QList<qint32> ids;
            for (const Waiting& w : waiting)
                if (w.record) ids << w.row.ObjectID;
            copier_->readAhead(ids);
            for (Waiting& w : waiting) {
                if (!w.record) continue;
                try {
                    Item item{&w, chains.value(w.row.ObjectContainer), nullptr};
                    if (!item.chain) {
                        item.chain = std::make_shared<const ContainerChain>(
                            ReadContainerChain(db, w.row.ObjectContainer, path_));
                        chains.insert(w.row.ObjectContainer, item.chain);
                    }
                    const std::optional<ObjectRecord> master = row(db, w.row.masterID);
                    item.rows = copier_->read(w.row, master ? master->ObjectType : w.row.ObjectType,
                                              QString(), w.filePath);
                    items.push_back(std::move(item));
                } catch (const NumberedError& e) {
                    if (!publishedStops(e)) errors << e;
                    failWaiting(w, RecordFailed);
                }
            }
            return items;
        };
        // One transaction for the batch's rows; each item's rows stand or fall on their own in it.
        // The rows are written while the copies are still being made and flushed, and committed
        // once they are in place; when one did not get there, the others' rows are written again.
        const auto writeRows = [&] {
            recorded.clear();
            // A published catalogue given up on is not written again.
            published();
            const std::vector<Item> items = readRows();
            std::vector<std::pair<QString, std::shared_ptr<const ContainerChain>>> chainOf;
            std::vector<std::shared_ptr<const PublishCopier::Rows>> rowsOf;
            for (const Item& item : items) {
                chainOf.emplace_back(item.w->row.ObjectContainer, item.chain);
                rowsOf.push_back(item.rows);
            }
            // Per item, the error that undid its rows; none when they stand.
            const std::vector<std::optional<NumberedError>> undone =
                onPublished([db = target_, copier = copier_.get(), held = held_, chainOf, rowsOf] {
                    (void)held;
                    std::vector<std::optional<NumberedError>> out(rowsOf.size());
                    db->BeginTrans(true);
                    try {
                        // The container chains this batch made whole: later items in them need not
                        // look again.
                        QSet<QString> chained;
                        for (std::size_t i = 0; i < rowsOf.size(); ++i) {
                            try {
                                InWriteTransaction(db, [&] {
                                    if (!chained.contains(chainOf[i].first))
                                        AddContainerChain(*chainOf[i].second, db);
                                    if (rowsOf[i]) copier->write(*rowsOf[i]);
                                });
                                chained.insert(chainOf[i].first);
                            } catch (const NumberedError& e) {
                                // The engine may have ended the whole transaction: then no row of
                                // the batch stands and nothing more is written.
                                if (!TransactionStands(db)) throw;
                                out[i] = e;
                            }
                            NoteReadProgress();
                        }
                        // Given up meanwhile, nobody will commit it.
                        if (WorkOnThisThread() && WorkOnThisThread()->givenUpMeanwhile()) db->Rollback();
                    } catch (...) {
                        Quietly([&] { db->Rollback(); });
                        throw;
                    }
                    return out;
                });
            // From here the batch's transaction is open on the published catalogue until it is
            // committed; whatever ends the settling first rolls it back.
            bool open = true;
            const auto rollBack = qScopeGuard([&] {
                if (open && target_)
                    Quietly([&] {
                        onPublished([db = target_, held = held_] {
                            (void)held;
                            db->Rollback();
                        });
                    });
            });
            for (std::size_t i = 0; i < items.size(); ++i) {
                Waiting& w = *items[i].w;
                if (!undone[i]) {
                    recorded << &w;
                    continue;
                }
                if (!publishedStops(*undone[i])) errors << *undone[i];
                failWaiting(w, RecordFailed);
            }
            step(PublishRunStep::Recorded);
            placeCopiesOnce();
            // The commit goes to the medium the run began on, or nowhere.
            if (mediumGone()) throw NumberedError(fsoerr::DeviceUnavailable, stopped());
            if (std::any_of(recorded.begin(), recorded.end(), [](const Waiting* w) { return !w->record; }))
                throw RowsAgain{};
            open = false;
            // A commit given up while it is on its way may still reach the catalogue; its rows then
            // name copies already in place, and their masters stay unmarked.
            onPublished([db = target_, held = held_] {
                (void)held;
                try {
                    // Given up before it began, nobody waits for it: the rows go.
                    if (WorkOnThisThread() && WorkOnThisThread()->givenUpMeanwhile())
                        db->Rollback();
                    else
                        db->CommitTrans();
                } catch (...) {
                    Quietly([&] { db->Rollback(); });
                    throw;
                }
            });
        };
        try {
            writeRows();
        } catch (const RowsAgain&) {
            if (copier_) copier_->forget();
            writeRows();
        }
    } catch (const NumberedError& e) {
        if (!publishedStops(e)) errors << e;
        for (Waiting& w : waiting)
            if (w.record) failWaiting(w, RecordFailed);
        recorded.clear();
    }
    placeCopiesOnce();
    dropUnrecorded(waiting, rowWanted, recorded);
    // Marked only once their rows are in the published catalogue.
    const QList<qint32> marked = markPublished(db, recorded, errors);
    step(PublishRunStep::Marked);
    if (!marked.isEmpty()) AnnounceObjects(marked, ItemChange::Changed);
    // What was published under another name is said once its row is in.
    for (const Waiting* w : recorded)
        if (!w->note.isEmpty() && marked.contains(w->row.masterID)) notes_ << w->note;
    for (const NumberedError& e : errors)
        // A medium that went was said once already.
        if (e.number() != fsoerr::DeviceUnavailable || stopped().isEmpty()) showStandardError(e);
}

void PublishRun::dropUnrecorded(std::vector<Waiting>& waiting, const QSet<const Waiting*>& rowWanted,
                                const QList<Waiting*>& recorded) {
    std::vector<Waiting*> drop;
    for (Waiting& w : waiting)
        if (w.fresh && !w.placed.isEmpty() && rowWanted.contains(&w) && !recorded.contains(&w))
            drop.push_back(&w);
    // Nothing is removed from a medium that is no longer the run's: another may be there now.
    if (drop.empty() || mediumGone()) return;
    Quietly([&] {
        // Asked afresh, after the rollback: a copy some row names after all stays.
        QStringList placed;
        for (const Waiting* w : drop) placed << w->placed;
        const QList<bool> used = onDestination(
            [db = published(), held = held_, path = path_, placed] {
                (void)held;
                StoredFileUse use(db, path);
                QList<bool> out;
                for (const QString& p : placed) out << use.stillUsed(p);
                return out;
            },
            true);
        QStringList files;
        std::vector<std::shared_ptr<MadeFolders>> folders;
        for (std::size_t i = 0; i < drop.size(); ++i) {
            if (used.value(qsizetype(i), true)) continue;
            files << drop[i]->placed;
            folders.push_back(std::exchange(drop[i]->folders, {}));
        }
        if (files.isEmpty()) return;
        onDestination([files, folders] {
            for (const QString& f : files) DeleteStoredFile(f, true);
            for (const auto& f : folders)
                if (f) f->removeEmpty();
        });
    });
}

int PublishDocumentFile(qint32 objectId, const QString& publishedDbPath) {
    PublishRun run(publishedDbPath);
    const int code = run.publishDocument(objectId);
    run.settle();
    run.tellStop(0);
    const auto failures = run.takeFailures();
    return failures.isEmpty() ? code : failures.first().second;
}

int PublishObject(qint32 objectId, const QString& publishedDbPath, const QString& connect,
                  const QString& volName, const QString& label) {
    PublishRun run(publishedDbPath, connect, volName, label);
    const int code = run.publishRecord(objectId);
    run.settle();
    run.tellStop(0);
    const auto failures = run.takeFailures();
    return failures.isEmpty() ? code : failures.first().second;
}

}  // namespace klv
