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

// Whether the row r that names a document's place there is the item itself filed there already:
// a master at the same place, of the same name and kind.
bool filedAlike(const std::optional<ObjectRecord>& r, const ObjectRecord& item) {
    return r && !r->isReference() && r->ObjectType == item.ObjectType &&
           r->ObjectName.compare(item.ObjectName, Qt::CaseInsensitive) == 0 &&
           r->ObjectContainer.compare(item.ObjectContainer, Qt::CaseInsensitive) == 0;
}

// The columns a new item's rows take from the origin's row: those copied, those a side without a
// medium of its own keeps, its status, and the dates a held master takes.
QStringList takenColumns() {
    QStringList columns;
    for (const char* column : kCopiedColumns) columns << QLatin1String(column);
    for (const char* column : {"VolName", "Label", "Status", "ObjDate1", "ObjDate2", "Modified"})
        if (!columns.contains(QLatin1String(column))) columns << QLatin1String(column);
    return columns;
}

// What a new item's rows take from the origin, read on its side in one call: the containers above
// it, its row's columns and its annotations' (in their order); nothing when its row is gone.
struct OriginRows {
    ContainerChain chain;
    QHash<QString, QVariant> columns;
    QList<QHash<QString, QVariant>> notes;
};

std::optional<OriginRows> readOriginRows(const dao::DatabasePtr& db, const ObjectRecord& row,
                                         const QString& destPath) {
    OriginRows out;
    out.chain = ReadContainerChain(db, row.ObjectContainer, destPath);
    const dao::RecordsetPtr in = QueryObjectByID(db, row.ObjectID);
    if (in->IsEOF()) return std::nullopt;
    for (const QString& column : takenColumns()) out.columns.insert(column, in->Field(column));
    const dao::RecordsetPtr notes = RunParamQuery(
        db,
        QStringLiteral(
            "PARAMETERS [pObjID] Long;select * from Annotation where ObjectID = [pObjID] order by AnnoID"),
        {row.ObjectID});
    for (; !notes->IsEOF(); notes->MoveNext()) {
        QHash<QString, QVariant> note;
        for (const char* column : syncrun::kAnnotationColumns)
            note.insert(QLatin1String(column), notes->Field(QLatin1String(column)));
        out.notes << note;
    }
    return out;
}

// The master a new row takes: a further filing of what the side holds already only where place,
// name, kind and document all agree; otherwise an item of its own (id).
qint32 newItemMaster(const dao::DatabasePtr& db, const ObjectRecord& row, const QString& filePath,
                     qint32 id) {
    const dao::RecordsetPtr same =
        QueryObjectsByContainerAndName(db, row.ObjectContainer, row.ObjectName, QString());
    const ObjectColumns columns(*same);
    for (; !same->IsEOF(); same->MoveNext()) {
        const ObjectRecord r = columns.read(*same);
        if (!r.isReference() && r.ObjectType == row.ObjectType && r.FilePath == filePath) return r.ObjectID;
    }
    return id;
}

// What the receiving side's new row says of its medium.
struct DestinationMedium {
    QString storeType;
    QString volumeName;  // empty: the origin's
    QString label;       // empty: the origin's
};

void writeNewItemRow(const dao::DatabasePtr& db, const OriginRows& in, const DestinationMedium& medium,
                     const ObjectRecord& row, qint32 id, qint32 master, const QString& filePath) {
    const dao::RecordsetPtr out = OpenTable(db, QStringLiteral("Object"));
    out->AddNew();
    out->SetField(QStringLiteral("ObjectID"), id);
    out->SetField(QStringLiteral("masterID"), master);
    for (const char* column : kCopiedColumns)
        out->SetField(QLatin1String(column), in.columns.value(QLatin1String(column)));
    out->SetField(QStringLiteral("FilePath"), filePath);
    out->SetField(QStringLiteral("StoreType"), medium.storeType);
    out->SetField(QStringLiteral("VolName"), medium.volumeName.isEmpty()
                                                 ? in.columns.value(QStringLiteral("VolName"))
                                                 : QVariant(medium.volumeName));
    out->SetField(QStringLiteral("Label"), medium.label.isEmpty() ? in.columns.value(QStringLiteral("Label"))
                                                                  : QVariant(medium.label));
    for (const char* column : {"Published", "Migrated", "Archived", "Restored"})
        out->SetField(QLatin1String(column), QStringLiteral("No"));
    out->SetField(QStringLiteral("Status"), HoldsRepeatCode(row.ObjectType, row.Type)
                                                ? in.columns.value(QStringLiteral("Status"))
                                                : QVariant(statusbit::Registered));
    out->Update();
}

