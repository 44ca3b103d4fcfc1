#include "app/explorer/itemops/DeleteItems.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

const QString kElectronic = QString::fromLatin1(objtype::ElectronicFiles);
// Paths listed in one question at most; the rest are counted.
constexpr int kListedPaths = 12;

struct StoredDocument {
    QString path;  // usable path of the document
    QString name;  // as the user knows it: container and name
};

// What a delete reads of a row: where it is and what it is, its family, and where its document
// lies. A selection of any size keeps no more of each row.
struct DeletedRow : ObjectPlace {
    qint32 masterID = 0;
    QString FilePath;
    QString StoreType;
    QString Label;
    QString VolName;
};

const QString kDeletedColumns = QStringLiteral(
    "ObjectID, ObjectType, ObjectName, ObjectContainer, MasterID, FilePath, StoreType, Label, VolName");

DeletedRow deletedRow(const dao::RowValues& v, SharedTexts& shared) {
    DeletedRow r;
    r.ObjectID = v.Int(0);
    r.ObjectType = shared.shared(v.Text(1));
    r.ObjectName = v.Text(2);
    r.ObjectContainer = shared.shared(v.Text(3));
    r.masterID = v.Int(4);
    r.FilePath = v.Text(5);
    r.StoreType = shared.shared(v.Text(6));
    r.Label = shared.shared(v.Text(7));
    r.VolName = shared.shared(v.Text(8));
    return r;
}

// The rows of any number of objects, in one query, by ObjectID; an object without a row is absent.
QHash<qint32, DeletedRow> readRows(const dao::DatabasePtr& db, const QList<qint32>& ids) {
    QHash<qint32, DeletedRow> rows;
    if (ids.isEmpty()) return rows;
    rows.reserve(ids.size());
    SharedTexts shared;
    ReadComposed(
        db,
        {QStringLiteral("PARAMETERS [pIds] string;select ") + kDeletedColumns +
             QStringLiteral(" from Object where ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")),
         {{QStringLiteral("pIds"), dao::IdListText(ids)}}},
        [&](const dao::RowValues& v) {
            DeletedRow r = deletedRow(v, shared);
            rows.emplace(r.ObjectID, std::move(r));
        });
    return rows;
}

