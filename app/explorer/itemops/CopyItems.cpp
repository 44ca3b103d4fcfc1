/*
 * Copies object rows in two stages: a CopyPlan turns one or more source rows into numbered steps,
 * each with a source ObjectID, a new ObjectID and a container, and a writer then turns the steps
 * into rows. Within the current database the steps go to the engine as JSON and two INSERT
 * statements write them; for publishing, PublishCopier pairs the steps with source values read
 * beforehand and adds rows through the target's Object table. A plan is finished before the first
 * row is written, so a copy never meets its own new rows as sources. The next ObjectID is read
 * inside the write transaction that uses it, and news of copies goes out only after that
 * transaction, and only for the current database.
 */
#include "app/explorer/itemops/CopyItems.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <QVector>

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// The origin given in the DaoError that nextObjectId throws, whichever command asked for the
// number.
const QString kSource = QStringLiteral("CopyObjectTree");

// One row of a copy: the source row, the copy's ObjectID and container.
struct CopyStep {
    qint32 source = 0;
    // In a plan for the current database this is the final ObjectID. In a publish plan it counts
    // from 0, and PublishCopier::write adds the target's next number.
    qint32 copy = 0;
    QString container;
    // Chooses the writer: the folder or the entry INSERT in writeWithin, publishFolder or
    // publishEntry in a publish.
    bool folder = false;
};

// Whatever this rejects is planned as a single entry, with no look at rows below it.
bool isFolder(const QString& type) {
    return type.compare(QLatin1String(objtype::Folder), Qt::CaseInsensitive) == 0;
}

// The columns walk needs to place a row and to find what lies below it; the remaining columns stay
// in the database until the rows are written.
struct SubtreeRow {
    qint32 id = 0;
    QString type;
    QString container;
    QString name;
};

// Lays out the copy of row into container, depth first, ObjectIDs counted on from next: the
// whole subtree is read in one query and walked in memory.
class CopyPlan {
public:
    CopyPlan(const dao::DatabasePtr& db, qint32 next) : db_(db), next_(next) {}

    void add(const ObjectRecord& row, const QString& container) { add(PlaceOf(row), container); }
    // Can be called repeatedly: numbering goes on where the last call stopped. With next at 100, a
    // folder F holding a sub-folder G with entry x, and an entry y, gives F 100, G 101, x 102, y
    // 103.
    void add(const ObjectPlace& row, const QString& container) {
        if (!isFolder(row.ObjectType)) {
            steps_ << CopyStep{row.ObjectID, next_++, container, false};
            return;
        }
        // Must come before walk, which looks only at children_ and would otherwise take the folder
        // for an empty one.
        readBelow(OwnPath(row));
        walk(SubtreeRow{row.ObjectID, row.ObjectType, row.ObjectContainer, row.ObjectName}, container);
    }
    const QVector<CopyStep>& steps() const { return steps_; }

private:
    // Groups the rows of the subtree by their container. The ObjectID order of the query survives
    // within a group, so siblings are copied in the order of their source ObjectIDs.
    void readBelow(const QString& path) {
        // Groups left from a folder added earlier would be appended to if the two subtrees shared
        // a container, and their rows copied twice.
        children_.clear();
        const dao::RecordsetPtr rs = RunComposed(
            db_, {QStringLiteral("PARAMETERS [pPattern] string;"
                                 "select ObjectID, ObjectType, ObjectContainer, ObjectName from Object "
                                 "where ObjectContainer LIKE [pPattern] order by ObjectID"),
                  {{QStringLiteral("pPattern"), SubtreePattern(path)}}});
        for (; !rs->IsEOF(); rs->MoveNext()) {
            SubtreeRow r{rs->Field(0).toInt(), rs->Field(1).toString(), rs->Field(2).toString(),
                         rs->Field(3).toString()};
            // The hash compares keys exactly while the database ignores case, so both this key and
            // the one walk builds are case-folded. A row filed under "a\f\" is then found below
            // the folder "A\F\".
            children_[r.container.toCaseFolded()].append(r);
        }
    }
    // Follows two paths at once: the source path finds the children, newPath files their copies.
    // Copying "A\F\" into "B\" gives F the container "B\" and its children "B\F\". Containers of
    // the copies are built from the folder rows' names, so they take the spelling of those names.
    void walk(const SubtreeRow& folder, const QString& container) {
        steps_ << CopyStep{folder.id, next_++, container, true};
        const QString newPath = container + folder.name + QLatin1Char('\\');
        const QVector<SubtreeRow> children =
            children_.value((folder.container + folder.name + QLatin1Char('\\')).toCaseFolded());
        // Two passes over the same children, so that a sub-folder's whole subtree is numbered
        // before this folder's own entries.
        for (const SubtreeRow& c : children) {
            if (isFolder(c.type)) walk(c, newPath);
        }
        for (const SubtreeRow& c : children) {
            if (!isFolder(c.type)) steps_ << CopyStep{c.id, next_++, newPath, false};
        }
    }

