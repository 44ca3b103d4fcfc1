// An item the other side lacks: its document placed there first, then its row (with the
// containers it needs and its annotations), then the origin's published mark.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/archive/DocumentPlace.h"
#include "app/archive/ReplaceQuestion.h"
#include "app/archive/VerifiedCopy.h"
#include "app/archive/publish/Publish.h"
#include "app/common/FileIdentity.h"
#include "app/common/LongOperation.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/SyncSettings.h"
#include "app/sync/run/SyncRun.h"
#include "app/sync/run/SyncRunParts.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fileio/Sync.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

using namespace publishresult;

namespace {

// The columns a new item row takes from the origin row as they are.
const char* const kCopiedColumns[] = {"ObjectName",    "Keywords",   "Description",  "Creator",
                                      "Password",      "Type",       "Modified",     "ObjDate1",
                                      "ObjDate2",      "Arguments",  "RegisteredOn", "CheckedOut",
                                      "CheckedToWhom", "ObjectType", "Favourite",    "ObjectContainer"};

// Whether a row that names a document's place there is the item itself filed there already: a
// master at the same place, of the same name and kind.
bool filedAlike(const dao::DatabasePtr& db, const StoredFileUser& user, const ObjectRecord& item) {
    if (!user.versionType.isEmpty()) return false;
    const std::optional<ObjectRecord> r = ReadObjectByID(db, user.objectId);
    return r && !r->isReference() && r->ObjectType == item.ObjectType &&
           r->ObjectName.compare(item.ObjectName, Qt::CaseInsensitive) == 0 &&
           r->ObjectContainer.compare(item.ObjectContainer, Qt::CaseInsensitive) == 0;
}

bool isDocumentFile(const ObjectRecord& row) {
    return row.ObjectType == QLatin1String(objtype::ElectronicFiles);
}

QDateTime ModifiedTime(const struct stat& st) {
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

}  // namespace

// What is known of the new item's document before its row is written.
struct SyncRun::NewDocument {
    QString source;       // the origin's place for it
    OpenedOrigin opened;  // the file there, opened and judged; none for one kept only as versions
    QString copied;       // where the destination side now has it; empty: it stayed behind
    bool found() const { return !opened.found.isEmpty(); }
};

SyncRun::Outcome SyncRun::itemFailed(const Side& origin, qint32 originId, int code, QString& why,
                                     const QString& detail) {
    // The user declined to replace a file: nothing more to say.
    if (code == Declined) return Outcome::Skipped;
    why = GetSyncErrorMessage(origin.db, originId, code) + detail;
    return Outcome::Failed;
}

SyncRun::Outcome SyncRun::createItem(Side& origin, Side& dest, const DiffSide& from, qint32 originId,
                                     QString& why) {
    const std::optional<ObjectRecord> row = ReadObjectByID(origin.db, originId);
    if (!row) return itemFailed(origin, originId, InvalidObject, why);
    if (IsContainer(row->ObjectType)) return Outcome::Skipped;
    // The document first: the row names it only once it is in place.
    NewDocument doc;
    if (isDocumentFile(*row)) {
        if (const Outcome o = findNewDocument(origin, from, *row, doc, why); o != Outcome::Done) return o;
        if (doc.found())
            if (const Outcome o = placeNewDocument(origin, dest, *row, doc, why); o != Outcome::Done)
                return o;
    }
    addItemRows(origin, dest, *row, doc);
    markPublished(origin, *row);
    return Outcome::Done;
}

SyncRun::Outcome SyncRun::findNewDocument(const Side& origin, const DiffSide& from, const ObjectRecord& row,
                                          NewDocument& doc, QString& why) {
    // The place the comparison resolved: an item whose document names no place here (another
    // computer's path, a relative one climbing out of its folder) goes only with its document.
    doc.source = SyncDocumentPlace(origin.dbPath, StoredPathOf(row.FilePath));
    if (doc.source.isEmpty()) {
        why = row.ObjectName + QStringLiteral(" - its document's place ") + row.FilePath +
              QStringLiteral(" names no place on this computer; the item was not added.");
        return Outcome::Failed;
    }
    // Looked for, judged and opened off the window's thread, under Stop and the stall limit.
    const auto open = [&](const QString& place) -> Outcome {
        try {
            doc.opened = OpenCopyOriginWatched(originOf(origin, from, place), readWatch());
        } catch (const ChangedSinceJudged& e) {
            why = row.ObjectName + QStringLiteral(" - ") + e.description() +
                  QStringLiteral(" The item was not added.");
            return Outcome::Skipped;
        } catch (const FsoError& e) {
            if (e.number() == fsoerr::FileNotFound) return Outcome::Done;
            return itemFailed(origin, row.ObjectID, CannotPublish, why,
                              QStringLiteral(": ") + e.description());
        }
        return Outcome::Done;
    };
    if (const Outcome o = open(doc.source); o != Outcome::Done) return o;
    // One on a removable medium that is not there is asked for.
    if (!doc.found()) {
        const auto drive = DriveOf(doc.source);
        if (drive && drive->type == DriveType::Removable) {
            const std::optional<RowDocument> document =
                FindRowDocument(origin.dbPath, StoredPathOf(row.FilePath), row.VolName, row.Label);
            if (!document) return itemFailed(origin, row.ObjectID, Cancelled, why);
            if (!document->found.isEmpty()) {
                doc.source = document->place;
                if (const Outcome o = open(doc.source); o != Outcome::Done) return o;
            }
        }
    }
    // A document kept only as versions (migrated off-line, say) stays behind: the record goes
    // without it and names the place it had.
    if (!doc.found() && !(row.Status & (statusbit::Archived | statusbit::Migrated)))
        return itemFailed(origin, row.ObjectID, NotAccessible, why);
    return Outcome::Done;
}

namespace {

// The folder's drive is not ready: the window's thread asks before the folders are made again.
struct DriveNotReady {};

}  // namespace

bool SyncRun::cannotTake(const QString& place, const QString& root, const NewDocument& doc) const {
    // The place, the links on its way and the catalogues' files are looked at off the window's
    // thread.
    return RunWatchedCall(
        place, readWatch(),
        [place, root, catalogues = catalogues_, dev = doc.opened.st.st_dev, ino = doc.opened.st.st_ino] {
            struct stat st {};
            const bool origin = ::stat(QFile::encodeName(place).constData(), &st) == 0 && st.st_dev == dev &&
                                st.st_ino == ino;
            return !StaysUnder(place, root) || catalogues->contains(place) || origin;
        });
}

SyncRun::Outcome SyncRun::placeNewDocument(const Side& origin, Side& dest, const ObjectRecord& row,
                                           NewDocument& doc, QString& why) {
    const auto failWith = [&](int code, const QString& detail = QString()) {
        return itemFailed(origin, row.ObjectID, code, why, detail);
    };
    const QString root = QDir::cleanPath(dest.sync.rootDirectory);
    // Folders made for a document that then fails go again, off the window's thread.
    const std::shared_ptr<MadeFolders> folders = HeldOffTheWindow(new MadeFolders);
    try {
        // Never the root's parent instead: the user chose this folder.
        if (dest.sync.rootDirectory.isEmpty() ||
            !RunWatchedCall(root, readWatch(), [root] { return QFileInfo(root).isDir(); }))
            return failWith(CannotPublish, QStringLiteral(": the folder ") + dest.sync.rootDirectory +
                                               QStringLiteral(" cannot be opened."));
        const QString tail = GetPathAfterDrive(doc.source);
        if (tail.isEmpty()) return failWith(CannotPublish);
        const QString target = fso::BuildPath(root, tail);
        if (cannotTake(target, root, doc))
            return failWith(CannotPublish,
                            QStringLiteral(": ") + target + QStringLiteral(" cannot be written."));
        if (const QString problem = mediumProblem(dest); !problem.isEmpty())
            return failWith(CannotPublish, QStringLiteral(": ") + problem);
        const QString folder = fso::GetParentFolderName(target);
        for (;;) {
            const bool ready = RunWatchedCall(folder, readWatch(), [folders, folder] {
                try {
                    (void)folders->make(folder, [] { throw DriveNotReady{}; });
                } catch (const DriveNotReady&) {
                    return false;
                }
                return true;
            });
            if (ready) break;
            if (!AskDriveNotReady(&LongOperation::pump)) return failWith(Cancelled);
        }
        if (const Outcome o = putNewDocument(origin, dest, row, root, target, doc, why); o != Outcome::Done)
            return o;
    } catch (const NumberedError& e) {
        return failWith(CannotPublish, QStringLiteral(": ") + e.description());
    }
    folders->keep();
    return Outcome::Done;
}

SyncRun::Outcome SyncRun::putNewDocument(const Side& origin, Side& dest, const ObjectRecord& row,
                                         const QString& root, const QString& target, NewDocument& doc,
                                         QString& why) {
    const auto failWith = [&](int code, const QString& detail = QString()) {
        return itemFailed(origin, row.ObjectID, code, why, detail);
    };
    // The catalogue is read here; each look at the disk between its reads is made under the run's
    // watch.
    const ReadWatch watch = readWatch();
    const FileLook look = WatchedLook(watch);
    StoredFileUse use(dest.db, dest.dbPath);
    use.lookWith(look);
    // Another item's document keeps its place; a file there that holds these very bytes (placed
    // by a run whose rows were not kept) is taken up as it is.
    const DocumentPlace place = ChooseDocumentPlace(
        use, target,
        [&](const QString& stored) {
            return !LookedAt(look, stored, [stored] { return QFileInfo(stored).isSymLink(); }) &&
                   SameDocumentBytes(stored, doc.opened, watch);
        },
        [&](const StoredFileUser& user) { return filedAlike(dest.db, user, row); }, look);
    if (place.path != target && cannotTake(place.path, root, doc))
        return failWith(CannotPublish,
                        QStringLiteral(": ") + place.path + QStringLiteral(" cannot be written."));
    if (place.whole) {
        // Its name reaches the medium before a row names it.
        RunWatchedCall(place.path, watch, [existing = place.existing, path = place.path] {
            if (const int e = fileio::SyncFileAndFolder(QFile::encodeName(existing).toStdString()))
                throw FsoErrorFromErrno(e, path);
        });
    } else {
        // The file there is replaced only while it is the one the question was about.
        SeenFile judged;
        if (!place.existing.isEmpty()) {
            struct There {
                bool denied = false;
                SeenFile judged;
                QDateTime modified;
            };
            const There there = RunWatchedCall(place.existing, watch, [existing = place.existing] {
                There t;
                t.denied = syncrun::ReadOnlyFile(existing) || QFileInfo(existing).isSymLink();
                if (t.denied) return t;
                t.judged = LookAtFile(existing);
                t.modified = QFileInfo(existing).lastModified();
                return t;
            });
            if (there.denied)
                return failWith(CannotPublish, QStringLiteral(": ") + place.existing +
                                                   QStringLiteral(": Permission denied."));
            judged = there.judged;
            // Asked on the window's thread, with the time looked at there.
            if (!AgreeToReplaceOf(place.path, there.modified, ModifiedTime(doc.opened.st)))
                return failWith(Declined);
        }
        // Taken and let go off the window's thread: its file lies beside the document.
        const std::shared_ptr<StoredFileLock> lock = RunWatchedCall(
            place.path, watch, [path = place.path] { return HeldOffTheWindow(new StoredFileLock(path)); });
        try {
            PlaceStoredCopy(doc.opened, place.path, watch, judged);
        } catch (const ChangedSinceJudged& e) {
            why = row.ObjectName + QStringLiteral(" - ") + e.description() +
                  QStringLiteral(" The item was not added.");
            return Outcome::Skipped;
        }
    }
    if (!place.passedOver.isEmpty())
        why = row.ObjectName + QStringLiteral(" - its document was placed as ") + place.path +
              QStringLiteral(": ") + place.passedOver + QStringLiteral(" is the document of ") +
              syncrun::ItemName(dest.db, place.passedOverFor) + QStringLiteral(".");
    doc.copied = place.path;
    return Outcome::Done;
}

QString SyncRun::newItemFilePath(const Side& dest, const ObjectRecord& row, const NewDocument& doc) {
    if (!isDocumentFile(row)) return row.FilePath;
    // A document left behind is named where the origin has it.
    QString place = doc.copied.isEmpty() ? doc.source : doc.copied;
    const QString dbFolder = QFileInfo(dest.dbPath).absolutePath();
    return dest.sync.portable && volumes::IsUnder(QDir::cleanPath(place), dbFolder)
               ? QDir(dbFolder).relativeFilePath(place)
               : MakeStoredPath(dest.dbPath, place, false);
}

qint32 SyncRun::newItemMaster(const Side& dest, const ObjectRecord& row, const QString& filePath, qint32 id) {
    // A further filing of what the side holds already only where place, name, kind and document
    // all agree; otherwise an item of its own.
    const dao::RecordsetPtr same =
        QueryObjectsByContainerAndName(dest.db, row.ObjectContainer, row.ObjectName, QString());
    const ObjectColumns columns(*same);
    for (; !same->IsEOF(); same->MoveNext()) {
        const ObjectRecord r = columns.read(*same);
        if (!r.isReference() && r.ObjectType == row.ObjectType && r.FilePath == filePath) return r.ObjectID;
    }
    return id;
}

void SyncRun::writeNewItemRow(const dao::RecordsetPtr& in, const Side& dest, const ObjectRecord& row,
                              qint32 id, qint32 master, const QString& filePath) {
    const dao::RecordsetPtr out = OpenTable(dest.db, QStringLiteral("Object"));
    out->AddNew();
    out->SetField(QStringLiteral("ObjectID"), id);
    out->SetField(QStringLiteral("masterID"), master);
    for (const char* column : kCopiedColumns)
        out->SetField(QLatin1String(column), in->Field(QLatin1String(column)));
    out->SetField(QStringLiteral("FilePath"), filePath);
    const auto drive = DriveOf(dest.dbPath);
    out->SetField(QStringLiteral("StoreType"), StoreTypeName(drive ? drive->type : DriveType::Unknown));
    out->SetField(QStringLiteral("VolName"), dest.sync.volumeName.isEmpty()
                                                 ? in->Field(QStringLiteral("VolName"))
                                                 : QVariant(dest.sync.volumeName));
    out->SetField(QStringLiteral("Label"),
                  dest.sync.label.isEmpty() ? in->Field(QStringLiteral("Label")) : QVariant(dest.sync.label));
    for (const char* column : {"Published", "Migrated", "Archived", "Restored"})
        out->SetField(QLatin1String(column), QStringLiteral("No"));
    out->SetField(QStringLiteral("Status"), HoldsRepeatCode(row.ObjectType, row.Type)
                                                ? in->Field(QStringLiteral("Status"))
                                                : QVariant(statusbit::Registered));
    out->Update();
}

void SyncRun::copyAnnotations(const Side& origin, const Side& dest, qint32 originId, qint32 id) {
    const dao::RecordsetPtr notes = RunParamQuery(
        origin.db,
        QStringLiteral(
            "PARAMETERS [pObjID] Long;select * from Annotation where ObjectID = [pObjID] order by AnnoID"),
        {originId});
    const dao::RecordsetPtr into = OpenTable(dest.db, QStringLiteral("Annotation"));
    for (; !notes->IsEOF(); notes->MoveNext()) {
        const qint32 annoId = GetNextAnnoID(dest.db);
        if (annoId == 0) throw NumberedError(3021, QStringLiteral("No new annotation number could be read."));
        into->AddNew();
        into->SetField(QStringLiteral("ObjectID"), id);
        into->SetField(QStringLiteral("AnnoID"), annoId);
        for (const char* column : syncrun::kAnnotationColumns)
            into->SetField(QLatin1String(column), notes->Field(QLatin1String(column)));
        into->Update();
    }
}

void SyncRun::addItemRows(Side& origin, Side& dest, const ObjectRecord& row, const NewDocument& doc) {
    // The row, its missing containers and its annotations, together.
    qint32 written = 0;
    bool added = false;
    QList<qint32> containers;
    InWriteTransaction(dest.db, [&] {
        containers.clear();
        // The chain's new rows take the numbers from here on, so the tree can be told of them.
        const qint32 firstNew = GetNextObjectID(dest.db);
        AddContainerChain(origin.db, dest.db, row.ObjectContainer, dest.dbPath);
        for (qint32 id = firstNew, next = GetNextObjectID(dest.db); firstNew > 0 && id < next; ++id)
            containers << id;
        const dao::RecordsetPtr in = QueryObjectByID(origin.db, row.ObjectID);
        if (in->IsEOF()) throw NumberedError(3021, QStringLiteral("The item is no longer there."));
        if (dest.sync.portable) {
            // A portable side that holds the item already only takes its dates.
            written =
                TakeDatesIntoHeldMaster(dest.db, row.ObjectContainer, row.ObjectName,
                                        [&](const char* column) { return in->Field(QLatin1String(column)); });
            if (written != 0) return;
        }
        const QString filePath = newItemFilePath(dest, row, doc);
        const qint32 id = GetNextObjectID(dest.db);
        if (id == 0) throw NumberedError(3021, QStringLiteral("No new item number could be read."));
        const qint32 master = newItemMaster(dest, row, filePath, id);
        writeNewItemRow(in, dest, row, id, master, filePath);
        written = id;
        added = true;
        // An item of its own carries the origin's annotations, or the next comparison would list
        // each of them again.
        if (master == id) copyAnnotations(origin, dest, row.ObjectID, id);
    });
    for (qint32 id : containers) noteChange(dest, id, true);
    noteChange(dest, written, added);
}

void SyncRun::markPublished(Side& origin, const ObjectRecord& row) {
    // Marked published only now that its copy is in the other catalogue.
    if (!origin.readOnly.isEmpty()) return;
    InWriteTransaction(origin.db, [&] {
        const dao::RecordsetPtr rs = QueryObjectByID(origin.db, row.masterID);
        if (rs->IsEOF()) return;
        rs->Edit();
        rs->SetField(QStringLiteral("Published"), QStringLiteral("Yes"));
        if (!HoldsRepeatCode(row.ObjectType, row.Type))
            rs->SetField(QStringLiteral("Status"),
                         rs->Field(QStringLiteral("Status")).toInt() | statusbit::Published);
        rs->Update();
    });
    noteChange(origin, row.masterID, false);
}

}  // namespace klv