bool onRemovableMedium(const QString& path, const DeletedRow& row) {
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

// What the user answered while a command was first worked out, so that working it out again
// inside the write transaction asks nothing (no question is left open while the lock is held).
struct DeleteAnswers {
    QSet<qint32> cabinetsAsked;
    QSet<qint32> cabinetsKept;
    // Entries whose document's medium was asked for (or did not need to be): where the document
    // was found then (a medium mounted elsewhere moves it), empty when the user did not mount it.
    QHash<qint32, QString> media;
};

// How a plan meets a question (a non-empty cabinet, a medium to mount).
enum class Questions {
    Ask,       // asks the user and records the answer: outside the write transaction
    Answered,  // goes by the answers recorded; one never asked keeps its row
    NoneYet,   // nothing was asked: a question needed ends the plan with NeedsAnswers
};
struct NeedsAnswers {};

// Works a delete command out without writing: what goes, what stays and why, which documents
// may follow the rows. Mirrors deleting row by row: a row counts as gone for the rows after it.
// The pass inside the write transaction asks nothing: when it needs the user, the transaction
// is given up, a pass outside asks, and the transaction's pass goes by those answers.
class DeletePlan {
public:
    DeletePlan(const dao::DatabasePtr& db, bool deleteFiles, bool removeReferences, DeleteAnswers& answers,
               Questions questions)
        : db_(db),
          dbPath_(dbstate().CurrentDbPath),
          deleteFiles_(deleteFiles),
          removeReferences_(removeReferences),
          answers_(answers),
          questions_(questions) {}

    void item(const DeletedRow& row, bool confirmed) {
        if (!IsContainer(row.ObjectType)) {
            entry(row);
            return;
        }
        const QString path = OwnPath(row);
        readBelow(path);
        if (row.ObjectType == QLatin1String(objtype::Cabinet) && !confirmed && !childrenOf(path).isEmpty() &&
            !cabinetAgreed(row.ObjectID))
            return;
        folderTree(row);
    }

    // The families of the command's own entries, read in one query rather than one per entry.
    void readFamilies(const QHash<qint32, DeletedRow>& rows) {
        QList<qint32> entries;
        for (const DeletedRow& r : rows) {
            if (!IsContainer(r.ObjectType) && !families_.contains(r.masterID) && !alone_.contains(r.masterID))
                entries << r.ObjectID;
        }
        if (entries.isEmpty()) return;
        takeFamilies({QStringLiteral("PARAMETERS [pIds] string;"
                                     "select ObjectID, MasterID from Object where MasterID IN "
                                     "(select MasterID from Object where ObjectID IN ") +
                          dao::IdListIn(QStringLiteral("pIds")) + QStringLiteral(") order by ObjectID"),
                      {{QStringLiteral("pIds"), dao::IdListText(entries)}}});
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
        SharedTexts shared;
        ReadComposed(
            db_,
            {QStringLiteral("PARAMETERS [pPattern] string;select ") + kDeletedColumns +
                 QStringLiteral(" from Object where ObjectContainer LIKE [pPattern] order by ObjectID"),
             {{QStringLiteral("pPattern"), SubtreePattern(path)}}},
            [&](const dao::RowValues& v) {
                DeletedRow r = deletedRow(v, shared);
                below_[r.ObjectContainer.toCaseFolded()].append(std::move(r));
            });
        // Every family with a row down there, in one query.
        takeFamilies({QStringLiteral("PARAMETERS [pPattern] string;"
                                     "select ObjectID, MasterID from Object where MasterID IN "
                                     "(select MasterID from Object where ObjectContainer LIKE [pPattern])"),
                      {{QStringLiteral("pPattern"), SubtreePattern(path)}}});
    }

    // The families a query reads (ObjectID, MasterID), each in the order of its rows, in place of
    // what was known of them. Most are their master alone: those are only counted so.
    void takeFamilies(const ComposedQuery& query) {
        QHash<qint32, QList<qint32>> read;
        QSet<qint32> alone;
        ReadComposed(db_, query, [&](const dao::RowValues& v) {
            const qint32 id = v.Int(0);
            const qint32 master = v.Int(1);
            if (const auto family = read.find(master); family != read.end()) {
                family->append(id);
            } else if (alone.remove(master)) {
                read.insert(master, {master, id});
            } else if (id == master) {
                alone.insert(master);
            } else {
                read.insert(master, {id});
            }
        });
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            families_.insert(it.key(), it.value());
            alone_.remove(it.key());
        }
        for (const qint32 master : std::as_const(alone)) {
            families_.remove(master);
            alone_.insert(master);
        }
    }

    bool cabinetAgreed(qint32 id) {
        if (questions_ != Questions::Ask) {
            if (!answers_.cabinetsAsked.contains(id) && questions_ == Questions::NoneYet)
                throw NeedsAnswers{};
            return answers_.cabinetsAsked.contains(id) && !answers_.cabinetsKept.contains(id);
        }
        answers_.cabinetsAsked.insert(id);
        const bool agreed = MsgBox(QStringLiteral("Cabinet is not empty.  Do you wish to delete it anyways?"),
                                   MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
        if (!agreed) answers_.cabinetsKept.insert(id);
        return agreed;
    }

    QVector<DeletedRow> childrenOf(const QString& path) const { return below_.value(path.toCaseFolded()); }

    QList<qint32> familyOf(qint32 master) {
        if (alone_.contains(master)) return {master};
        auto it = families_.constFind(master);
        if (it != families_.constEnd()) return *it;
        QList<qint32> ids;
        const dao::RecordsetPtr rs = QueryObjectsByMasterID(db_, master);
        for (; !rs->IsEOF(); rs->MoveNext()) ids << rs->Field(QStringLiteral("ObjectID")).toInt();
        families_.insert(master, ids);
        return ids;
    }

    bool folderTree(const DeletedRow& row) {
        const QString path = OwnPath(row);
        const QVector<DeletedRow> children = childrenOf(path);
        auto isFolder = [](const DeletedRow& r) {
            return r.ObjectType.compare(QLatin1String(objtype::Folder), Qt::CaseInsensitive) == 0;
        };
        bool kept = false;
        for (const DeletedRow& c : children) {
            if (isFolder(c)) kept = !folderTree(c) || kept;
        }
        for (const DeletedRow& c : children) {
            if (!isFolder(c)) kept = !entry(c) || kept;
        }
        if (kept) return false;
        markGone(row.ObjectID);
        removedPaths << PathChange{path, QString()};
        return true;
    }

    bool entry(const DeletedRow& row) {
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

    // The entry's document joins the files that may be deleted. Whether a row still names it is
    // decided once the command's rows are gone, inside the transaction, and again before the
    // delete. False when its medium is away and the user did not mount it: the entry then
    // stays whole.
    bool document(const DeletedRow& row, const QList<qint32>& going) {
        if (row.FilePath.isEmpty()) return true;
        const QString name = row.ObjectContainer + row.ObjectName;
        if (climbs(row.FilePath)) {
            kept << row.FilePath + QStringLiteral(" (") + name +
                        QStringLiteral("): the path climbs out of its folder.");
            return true;
        }
        // Looked up off the window's thread: the document may lie on a disk that does not answer.
        struct LookedUp {
            QString path;
            bool catalogue = false;
            bool found = false;
        };
        const StoredPath stored = StoredPathOf(row.FilePath);
        if (!catalogues_) catalogues_.emplace();
        const LookedUp looked =
            ThroughDoor(NamedPlace(dbPath_, stored), [dbPath = dbPath_, stored, catalogues = *catalogues_] {
                LookedUp l;
                l.path = ResolveStoredFileToDelete(dbPath, stored);
                if (l.path.isEmpty()) return l;
                const QString found = FindStoredFile(l.path);
                l.catalogue = catalogues.contains(l.path) || catalogues.contains(found);
                l.found = !found.isEmpty();
                return l;
            });
        QString path = looked.path;
        if (path.isEmpty()) return true;
        if (looked.catalogue) {
            kept << path + QStringLiteral(" (") + name + QStringLiteral("): it is the open catalogue.");
            return true;
        }
        if (!looked.found) {
            if (!onRemovableMedium(path, row)) return true;
            if (!mediumMounted(row, path, going)) {
                refused << name + QStringLiteral(
                                      ": the medium that holds its document is not mounted, so it was kept.");
                return false;
            }
        }
        for (const StoredDocument& d : documents) {
            if (d.path == path) return true;
        }
        documents << StoredDocument{path, name};
        return true;
    }

    // Asks for the medium only when the document will not be needed by a row that stays.
    bool mediumMounted(const DeletedRow& row, QString& path, const QList<qint32>& going) {
        if (questions_ != Questions::Ask) {
            if (!answers_.media.contains(row.ObjectID) && questions_ == Questions::NoneYet)
                throw NeedsAnswers{};
            path = answers_.media.value(row.ObjectID);
            return !path.isEmpty();
        }
        QSet<qint32> ignored = goneSet_;
        for (const qint32 id : going) ignored.insert(id);
        if (!use_) use_.emplace(db_, dbPath_);
        const bool mounted =
            use_->stillUsed(path, ignored) || MountMediaForFile(path, row.Label, row.VolName);
        answers_.media.insert(row.ObjectID, mounted ? path : QString());
        return mounted;
    }

    void markGone(qint32 id) {
        if (goneSet_.contains(id)) return;
        goneSet_.insert(id);
        gone << id;
    }

    dao::DatabasePtr db_;
    QString dbPath_;
    bool deleteFiles_;
    bool removeReferences_;
    DeleteAnswers& answers_;
    Questions questions_;
    std::optional<StoredFileUse> use_;
    std::optional<CatalogueFiles> catalogues_;
    QHash<QString, QVector<DeletedRow>> below_;
    QHash<qint32, QList<qint32>> families_;
    QSet<qint32> alone_;  // masters known to have no row but their own
    QSet<qint32> goneSet_;
};

void executeIds(const dao::DatabasePtr& db, const QString& statement, const QList<qint32>& ids) {
    if (ids.isEmpty()) return;
    ExecuteComposed(db, {QStringLiteral("PARAMETERS [pIds] string;") + statement,
                         {{QStringLiteral("pIds"), dao::IdListText(ids)}}});
}

// A command changes any number of rows with one statement per table.
const QString kIds = dao::IdListIn(QStringLiteral("pIds"));

// The items associated with any of ids that stay: their rows lose the association mark.
QList<qint32> associatedPartners(const dao::DatabasePtr& db, const QList<qint32>& ids,
                                 const QList<qint32>& gone) {
    if (ids.isEmpty() || !db->HasTable(QStringLiteral("Associate"))) return {};
    const dao::RecordsetPtr rs = RunParamQuery(
        db,
        QStringLiteral("PARAMETERS [pIds] string;select PObjID, AObjID from Associate where PObjID IN ") +
            kIds + QStringLiteral(" or AObjID IN ") + kIds,
        {dao::IdListText(ids)});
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

// The stored file as it lies on disk (a.doc.klc), so the user knows what goes; as its row names it
// when its disk did not answer (its delete then says so).
QString asItLies(const StoredDocument& d) {
    QString found;
    try {
        found = ThroughDoor(d.path, [path = d.path] { return FindStoredFile(path); });
    } catch (const DiskDidNotAnswer&) {
    }
    return found.isEmpty() ? d.path : found;
}

// Deletes the documents of a committed command, asking first about those outside the
// catalogue's roots and the read-only ones; each is checked again just before it goes, so a row
// that names it by now keeps it.
void deleteDocuments(const dao::DatabasePtr& db, const QVector<StoredDocument>& documents,
                     ItemOpResult& result) {
    QVector<StoredDocument> sure;
    QVector<StoredDocument> outside;
    for (const StoredDocument& d : documents) (IsInsideCatalogueRoots(d.path) ? sure : outside) << d;
    if (!outside.isEmpty()) {
        QStringList paths;
        for (const StoredDocument& d : outside) paths << asItLies(d);
        MessageRequest question;
        question.text = QStringLiteral("These documents lie outside the folder of the catalogue:\n") +
                        listOf(paths) + QStringLiteral("\n\nDelete them as well?");
        question.buttons = MsgButtons::YesNo;
        question.icon = MsgIcon::Question;
        question.defaultButton = int(ButtonsOf(MsgButtons::YesNo).indexOf(MsgResult::No));
        const bool agreed = Prompt::instance().message(question) == MsgResult::Yes;
        for (const StoredDocument& d : outside) {
            if (agreed)
                sure << d;
            else
                result.filesKept << d.path + QStringLiteral(": kept as you chose.");
        }
    }
    StoredFileUse use(db, dbstate().CurrentDbPath);
    QVector<StoredDocument> readOnly;
    // A disk that did not answer keeps the documents not yet deleted: one wait, not one for each.
    bool answering = true;
    auto remove = [&](const StoredDocument& d, bool force) {
        if (!answering) {
            result.filesKept << d.path + QStringLiteral(": not deleted, as a disk did not answer.");
            return;
        }
        try {
            if (use.stillUsed(d.path)) return;
            RunThroughDoor(d.path, [path = d.path, force] { DeleteStoredFile(path, force); });
        } catch (const DiskDidNotAnswer& e) {
            answering = false;
            result.filesKept << e.description();
        } catch (const NumberedError& e) {
            if (!force && e.number() == fsoerr::PermissionDenied)
                readOnly << d;
            else
                result.filesKept << d.path + QStringLiteral(": ") + e.description();
        }
    };
    for (const StoredDocument& d : sure) remove(d, false);
    if (readOnly.isEmpty() || !answering) {
        for (const StoredDocument& d : readOnly) result.filesKept << d.path + QStringLiteral(": read-only.");
        return;
    }
    QStringList paths;
    for (const StoredDocument& d : readOnly) paths << asItLies(d);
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
    DeleteAnswers answers;
    auto work = [&](DeletePlan& plan) {
        QList<qint32> ids;
        for (const SelectedItem& item : items) ids << item.ObjectID;
        const QHash<qint32, DeletedRow> rows = readRows(db, ids);
        plan.readFamilies(rows);
        for (const SelectedItem& item : items) {
            const auto row = rows.constFind(item.ObjectID);
            if (row == rows.constEnd()) continue;
            plan.item(*row, item.confirmed);
        }
        result.refused = plan.refused;
        result.filesKept = plan.kept;
    };
    // Decided under the write lock, so rows another process adds or changes meanwhile count, and
    // a document is followed only when no row names it once the command's rows are gone.
    std::optional<DeletePlan> plan;
    QVector<StoredDocument> documents;
    QList<qint32> partners;
    Questions questions = Questions::NoneYet;
    auto decide = [&] {
        plan.emplace(db, deleteFiles, removeReferences, answers, questions);
        work(*plan);
        if (plan->gone.isEmpty()) return;
        partners = associatedPartners(db, plan->dependants, plan->gone);
        writeDeletion(db, *plan);
        StoredFileUse use(db, dbstate().CurrentDbPath);
        for (const StoredDocument& d : plan->documents) {
            if (!use.stillUsed(d.path)) documents << d;
        }
    };
    try {
        InWriteTransaction(db, decide);
    } catch (const NeedsAnswers&) {
        // Asked without holding the lock, then decided again by the answers.
        DeletePlan asking(db, deleteFiles, removeReferences, answers, Questions::Ask);
        work(asking);
        if (asking.gone.isEmpty()) return result;
        questions = Questions::Answered;
        InWriteTransaction(db, decide);
    }
    if (plan->gone.isEmpty()) return result;
    result.changed = plan->gone;
    AnnounceObjects(plan->gone, ItemChange::Removed);
    if (!partners.isEmpty()) AnnounceObjects(partners, ItemChange::Changed);
    AnnounceContainers(plan->removedPaths);
    deleteDocuments(db, documents, result);
    return result;
}

ItemOpResult DeleteObjectEntry(qint32 objectId, bool deleteFiles, bool removeReferences) {
    SelectedItem item;
    item.ObjectID = objectId;
    return DeleteItems({item}, deleteFiles, removeReferences);
}

}  // namespace klv
