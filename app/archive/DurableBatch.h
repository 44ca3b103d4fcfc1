// Committing the rows of several jobs together, once the files they name are on the medium.
#pragma once

// A run that copies documents and records each copy in rows writes the rows of several jobs in
// one transaction: each job puts its copy in place, writes its rows inside the batch (a
// savepoint of the batch's transaction, so a job that fails undoes only its own rows) and adds
// the files its rows name, whose flushes start then, side by side, while the run goes on.
// commit() waits for those flushes, flushes each of their folders once, and only then commits, so no
// committed row ever names a file that is not on the medium. A process killed before the commit leaves none
// of the batch's rows; the copies it placed are named by no row. A flush or commit that fails rolls every row
// of the batch back and tells each job, which takes its new copy away again. Runs commit when their loop
// settles a batch (BatchRun: a number of jobs or a while), before they ask the user anything, and before an
// original is removed, so a paused, cancelled or closed run keeps what is complete.

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/FileIdentity.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/dao/Database.h"

namespace klv {

class FlushSideBySide;
class RunMedia;

// Whether the transaction open on db still stands after a statement in it failed: the engine
// may have rolled all of it back by itself (a full disk, say), and then nothing more may be
// written as if it were still there. Never throws.
bool TransactionStands(const dao::DatabasePtr& db);

class DurableBatch {
public:
    // What one job left in the batch.
    struct Entry {
        QStringList files;                 // flushed, with their folders, before the commit
        std::function<void()> committed;   // after the commit (the job's rows are durable)
        std::function<void()> rolledBack;  // the commit failed: none of the job's rows stayed
    };

    DurableBatch();
    // Commits what is pending; a failure then is reported, not thrown.
    ~DurableBatch();
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;

    // Opens the batch's transaction on db when none is open; a job's own write transaction
    // then nests inside it. A batch holds one database: another one commits the pending first.
    void open(const dao::DatabasePtr& db);
    void add(Entry entry);

    bool pending() const { return db_ != nullptr; }

    // Waits for the flushes of the added files, flushes their folders, then commits, then tells each entry.
    // On a failure the transaction is rolled back, each entry is told, and the error is thrown.
    void commit();

    // What the batch's jobs share until it is committed or rolled back: the catalogue's files
    // looked at once, and the lock files of documents let go kept for the next job's lock (each
    // new file is dear on some file systems right after many were removed).
    const CatalogueFiles& catalogueFiles();
    void reuseLockFiles();

    // The run's watch over the wait for the flushes, made on a reading thread: its stall limit
    // ends it, Stop does not.
    ReadWatch watch;
    // For tests: runs after the files are flushed and before the rows are committed.
    std::function<void()> beforeCommit;
    // The run's media: the folder of every file added must still be on its medium when the
    // batch commits, else the batch is rolled back (NumberedError 68).
    RunMedia* media = nullptr;

private:
    void rollBack();
    void forgetShared();

    dao::DatabasePtr db_;
    QList<Entry> entries_;
    // Shared with the wait for its flushes, which a reading thread makes.
    std::shared_ptr<FlushSideBySide> flushing_;
    std::optional<CatalogueFiles> catalogue_;
    // Let go on a reading thread: the files kept lie beside the documents.
    std::shared_ptr<StoredFileLock::Reuse> reuse_;
};

}  // namespace klv
