#include "DaoTestSupport.h"

#include <sqlite3.h>

#include <QFile>
#include <cstring>

#include "platform/dao/JetText.h"
#include "platform/dao/Workspace.h"

using namespace dao;

namespace daotest {

TableDef objectTable() {
    TableDef t;
    t.name = "Object";
    auto f = [&t](const char* n, DataType type, int size = 0, bool zl = false) {
        t.fields << FieldDef{QString::fromLatin1(n), type, size, zl};
    };
    f("ObjectID", DataType::Long);
    f("MasterID", DataType::Long);
    f("ObjectType", DataType::Text);
    f("ObjectName", DataType::Text, 255);
    f("ObjectContainer", DataType::Text);
    f("RegisteredOn", DataType::Date);
    f("Keywords", DataType::Text, 255, true);
    f("Description", DataType::Memo, 0, true);
    f("Creator", DataType::Text, 50, true);
    f("Password", DataType::Text, 50, true);
    f("Migrated", DataType::Text, 4, true);
    f("Status", DataType::Integer);
    f("Archived", DataType::Text, 4, true);
    f("Restored", DataType::Text, 0, true);
    f("Published", DataType::Text, 4, true);
    f("Favourite", DataType::Text, 4, true);
    f("Modified", DataType::Date);
    f("LastAccessed", DataType::Date);
    f("FilePath", DataType::Text, 0, true);
    f("Type", DataType::Text, 255);
    f("Arguments", DataType::Text, 255, true);
    f("VolName", DataType::Text, 20, true);
    f("Label", DataType::Text, 255, true);
    f("StoreType", DataType::Text, 50, true);
    f("VersionNo", DataType::Integer);
    f("CheckedOut", DataType::Boolean);
    f("CheckedToWhom", DataType::Text, 50, true);
    f("AddressTo", DataType::Text, 0, true);
    f("AddressedBy", DataType::Text, 0, true);
    f("ObjDate1", DataType::Date);
    f("ObjDate2", DataType::Date);
    t.indexes << IndexDef{"ObjectID", {"ObjectID"}, true, true}
              << IndexDef{"UniqIndex", {"ObjectID"}, false, true}
              << IndexDef{"ObjectContainer", {"ObjectContainer"}, false, false};
    return t;
}

TableDef migrationTable() {
    TableDef t;
    t.name = "Migration";
    t.fields << FieldDef{"ObjectID", DataType::Long} << FieldDef{"Source", DataType::Text, 255}
             << FieldDef{"Destination", DataType::Text, 255} << FieldDef{"ArchMigDate", DataType::Date}
             << FieldDef{"Label", DataType::Text, 100, true} << FieldDef{"VolName", DataType::Text, 50, true}
             << FieldDef{"Version", DataType::Text, 0, true} << FieldDef{"Type", DataType::Text, 1};
    t.indexes << IndexDef{"NewIndex", {"version", "ObjectID", "Type"}, false, true};
    return t;
}

sqlite3* openRaw(const QString& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(raw);
    }
    sqlite3_create_collation(raw, "JETCI", SQLITE_UTF8, nullptr,
                             [](void*, int na, const void* a, int nb, const void* b) {
                                 return jettext::compareUtf8(static_cast<const unsigned char*>(a), na,
                                                             static_cast<const unsigned char*>(b), nb);
                             });
    return raw;
}

void leaveHotJournal(const QString& path, const QString& sql) {
    const QString image = path + ".crash";
    sqlite3* raw = openRaw(path);
    // A cache of a few pages spills while the change is still open.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA cache_size = 2; BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    // What a crash at this moment would leave on disk.
    QFile::remove(image);
    QFile::remove(image + "-journal");
    ASSERT_TRUE(QFile::copy(path, image));
    ASSERT_TRUE(QFile::copy(path + "-journal", image + "-journal"));
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(image, path));
    ASSERT_TRUE(QFile::rename(image + "-journal", path + "-journal"));
}

QString expectDaoError(int number, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const DaoError& e) {
        EXPECT_EQ(e.number(), number) << e.description().toStdString();
        return e.description();
    }
    ADD_FAILURE() << "expected DaoError " << number;
    return QString();
}

void DaoFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    dbPath = dir.filePath("test.klv");
    db = DBEngine::CreateDatabase(dbPath, DBEngine::kLangGeneral, 34);
    db->AppendTable(objectTable());
    db->AppendTable(migrationTable());
    db->NewPassword("", "Secret42");
}

void DaoFixture::TearDown() {
    if (db) db->Close();
    DBEngine::DefaultWorkspace()->Close();
}

void DaoFixture::addObject(int id, const QString& name, const QVariant& container, const QString& type,
                           const QVariantMap& more) {
    RecordsetPtr rs = db->OpenRecordset("Object");
    rs->AddNew();
    rs->SetField("ObjectID", id);
    rs->SetField("MasterID", id);
    rs->SetField("ObjectName", name);
    rs->SetField("ObjectContainer", container);
    rs->SetField("ObjectType", type);
    for (auto it = more.begin(); it != more.end(); ++it) rs->SetField(it.key(), it.value());
    rs->Update();
    rs->Close();
}

QStringList DaoFixture::names(const RecordsetPtr& rs, const QString& field) {
    QStringList out;
    if (rs->RecordCount() == 0) return out;
    rs->MoveFirst();
    while (!rs->IsEOF()) {
        const QVariant v = rs->Field(field);
        out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        rs->MoveNext();
    }
    return out;
}

}  // namespace daotest
