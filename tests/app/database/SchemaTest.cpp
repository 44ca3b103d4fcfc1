// Creating a document database and checking and upgrading existing ones.
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <functional>
#include <stdexcept>

#include "app/common/CurrentDatabase.h"
#include "app/database/ConnectDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"

using namespace klv;
using klvtest::DbFixture;

namespace {

// One column as "name type[size][ zl]": T text with its width, M memo, L long, I integer,
// Y byte, B boolean, D date; zl where a zero-length text is allowed.
QString describe(const dao::FieldDef& f) {
    QString out = f.name + ' ';
    switch (f.type) {
        case dao::DataType::Text:
            out += 'T' + QString::number(f.size);
            break;
        case dao::DataType::Memo:
            out += 'M';
            break;
        case dao::DataType::Long:
            out += 'L';
            break;
        case dao::DataType::Integer:
            out += 'I';
            break;
        case dao::DataType::Byte:
            out += 'Y';
            break;
        case dao::DataType::Boolean:
            out += 'B';
            break;
        case dao::DataType::Date:
            out += 'D';
            break;
    }
    if ((f.type == dao::DataType::Text || f.type == dao::DataType::Memo) && f.allowZeroLength) out += " zl";
    return out;
}

QStringList describe(const dao::TableDef& t) {
    QStringList out;
    for (const dao::FieldDef& f : t.fields) out << describe(f);
    return out;
}

// The indexes that make a rule (unique ones), as "name(fields) primary/unique".
QStringList uniqueIndexes(const dao::TableDef& t) {
    QStringList out;
    for (const dao::IndexDef& i : t.indexes) {
        if (!i.unique && !i.primary) continue;
        // Names compare without case, as the engine compares them.
        out << (i.name + '(' + i.fields.join(',') + ')').toLower() + (i.primary ? " primary" : " unique");
    }
    return out;
}

// The fields of the indexes that change no result, each as "field,field" in lower case.
QStringList lookupIndexes(const dao::TableDef& t) {
    QStringList out;
    for (const dao::IndexDef& i : t.indexes)
        if (!i.unique && !i.primary) out << i.fields.join(',').toLower();
    return out;
}

// Associate as files made before its lookup indexes have it.
dao::TableDef bareAssociate() {
    dao::TableDef t = schema::AssociateTable();
    t.indexes.clear();
    return t;
}

const QStringList kObject = {"ObjectID L",
                             "MasterID L",
                             "ObjectType T255",
                             "ObjectName T255",
                             "ObjectContainer T255",
                             "RegisteredOn D",
                             "Keywords T255 zl",
                             "Description M zl",
                             "Creator T50 zl",
                             "Password T50 zl",
                             "Migrated T4 zl",
                             "Status I",
                             "Archived T4 zl",
                             "Restored T255 zl",
                             "Published T4 zl",
                             "Favourite T4 zl",
                             "Modified D",
                             "LastAccessed D",
                             "FilePath T255 zl",
                             "Type T255",
                             "Arguments T255 zl",
                             "VolName T20 zl",
                             "Label T255 zl",
                             "StoreType T50 zl",
                             "VersionNo I",
                             "CheckedOut B",
                             "CheckedToWhom T50 zl",
                             "AddressTo T255 zl",
                             "AddressedBy T255 zl",
                             "ObjDate1 D",
                             "ObjDate2 D"};
const QStringList kMigration = {"ObjectID L",    "Source T255",    "Destination T255", "ArchMigDate D",
                                "Label T100 zl", "Storetype T50",  "Attributes T50",   "UniqueName T50 zl",
                                "Status I",      "VolName T50 zl", "Version T255 zl",  "Comment T255 zl",
                                "Type T1"};
const QStringList kScanDirs = {"ObjectID L",     "MasterID L",     "ObjectType T255", "ObjectName T255",
                               "RegisteredOn D", "Modified D",     "LastScanned D",   "NextScanned D",
                               "FilePath T255",  "VolName T20 zl", "Label T255 zl",   "AutoScan Y",
                               "Type T255 zl",   "ObjDate1 D",     "ObjDate2 D"};

dao::TableDef oneColumnUserTab() {
    dao::TableDef t = schema::UserTabTable();
    t.fields.removeLast();
    return t;
}

// UserTab as older files have it: the password column only 20 wide.
dao::TableDef narrowUserTab() {
    dao::TableDef t = schema::UserTabTable();
    t.fields.last().size = 20;
    return t;
}

}  // namespace