    dao::DatabasePtr db_;
    qint32 next_;
    // Keyed by the case-folded container of the source rows; holds the subtree of the folder added
    // last.
    QHash<QString, QVector<SubtreeRow>> children_;
    QVector<CopyStep> steps_;
};

// Throws rather than returning a number of 0 or less. The callers run it inside their write
// transaction, so the exception ends the command before a row is written under a bad number.
qint32 nextObjectId(const dao::DatabasePtr& db) {
    const qint32 id = GetNextObjectID(db);
    if (id <= 0)
        throw dao::DaoError(dao::jet::ReservedError, QStringLiteral("The next ObjectID could not be read."),
                            kSource);
    return id;
}

// Gives the folder steps or the entry steps as an array of triples, such as [[12,100,"B\\"]] for
// source 12 copied as 100 into "B\". The INSERTs of writeWithin read them by position, '$[0]' to
// '$[2]', so the order here and there must change together. With no matching step the text is
// "[]", and the INSERT adds nothing.
QString stepsText(const QVector<CopyStep>& steps, bool folders) {
    QJsonArray all;
    for (const CopyStep& s : steps) {
        if (s.folder == folders) all.append(QJsonArray{s.source, s.copy, s.container});
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

// The rows of a plan written within the database, two statements whatever their number; the
// values never leave the engine.
void writeWithin(const dao::DatabasePtr& db, const QVector<CopyStep>& steps) {
    // Position 1 fills both ObjectID and MasterID, which makes a copied folder its own master. The
    // type is written as the literal 'Folder', and a null Description becomes an empty text.
    ExecuteComposed(
        db,
        {QStringLiteral("PARAMETERS [pSteps] string, [pToday] Date;"
                        "INSERT INTO Object (ObjectID, MasterID, ObjectName, RegisteredOn, StoreType, "
                        "Creator, Description, ObjectType, ObjectContainer) "
                        "SELECT json_extract(s.value, '$[1]'), json_extract(s.value, '$[1]'), o.ObjectName, "
                        "[pToday], o.StoreType, o.Creator, coalesce(o.Description, ''), 'Folder', "
                        "json_extract(s.value, '$[2]') "
                        "FROM json_each([pSteps]) AS s, Object AS o "
                        "WHERE o.ObjectID = json_extract(s.value, '$[0]')"),
         {{QStringLiteral("pSteps"), stepsText(steps, true)},
          {QStringLiteral("pToday"), QDateTime(Clock::today(), QTime(0, 0))}}});
    // Unlike a folder, an entry keeps o.MasterID: source 12 with MasterID 5, copied as 101, yields
    // a row 101 with MasterID 5. Only ObjectID and ObjectContainer come from the step; a column
    // added to this list needs its partner at the same place in the SELECT.
    ExecuteComposed(
        db, {QStringLiteral(
                 "PARAMETERS [pSteps] string;"
                 "INSERT INTO Object (ObjectID, MasterID, ObjectName, FilePath, Keywords, Description, "
                 "Creator, Password, Type, Modified, ObjDate1, ObjDate2, Arguments, RegisteredOn, "
                 "CheckedOut, CheckedToWhom, ObjectType, Favourite, StoreType, VolName, Label, "
                 "Published, Migrated, Archived, Restored, Status, ObjectContainer) "
                 "SELECT json_extract(s.value, '$[1]'), o.MasterID, o.ObjectName, o.FilePath, "
                 "o.Keywords, o.Description, o.Creator, o.Password, o.Type, o.Modified, o.ObjDate1, "
                 "o.ObjDate2, o.Arguments, o.RegisteredOn, o.CheckedOut, o.CheckedToWhom, "
                 "o.ObjectType, o.Favourite, o.StoreType, o.VolName, o.Label, o.Published, "
                 "o.Migrated, o.Archived, o.Restored, o.Status, json_extract(s.value, '$[2]') "
                 "FROM json_each([pSteps]) AS s, Object AS o "
                 "WHERE o.ObjectID = json_extract(s.value, '$[0]')"),
             {{QStringLiteral("pSteps"), stepsText(steps, false)}}});
}

// Includes the rows below copied folders, not just the items asked for, in the order of the plan.
QList<qint32> copiesOf(const QVector<CopyStep>& steps) {
    QList<qint32> ids;
    ids.reserve(steps.size());
    for (const CopyStep& s : steps) ids << s.copy;
    return ids;
}

// Expects the transaction to have ended, so that whoever reads a row on this news finds it
// committed.
void announceCopies(const ItemOpResult& result) {
    if (result.changed.isEmpty()) return;
    AnnounceObjects(result.changed, ItemChange::Added);
}

// Publishing: the columns a copy takes from its source as they are.
const char* const kKeptColumns[] = {"ObjectName",   "Keywords",   "Description",   "Creator",    "Password",
                                    "Type",         "Modified",   "ObjDate1",      "ObjDate2",   "Arguments",
                                    "RegisteredOn", "CheckedOut", "CheckedToWhom", "ObjectType", "Favourite"};

// And the further ones it reads.
const char* const kReadColumns[] = {"ObjectID", "MasterID", "ObjectContainer", "FilePath", "StoreType",
                                    "VolName",  "Label"};

// A source row of a publish, its columns as a recordset gives them.
class SourceRow {
public:
    // Copies the values out, so the row stays valid after the recordset moves on or closes. The
    // query behind rs has to deliver the columns of both lists.
    static SourceRow read(const dao::Recordset& rs) {
        SourceRow row;
        for (const char* column : kKeptColumns)
            row.values_.insert(QLatin1String(column), rs.Field(QLatin1String(column)));
        for (const char* column : kReadColumns)
            row.values_.insert(QLatin1String(column), rs.Field(QLatin1String(column)));
        return row;
    }
    // A column in neither list comes back as an invalid QVariant, without an error. Code that
    // needs a further source column must first add it to one of the lists.
    QVariant field(const char* column) const { return values_.value(QLatin1String(column)); }

private:
    QHash<QString, QVariant> values_;
};

struct PublishTarget {
    dao::DatabasePtr db;
    // Serves only to find the drive type behind StoreType; rows are written through db.
    QString path;
    // Empty means that the copy keeps its source's VolName; label works the same way.
    QString volName;
    QString label;
};

// Takes the bare parameter name and puts it in both the declaration and the IN clause. The caller
// binds the list under that same name, so the statement does not grow with the number of ids.
QString selectObjectsIn(const QString& parameter) {
    return QStringLiteral("PARAMETERS [%1] string;select * from Object where ObjectID in ").arg(parameter) +
           dao::IdListIn(parameter);
}

}  // namespace

// Carries what write() needs from the reading side as plain values, with no handle on the current
// database. This is what lets the two halves run on different threads.
struct PublishCopier::Rows {
    struct Row {
        CopyStep step;  // its copy's number counted from the target's next one
        SourceRow source;
        QString filePath;  // an entry's in the target
    };
    std::vector<Row> rows;
    QString storeType;  // of the target's drive
};

struct PublishCopier::Private {
    PublishTarget target;
    // Source rows by ObjectID as they were when readAhead ran. An id that is not here is queried
    // singly by source().
    QHash<qint32, SourceRow> ahead;
    dao::RecordsetPtr table;       // the target's Object table, rows added through it
    dao::QueryDefPtr masterThere;  // whether the target holds a master row of a container and name

    // A row read ahead wins over the database, so a change made since then is not seen until
    // forget() or the next readAhead. Rows below a folder cost one query apiece unless their ids
    // were read ahead too.
    std::optional<SourceRow> source(const dao::DatabasePtr& db, qint32 id) const {
        if (const auto it = ahead.constFind(id); it != ahead.cend()) return *it;
        const dao::RecordsetPtr rs = QueryObjectByID(db, id);
        if (rs->IsEOF()) return std::nullopt;
        return SourceRow::read(*rs);
    }
    // Opened at the first row that needs it and reused for later ones; after forget() the next
    // call opens it again.
    const dao::RecordsetPtr& objects() {
        if (!table) table = OpenTable(target.db, QStringLiteral("Object"));
        return table;
    }
    void publishFolder(const SourceRow& source, const CopyStep& step);
    bool publishEntry(const SourceRow& source, const CopyStep& step, const QString& filePath,
                      const QString& storeType);
    bool holdsMaster(const QString& container, const QString& name);
};

// Fills the same nine columns as the folder INSERT of writeWithin. ObjectID and MasterID are equal
// here too, so the new folder is its own master.
void PublishCopier::Private::publishFolder(const SourceRow& source, const CopyStep& step) {
    const dao::RecordsetPtr& rs = objects();
    rs->AddNew();
    rs->SetField(QStringLiteral("ObjectID"), step.copy);
    rs->SetField(QStringLiteral("MasterID"), step.copy);
    rs->SetField(QStringLiteral("ObjectName"), source.field("ObjectName"));
    rs->SetField(QStringLiteral("RegisteredOn"), QDateTime(Clock::today(), QTime(0, 0)));
    rs->SetField(QStringLiteral("StoreType"), source.field("StoreType"));
    rs->SetField(QStringLiteral("Creator"), source.field("Creator"));
    // A null Description is stored as an empty, non-null text, as coalesce does for a copy within
    // the database.
    const QVariant description = source.field("Description");
    rs->SetField(QStringLiteral("Description"),
                 description.isNull() ? QVariant(QString(QLatin1String(""))) : description);
    rs->SetField(QStringLiteral("ObjectType"), QString::fromLatin1(objtype::Folder));
    rs->SetField(QStringLiteral("ObjectContainer"), step.container);
    rs->Update();
}

// A row is a master when its ObjectID equals its MasterID. The query is prepared once and given
// new parameters per call, which spares a run of many entries the repeated preparation.
bool PublishCopier::Private::holdsMaster(const QString& container, const QString& name) {
    if (!masterThere)
        masterThere = target.db->CreateQueryDef(
            QStringLiteral("PARAMETERS [pContainer] string, [pObjName] string;"
                           "select ObjectID, MasterID from Object where ObjectContainer = [pContainer] and "
                           "ObjectName = [pObjName]"));
    masterThere->SetParameter(QStringLiteral("pContainer"), container);
    masterThere->SetParameter(QStringLiteral("pObjName"), name);
    bool found = false;
    // Several rows may share container and name, so the result accumulates: a reference row read
    // after the master must not undo the match.
    masterThere->ReadRows([&](const dao::RowValues& r) { found = found || r.Int(0) == r.Int(1); });
    return found;
}

// An entry published: a new master row of the target, unless the target holds its master row
// already (then only its dates follow). False when no row was added.
bool PublishCopier::Private::publishEntry(const SourceRow& source, const CopyStep& step,
                                          const QString& filePath, const QString& storeType) {
    const QString name = source.field("ObjectName").toString();
    const QString sourceContainer = source.field("ObjectContainer").toString();
    // The lookup uses the source's own container, not step.container: an entry of "A\" published
    // into "B\" is sought under "A\" in the target. Dates are only taken over once a master is
    // known to be there, and if that call returns 0 the entry is added as a new row after all.
    if (holdsMaster(sourceContainer, name) &&
        TakeDatesIntoHeldMaster(target.db, sourceContainer, name,
                                [&](const char* column) { return source.field(column); }) != 0)
        return false;
    // The fallback: without a better match below, the new row is its own master.
    qint32 master = step.copy;
    const bool reference = source.field("MasterID").toInt() != source.field("ObjectID").toInt();
    // The source's MasterID is a number of the other database and means nothing in the target, so
    // the master is sought by file path, or by name when there is no path. If source 12 refers to
    // master 5 and the target holds row 40 with MasterID 40 at that path, the copy gets MasterID
    // 40. The first such row wins; references among the candidates are passed over.
    if (reference) {
        const dao::RecordsetPtr candidates = filePath.isEmpty()
                                                 ? QueryObjectsByName(target.db, name, QString())
                                                 : QueryObjectsByFilePath(target.db, filePath, QString());
        for (; !candidates->IsEOF(); candidates->MoveNext()) {
            const qint32 id = candidates->Field(QStringLiteral("ObjectID")).toInt();
            if (candidates->Field(QStringLiteral("MasterID")).toInt() == id) {
                master = id;
                break;
            }
        }
    }
    const dao::RecordsetPtr& rs = objects();
    rs->AddNew();
    rs->SetField(QStringLiteral("ObjectID"), step.copy);
    rs->SetField(QStringLiteral("MasterID"), master);
    // ObjectType comes from the stored row here, not from the type the caller gave.
    for (const char* column : kKeptColumns) rs->SetField(QLatin1String(column), source.field(column));
    rs->SetField(QStringLiteral("FilePath"), filePath);
    rs->SetField(QStringLiteral("StoreType"), storeType);
    // A given volume name or label replaces the source's; an empty one leaves it standing.
    rs->SetField(QStringLiteral("VolName"),
                 target.volName.isEmpty() ? source.field("VolName") : QVariant(target.volName));
    rs->SetField(QStringLiteral("Label"),
                 target.label.isEmpty() ? source.field("Label") : QVariant(target.label));
    // These flags and Status describe the item's life in its own database, so the copy starts
    // afresh instead of inheriting them.
    for (const char* column : {"Published", "Migrated", "Archived", "Restored"})
        rs->SetField(QLatin1String(column), QStringLiteral("No"));
    rs->SetField(QStringLiteral("Status"), statusbit::Registered);
    rs->SetField(QStringLiteral("ObjectContainer"), step.container);
    rs->Update();
    return true;
}

// Opens and reads nothing. A null targetDb is accepted: read() then returns nullptr and write() an
// empty result.
PublishCopier::PublishCopier(dao::DatabasePtr targetDb, QString targetDbPath, QString volName, QString label)
    : d_(std::make_unique<Private>()) {
    d_->target =
        PublishTarget{std::move(targetDb), std::move(targetDbPath), std::move(volName), std::move(label)};
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
PublishCopier::~PublishCopier() = default;

void PublishCopier::readAhead(const QList<qint32>& ids) {
    // Cleared before the checks, so a call with no ids or without a current database still ends
    // the previous batch.
    d_->ahead.clear();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db || ids.isEmpty()) return;
    const dao::RecordsetPtr rs = RunComposed(
        db, {selectObjectsIn(QStringLiteral("pIds")), {{QStringLiteral("pIds"), dao::IdListText(ids)}}});
    for (; !rs->IsEOF(); rs->MoveNext())
        d_->ahead.insert(rs->Field(QStringLiteral("ObjectID")).toInt(), SourceRow::read(*rs));
}

void PublishCopier::forget() {
    d_->ahead.clear();
    d_->table.reset();
}

// Runs both halves on the calling thread; a null from read() becomes an empty result.
ItemOpResult PublishCopier::copy(const ObjectRecord& row, const QString& objectType, const QString& container,
                                 const QString& filePath) {
    const std::shared_ptr<const Rows> rows = read(row, objectType, container, filePath);
    return rows ? write(*rows) : ItemOpResult{};
}

std::shared_ptr<const PublishCopier::Rows> PublishCopier::read(const ObjectRecord& row,
                                                               const QString& objectType,
                                                               const QString& container,
                                                               const QString& filePath) {
    // Beyond this check the target database is not touched here; only its path is used. Queries to
    // it belong to write(), which may run on another thread.
    if (!d_->target.db) return nullptr;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return nullptr;
    auto out = std::make_shared<Rows>();
    out->storeType = GetDriveTypeName(d_->target.path);
    ObjectRecord from = row;
    from.ObjectType = objectType;  // the caller's word decides how it is copied
    // Numbered from 0: the target's next number is added as the rows are written.
    CopyPlan plan(db, 0);
    plan.add(from, container.isEmpty() ? row.ObjectContainer : container);
    for (const CopyStep& step : plan.steps()) {
        std::optional<SourceRow> source = d_->source(db, step.source);
        // The numbers are already fixed by the plan, so a source row that has gone leaves a gap in
        // the target's ObjectIDs and shifts no other copy.
        if (!source) continue;
        QString place;
        // The stored row's type decides the path. An electronic file gets the given filePath or
        // its own path, resolved against the current database and cut after the drive; an internet
        // link keeps its text unchanged. For other types the path stays empty, which makes
        // publishEntry seek a reference's master by name.
        if (!step.folder) {
            const QString type = source->field("ObjectType").toString();
            const QString stored = source->field("FilePath").toString();
            if (type == QLatin1String(objtype::ElectronicFiles))
                place = !filePath.isEmpty() ? filePath
                                            : GetPathAfterDrive(ResolvePath(dbstate().CurrentDbPath, stored));
            else if (type == QLatin1String(objtype::InternetLinks))
                place = stored;
        }
        out->rows.push_back({step, std::move(*source), place});
    }
    return out;
}

ItemOpResult PublishCopier::write(const Rows& rows) {
    ItemOpResult result;
    const PublishTarget& target = d_->target;
    if (!target.db) return result;
    // One transaction for the whole set: an exception from any row takes back those added before
    // it, and no result is returned.
    InWriteTransaction(target.db, [&] {
        const qint32 next = nextObjectId(target.db);
        for (const Rows::Row& r : rows.rows) {
            CopyStep step = r.step;
            // With a next number of 500, steps 0, 1 and 2 become 500, 501 and 502. If entry 1 only
            // passes its dates to a held master, 501 stays unused and changed lists 500 and 502.
            step.copy += next;
            if (step.folder)
                d_->publishFolder(r.source, step);
            else if (!d_->publishEntry(r.source, step, r.filePath, rows.storeType))
                continue;
            result.changed << step.copy;
        }
    });
    return result;
}

ItemOpResult PasteCopiedItems(const QList<SelectedItem>& items, const QString& targetContainer) {
    ItemOpResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    // The reads sit inside the transaction with the writes, so the names found taken and the next
    // ObjectID still hold when the rows are inserted.
    InWriteTransaction(db, [&] {
        const std::optional<QString> target = TargetPath(db, targetContainer, result);
        // Leaves only the lambda: the announcement below still runs, finds no changed rows and
        // sends nothing.
        if (!target) return;
        const CommandRows read = ReadCommandRows(db, NamedObjects(items));
        result.missing = read.missing;
        CopyPlan plan(db, nextObjectId(db));
        QList<qint32> ids;
        ids.reserve(read.rows.size());
        for (const ObjectPlace& row : read.rows) ids << row.ObjectID;
        // Names in the target, and those this paste puts there, in one query for the command.
        QSet<QString> taken = NamesTakenIn(db, *target, ids);
        for (const ObjectPlace& row : read.rows) {
            // Checked before the name, so a refused item does not reserve its name against a later
            // one.
            if (const QString why = RefusalFor(row, *target, QStringLiteral("copy")); !why.isEmpty()) {
                result.refused << why;
                continue;
            }
            const QString name = NameKey(row.ObjectName);
            // Since names join the set as they are planned, two clipboard items called "Plan" from
            // different folders give one copy: the first is planned, the second goes to skipped.
            if (taken.contains(name)) {
                result.skipped << row.ObjectID;
                continue;
            }
            taken.insert(name);
            plan.add(row, *target);
        }
        // Reached with no steps when the items were missing, refused or skipped; the result still
        // carries those lists to the caller.
        if (plan.steps().isEmpty()) return;
        writeWithin(db, plan.steps());
        result.changed = copiesOf(plan.steps());
    });
    announceCopies(result);
    return result;
}

ItemOpResult CopyObjectTree(qint32 objectId, const QString& objectType, bool publishing,
                            const QString& container, const QString& targetDbPath, const QString& connect,
                            const QString& volName, const QString& label) {
    ItemOpResult result;
    const bool within = targetDbPath == dbstate().CurrentDbPath;
    // An empty container stands for the source's own, which within one database would file the
    // item a second time beside itself.
    if (within && container.isEmpty()) return result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return result;
    ObjectRecord source = *row;
    source.ObjectType = objectType;  // the caller's word decides how it is copied
    const QString into = container.isEmpty() ? row->ObjectContainer : container;
    // Publishing into the current database does not end here: it goes on to PublishCopier, with
    // the same connection as source and target.
    if (within && !publishing) {
        InWriteTransaction(db, [&] {
            CopyPlan plan(db, nextObjectId(db));
            plan.add(source, into);
            writeWithin(db, plan.steps());
            result.changed = copiesOf(plan.steps());
        });
        announceCopies(result);
        return result;
    }
    // Reuses the open connection when the target is the current database; otherwise the connection
    // opened here lasts for this one copy.
    const dao::DatabasePtr targetDb =
        within ? db : dao::DBEngine::OpenDatabase(targetDbPath, false, false, connect);
    if (!targetDb) return result;
    result = PublishCopier(targetDb, targetDbPath, volName, label).copy(source, objectType, into);
    // The changed numbers are ObjectIDs of the target. Announced for another database, they would
    // point at unrelated rows of the current one.
    if (within) announceCopies(result);
    return result;
}

// Reads the row by its ObjectID and hands over to the overload below. Nothing is announced, as the
// target is not the current database.
ItemOpResult CopyObjectTree(qint32 objectId, const QString& objectType, const QString& container,
                            const dao::DatabasePtr& targetDb, const QString& targetDbPath,
                            const QString& volName, const QString& label) {
    ItemOpResult result;
    if (!targetDb || targetDbPath == dbstate().CurrentDbPath) return result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return result;
    return CopyObjectTree(*row, objectType, container, targetDb, targetDbPath, volName, label);
}

ItemOpResult CopyObjectTree(const ObjectRecord& row, const QString& objectType, const QString& container,
                            const dao::DatabasePtr& targetDb, const QString& targetDbPath,
                            const QString& volName, const QString& label) {
    if (!targetDb || targetDbPath == dbstate().CurrentDbPath) return {};
    // The copier lives for this call only, so the target's table and master query are set up anew
    // each time; a long run keeps one PublishCopier instead.
    return PublishCopier(targetDb, targetDbPath, volName, label).copy(row, objectType, container);
}

}  // namespace klv
