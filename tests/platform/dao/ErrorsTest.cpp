#include <sqlite3.h>

#include <QFile>
#include <QSaveFile>

#include "DaoTestSupport.h"
#include "TestVfs.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

class Errors : public DaoFixture {};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(Errors, TextWidthAndZeroLengthRules) {
    RecordsetPtr rs = db->OpenRecordset("Object");
    rs->AddNew();
    rs->SetField("ObjectID", 1);
    expectDaoError(jet::FieldTooSmall, [&] { rs->SetField("Creator", QString(51, 'x')); });
    rs->SetField("Creator", QString(50, QChar(0xE4)));  // characters, not bytes
    rs->SetField("ObjectName", "");
    expectDaoError(jet::ZeroLengthNotAllowed, [&] { rs->Update(); });
    rs->SetField("ObjectName", "ok");
    rs->SetField("Keywords", "");  // this column allows ""
    rs->Update();
    // The same rules hold for statements.
    expectDaoError(jet::FieldTooSmall, [&] { db->Execute("update Object set Migrated = 'M-123'"); });
    expectDaoError(jet::ZeroLengthNotAllowed, [&] { db->Execute("update Object set ObjectType = \"\""); });
    expectDaoError(jet::ZeroLengthNotAllowed, [&] {
        db->Execute("insert into Migration (ObjectID, Source, Destination, Type) values (1, '', 'd', 'A')");
    });
    db->Execute("update Object set ObjectType = Null");
}

TEST_F(Errors, DuplicateKeys) {
    addObject(1, "a", "C\\");
    expectDaoError(jet::DuplicateKey, [&] { addObject(1, "b", "C\\"); });
    const char* insert =
        "insert into Migration (ObjectID, Source, Destination, Version, Type) values (1, 's', 'd', "
        "'Ver1', 'A')";
    db->Execute(insert);
    expectDaoError(jet::DuplicateKey, [&] { db->Execute(insert); });
    // The same version, object and kind in another letter case is the same key.
    expectDaoError(jet::DuplicateKey, [&] {
        db->Execute(
            "insert into Migration (ObjectID, Source, Destination, Version, Type) values (1, 's', 'd', "
            "'VER1', 'a')");
    });
    expectDaoError(jet::NullInIndex, [&] { db->Execute("insert into Object (ObjectName) values ('x')"); });
}

TEST_F(Errors, EngineFailuresCarryTheirNumbers) {
    addObject(1, "a", "C\\");
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"select ObjectID from Object, Migration", jet::AmbiguousField},
        {"create table Object (x)", jet::TableExists},
        {"create index [Object!ObjectContainer] on Object (ObjectName)", jet::IndexExists},
        {"alter table Object add column ObjectName text", jet::FieldDefinedTwice},
        {"update Object set rowid = 'x'", jet::TypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        expectDaoError(c.number, [&] {
            if (text.startsWith("select"))
                db->OpenRecordset(text);
            else
                db->Execute(text);
        });
    }
}

TEST_F(Errors, AnExclusiveDatabaseKeepsOthersOutOnceItWrites) {
    db->Close();
    DatabasePtr mine = DBEngine::OpenDatabase(dbPath, true, false, daotest::kConnect);
    EXPECT_TRUE(mine->Exclusive());
    mine->Execute("insert into Object (ObjectID, ObjectName) values (1, 'mine')");
    {
        const daotest::ScopedBusyTimeout brief(50);
        expectDaoError(jet::Locked, [&] { DBEngine::OpenDatabase(dbPath, false, true, daotest::kConnect); });
    }
    mine->Close();
    EXPECT_TRUE(DBEngine::OpenDatabase(dbPath, false, true, daotest::kConnect)->IsOpen());
}