class CreateDb : public DbFixture {};

TEST_F(CreateDb, MakesTheSixTablesWithEveryColumnAndIndex) {
    const QString file = makeDb("new.klv");
    dao::DatabasePtr db = rawOpen(file);
    QStringList tables;
    for (const dao::TableDef& t : db->TableDefs()) tables << t.name;
    tables.sort();
    EXPECT_EQ(tables, QStringList({"Annotation", "Custom", "Migration", "Object", "ScanDirs", "UserTab"}));

    EXPECT_EQ(describe(db->GetTableDef("Object")), kObject);
    EXPECT_EQ(uniqueIndexes(db->GetTableDef("Object")),
              QStringList({"objectid(objectid) primary", "uniqindex(objectid) unique"}));
    EXPECT_EQ(describe(db->GetTableDef("Migration")), kMigration);
    EXPECT_EQ(uniqueIndexes(db->GetTableDef("Migration")),
              QStringList({"newindex(version,objectid,type) unique"}));
    EXPECT_EQ(describe(db->GetTableDef("UserTab")),
              QStringList({"LoginName T20 zl", "LoginPassword T255 zl"}));
    EXPECT_TRUE(db->GetTableDef("UserTab").indexes.isEmpty());
    EXPECT_EQ(
        describe(db->GetTableDef("Annotation")),
        QStringList({"ObjectID L", "AnnoID L", "AnnoCreation D", "AnnoModification D", "Annotation M"}));
    EXPECT_EQ(describe(db->GetTableDef("Custom")), QStringList({"ParamName T255", "ParamValue T255"}));
    EXPECT_EQ(uniqueIndexes(db->GetTableDef("Custom")), QStringList({"paramname(paramname) unique"}));
    EXPECT_EQ(describe(db->GetTableDef("ScanDirs")), kScanDirs);
    EXPECT_EQ(uniqueIndexes(db->GetTableDef("ScanDirs")),
              QStringList({"objectid(objectid) primary", "uniqindex(objectid) unique"}));

    // The version row, and nothing else in the new tables.
    EXPECT_EQ(column(db->OpenRecordset("Custom"), "ParamName"), QStringList{"VersionNo"});
    EXPECT_EQ(column(db->OpenRecordset("Custom"), "ParamValue"), QStringList{"1.0"});
    for (const char* t : {"Object", "Migration", "UserTab", "Annotation", "ScanDirs"})
        EXPECT_EQ(db->OpenRecordset(t)->RecordCount(), 0) << t;
}

TEST_F(CreateDb, TheLaterTablesHaveTheirLayouts) {
    // Made in a file as the keyword list and the associations make them, and read back.
    const QString file = makeRawDb("later.klv", {schema::GKeywordsTable(), schema::AssociateTable()});
    dao::DatabasePtr db = rawOpen(file);
    EXPECT_EQ(describe(db->GetTableDef("GKeywords")), QStringList({"GKeyword T255"}));
    EXPECT_EQ(describe(db->GetTableDef("Associate")), QStringList({"PObjID L", "AObjID L", "AType T32"}));
    EXPECT_TRUE(db->GetTableDef("GKeywords").indexes.isEmpty());
    EXPECT_EQ(lookupIndexes(db->GetTableDef("Associate")), QStringList({"pobjid", "aobjid"}));
    EXPECT_TRUE(uniqueIndexes(db->GetTableDef("Associate")).isEmpty());
    // Neither takes an empty text.
    for (const auto& [table, values] : {std::pair<QString, QVariantMap>{"GKeywords", {{"GKeyword", ""}}},
                                        {"Associate", {{"PObjID", 1}, {"AObjID", 2}, {"AType", ""}}}}) {
        SCOPED_TRACE(table.toStdString());
        try {
            addRow(db, table, values);
            ADD_FAILURE() << "empty text stored";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::jet::ZeroLengthNotAllowed);
        }
    }
}

