#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

struct sqlite3;

namespace daotest {

inline const QString kConnect = QStringLiteral(";pwd=Secret42");

// The item table with its 31 columns and the two unique indexes on ObjectID.
dao::TableDef objectTable();
dao::TableDef migrationTable();

// Expects fn to throw DaoError with the number; returns the error's description.
QString expectDaoError(int number, const std::function<void()>& fn);

// A plain SQLite handle on the file, as another program would open it, with the file's collation.
sqlite3* openRaw(const QString& path);

// Leaves the file as a writer that died in the middle of sql leaves it: pages of the unfinished
// change written into the file (its cache spilled), the original pages in a hot journal beside it.
void leaveHotJournal(const QString& path, const QString& sql);

// Connections opened while it lives wait only briefly for another's lock.
class ScopedBusyTimeout {
public:
    explicit ScopedBusyTimeout(int ms) : previous_(dao::DBEngine::BusyTimeout()) {
        dao::DBEngine::SetBusyTimeout(ms);
    }
    ~ScopedBusyTimeout() { dao::DBEngine::SetBusyTimeout(previous_); }
    ScopedBusyTimeout(const ScopedBusyTimeout&) = delete;
    ScopedBusyTimeout& operator=(const ScopedBusyTimeout&) = delete;

private:
    int previous_;
};

// A private folder with a fresh database of the item table (and Migration), password set.
class DaoFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Adds an item row through a recordset; unset columns stay Null.
    void addObject(int id, const QString& name, const QVariant& container, const QString& type = "Folder",
                   const QVariantMap& more = {});
    QStringList names(const dao::RecordsetPtr& rs, const QString& field = "ObjectName");

    QTemporaryDir dir;
    QString dbPath;
    dao::DatabasePtr db;
};

}  // namespace daotest
