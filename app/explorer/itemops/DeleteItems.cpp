#include "app/explorer/itemops/DeleteItems.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kElectronic = QStringLiteral("Electronic Files");
// Paths listed in one question at most; the rest are counted.
constexpr int kListedPaths = 12;

struct StoredDocument {
    QString path;  // usable path of the document
    QString name;  // as the user knows it: container and name
};

bool onRemovableMedium(const QString& path, const ObjectRecord& row) {
    if (row.StoreType == QLatin1String("Removable") || row.StoreType == QLatin1String("CD-ROM")) return true;
    const std::optional<Volume> drive = DriveOf(path);
    return drive && (drive->type == DriveType::Removable || drive->type == DriveType::CDRom);
}

// A stored path that climbs with ".." is never followed to a file.
bool climbs(const QString& stored) {
    return stored.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
}

QString listOf(const QStringList& paths) {
    QStringList shown = paths.mid(0, kListedPaths);
    if (paths.size() > kListedPaths)
        shown << QStringLiteral("... and %1 more.").arg(paths.size() - kListedPaths);
    return shown.join(QLatin1Char('\n'));
}

// Works a delete command out without writing: what goes, what stays and why, which documents
// follow the rows. Mirrors deleting row by row: a row counts as gone for the rows after it.
class DeletePlan {
public:
    DeletePlan(const dao::DatabasePtr& db, bool deleteFiles, bool removeReferences)
        : db_(db), deleteFiles_(deleteFiles), removeReferences_(removeReferences) {}

    void item(const ObjectRecord& row, bool confirmed) {
        if (!IsContainerType(row.ObjectType)) {
            entry(row);
            return;
        }
        const QString path = OwnPath(row);
        readBelow(path);
        if (row.ObjectType == QLatin1String(kCabinetType) && !confirmed && !childrenOf(path).isEmpty() &&
            MsgBox(QStringLiteral("Cabinet is not empty.  Do you wish to delete it anyways?"),
                   MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return;
        folderTree(row);
    }

    QList<qint32> gone;        // in the order they went
    QList<qint32> dependants;  // masters whose versions, annotations and associations go
    QList<qint32> families;    // masters whose every row goes (removeReferences)
    QVector<StoredDocument> documents;
    QList<PathChange> removedPaths;
    QStringList refused;
    QStringList kept;  // documents not followed, and why

private:
    void readBelow(const QString& path) {
        const dao::RecordsetPtr rs = RunComposed(
            db_,
            {QStringLiteral("PARAMETERS [pPattern] string;"
                            "select * from Object where ObjectContainer LIKE [pPattern] order by ObjectID"),
             {{QStringLiteral("pPattern"), SubtreePattern(path)}}});
        const ObjectColumns columns(*rs);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const ObjectRecord r = columns.read(*rs);
            below_[r.ObjectContainer.toCaseFolded()].append(r);
        }
        // Every family with a row down there, in one query.
        const dao::RecordsetPtr family = RunComposed(
            db_, {QStringLiteral("PARAMETERS [pPattern] string;"
                                 "select ObjectID, MasterID from Object where MasterID IN "
                                 "(select MasterID from Object where ObjectContainer LIKE [pPattern])"),
                  {{QStringLiteral("pPattern"), SubtreePattern(path)}}});
        QHash<qint32, QList<qint32>> read;
        for (; !family->IsEOF(); family->MoveNext())
            read[family->Field(1).toInt()] << family->Field(0).toInt();
        for (auto it = read.cbegin(); it != read.cend(); ++it) families_.insert(it.key(), it.value());
    }

    QVector<ObjectRecord> childrenOf(const QString& path) const { return below_.value(path.toCaseFolded()); }

    QList<qint32> familyOf(qint32 master) {
        auto it = families_.constFind(master);
        if (it != families_.constEnd()) return *it;
        QList<qint32> ids;
        const dao::RecordsetPtr rs = QueryObjectsByMasterID(db_, master);
        for (; !rs->IsEOF(); rs->MoveNext()) ids << rs->Field(QStringLiteral("ObjectID")).toInt();
        families_.insert(master, ids);
        return ids;
    }

    bool folderTree(const ObjectRecord& row) {
        const QString path = OwnPath(row);
        const QVector<ObjectRecord> children = childrenOf(path);
        auto isFolder = [](const ObjectRecord& r) {
            return r.ObjectType.compare(QLatin1String(kFolderType), Qt::CaseInsensitive) == 0;
        };
        bool kept = false;
        for (const ObjectRecord& c : children) {
            if (isFolder(c)) kept = !folderTree(c) || kept;
        }
        for (const ObjectRecord& c : children) {
            if (!isFolder(c)) kept = !entry(c) || kept;
        }
        if (kept) return false;
        markGone(row.ObjectID);
        removedPaths << PathChange{path, QString()};
        return true;
    }

    bool entry(const ObjectRecord& row) {
        if (goneSet_.contains(row.ObjectID)) return true;
        const qint32 master = row.masterID;
        const bool isMaster = master == row.ObjectID;
        QList<qint32> remaining;
        for (const qint32 id : familyOf(master)) {
            if (!goneSet_.contains(id)) remaining << id;
        }
        if (!remaining.contains(row.ObjectID)) remaining << row.ObjectID;
        if (!removeReferences_ && isMaster && remaining.size() >= 2) {
            refused << row.ObjectContainer + row.ObjectName +
                           QStringLiteral(" is referenced and cannot be deleted.");
            return false;
        }
        const QList<qint32> going = removeReferences_ ? remaining : QList<qint32>{row.ObjectID};
        if (deleteFiles_ && row.ObjectType == kElectronic && (removeReferences_ || remaining.size() <= 1) &&
            !document(row, going))
            return false;
        for (const qint32 id : going) markGone(id);
        if (removeReferences_ || isMaster) dependants << master;
        if (removeReferences_) families << master;
        return true;
    }

    // The entry's document joins the files to delete when no row left points to it. False when
    // its medium is away and the user did not mount it: the entry then stays whole.
    bool document(const ObjectRecord& row, const QList<qint32>& going) {
        if (row.FilePath.isEmpty() || stillUsed(row.FilePath, going)) return true;
        const QString name = row.ObjectContainer + row.ObjectName;
        if (climbs(row.FilePath)) {
            kept << row.FilePath + QStringLiteral(" (") + name +
                        QStringLiteral("): the path climbs out of its folder.");
            return true;
        }
        QString path = ResolvePath(dbstate().CurrentDbPath, row.FilePath);
        if (path.isEmpty()) return true;
        if (FindStoredFile(path).isEmpty()) {
            if (!onRemovableMedium(path, row)) return true;
            if (!MountMediaForFile(path, row.Label, row.VolName)) {
                refused << name + QStringLiteral(
                                      ": the medium that holds its document is not mounted, so it was kept.");
                return false;
            }
        }
        documents << StoredDocument{path, name};
        return true;
    }

    // Another row that stays, or a version stored at that place, still needs the file.
    bool stillUsed(const QString& filePath, const QList<qint32>& going) {
        const dao::RecordsetPtr rows = QueryObjectsByFilePath(db_, filePath, QString());
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const qint32 id = rows->Field(QStringLiteral("ObjectID")).toInt();
            if (!goneSet_.contains(id) && !going.contains(id)) return true;
        }
        const dao::RecordsetPtr versions =
            RunComposed(db_, {QStringLiteral("PARAMETERS [pPath] string;"
                                             "select ObjectID from Migration where Destination = [pPath]"),
                              {{QStringLiteral("pPath"), filePath}}});
        return !versions->IsEOF();
    }

