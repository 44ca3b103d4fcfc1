#include "app/database/dbclass.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/DbSchema.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "app/database/logins/UserLogins.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCabinet = QString::fromLatin1(objtype::Cabinet);
const QString kFolder = QString::fromLatin1(objtype::Folder);
// The source the error boxes name.
const QString kSource = QStringLiteral("dbclass");

dbclass::YieldHook& yieldHook() {
    static dbclass::YieldHook hook;
    return hook;
}

void yieldNow() {
    if (yieldHook()) {
        yieldHook()();
    } else {
        QCoreApplication::processEvents();
    }
}

// A folder that cannot be made because an item of that name lies in its place.
struct ContainerClash {
    QString text;
};

// The ContainerPath of a cabinet or folder row: a cabinet's name and "\", a folder's
// container, name and "\".
QString containerPathOf(const ObjectRecord& row) {
    if (row.ObjectType == kCabinet) return row.ObjectName + QLatin1Char('\\');
    return row.ObjectContainer + row.ObjectName + QLatin1Char('\\');
}

ObjectRecord parentRow(const dao::DatabasePtr& db, qint32 parent) {
    std::optional<ObjectRecord> row = ReadObjectByID(db, parent);
    if (!row) {
        throw dao::DaoError(dao::jet::NoCurrentRecord,
                            QStringLiteral("No cabinet or folder with the ObjectID %1.").arg(parent),
                            kSource);
    }
    return *row;
}

// The cabinet of that name, or the cabinet or folder of that name in the container; an
// item of that name there is a clash, never a container.
qint32 findContainer(const dao::DatabasePtr& db, bool cabinet, const QString& container,
                     const QString& name) {
    if (cabinet) {
        // Cabinet rows hold no container value.
        dao::RecordsetPtr rs =
            RunParamQuery(db,
                          QStringLiteral("PARAMETERS [pObjName] string;select * from Object "
                                         "where ObjectName = [pObjName] and ObjectType = "
                                         "\"Cabinet\" and ObjectContainer is null"),
                          {name});
        return rs->IsEOF() ? 0 : ReadObjectRecord(*rs).ObjectID;
    }
    dao::RecordsetPtr rs = QueryObjectsByContainerAndName(db, container, name, QString());
    const ObjectColumns columns(*rs);
    bool clash = false;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord row = columns.read(*rs);
        if (IsContainer(row.ObjectType)) return row.ObjectID;
        clash = true;
    }
    if (clash) {
        throw ContainerClash{
            QStringLiteral("An item named \"%1\" already lies in %2, so no folder of that name can "
                           "be made there.")
                .arg(name, container)};
    }
    return 0;
}

// A table made before some of its lookup indexes existed gains them; one that cannot be added now
// (another process holds the file) is added at a later connect.
void addMissingIndexes(const dao::DatabasePtr& db, const dao::TableDef& found, const dao::TableDef& wanted) {
    for (const dao::IndexDef& index : wanted.indexes) {
        const bool there = std::any_of(
            found.indexes.begin(), found.indexes.end(),
            [&](const dao::IndexDef& i) { return i.name.compare(index.name, Qt::CaseInsensitive) == 0; });
        if (!there) Quietly([&] { db->AppendIndex(found.name, index); });
    }
}

qint32 allocateId(const dao::DatabasePtr& db) {
    const qint32 id = GetNextObjectID(db);
    if (id <= 0) {
        throw dao::DaoError(dao::jet::ReservedError, QStringLiteral("The next ObjectID could not be read."),
                            kSource);
    }
    return id;
}

// A new Object row of its own item (MasterID is its ObjectID), registered and modified now,
// waiting for the caller's kind-specific values and Update.
struct NewObjectRow {
    dao::RecordsetPtr rs;
    qint32 id = 0;
    QDateTime now;
};

NewObjectRow addObjectRow(const dao::DatabasePtr& db, const QString& name, const QString& description,
                          const QString& keywords) {
    NewObjectRow row;
    row.id = allocateId(db);
    row.now = Clock::now();
    row.rs = OpenTable(db, QStringLiteral("Object"));
    row.rs->AddNew();
    row.rs->SetField(QStringLiteral("ObjectID"), row.id);
    row.rs->SetField(QStringLiteral("MasterID"), row.id);
    row.rs->SetField(QStringLiteral("ObjectName"), name);
    row.rs->SetField(QStringLiteral("RegisteredOn"), row.now);
    row.rs->SetField(QStringLiteral("Modified"), row.now);
    row.rs->SetField(QStringLiteral("Description"), description);
    row.rs->SetField(QStringLiteral("Keywords"), keywords);
    return row;
}