void copyAnnotations(const dao::DatabasePtr& db, const OriginRows& in, qint32 id) {
    if (in.notes.isEmpty()) return;
    const dao::RecordsetPtr into = OpenTable(db, QStringLiteral("Annotation"));
    for (const QHash<QString, QVariant>& note : in.notes) {
        const qint32 annoId = GetNextAnnoID(db);
        if (annoId == 0) throw NumberedError(3021, QStringLiteral("No new annotation number could be read."));
        into->AddNew();
        into->SetField(QStringLiteral("ObjectID"), id);
        into->SetField(QStringLiteral("AnnoID"), annoId);
        for (const char* column : syncrun::kAnnotationColumns)
            into->SetField(QLatin1String(column), note.value(QLatin1String(column)));
        into->Update();
    }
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

SyncRun::Outcome SyncRun::itemFailed(const QString& name, int code, QString& why, const QString& detail) {
    // The user declined to replace a file: nothing more to say.
    if (code == Declined) return Outcome::Skipped;
    why = syncrun::SyncErrorMessage(name, code) + detail;
    return Outcome::Failed;
}

SyncRun::Outcome SyncRun::createItem(Side& origin, Side& dest, const DiffSide& from, const ObjectRecord& row,
                                     QString& why) {
    if (IsContainer(row.ObjectType)) return Outcome::Skipped;
    // The document first: the row names it only once it is in place.
    NewDocument doc;
    if (isDocumentFile(row)) {
        if (const Outcome o = findNewDocument(origin, from, row, doc, why); o != Outcome::Done) return o;
        if (doc.found())
            if (const Outcome o = placeNewDocument(dest, row, doc, why); o != Outcome::Done) return o;
    }
    addItemRows(origin, dest, row, doc);
    markPublished(origin, row);
    return Outcome::Done;
}

SyncRun::Outcome SyncRun::findNewDocument(Side& origin, const DiffSide& from, const ObjectRecord& row,
                                          NewDocument& doc, QString& why) {
    // The place the comparison resolved: an item whose document names no place here (another
    // computer's path, a relative one climbing out of its folder) goes only with its document.
    // One named relative to its catalogue is looked for beside it, off the window's thread.
    doc.source = onDestination(
        origin, QFileInfo(origin.dbPath).absolutePath(),
        [dbPath = origin.dbPath, stored = row.FilePath] {
            return SyncDocumentPlace(dbPath, StoredPathOf(stored));
        },
        true);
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
            return itemFailed(row.ObjectName, CannotPublish, why, QStringLiteral(": ") + e.description());
        }
        return Outcome::Done;
    };
    if (const Outcome o = open(doc.source); o != Outcome::Done) return o;
    // One on a removable medium that is not there is asked for: the looks at it (beside its
    // catalogue, its label, elsewhere) under the run's watch, the questions on this thread.
    if (!doc.found()) {
        const auto drive = DriveOf(doc.source);
        if (drive && drive->type == DriveType::Removable) {
            const std::optional<RowDocument> document = FindRowDocument(
                origin.dbPath, StoredPathOf(row.FilePath), row.VolName, row.Label, destinationLook(origin));
            if (!document) return itemFailed(row.ObjectName, Cancelled, why);
            if (!document->found.isEmpty()) {
                doc.source = document->place;
                if (const Outcome o = open(doc.source); o != Outcome::Done) return o;
            }
        }
    }
    // A document kept only as versions (migrated off-line, say) stays behind: the record goes
    // without it and names the place it had.
    if (!doc.found() && !(row.Status & (statusbit::Archived | statusbit::Migrated)))
        return itemFailed(row.ObjectName, NotAccessible, why);
    return Outcome::Done;
}

