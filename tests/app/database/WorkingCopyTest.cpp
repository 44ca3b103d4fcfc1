// Working copies are whole databases: never half of a change another process is making.
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include "support/DbFixture.h"
#include "app/database/WorkingCopy.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

using namespace klv;
using klvtest::DbFixture;

class WorkingCopies : public DbFixture {};

TEST_F(WorkingCopies, AreNeverTakenInTheMiddleOfAChange) {
    const QString file = makeRawDb("db.klv", {});
    {
        dao::DatabasePtr db = rawOpen(file);
        db->Execute("create table T (ID integer, Body longtext)");
        for (int i = 1; i <= 100; ++i)
            db->Execute(QString("insert into T (ID, Body) values (%1, 'old')").arg(i));
        db->Close();
    }
    // Another process is at work: its cache spilled into the file, nothing committed.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size = 2; BEGIN; update T set Body = hex(randomblob(2000))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const int timeout = dao::DBEngine::BusyTimeout();
    dao::DBEngine::SetBusyTimeout(50);
    QString error;
    EXPECT_EQ(CreateWorkingCopy(file, &error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(WorkingCopyFolder()).entryList({"klvdb-*"}, QDir::Files).isEmpty());
    dao::DBEngine::SetBusyTimeout(timeout);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // Once it is done, the copy holds what was committed.
    const QString copy = CreateWorkingCopy(file, &error);
    ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
    dao::DatabasePtr db = rawOpen(copy, true);
    EXPECT_EQ(db->OpenRecordset("select count(*) as n from T where Body = 'old'")->Field("n").toInt(), 100);
    db->Close();
    DeleteWorkingCopy(copy);
}
