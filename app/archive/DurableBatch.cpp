#include "app/archive/DurableBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <cerrno>

#include "app/common/HandlerGuard.h"
#include "platform/fileio/Fd.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// fsync of a file (data) or a folder (its entries); throws FsoError with the path.
void flush(const QString& path, bool folder) {
    fileio::Fd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (fd.get() < 0) throw FsoErrorFromErrno(errno, path);
    const int done = folder ? ::fsync(fd.get()) : ::fdatasync(fd.get());
    if (done != 0) throw FsoErrorFromErrno(errno, path);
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
        QSet<QString> folders;
        for (const Entry& e : entries_)
            for (const QString& file : e.files) {
                flush(file, false);
                folders << fso::GetParentFolderName(file);
            }
        for (const QString& folder : folders) flush(folder, true);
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