TEST_F(CreateDb, ColumnRulesHold) {
    dao::DatabasePtr db = rawOpen(makeDb("rules.klv"));
    // "Empty allowed: no" refuses "" and takes Null; sizes are enforced.
    for (const char* column : {"ObjectType", "ObjectName", "ObjectContainer", "Type"}) {
        SCOPED_TRACE(column);
        QVariantMap values{{"ObjectID", 1},
                           {"ObjectType", "Folder"},
                           {"ObjectName", "n"},
                           {"ObjectContainer", "c\\"},
                           {"Type", " "}};
        values.insert(column, "");
        try {
            addRow(db, "Object", values);
            ADD_FAILURE() << "empty text stored";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::jet::ZeroLengthNotAllowed);
        }
    }
    addObject(db, 1, "n", QVariant(), "Cabinet", {{"Keywords", ""}, {"Type", " "}});
    try {
        addObject(db, 2, "n", QVariant(), "Cabinet", {{"VolName", QString(21, 'x')}});
        ADD_FAILURE() << "oversized volume name stored";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::jet::FieldTooSmall);
    }
    addRow(db, "Migration", {{"ObjectID", 4}, {"Version", "Ver1"}, {"Type", "A"}});
    addRow(db, "Migration", {{"ObjectID", 4}, {"Version", "Ver1"}, {"Type", "M"}});
    try {
        addRow(db, "Migration", {{"ObjectID", 4}, {"Version", "ver1"}, {"Type", "A"}});
        ADD_FAILURE() << "second version row stored";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::jet::DuplicateKey);
    }
}

TEST_F(CreateDb, OpensOnlyWithTheConnectText) {
    const QString file = makeDb("pwd.klv");
    ResetDbState();
    for (const QString& connect : {QString(), QString(";pwd=wrong"), QString(";pwd=")}) {
        SCOPED_TRACE(connect.toStdString());
        try {
            dao::DBEngine::OpenDatabase(file, false, false, connect);
            ADD_FAILURE() << "opened without the password";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::jet::NotValidPassword);
        }
    }
    EXPECT_TRUE(rawOpen(file));
    // The password is a setting; its default is the program's value.
    EXPECT_EQ(DatabaseConnectText(), ";pwd=Kp314657MRvd");
}

TEST_F(CreateDb, ThePreviousDatabaseIsCurrentAgain) {
    const QString first = makeDb("first.klv");
    // With none current before, the new one is current.
    EXPECT_EQ(dbstate().CurrentDbPath, first);
    EXPECT_TRUE(HasOpenConnection());
    const dao::DatabasePtr firstDb = dbstate().CurrentDb;

    const QString second = makeDb("second.klv");
    EXPECT_EQ(dbstate().CurrentDbPath, first);
    EXPECT_TRUE(HasOpenConnection());
    EXPECT_EQ(dbstate().CurrentDb->Name(), first);
    // The new file is closed: it can be replaced at once.
    EXPECT_TRUE(QFile::remove(second));
}

