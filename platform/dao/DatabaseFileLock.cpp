/*
 * Opens a private SQLite connection and leaves a transaction open on it: that transaction is the
 * lock, and the destructor's rollback ends it. A failed constructor closes the handle itself, as
 * no destructor runs then.
 */
#include "platform/dao/DatabaseFileLock.h"

#include <sqlite3.h>

#include <QFile>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/SqliteErrors.h"

namespace dao {

namespace {

bool isSqliteFile(const QString& path) {
    // The explicit length keeps the header's closing zero byte in the comparison.
    return detail::Connection::fileHead(path, 16) == QByteArray("SQLite format 3\0", 16);
}

}  // namespace

DatabaseFileLock::DatabaseFileLock(const QString& path) {
    if (!isSqliteFile(path)) return;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, detail::Connection::busyTimeout());
        // A file we may only read: a read transaction at least keeps every writer from committing.
        const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
        // BEGIN alone locks nothing; the SELECT's read takes the shared lock.
        rc = sqlite3_exec(db_, readOnly ? "BEGIN; SELECT count(*) FROM sqlite_master" : "BEGIN EXCLUSIVE",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) return;
    // The low byte is the primary code: extended 261 gives 5, SQLITE_BUSY.
    const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    // A failed open can leave a handle too.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (busy)
        throw DaoError(jet::Locked,
                       QStringLiteral("The database '%1' is in use by another program.").arg(path));
    detail::raiseFor(nullptr, rc, path);
}

DatabaseFileLock::~DatabaseFileLock() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

}  // namespace dao
