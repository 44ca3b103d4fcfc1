#include <sqlite3.h>

#include <functional>
#include <memory>

#include <QFileInfo>

#include "DaoTestSupport.h"
#include "TestVfs.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

class EngineRollback : public DaoFixture {
public:
    void add(int id, const QString& description = QString()) {
        RecordsetPtr rs = db->OpenRecordset("Object");
        rs->AddNew();
        rs->SetField("ObjectID", id);
        rs->SetField("ObjectName", QString("Item %1").arg(id));
        if (!description.isNull()) rs->SetField("Description", description);
        rs->Update();
    }

protected:
    // The rows in the file, as another program reads them.
    int rowsInFile() {
        sqlite3* raw = daotest::openRaw(dbPath);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM Object", -1, &s, nullptr);
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return n;
    }
};

// A way the engine ends a transaction by itself; returns the number the failing statement gives.
struct Ending {
    const char* name;
    std::function<int(EngineRollback&, DatabasePtr&)> end;
};

}  // namespace

TEST_F(EngineRollback, OnceTheEngineEndedTheTransactionNothingOfTheBatchIsWrittenAndNoCommitSucceeds) {
    const Ending endings[] = {
        {"a conflict clause",
         [](EngineRollback&, DatabasePtr& d) {
             try {
                 d->Execute("insert or rollback into Object (ObjectID, ObjectName) values (1, 'again')");
             } catch (const DaoError& e) {
                 return e.number();
             }
             return 0;
         }},
        {"a full disk",
         [](EngineRollback& t, DatabasePtr& d) {
             // Pages spill from a small cache and meet the end of the medium in mid-batch.
             d->SetCacheKiB(16);
             try {
                 for (int id = 100; id < 2000; ++id) t.add(id, QString(2000, QChar('a' + id % 26)));
             } catch (const DaoError& e) {
                 return e.number();
             }
             return 0;
         }},
    };
    const daotest::ScopedBusyTimeout brief(100);
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        db->Execute("delete * from Object");
        db->Close();
        {
            const qint64 size = QFileInfo(dbPath).size();
            std::unique_ptr<daotest::ScopedFullDisk> full;
            if (QByteArray(ending.name) == "a full disk")
                full = std::make_unique<daotest::ScopedFullDisk>(dir.path(), size + 64 * 1024);
            db = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
            db->BeginTrans(true);
            add(1);
            add(2);
            const int failed = ending.end(*this, db);
            EXPECT_TRUE(failed == jet::DuplicateKey || failed == jet::DiskFull) << failed;
            ASSERT_TRUE(sqlite3_get_autocommit(db->connection()->db())) << "the engine kept the transaction";
            // The rest of the batch: every write is refused, by every way in.
            expectDaoError(jet::TransactionEnded, [&] { add(3); });
            expectDaoError(jet::TransactionEnded,
                           [&] { db->Execute("insert into Object (ObjectID, ObjectName) values (4, 'x')"); });
            expectDaoError(jet::TransactionEnded, [&] {
                QueryDefPtr q = db->CreateQueryDef("update Object set ObjectName = 'y'");
                q->Execute();
            });
            expectDaoError(jet::TransactionEnded, [&] { db->BeginTrans(); });
            // Refused before it runs: the answer is the same, and at once, while another program
            // holds the file.
            {
                sqlite3* other = daotest::openRaw(dbPath);
                ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
                expectDaoError(jet::TransactionEnded, [&] { add(7); });
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(other);
            }
            // A statement stepped below the layer cannot commit on its own either.
            EXPECT_NE(sqlite3_exec(db->connection()->db(),
                                   "INSERT INTO Object (ObjectID, ObjectName) VALUES (5, 'raw')", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            // The commit is never reported as done.
            expectDaoError(jet::TransactionEnded, [&] { db->CommitTrans(); });
            EXPECT_EQ(db->TransactionLevel(), 1);
            EXPECT_EQ(rowsInFile(), 0);
            // Reads still read what the file holds.
            EXPECT_EQ(db->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 0);
            db->Rollback();
            EXPECT_EQ(db->TransactionLevel(), 0);
            db->Close();
        }
        EXPECT_EQ(rowsInFile(), 0);
        // Once rolled back, the connection writes again.
        db = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
        db->BeginTrans(true);
        add(6);
        db->CommitTrans();
        EXPECT_EQ(rowsInFile(), 1);
    }
}

TEST_F(EngineRollback, EachLevelBegunIsRolledBackBeforeTheConnectionWritesAgain) {
    db->BeginTrans(true);
    add(1);
    db->BeginTrans();
    add(2);
    expectDaoError(jet::DuplicateKey, [&] {
        db->Execute("insert or rollback into Object (ObjectID, ObjectName) values (2, 'again')");
    });
    // The inner level's commit fails, and so does every write, until the outer level is rolled
    // back as well.
    expectDaoError(jet::TransactionEnded, [&] { db->CommitTrans(); });
    db->Rollback();
    EXPECT_EQ(db->TransactionLevel(), 1);
    expectDaoError(jet::TransactionEnded, [&] { add(3); });
    expectDaoError(jet::TransactionEnded, [&] { db->CommitTrans(); });
    db->Rollback();
    EXPECT_EQ(db->TransactionLevel(), 0);
    expectDaoError(jet::NoTransaction, [&] { db->Rollback(); });
    add(4);
    EXPECT_EQ(rowsInFile(), 1);
}