TEST_F(Errors, ReadOnlyDatabase) {
    addObject(1, "a", "C\\");
    db->Close();
    DatabasePtr ro = DBEngine::OpenDatabase(dbPath, false, true, daotest::kConnect);
    EXPECT_TRUE(ro->ReadOnly());
    RecordsetPtr rs = ro->OpenRecordset("Object");
    EXPECT_FALSE(rs->Updatable());
    EXPECT_EQ(rs->Field("ObjectName").toString(), "a");
    expectDaoError(jet::ReadOnly, [&] { rs->Edit(); });
    expectDaoError(jet::ReadOnly, [&] { ro->Execute("delete * from Object"); });
    expectDaoError(jet::ReadOnly, [&] { ro->AppendField("Object", {"Extra", DataType::Long}); });
    expectDaoError(jet::ReadOnly, [&] { ro->NewPassword("Secret42", "x"); });
    ro->Close();
}

TEST_F(Errors, AFileTheSystemWillNotLetUsWriteIsReadOnly) {
    addObject(1, "a", "C\\");
    db->Close();
    const daotest::ScopedReadOnlyFile locked(dbPath);
    DatabasePtr d = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    EXPECT_TRUE(d->ReadOnly());
    RecordsetPtr rs = d->OpenRecordset("Object");
    EXPECT_FALSE(rs->Updatable());
    expectDaoError(jet::ReadOnly, [&] { rs->Edit(); });
    expectDaoError(jet::ReadOnly, [&] { d->Execute("delete * from Object"); });
    d->Close();
}

TEST_F(Errors, FilesThatAreNoDocumentDatabaseAreRefusedAndLeftAlone) {
    db->Close();
    // A text file, an empty file, and another program's SQLite file.
    const QString text = path("notes.klv");
    {
        QSaveFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "just some text, long enough to look like a header of something else "
            "entirely......................");
        ASSERT_TRUE(f.commit());
    }
    const QString empty = path("empty.klv");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString foreign = path("other.sqlite");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(foreign).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE Object(x); INSERT INTO Object VALUES (1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    for (const QString& file : {text, empty, foreign}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = readAll(file);
        expectDaoError(jet::UnrecognizedFormat,
                       [&] { DBEngine::OpenDatabase(file, false, false, daotest::kConnect); });
        expectDaoError(jet::UnrecognizedFormat, [&] { DBEngine::RepairDatabase(file); });
        expectDaoError(jet::UnrecognizedFormat, [&] { DBEngine::CompactDatabase(file, path("copy.klv")); });
        EXPECT_EQ(readAll(file), before);
        EXPECT_FALSE(QFile::exists(file + "-journal"));
    }
    EXPECT_FALSE(QFile::exists(path("copy.klv")));
}

TEST_F(Errors, PasswordAndFileErrors) {
    db->Close();
    expectDaoError(jet::NotValidPassword,
                   [&] { DBEngine::OpenDatabase(dbPath, false, false, ";pwd=wrong"); });
    expectDaoError(jet::NotValidPassword, [&] { DBEngine::OpenDatabase(dbPath); });
    expectDaoError(jet::NotValidPassword,
                   [&] { DBEngine::OpenDatabase(dbPath, false, false, ";pwd=secret42"); });
    DatabasePtr ok = DBEngine::OpenDatabase(dbPath, false, false, ";PWD=Secret42");
    EXPECT_TRUE(ok->IsOpen());
    // The file keeps a digest, never the password itself.
    ok->Close();
    EXPECT_FALSE(readAll(dbPath).contains("Secret42"));
    expectDaoError(jet::FileNotFound, [&] { DBEngine::OpenDatabase(path("missing.klv")); });
    expectDaoError(jet::NotValidPath, [&] { DBEngine::OpenDatabase(dir.path()); });
    expectDaoError(jet::DatabaseExists, [&] { DBEngine::CreateDatabase(dbPath); });
    expectDaoError(jet::NotValidPath, [&] { DBEngine::CreateDatabase(path("no/such/folder/x.klv")); });
}

