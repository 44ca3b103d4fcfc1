#include "app/archive/DurableBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSet>
#include <cerrno>

#include "app/archive/CopyPipeline.h"
#include "app/common/HandlerGuard.h"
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

DurableBatch::DurableBatch() : flushing_(std::make_unique<FlushSideBySide>()) {}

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
    if (!reuse_) reuse_.emplace();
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
        flushing_->wait();
        QSet<QString> folders;
        for (const Entry& e : entries_)
            for (const QString& file : e.files) folders << fso::GetParentFolderName(file);
        for (const QString& folder : std::as_const(folders)) flushing_->folder(folder);
        flushing_->wait();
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