    void markGone(qint32 id) {
        if (goneSet_.contains(id)) return;
        goneSet_.insert(id);
        gone << id;
    }

    dao::DatabasePtr db_;
    bool deleteFiles_;
    bool removeReferences_;
    QHash<QString, QVector<ObjectRecord>> below_;
    QHash<qint32, QList<qint32>> families_;
    QSet<qint32> goneSet_;
};

void executeIds(const dao::DatabasePtr& db, const QString& statement, const QList<qint32>& ids) {
    if (ids.isEmpty()) return;
    ExecuteComposed(db, {QStringLiteral("PARAMETERS [pIds] string;") + statement,
                         {{QStringLiteral("pIds"), IdListText(ids)}}});
}

// A command changes any number of rows with one statement per table.
const QString kIds = IdListIn(QStringLiteral("pIds"));

// The items associated with any of ids that stay: their rows lose the association mark.
QList<qint32> associatedPartners(const dao::DatabasePtr& db, const QList<qint32>& ids,
                                 const QList<qint32>& gone) {
    if (ids.isEmpty() || !db->HasTable(QStringLiteral("Associate"))) return {};
    const dao::RecordsetPtr rs = RunParamQuery(
        db,
        QStringLiteral("PARAMETERS [pIds] string;select PObjID, AObjID from Associate where PObjID IN ") +
            kIds + QStringLiteral(" or AObjID IN ") + kIds,
        {IdListText(ids)});
    const QSet<qint32> leaving(gone.begin(), gone.end());
    QList<qint32> partners;
    for (; !rs->IsEOF(); rs->MoveNext())
        for (const char* column : {"PObjID", "AObjID"}) {
            const qint32 id = rs->Field(QLatin1String(column)).toInt();
            if (!leaving.contains(id) && !partners.contains(id)) partners << id;
        }
    return partners;
}

