#include "app/database/DbSchema.h"

namespace klv::schema {

namespace {

using dao::DataType;
using dao::FieldDef;
using dao::IndexDef;
using dao::TableDef;

// size 0: the engine's default text width.
FieldDef col(const char* name, DataType type, int size = 0, bool allowZeroLength = false) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.allowZeroLength = allowZeroLength;
    return f;
}

FieldDef text(const char* name, int size, bool allowZeroLength) {
    return col(name, DataType::Text, size, allowZeroLength);
}

IndexDef index(const char* name, QStringList fields, bool primary, bool unique) {
    return IndexDef{QString::fromLatin1(name), std::move(fields), primary, unique};
}

// Non-unique indexes for the columns the explorer, the registration and the reminders
// look rows up by; they change no result.
IndexDef lookup(const char* name, const char* field) {
    return index(name, {QString::fromLatin1(field)}, false, false);
}

}  // namespace

TableDef ObjectTable() {
    TableDef t;
    t.name = QStringLiteral("Object");
    t.fields = {
        col("ObjectID", DataType::Long),
        col("MasterID", DataType::Long),
        text("ObjectType", 0, false),
        text("ObjectName", 255, false),
        text("ObjectContainer", 0, false),
        col("RegisteredOn", DataType::Date),
        text("Keywords", 255, true),
        col("Description", DataType::Memo, 0, true),
        text("Creator", 50, true),
        text("Password", 50, true),
        text("Migrated", 4, true),
        col("Status", DataType::Integer),
        text("Archived", 4, true),
        text("Restored", 0, true),
        text("Published", 4, true),
        text("Favourite", 4, true),
        col("Modified", DataType::Date),
        col("LastAccessed", DataType::Date),
        text("FilePath", 0, true),
        text("Type", 255, false),
        text("Arguments", 255, true),
        text("VolName", 20, true),
        text("Label", 255, true),
        text("StoreType", 50, true),
        col("VersionNo", DataType::Integer),
        col("CheckedOut", DataType::Boolean),
        text("CheckedToWhom", 50, true),
        text("AddressTo", 0, true),
        text("AddressedBy", 0, true),
        col("ObjDate1", DataType::Date),
        col("ObjDate2", DataType::Date),
    };
    t.indexes = {
        index("ObjectID", {QStringLiteral("ObjectID")}, true, true),
        index("UniqIndex", {QStringLiteral("ObjectID")}, false, true),
        lookup("ObjContainerIdx", "ObjectContainer"),
        lookup("ObjMasterIdx", "MasterID"),
        lookup("ObjFilePathIdx", "FilePath"),
        lookup("ObjNameIdx", "ObjectName"),
        lookup("ObjTypeIdx", "Type"),
        lookup("ObjObjectTypeIdx", "ObjectType"),
        // A folder's folders, and its items of one kind, in name order straight from the index.
        index("ObjTypeContainerNameIdx",
              {QStringLiteral("ObjectType"), QStringLiteral("ObjectContainer"), QStringLiteral("ObjectName")},
              false, false),
        // The distinct places of memos of one subtype, a seek each.
        index("ObjTypeSubtypePathIdx",
              {QStringLiteral("ObjectType"), QStringLiteral("Type"), QStringLiteral("FilePath")}, false,
              false),
    };
    return t;
}

TableDef MigrationTable() {
    TableDef t;
    t.name = QStringLiteral("Migration");
    t.fields = {
        col("ObjectID", DataType::Long),  text("Source", 255, false),
        text("Destination", 255, false),  col("ArchMigDate", DataType::Date),
        text("Label", 100, true),         text("Storetype", 50, false),
        text("Attributes", 50, false),    text("UniqueName", 50, true),
        col("Status", DataType::Integer), text("VolName", 50, true),
        text("Version", 0, true),         text("Comment", 0, true),
        text("Type", 1, false),
    };
    t.indexes = {
        index("NewIndex", {QStringLiteral("version"), QStringLiteral("ObjectID"), QStringLiteral("Type")},
              false, true),
        lookup("MigObjectIdx", "ObjectID"),
    };
    return t;
}

TableDef UserTabTable() {
    TableDef t;
    t.name = QStringLiteral("UserTab");
    t.fields = {text("LoginName", 20, true), LoginPasswordField()};
    return t;
}

// Wide enough for a salted digest, not only for the short checksum older files kept.
FieldDef LoginPasswordField() { return text("LoginPassword", kLoginPasswordWidth, true); }

TableDef AnnotationTable() {
    TableDef t;
    t.name = QStringLiteral("Annotation");
    t.fields = {
        col("ObjectID", DataType::Long),
        col("AnnoID", DataType::Long),
        col("AnnoCreation", DataType::Date),
        col("AnnoModification", DataType::Date),
        col("Annotation", DataType::Memo, 0, false),
    };
    t.indexes = {lookup("AnnoObjectIdx", "ObjectID"), lookup("AnnoIdIdx", "AnnoID")};
    return t;
}

TableDef CustomTable() {
    TableDef t;
    t.name = QStringLiteral("Custom");
    t.fields = {text("ParamName", 0, false), text("ParamValue", 0, false)};
    t.indexes = {index("ParamName", {QStringLiteral("ParamName")}, false, true)};
    return t;
}

TableDef ScanDirsTable() {
    TableDef t;
    t.name = QStringLiteral("ScanDirs");
    t.fields = {
        col("ObjectID", DataType::Long),
        col("MasterID", DataType::Long),
        text("ObjectType", 0, false),
        text("ObjectName", 255, false),
        col("RegisteredOn", DataType::Date),
        col("Modified", DataType::Date),
        col("LastScanned", DataType::Date),
        col("NextScanned", DataType::Date),
        text("FilePath", 0, false),
        text("VolName", 20, true),
        text("Label", 255, true),
        col("AutoScan", DataType::Byte),
        text("Type", 255, true),
        col("ObjDate1", DataType::Date),
        col("ObjDate2", DataType::Date),
    };
    t.indexes = {
        index("ObjectID", {QStringLiteral("ObjectID")}, true, true),
        index("UniqIndex", {QStringLiteral("ObjectID")}, false, true),
    };
    return t;
}

TableDef GKeywordsTable() {
    TableDef t;
    t.name = QStringLiteral("GKeywords");
    t.fields = {text("GKeyword", 0, false)};
    return t;
}

TableDef AssociateTable() {
    TableDef t;
    t.name = QStringLiteral("Associate");
    t.fields = {col("PObjID", DataType::Long), col("AObjID", DataType::Long), text("AType", 32, false)};
    // The explorer marks a folder's associated items, and deleting an item drops its associations,
    // by either side.
    t.indexes = {lookup("AssocPObjIdx", "PObjID"), lookup("AssocAObjIdx", "AObjID")};
    return t;
}

const QStringList& KnownTables() {
    static const QStringList names = {
        QStringLiteral("Object"),     QStringLiteral("Migration"), QStringLiteral("UserTab"),
        QStringLiteral("Annotation"), QStringLiteral("Custom"),    QStringLiteral("ScanDirs"),
        QStringLiteral("GKeywords"),  QStringLiteral("Associate"),
    };
    return names;
}

QList<dao::TableDef> KnownTableDefs() {
    return {ObjectTable(), MigrationTable(), UserTabTable(),   AnnotationTable(),
            CustomTable(), ScanDirsTable(),  GKeywordsTable(), AssociateTable()};
}

QString KnownTableName(const QString& name) {
    for (const QString& known : KnownTables()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) return known;
    }
    return QString();
}

}  // namespace klv::schema
