#include "app/archive/DurableBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/archive/CopyPipeline.h"
#include "app/common/HandlerGuard.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/runs/RunMedia.h"
#include "platform/fso/Fso.h"

namespace klv {

bool TransactionStands(const dao::DatabasePtr& db) {
    if (!db) return false;
    try {
        // A level begun inside a transaction the engine ended is refused.
        db->BeginTrans();
        db->Rollback();
        return true;
    } catch (...) {
        return false;
    }
}

DurableBatch::DurableBatch() : flushing_(std::make_shared<FlushSideBySide>()) {}

DurableBatch::~DurableBatch() {
    if (pending()) Quietly([&] { commit(); });
}

void DurableBatch::open(const dao::DatabasePtr& db) {
    if (db_ && db_ != db) commit();
    if (db_) return;
    db->BeginTrans(true);
    db_ = db;
}

void DurableBatch::add(Entry entry) {
    // Each file's flush starts now and goes on while the run makes the next copies.
    for (const QString& file : entry.files) flushing_->file(file);
    entries_ << std::move(entry);
}

const CatalogueFiles& DurableBatch::catalogueFiles() {
    if (!catalogue_) catalogue_.emplace();
    return *catalogue_;
}

void DurableBatch::reuseLockFiles() {
    if (!reuse_) reuse_ = HeldOffTheWindow(new StoredFileLock::Reuse);
}

void DurableBatch::forgetShared() {
    catalogue_.reset();
    reuse_.reset();
}

void DurableBatch::commit() {
    forgetShared();
    if (!db_) return;
    try {
        // Data first, then each folder once: the names the copies were given are on the medium too.
        // Waited for on a reading thread under the run's stall limit: a medium that does not answer
        // is given up, and the run hears that it did not answer. Not at Stop: this keeps what is
        // complete, and a flush tells no progress however well the medium takes its pages.
        QStringList folders;
        for (const Entry& e : entries_)
            for (const QString& file : e.files)
                if (const QString folder = fso::GetParentFolderName(file); !folders.contains(folder))
                    folders << folder;
        const auto flushed = [flushing = flushing_, folders] {
            flushing->wait();
            for (const QString& folder : folders) flushing->folder(folder);
            flushing->wait();
        };
        try {
            if (!folders.isEmpty() || !flushing_->idle())
                RunWatchedCall(folders.value(0), KeepingWhatIsComplete(watch), flushed);
        } catch (const ReadWasGivenUp&) {
            // Its thread keeps the flushes given up; the batch goes on with none.
            flushing_ = std::make_shared<FlushSideBySide>();
            throw FsoError(fsoerr::DeviceUnavailable,
                           folders.value(0) + QStringLiteral(": the disk did not answer"));
        }
        if (beforeCommit) beforeCommit();
        if (media)
            for (const QString& folder : std::as_const(folders)) media->requireOrNote(folder);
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
    forgetShared();
    const dao::DatabasePtr db = std::move(db_);
    db_.reset();
    Quietly([&] { flushing_->wait(); });
    Quietly([&] { db->Rollback(); });
    const QList<Entry> undone = std::move(entries_);
    entries_.clear();
    for (const Entry& e : undone)
        if (e.rolledBack) Quietly([&] { e.rolledBack(); });
}

}  // namespace klv