TEST_F(CreateDb, AFailureLeavesNoFileAndThePreviousDatabaseCurrent) {
    // The yields: two per table of the first four, one in the ScanDirs step, one at the end.
    struct Case {
        const char* label;
        bool previousCurrent;
        int failingYield;  // 0: none fails
        std::function<void()> fail;
        bool unopenable;  // the new file can be opened only from a working copy, and none can be made
        QStringList messages;
    };
    const auto diskFull = [] { throw dao::DaoError(dao::jet::DiskFull, "Disk full"); };
    const QList<Case> cases = {
        {"engine error half-way", true, 3, diskFull, false, {"Error  3026 -  Disk full."}},
        {"other error half-way",
         true,
         3,
         [] { throw std::runtime_error("out of memory"); },
         false,
         {"Error  3000 -  out of memory."}},
        {"error at the end, none current before", false, 10, diskFull, false, {"Error  3026 -  Disk full."}},
        {"the new file does not open",
         true,
         0,
         nullptr,
         true,
         {"No working copy of " + path("ro/half.klv") +
          " could be made: the temporary folder cannot be used."}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        prompt.clear();
        const QString previous =
            c.previousCurrent ? makeDb(QString("previous-%1.klv").arg(++row)) : QString();
        int calls = 0;
        dbclass::setYieldHook([&] {
            if (++calls == c.failingYield) c.fail();
        });
        QString file = path("half.klv");
        if (c.unopenable) {
            QDir().mkpath(path("ro"));
            file = path("ro/half.klv");
            attributes.setAttributes(file, attr::ReadOnly);
            attributes.setAttributes(path("ro"), attr::ReadOnly);
            QFile blocker(path("blocked"));  // a file where the folder for copies should be
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            SetWorkingCopyFolder(blocker.fileName());
        }
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        dbclass().createDB(file);
        dbclass::setYieldHook({});
        SetWorkingCopyFolder(QString());
        expectMessages(c.messages);
        ASSERT_EQ(prompt.questions().size(), c.messages.size());
        EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
        EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OK);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(file + "-journal"));
        EXPECT_EQ(dbstate().CurrentDbPath, previous);
        EXPECT_EQ(HasOpenConnection(), c.previousCurrent);
    }
}

TEST_F(CreateDb, AFailedScanDirsStepIsReportedAndTheFileKept) {
    const QString previous = makeDb("previous.klv");
    // The yields: two per table of the first four, then one in the ScanDirs step.
    int calls = 0;
    dbclass::setYieldHook([&] {
        if (++calls == 9) throw dao::DaoError(dao::jet::DiskFull, "Disk full.");
    });
    const QString file = path("late.klv");
    prompt.answer(MsgResult::OK);
    dbclass().createDB(file);
    // The ScanDirs step reports its own failure; the new file still gets its version row.
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error #3026: Disk full. reported by "));
    EXPECT_EQ(dbstate().CurrentDbPath, previous);
    dao::DatabasePtr db = rawOpen(file);
    EXPECT_TRUE(db->HasTable("Custom"));
    EXPECT_FALSE(db->HasTable("ScanDirs"));
}