namespace {

// The folder's drive is not ready: the window's thread asks before the folders are made again.
struct DriveNotReady {};

}  // namespace

bool SyncRun::cannotTake(Side& dest, const QString& place, const QString& root, const NewDocument& doc) {
    // The place, the links on its way and the catalogues' files are looked at off the window's
    // thread.
    return onDestination(
        dest, place,
        [place, root, catalogues = catalogues_, dev = doc.opened.st.st_dev, ino = doc.opened.st.st_ino] {
            struct stat st {};
            const bool origin = ::stat(QFile::encodeName(place).constData(), &st) == 0 && st.st_dev == dev &&
                                st.st_ino == ino;
            return !StaysUnder(place, root) || catalogues->contains(place) || origin;
        });
}

SyncRun::Outcome SyncRun::placeNewDocument(Side& dest, const ObjectRecord& row, NewDocument& doc,
                                           QString& why) {
    const auto failWith = [&](int code, const QString& detail = QString()) {
        return itemFailed(row.ObjectName, code, why, detail);
    };
    const QString root = QDir::cleanPath(dest.sync.rootDirectory);
    // Folders made for a document that then fails go again, off the window's thread.
    const std::shared_ptr<MadeFolders> folders = HeldOffTheWindow(new MadeFolders);
    try {
        // Never the root's parent instead: the user chose this folder.
        if (dest.sync.rootDirectory.isEmpty() ||
            !onDestination(
                dest, root, [root] { return QFileInfo(root).isDir(); }, true))
            return failWith(CannotPublish, QStringLiteral(": the folder ") + dest.sync.rootDirectory +
                                               QStringLiteral(" cannot be opened."));
        const QString tail = GetPathAfterDrive(doc.source);
        if (tail.isEmpty()) return failWith(CannotPublish);
        const QString target = fso::BuildPath(root, tail);
        if (cannotTake(dest, target, root, doc))
            return failWith(CannotPublish,
                            QStringLiteral(": ") + target + QStringLiteral(" cannot be written."));
        if (const QString problem = mediumProblem(dest); !problem.isEmpty())
            return failWith(CannotPublish, QStringLiteral(": ") + problem);
        const QString folder = fso::GetParentFolderName(target);
        for (;;) {
            const bool ready = onDestination(
                dest, folder,
                [folders, folder] {
                    try {
                        (void)folders->make(folder, [] { throw DriveNotReady{}; });
                    } catch (const DriveNotReady&) {
                        return false;
                    }
                    return true;
                },
                true);
            if (ready) break;
            if (!AskDriveNotReady(&LongOperation::pump)) return failWith(Cancelled);
        }
        if (const Outcome o = putNewDocument(dest, row, root, target, doc, why); o != Outcome::Done) return o;
    } catch (const OtherLost&) {
        // The run stops: said once.
        throw;
    } catch (const NumberedError& e) {
        return failWith(CannotPublish, QStringLiteral(": ") + e.description());
    }
    folders->keep();
    return Outcome::Done;
}

