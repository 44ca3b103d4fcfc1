// SQLite file systems for tests: a file the system will not let us write, a disk that fills up,
// a look at the statement journals that reach the disk, and hooks on a commit's flushes and on locks.
#pragma once

#include <QString>
#include <functional>

namespace daotest {

// While it lives, SQLite opens the file read-only, as it does a file the system will not let it
// write (root may write any file, so tests cannot use permissions).
class ScopedReadOnlyFile {
public:
    explicit ScopedReadOnlyFile(const QString& path);
    ~ScopedReadOnlyFile();
    ScopedReadOnlyFile(const ScopedReadOnlyFile&) = delete;
    ScopedReadOnlyFile& operator=(const ScopedReadOnlyFile&) = delete;
};

// While it lives, a file in the folder that SQLite writes past `bytes` meets a full disk; without a
// folder, each temporary file (one the engine opens without a name) does.
class ScopedFullDisk {
public:
    ScopedFullDisk(const QString& folder, qint64 bytes);
    explicit ScopedFullDisk(qint64 bytes);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
};

// While it lives, counts the statement journals that reach the system's file layer (spilled out
// of memory into a temporary file) and the bytes written to them.
class ScopedStatementJournalWatch {
public:
    ScopedStatementJournalWatch();
    ~ScopedStatementJournalWatch();
    ScopedStatementJournalWatch(const ScopedStatementJournalWatch&) = delete;
    ScopedStatementJournalWatch& operator=(const ScopedStatementJournalWatch&) = delete;

    int files() const;
    qint64 bytes() const;
};

// While it lives, each flush of a file whose name starts with path (the file, its journal) calls
// hook first, on the thread that flushes: a test does something while a commit is under way.
class ScopedFlushHook {
public:
    ScopedFlushHook(const QString& path, std::function<void()> hook);
    ~ScopedFlushHook();
    ScopedFlushHook(const ScopedFlushHook&) = delete;
    ScopedFlushHook& operator=(const ScopedFlushHook&) = delete;
};

// While it lives, each lock asked for on the file at path (SQLITE_LOCK_SHARED and up) calls hook
// first with its level, on the thread that asks: a test acts while a connection waits for a lock.
class ScopedLockHook {
public:
    ScopedLockHook(const QString& path, std::function<void(int)> hook);
    ~ScopedLockHook();
    ScopedLockHook(const ScopedLockHook&) = delete;
    ScopedLockHook& operator=(const ScopedLockHook&) = delete;
};

}  // namespace daotest