TEST_F(CreateDb, AnExistingFileIsNeitherReplacedNorDeleted) {
    const QString file = path("there.klv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    prompt.answer(MsgResult::OK);
    dbclass().createDB(file);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error  3204 -  "));
    EXPECT_EQ(readAll(file), QByteArray("keep me"));
}

class ValidateVersion : public DbFixture {};

TEST_F(ValidateVersion, AOneColumnUserTabGainsLoginPassword) {
    const QString file =
        makeRawDb("old.klv", {schema::ObjectTable(), oneColumnUserTab(), schema::CustomTable()});
    {
        dao::DatabasePtr db = rawOpen(file);
        addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", "1.0"}});
        addRow(db, "UserTab", {{"LoginName", "ann"}});
        db->Close();
    }
    EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    EXPECT_TRUE(dbstate().ScanDirsTableFound);
    dao::DatabasePtr db = OpenKlvDatabase(file);
    EXPECT_EQ(describe(db->GetTableDef("UserTab")),
              QStringList({"LoginName T20 zl", "LoginPassword T255 zl"}));
    EXPECT_EQ(column(db->OpenRecordset("UserTab"), "LoginName"), QStringList{"ann"});
    EXPECT_TRUE(db->HasTable("ScanDirs"));
    // A second run changes nothing.
    EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    EXPECT_EQ(OpenKlvDatabase(file)->GetTableDef("UserTab").fields.size(), 2);
    expectMessages({});
}

TEST_F(ValidateVersion, AnOldUserTabIsWidenedOnConnectWithItsRowsKept) {
    struct Case {
        const char* label;
        dao::TableDef userTab;
        QList<QVariantMap> rows;
        QStringList passwords;  // LoginPassword afterwards, row by row
    };
    const QList<Case> cases = {
        {"20 wide",
         narrowUserTab(),
         {{{"LoginName", "admin"}}, {{"LoginName", "bob"}, {"LoginPassword", ""}}},
         {"<null>", ""}},
        {"one column",
         oneColumnUserTab(),
         {{{"LoginName", "admin"}}, {{"LoginName", "bob"}}},
         {"<null>", "<null>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDbState();
        const QString file = makeRawDb(QString("old-%1.klv").arg(c.label),
                                       {schema::ObjectTable(), c.userTab, schema::CustomTable()});
        {
            dao::DatabasePtr db = rawOpen(file);
            addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", "1.0"}});
            for (const QVariantMap& row : c.rows) addRow(db, "UserTab", row);
            db->Close();
        }
        ASSERT_TRUE(ConnectDatabase(file, DatabaseConnectText()));
        EXPECT_TRUE(host.events.isEmpty()) << "no login window";
        ResetDbState();
        dao::DatabasePtr db = rawOpen(file, true);
        EXPECT_EQ(describe(db->GetTableDef("UserTab")),
                  QStringList({"LoginName T20 zl", "LoginPassword T255 zl"}));
        EXPECT_EQ(column(db->OpenRecordset("UserTab"), "LoginName"), QStringList({"admin", "bob"}));
        EXPECT_EQ(column(db->OpenRecordset("UserTab"), "LoginPassword"), c.passwords);
        db->Close();

        // Once wide, a later connect leaves the table as it is.
        ASSERT_TRUE(ConnectDatabase(file, DatabaseConnectText()));
        ResetDbState();
        db = rawOpen(file, true);
        EXPECT_EQ(column(db->OpenRecordset("UserTab"), "LoginName"), QStringList({"admin", "bob"}));
        EXPECT_EQ(db->GetTableDef("UserTab").field("LoginPassword")->size, 255);
        db->Close();
    }
    expectMessages({});
}

TEST_F(ValidateVersion, TablesWithoutTheirLookupIndexesGainThemWithTheirRowsKept) {
    // Object as files made before the index of type, container and name had it.
    dao::TableDef olderObject = schema::ObjectTable();
    olderObject.indexes.removeIf([](const dao::IndexDef& i) { return i.fields.size() > 1; });
    const QString file = makeRawDb("assoc.klv", {olderObject, schema::UserTabTable(), bareAssociate()});
    {
        dao::DatabasePtr db = rawOpen(file);
        addRow(db, "Associate", {{"PObjID", 1}, {"AObjID", 2}, {"AType", "None"}});
        addRow(db, "Object",
               {{"ObjectID", 7},
                {"MasterID", 7},
                {"ObjectType", "Memo"},
                {"ObjectName", "Kept"},
                {"Type", "Notes"}});
        db->Close();
    }
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
        dao::DatabasePtr db = OpenKlvDatabase(file);
        EXPECT_EQ(lookupIndexes(db->GetTableDef("Associate")), QStringList({"pobjid", "aobjid"}));
        EXPECT_EQ(column(db->OpenRecordset("select * from Associate where AObjID = 2"), "PObjID"),
                  QStringList{"1"});
        EXPECT_EQ(lookupIndexes(db->GetTableDef("Object")), lookupIndexes(schema::ObjectTable()));
        EXPECT_EQ(column(db->OpenRecordset("select * from Object where ObjectType = 'Memo'"), "ObjectName"),
                  QStringList{"Kept"});
    }
    expectMessages({});
}

TEST_F(ValidateVersion, AFileWithoutCustomGainsTheVersionRow) {
    const QString file = makeRawDb("older.klv", {schema::ObjectTable(), schema::UserTabTable()});
    EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    dao::DatabasePtr db = OpenKlvDatabase(file);
    ASSERT_TRUE(db->HasTable("Custom"));
    EXPECT_EQ(column(db->OpenRecordset("Custom"), "ParamValue"), QStringList{"1.0"});
    EXPECT_EQ(column(db->OpenRecordset("Custom"), "ParamName"), QStringList{"VersionNo"});
    EXPECT_TRUE(db->HasTable("ScanDirs"));
    expectMessages({});
}

TEST_F(ValidateVersion, AnotherVersionIsRefusedAndNotUpgraded) {
    struct Case {
        const char* label;
        QVariant value;
        bool accepted;
    };
    const QList<Case> cases = {{"same", "1.0", true},
                               {"newer", "2.0", false},
                               {"older text", "0.9", false},
                               {"other case", "1.0 ", false},
                               {"null", QVariant(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = makeRawDb(QString("v-%1.klv").arg(c.label),
                                       {schema::ObjectTable(), oneColumnUserTab(), schema::CustomTable()});
        {
            dao::DatabasePtr db = rawOpen(file);
            addRow(db, "Custom", {{"ParamName", "VersionNo"}, {"ParamValue", c.value}});
            db->Close();
        }
        EXPECT_EQ(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"), c.accepted);
        dao::DatabasePtr db = OpenKlvDatabase(file);
        EXPECT_EQ(db->GetTableDef("UserTab").fields.size(), c.accepted ? 2 : 1);
        EXPECT_EQ(db->HasTable("ScanDirs"), c.accepted);
        ResetDbState();
    }
}

TEST_F(ValidateVersion, ACustomTableWithoutTheRowIsLeftAsItIs) {
    const QString file =
        makeRawDb("norow.klv", {schema::ObjectTable(), schema::UserTabTable(), schema::CustomTable()});
    EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    EXPECT_EQ(OpenKlvDatabase(file)->OpenRecordset("Custom")->RecordCount(), 0);
}

TEST_F(ValidateVersion, AForeignSqliteFileIsRefusedAndUnchanged) {
    const QString file = path("foreign.klv");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE Notes(x); INSERT INTO Notes VALUES (1);", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    const QByteArray before = readAll(file);
    prompt.answer(MsgResult::Cancel);
    EXPECT_FALSE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Invalid Database Version. - " + file + "."));
    EXPECT_EQ(readAll(file), before);
    EXPECT_TRUE(dbstate().CurrentDbPath.isEmpty());
}

TEST_F(ValidateVersion, AReadOnlyDatabaseIsUsedWithoutUpgradesOrMessages) {
    const QString file = makeRawDb("ro.klv", {schema::ObjectTable(), oneColumnUserTab(), bareAssociate()});
    const QByteArray before = readAll(file);
    attributes.setAttributes(file, attr::ReadOnly);
    EXPECT_TRUE(dbclass().ValidateDbVersion(file, DatabaseConnectText(), "1.0"));
    EXPECT_TRUE(dbstate().DbReadOnly);
    EXPECT_FALSE(dbstate().ScanDirsTableFound);
    expectMessages({});
    ResetDbState();
    EXPECT_EQ(readAll(file), before);
}

TEST_F(ValidateVersion, AFileThatDoesNotOpenGivesFalse) {
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(dbclass().ValidateDbVersion(path("missing.klv"), DatabaseConnectText(), "1.0"));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error # 3024:"));
}

TEST_F(ValidateVersion, AddScanDirsTableReportsAFailure) {
    const QString file = makeDb("has.klv");
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(dbclass().AddScanDirsTable(file, DatabaseConnectText()));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error #3010: "));
    EXPECT_FALSE(dbclass().AddScanDirsTable(QString(), DatabaseConnectText()));
}