SyncRun::Outcome SyncRun::putNewDocument(Side& dest, const ObjectRecord& row, const QString& root,
                                         const QString& target, NewDocument& doc, QString& why) {
    const auto failWith = [&](int code, const QString& detail = QString()) {
        return itemFailed(row.ObjectName, code, why, detail);
    };
    // The catalogue's reads (the other's on a reading thread) and the looks at the disk between them
    // are each made under the run's watch; the question stays here, between them.
    const ReadWatch watch = readWatch();
    const FileLook look = destinationLook(dest);
    StoredFileUse use(dest.db, dest.dbPath);
    use.lookWith(look);
    use.readWith(catalogueReads(dest));
    // Another item's document keeps its place; a file there that holds these very bytes (placed
    // by a run whose rows were not kept) is taken up as it is.
    const DocumentPlace place = ChooseDocumentPlace(
        use, target,
        [&](const QString& stored) {
            return !LookedAt(look, stored, [stored] { return QFileInfo(stored).isSymLink(); }) &&
                   SameDocumentBytes(stored, doc.opened, watch);
        },
        [&](const StoredFileUser& user) {
            if (!user.versionType.isEmpty()) return false;
            return filedAlike(onSide(dest, OtherCall::Read,
                                     [db = dest.db, id = user.objectId] { return ReadObjectByID(db, id); }),
                              row);
        },
        look);
    if (place.path != target && cannotTake(dest, place.path, root, doc))
        return failWith(CannotPublish,
                        QStringLiteral(": ") + place.path + QStringLiteral(" cannot be written."));
    if (place.whole) {
        // Its name reaches the medium before a row names it.
        onDestination(dest, place.path, [existing = place.existing, path = place.path] {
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
            const There there = onDestination(dest, place.existing, [existing = place.existing] {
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
        const std::shared_ptr<StoredFileLock> lock = onDestination(
            dest, place.path, [path = place.path] { return HeldOffTheWindow(new StoredFileLock(path)); });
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
              itemName(dest, place.passedOverFor) + QStringLiteral(".");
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

void SyncRun::addItemRows(Side& origin, Side& dest, const ObjectRecord& row, const NewDocument& doc) {
    // What the rows take from the origin, read on its side.
    const std::optional<OriginRows> in =
        onSide(origin, OtherCall::Read,
               [db = origin.db, row, destPath = dest.dbPath] { return readOriginRows(db, row, destPath); });
    if (!in) throw NumberedError(3021, QStringLiteral("The item is no longer there."));
    DestinationMedium medium;
    medium.storeType = in->chain.storeType;
    medium.volumeName = dest.sync.volumeName;
    medium.label = dest.sync.label;
    // The row, its missing containers and its annotations, written together on the destination's
    // side.
    struct Written {
        qint32 id = 0;
        bool added = false;
        QList<qint32> containers;
    };
    const Written written =
        onSide(dest, OtherCall::Write,
               [db = dest.db, in = *in, medium, row, filePath = newItemFilePath(dest, row, doc),
                portable = dest.sync.portable] {
                   return InWriteTransaction(db, [&] {
                       Written w;
                       // The chain's new rows take the numbers from here on, so the tree can be told of
                       // them.
                       const qint32 firstNew = GetNextObjectID(db);
                       AddContainerChain(in.chain, db);
                       for (qint32 id = firstNew, next = GetNextObjectID(db); firstNew > 0 && id < next; ++id)
                           w.containers << id;
                       if (portable) {
                           // A portable side that holds the item already only takes its dates.
                           w.id = TakeDatesIntoHeldMaster(
                               db, row.ObjectContainer, row.ObjectName,
                               [&](const char* column) { return in.columns.value(QLatin1String(column)); });
                           if (w.id != 0) return w;
                       }
                       const qint32 id = GetNextObjectID(db);
                       if (id == 0)
                           throw NumberedError(3021, QStringLiteral("No new item number could be read."));
                       const qint32 master = newItemMaster(db, row, filePath, id);
                       writeNewItemRow(db, in, medium, row, id, master, filePath);
                       w.id = id;
                       w.added = true;
                       // An item of its own carries the origin's annotations, or the next comparison
                       // would list each of them again.
                       if (master == id) copyAnnotations(db, in, id);
                       return w;
                   });
               });
    for (qint32 id : written.containers) noteChange(dest, id, true);
    noteChange(dest, written.id, written.added);
}

void SyncRun::markPublished(Side& origin, const ObjectRecord& row) {
    // Marked published only now that its copy is in the other catalogue.
    if (!origin.readOnly.isEmpty()) return;
    onSide(origin, OtherCall::Write, [db = origin.db, row] {
        InWriteTransaction(db, [&] {
            const dao::RecordsetPtr rs = QueryObjectByID(db, row.masterID);
            if (rs->IsEOF()) return;
            rs->Edit();
            rs->SetField(QStringLiteral("Published"), QStringLiteral("Yes"));
            if (!HoldsRepeatCode(row.ObjectType, row.Type))
                rs->SetField(QStringLiteral("Status"),
                             rs->Field(QStringLiteral("Status")).toInt() | statusbit::Published);
            rs->Update();
        });
    });
    noteChange(origin, row.masterID, false);
}

}  // namespace klv
