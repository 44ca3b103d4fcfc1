#include "platform/dao/RowIdentity.h"

#include <cstring>

namespace dao::detail {

int RowIdentity::tableId(const char* name) {
    // Rows of one table come in runs: the last name is the likely one.
    if (lastTable_ >= 0 && std::strcmp(tables_[size_t(lastTable_)].constData(), name) == 0) return lastTable_;
    for (size_t i = 0; i < tables_.size(); ++i) {
        if (std::strcmp(tables_[i].constData(), name) == 0) return lastTable_ = int(i);
    }
    tables_.emplace_back(name);
    epochs_.emplace_back();
    return lastTable_ = int(tables_.size() - 1);
}

void RowIdentity::deleted(int table, qint64 rowid) {
    qint64& e = epochs_[size_t(table)][rowid];
    log_.push_back({table, rowid, e, false});
    e = ++seq_;
}

void RowIdentity::inserted(int table, qint64 rowid) { log_.push_back({table, rowid, 0, true}); }

size_t RowIdentity::startStatement(bool inTransaction) {
    if (!inTransaction) log_.clear();
    return log_.size();
}

void RowIdentity::undoTo(size_t mark) {
    while (log_.size() > mark) {
        const Event ev = log_.back();
        log_.pop_back();
        QHash<qint64, qint64>& epochs = epochs_[size_t(ev.table)];
        if (ev.insert) {
            // The row is gone; should the id have named a row before, an earlier deletion in the
            // log brings that epoch back.
            epochs[ev.rowid] = ++seq_;
        } else if (ev.before == 0) {
            epochs.remove(ev.rowid);
        } else {
            epochs[ev.rowid] = ev.before;
        }
    }
}

void RowIdentity::beginLevel(bool outermost) {
    if (outermost) {
        log_.clear();
        levels_.clear();
    }
    levels_.push_back(log_.size());
}

void RowIdentity::releaseLevel() {
    if (!levels_.empty()) levels_.pop_back();
}

void RowIdentity::rollbackLevel() {
    if (levels_.empty()) return;
    undoTo(levels_.back());
    levels_.pop_back();
}

void RowIdentity::rollbackAll() {
    if (!levels_.empty()) undoTo(levels_.front());
    levels_.clear();
    log_.clear();
}

void RowIdentity::commitAll() {
    levels_.clear();
    log_.clear();
}

void RowIdentity::clear() {
    forgetEpochs();
    log_.clear();
    levels_.clear();
}

}  // namespace dao::detail