// The Custom table with the version row, in the caller's transaction.
void addVersionTable(const dao::DatabasePtr& db) {
    db->AppendTable(schema::CustomTable());
    dao::RecordsetPtr rs = OpenTable(db, QStringLiteral("Custom"));
    rs->AddNew();
    rs->SetField(QStringLiteral("ParamName"), QString::fromLatin1(schema::kVersionParam));
    rs->SetField(QStringLiteral("ParamValue"), QString::fromLatin1(schema::kVersion));
    rs->Update();
    rs->Close();
}

// The box a failed creation shows.
void showCreateError(long long number, const QString& description) {
    Quietly([&] {
        MsgBox(QStringLiteral("Error ") + NumberWithSign(number) + QStringLiteral(" -  ") + description +
                   QStringLiteral("."),
               MsgButtons::OK, MsgIcon::Critical);
    });
}

}  // namespace

dbclass::YieldHook dbclass::setYieldHook(YieldHook hook) {
    YieldHook previous = std::move(yieldHook());
    yieldHook() = std::move(hook);
    return previous;
}

void dbclass::createDB(const QString& path) {
    DbState& s = dbstate();
    const QString previous = s.CurrentDbPath;
    // A file that was there before the call is never deleted by the clean-up.
    const bool existed = QFileInfo::exists(path);
    dao::DatabasePtr db;
    auto cleanUp = [&] {
        if (db) Quietly([&] { db->Close(); });
        db.reset();
        if (s.CurrentDbPath == path) CloseCurrentDatabase();
        if (!existed) DeleteDatabaseFiles(path);
        if (!previous.isEmpty() && s.CurrentDbPath != previous) OpenKlvDatabase(previous);
    };
    try {
        db = dao::DBEngine::CreateDatabase(path, QString::fromLatin1(dao::DBEngine::kLangGeneral),
                                           schema::kCreateOptions);
        // The tables, the version row and the password in one commit: each commit waits for the
        // medium, and a failure leaves nothing of them.
        db->BeginTrans(true);
        for (const dao::TableDef& table : {schema::ObjectTable(), schema::MigrationTable(),
                                           schema::UserTabTable(), schema::AnnotationTable()}) {
            yieldNow();
            db->AppendTable(table);
            yieldNow();
        }
        addVersionTable(db);
        db->NewPassword(QString(), DatabasePassword());
        db->CommitTrans();
        db->Close();
        db.reset();

        // Adds ScanDirs, a step that reports its own failure; the new file is current meanwhile.
        if (!ValidateDbVersion(path, DatabaseConnectText(), QString::fromLatin1(schema::kVersion))) {
            // The open routine has said why; a half-made file is not kept.
            cleanUp();
            return;
        }
        if (!previous.isEmpty()) OpenKlvDatabase(previous);
        yieldNow();
    } catch (const dao::DaoError& e) {
        showCreateError(e.number(), e.description());
        cleanUp();
    } catch (const std::exception& e) {
        showCreateError(dao::jet::ReservedError, QString::fromUtf8(e.what()));
        cleanUp();
    }
}

