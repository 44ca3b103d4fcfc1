// SQLite file systems for tests: a file the system will not let us write, a disk that fills up,
// and a look at the statement journals that reach the disk.
#pragma once

#include <QString>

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

}  // namespace daotest