TEST_F(Errors, ADigestWithAnUnboundedRoundCountMatchesNothing) {
    db->Close();
    // The digest as a file could carry it: a round count that would keep the open busy for hours.
    QString stored;
    {
        sqlite3* raw = daotest::openRaw(dbPath);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(raw, "select value from __klv_system where name = 'pwd'", -1, &s, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        stored = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(raw);
    }
    const QStringList parts = stored.split('$');
    ASSERT_EQ(parts.size(), 4);
    for (const char* rounds : {"2147483647", "99999999999", "0", "-1"}) {
        SCOPED_TRACE(rounds);
        sqlite3* raw = daotest::openRaw(dbPath);
        const QByteArray sql = QString("update __klv_system set value = '%1$%2$%3$%4' where name = 'pwd'")
                                   .arg(parts[0], rounds, parts[2], parts[3])
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        expectDaoError(jet::NotValidPassword,
                       [&] { DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect); });
    }
}

TEST_F(Errors, NewPasswordNeedsTheOldOne) {
    expectDaoError(jet::NotValidPassword, [&] { db->NewPassword("wrong", "Other1"); });
    db->NewPassword("Secret42", "Other1");
    db->Close();
    expectDaoError(jet::NotValidPassword,
                   [&] { DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect); });
    DatabasePtr again = DBEngine::OpenDatabase(dbPath, false, false, ";pwd=Other1");
    again->NewPassword("Other1", "");
    again->Close();
    // Without a password any connect text opens it.
    EXPECT_TRUE(DBEngine::OpenDatabase(dbPath)->IsOpen());
}

// A reader opened beside a connection takes the password it proved only while the file holds the
// digest it was proven against: a password changed since, or another catalogue's proof, is checked
// anew and refused.
TEST_F(Errors, AConnectionBesideAnotherTakesItsProofOnlyForTheDigestItWasProvenAgainst) {
    using detail::Connection;
    db->Close();
    db = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    const Connection::Proof proof = db->connection()->proof();
    const std::shared_ptr<Connection> beside = Connection::openBeside(dbPath, true, proof);
    EXPECT_TRUE(beside->isOpen());
    EXPECT_TRUE(beside->readOnly());
    beside->close();

    // Another catalogue's proof, of another password, opens nothing here.
    const QString other = path("other.klv");
    DBEngine::CreateDatabase(other)->NewPassword("", "Other1");
    const DatabasePtr otherDb = DBEngine::OpenDatabase(other, false, false, ";pwd=Other1");
    expectDaoError(jet::NotValidPassword,
                   [&] { Connection::openBeside(dbPath, true, otherDb->connection()->proof()); });
    // Nor does a proof of a password the file no longer holds.
    db->NewPassword("Secret42", "Other1");
    expectDaoError(jet::NotValidPassword, [&] { Connection::openBeside(dbPath, true, proof); });
    EXPECT_TRUE(Connection::openBeside(dbPath, true, otherDb->connection()->proof())->isOpen());
}

// A statement asks its progress check now and then and ends with 3059 once it answers true; its
// write inside a transaction takes the transaction with it. Nothing may run on the connection
// from within the check.
TEST_F(Errors, AProgressCheckEndsALongStatementAndRefusesStatementsWithinIt) {
    addObject(1, "a", "C\\");
    int asked = 0;
    int refusedWithin = 0;
    db->SetProgressCheck([&] {
        ++asked;
        try {
            db->OpenRecordset("select count(*) from Object");
        } catch (const DaoError& e) {
            if (e.number() == jet::Locked) ++refusedWithin;
        }
        return asked >= 3;
    });
    db->BeginTrans();
    const char* slow =
        "insert into Object (ObjectID, masterID, ObjectName) select 2, 2, 'b' where (with recursive "
        "c(i) as (select 1 union all select i + 1 from c where i < 1000000) select count(*) from c) > 0";
    expectDaoError(jet::Cancelled, [&] { db->Execute(slow); });
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(refusedWithin, 3);
    try {
        db->Rollback();
    } catch (const DaoError&) {
    }
    // Let go, the statement runs to its end.
    db->SetProgressCheck({});
    db->Execute(slow);
    EXPECT_EQ(db->OpenRecordset("select count(*) from Object")->Field(0).toInt(), 2);
}