bool dbclass::ValidateDbVersion(const QString& path, const QString& connect, const QString& version) {
    DbState& s = dbstate();
    s.ScanDirsTableFound = false;
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return false;
    const bool readOnly = s.DbReadOnly || db->ReadOnly();
    const QList<dao::TableDef> tables = db->TableDefs();

    // The version first, so a database of another version is refused before anything of it
    // is changed.
    bool hasCustom = false;
    bool matched = false;
    for (const dao::TableDef& t : tables) {
        if (t.name != QLatin1String("Custom")) continue;
        hasCustom = true;
        dao::RecordsetPtr rs = RunParamQuery(
            db,
            QStringLiteral(
                "PARAMETERS [pParamName] string;select * from custom where ParamName = [pParamName]"),
            {QString::fromLatin1(schema::kVersionParam)});
        if (!rs->IsEOF()) {
            const QVariant value = rs->Field(QStringLiteral("ParamValue"));
            if (value.isNull() || value.toString() != version) return false;
            matched = true;
        }
    }

    // Upgrades of older files; a database opened read-only is used as it is.
    for (const dao::TableDef& t : tables) {
        if (t.name == QLatin1String("UserTab") && !readOnly) {
            // A missing or 20-wide LoginPassword cannot hold a salted digest; nothing
            // happens once the column is wide.
            WidenLoginPasswordColumn(db);
        } else if (t.name == QLatin1String("ScanDirs")) {
            s.ScanDirsTableFound = true;
        } else if (t.name == QLatin1String("Associate") && !readOnly) {
            addMissingIndexes(db, t, schema::AssociateTable());
        } else if (t.name == QLatin1String("Object") && !readOnly) {
            // Once per older file: the explorer reads a folder's first rows along the index of
            // type, container and name.
            addMissingIndexes(db, t, schema::ObjectTable());
        }
    }
    if (!s.ScanDirsTableFound && !readOnly) s.ScanDirsTableFound = AddScanDirsTable(path, connect);
    if (matched || hasCustom || readOnly) return true;

    // A file made before the version row existed gains it; a failure here changes nothing
    // the caller needs.
    Quietly([&] {
        db = OpenKlvDatabase(path);
        if (!db) return;
        InWriteTransaction(db, [&] { addVersionTable(db); });
    });
    return true;
}

bool dbclass::AddScanDirsTable(const QString& path, const QString& connect) {
    (void)connect;  // the open routine always passes the database connect text
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return false;
    try {
        yieldNow();
        db->AppendTable(schema::ScanDirsTable());
        return true;
    } catch (const std::exception&) {
        ReportCurrentException(kSource);
    }
    return false;
}

qint32 dbclass::CreateContainer(const QString& path, qint32 parent, const QString& name,
                                const QString& description, const QString& keywords) {
    try {
        dao::DatabasePtr db = OpenKlvDatabase(path);
        if (!db) return 0;
        const bool cabinet = parent == 0;
        QString container;
        if (!cabinet) {
            const ObjectRecord p = parentRow(db, parent);
            if (!IsContainer(p.ObjectType)) {
                throw ContainerClash{
                    QStringLiteral("\"%1\" is not a cabinet or folder and cannot hold a folder.")
                        .arg(p.ObjectName)};
            }
            container = containerPathOf(p);
        }
        if (const qint32 found = findContainer(db, cabinet, container, name)) return found;

        qint32 added = 0;
        const qint32 id = InWriteTransaction(db, [&]() -> qint32 {
            // Another process may have added it since the look above.
            if (const qint32 found = findContainer(db, cabinet, container, name)) return found;
            const NewObjectRow row = addObjectRow(db, name, description, keywords);
            row.rs->SetField(QStringLiteral("Creator"), dbstate().CurrentLoginName);
            row.rs->SetField(QStringLiteral("ObjectType"), cabinet ? kCabinet : kFolder);
            if (!cabinet) row.rs->SetField(QStringLiteral("ObjectContainer"), container);
            row.rs->Update();
            row.rs->Close();
            added = row.id;
            return row.id;
        });
        if (added) AnnounceObjects({added}, ItemChange::Added);
        return id;
    } catch (const ContainerClash& clash) {
        Quietly([&] { MsgBox(clash.text, MsgButtons::OK, MsgIcon::Critical); });
    } catch (const std::exception&) {
        ReportCurrentException(kSource);
    }
    return 0;
}

qint32 dbclass::autoCabID(const QString& path) {
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return 0;
    return GetNextObjectID(db);
}