void writeDeletion(const dao::DatabasePtr& db, const DeletePlan& plan) {
    // What hangs on an item's number would otherwise pass to the next item given that number.
    executeIds(db,
               QStringLiteral("DELETE * from Migration where ObjectID IN ") + kIds +
                   QStringLiteral(" and (Type = \"M\" or Type = \"A\")"),
               plan.dependants);
    if (db->HasTable(QStringLiteral("Annotation")))
        executeIds(db, QStringLiteral("DELETE * from Annotation where ObjectID IN ") + kIds, plan.dependants);
    if (db->HasTable(QStringLiteral("Associate")))
        executeIds(db,
                   QStringLiteral("DELETE * from Associate where PObjID IN ") + kIds +
                       QStringLiteral(" or AObjID IN ") + kIds,
                   plan.dependants);
    executeIds(db, QStringLiteral("DELETE * from Object where ObjectID IN ") + kIds, plan.gone);
    // A reference filed meanwhile by another user goes with its family too.
    executeIds(db, QStringLiteral("DELETE * from Object where MasterID IN ") + kIds, plan.families);
}

// The folders whose documents the user need not be shown: the catalogue's own folder and the
// medium it lies on when that is removable.
QStringList knownRoots() {
    const QString db = dbstate().CurrentDbPath;
    QStringList roots{QFileInfo(db).absolutePath()};
    if (const auto medium = volumes::VolumeOf(QFileInfo(db).absoluteFilePath());
        medium && medium->type == DriveType::Removable)
        roots << medium->root;
    return roots;
}

bool insideKnownRoots(const QString& path, const QStringList& roots) {
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : roots) {
        if (volumes::IsUnder(clean, root)) return true;
    }
    return false;
}

void deleteDocuments(const QVector<StoredDocument>& documents, ItemOpResult& result) {
    const QStringList roots = knownRoots();
    QVector<StoredDocument> sure;
    QVector<StoredDocument> outside;
    for (const StoredDocument& d : documents) (insideKnownRoots(d.path, roots) ? sure : outside) << d;
    if (!outside.isEmpty()) {
        QStringList paths;
        for (const StoredDocument& d : outside) paths << d.path;
        const bool agreed =
            MsgBox(QStringLiteral("These documents lie outside the folder of the catalogue:\n") +
                       listOf(paths) + QStringLiteral("\n\nDelete them as well?"),
                   MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
        for (const StoredDocument& d : outside) {
            if (agreed)
                sure << d;
            else
                result.filesKept << d.path + QStringLiteral(": kept as you chose.");
        }
    }
    QVector<StoredDocument> readOnly;
    auto remove = [&](const StoredDocument& d, bool force) {
        try {
            DeleteStoredFile(d.path, force);
        } catch (const NumberedError& e) {
            if (!force && e.number() == fsoerr::PermissionDenied)
                readOnly << d;
            else
                result.filesKept << d.path + QStringLiteral(": ") + e.description();
        }
    };
    for (const StoredDocument& d : sure) remove(d, false);
    if (readOnly.isEmpty()) return;
    QStringList paths;
    for (const StoredDocument& d : readOnly) paths << d.path;
    const bool force = MsgBox(QStringLiteral("These documents are read-only:\n") + listOf(paths) +
                                  QStringLiteral("\n\nDelete them anyway?"),
                              MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
    for (const StoredDocument& d : readOnly) {
        if (force)
            remove(d, true);
        else
            result.filesKept << d.path + QStringLiteral(": read-only.");
    }
}

}  // namespace

ItemOpResult DeleteItems(const QList<SelectedItem>& items, bool deleteFiles, bool removeReferences) {
    ItemOpResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    DeletePlan plan(db, deleteFiles, removeReferences);
    for (const SelectedItem& item : items) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, item.ObjectID);
        if (!row) continue;
        plan.item(*row, item.confirmed);
    }
    result.refused = plan.refused;
    result.filesKept = plan.kept;
    if (plan.gone.isEmpty()) return result;
    QList<qint32> partners;
    InWriteTransaction(db, [&] {
        partners = associatedPartners(db, plan.dependants, plan.gone);
        writeDeletion(db, plan);
    });
    result.changed = plan.gone;
    dbstate().RefreshNeeded = true;
    AnnounceObjects(plan.gone, ItemChange::Removed);
    if (!partners.isEmpty()) AnnounceObjects(partners, ItemChange::Changed);
    AnnounceContainers(plan.removedPaths);
    deleteDocuments(plan.documents, result);
    return result;
}

ItemOpResult DeleteObjectEntry(qint32 objectId, bool deleteFiles, bool removeReferences) {
    SelectedItem item;
    item.ObjectID = objectId;
    return DeleteItems({item}, deleteFiles, removeReferences);
}

}  // namespace klv
