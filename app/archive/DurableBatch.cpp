#include "app/archive/DurableBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "app/common/HandlerGuard.h"
#include "platform/fileio/Fd.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

constexpr int kFlushThreads = 16;

// fsync of a file (data) or a folder (its entries); throws FsoError with the path.
void flush(const QString& path, bool folder) {
    fileio::Fd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (fd.get() < 0) throw FsoErrorFromErrno(errno, path);
    const int done = folder ? ::fsync(fd.get()) : ::fdatasync(fd.get());
    if (done != 0) throw FsoErrorFromErrno(errno, path);
}

// Flushes the paths side by side: the file system then writes their records to its journal
// together instead of once for each file. Throws the first failure.
void flushAll(const QStringList& paths, bool folders) {
    if (paths.size() == 1) return flush(paths.front(), folders);
    std::atomic<int> next{0};
    std::mutex failedLock;
    std::exception_ptr failed;
    const auto work = [&] {
        for (int i; (i = next++) < paths.size();) {
            try {
                flush(paths[i], folders);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failedLock);
                if (!failed) failed = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const int n = std::min<int>(kFlushThreads, int(paths.size())) - 1;
    for (int i = 0; i < n; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace

DurableBatch::DurableBatch(int maxJobs, int maxMsecs) : maxJobs_(maxJobs), maxMsecs_(maxMsecs) {}

DurableBatch::~DurableBatch() {
    if (pending()) Quietly([&] { commit(); });
}

void DurableBatch::open(const dao::DatabasePtr& db) {
    if (db_ && db_ != db) commit();
    if (db_) return;
    db->BeginTrans(true);
    db_ = db;
    opened_.start();
}

void DurableBatch::add(Entry entry) { entries_ << std::move(entry); }

bool DurableBatch::due() const {
    return pending() && (entries_.size() >= maxJobs_ || opened_.elapsed() >= maxMsecs_);
}

void DurableBatch::commit() {
    if (!db_) return;
    try {
        // Data first, then each folder once: the names the copies were given are on the medium too.
        QStringList files;
        QSet<QString> folders;
        for (const Entry& e : entries_)
            for (const QString& file : e.files) {
                files << file;
                folders << fso::GetParentFolderName(file);
            }
        flushAll(files, false);
        flushAll(folders.values(), true);
        if (beforeCommit) beforeCommit();
        db_->CommitTrans();
    } catch (...) {
        rollBack();
        throw;
    }
    db_.reset();
    const QList<Entry> done = std::move(entries_);
    entries_.clear();
    for (const Entry& e : done)
        if (e.committed) e.committed();
}

void DurableBatch::rollBack() {
    const dao::DatabasePtr db = std::move(db_);
    db_.reset();
    Quietly([&] { db->Rollback(); });
    const QList<Entry> undone = std::move(entries_);
    entries_.clear();
    for (const Entry& e : undone)
        if (e.rolledBack) Quietly([&] { e.rolledBack(); });
}

void DurableBatch::StartWriteback(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

}  // namespace klv
