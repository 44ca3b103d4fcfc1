// Holding a database file's exclusive lock while the file itself is replaced.
#pragma once

#include <QString>

struct sqlite3;

namespace dao {

// While it lives, no other connection of any process reads or writes the database at path:
// the engine's exclusive lock is held (a journal a dead writer left is played back first). A
// file that another connection keeps busy beyond the busy timeout is refused with 3218
// (DaoError). A file that is not an SQLite database, or is not there, needs no lock: nothing
// is held. A connection that has the file open but is between transactions holds no lock and
// cannot be seen.
class DatabaseFileLock {
public:
    explicit DatabaseFileLock(const QString& path);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

    bool held() const { return db_ != nullptr; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace dao