qint32 dbclass::CreateMiscObject(const QString& path, qint32 parent, const QString& name,
                                 const QString& description, const QString& keywords, const QString& subtype,
                                 const QDateTime& date1, const QDateTime& date2, qint32 reschedule,
                                 const QString& storage) {
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db || parent == 0) return 0;
    const QString container = containerPathOf(parentRow(db, parent));
    const bool timed = HoldsRepeatCode(subtype);
    qint32 added = 0;
    InWriteTransaction(db, [&] {
        const NewObjectRow row = addObjectRow(db, name, description, keywords);
        added = row.id;
        const dao::RecordsetPtr& rs = row.rs;
        rs->SetField(QStringLiteral("LastAccessed"), row.now);
        rs->SetField(QStringLiteral("ObjectType"), QString::fromLatin1(objtype::Memo));
        rs->SetField(QStringLiteral("ObjectContainer"), container);
        rs->SetField(QStringLiteral("Type"), subtype);
        rs->SetField(QStringLiteral("ObjDate1"), date1);
        rs->SetField(QStringLiteral("ObjDate2"), date2);
        for (const char* column : {"Migrated", "Archived", "Restored", "Published"})
            rs->SetField(QString::fromLatin1(column), QStringLiteral("No"));
        for (const char* column : {"VolName", "Label", "Arguments"})
            rs->SetField(QString::fromLatin1(column), QString(QLatin1String("")));
        rs->SetField(QStringLiteral("FilePath"), timed ? QString(QLatin1String("")) : storage);
        if (timed) rs->SetField(QStringLiteral("Status"), int(reschedule));
        rs->Update();
        rs->Close();
    });
    AnnounceObjects({added}, ItemChange::Added);
    return 0;
}

ComposedQuery dbclass::LocateQuery(const QString& name, const QString& kind, const QString& subtype,
                                   const QString& container) {
    QString head = QStringLiteral("PARAMETERS [pObjName] string, [pObjType] string");
    QString statement =
        QStringLiteral("Select * from Object where ObjectName = [pObjName] and ObjectType = [pObjType]");
    ComposedQuery q;
    q.bindings = {{QStringLiteral("pObjName"), name}, {QStringLiteral("pObjType"), kind}};
    if (!subtype.isEmpty()) {
        head += QStringLiteral(", [pType] string");
        statement += QStringLiteral("  and Type = [pType]");
        q.bindings.append({QStringLiteral("pType"), subtype});
    }
    if (!container.isEmpty()) {
        head += QStringLiteral(", [pContainer] string");
        statement += QStringLiteral(" and ObjectContainer = [pContainer]");
        q.bindings.append({QStringLiteral("pContainer"), container});
    }
    q.sql = head + QStringLiteral(";") + statement;
    return q;
}

qint32 dbclass::LocateObjectByNameAndType(const QString& path, const QString& name, const QString& kind,
                                          const QString& subtype, const QString& container) {
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return 0;
    dao::RecordsetPtr rs = RunComposed(db, LocateQuery(name, kind, subtype, container));
    if (rs->IsEOF()) return 0;
    const ObjectColumns columns(*rs);
    const qint32 first = columns.read(*rs).ObjectID;
    if (subtype.isEmpty()) return first;
    // The query ignores case; the program's own comparison does not.
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord row = columns.read(*rs);
        if (row.Type == subtype) return row.ObjectID;
    }
    return first;
}

void dbclass::RemoveRecord(const QString& path, qint32 objectId) {
    dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return;
    InWriteTransaction(db, [&] {
        // Annotations and associations hang on the item's number, its master's ObjectID; the
        // row removed may be a reference row of the item.
        qint32 master = objectId;
        // A row without a MasterID (0: no row has that number) is its own item.
        if (const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId); row && row->masterID != 0)
            master = row->masterID;
        ExecuteComposed(
            db, {QStringLiteral("PARAMETERS [pObjID] Long;DELETE * from Object where ObjectID = [pObjID]"),
                 {{QStringLiteral("pObjID"), QVariant(int(objectId))}}});
        // They go once no row of the item is left.
        if (QueryObjectsByMasterID(db, master)->RecordCount() > 0) return;
        const QVariant masterValue = QVariant(int(master));
        if (db->HasTable(QStringLiteral("Annotation"))) {
            ExecuteComposed(
                db, {QStringLiteral(
                         "PARAMETERS [pObjID] Long;DELETE * from Annotation where ObjectID = [pObjID]"),
                     {{QStringLiteral("pObjID"), masterValue}}});
        }
        if (db->HasTable(QStringLiteral("Associate"))) {
            ExecuteComposed(db,
                            {QStringLiteral("PARAMETERS [pObjID] Long;DELETE * from Associate where PObjID = "
                                            "[pObjID] or AObjID = [pObjID]"),
                             {{QStringLiteral("pObjID"), masterValue}}});
        }
    });
    AnnounceObjects({objectId}, ItemChange::Removed);
}

}  // namespace klv
