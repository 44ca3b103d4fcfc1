// Runs a change of several steps as one write transaction.
#pragma once

#include <type_traits>

#include "app/common/HandlerGuard.h"
#include "platform/dao/Database.h"

namespace klv {

// Runs body inside one write transaction that takes the lock at once, so what it reads cannot
// be changed by another process before it writes; committed when body returns, rolled back
// when it throws (the error goes on to the caller). Returns what body returns.
template <typename Body>
auto InWriteTransaction(const dao::DatabasePtr& db, Body&& body) {
    db->BeginTrans(true);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            db->CommitTrans();
        } else {
            auto result = body();
            db->CommitTrans();
            return result;
        }
    } catch (...) {
        Quietly([&] { db->Rollback(); });
        throw;
    }
}

// For a change of very many rows (a folder's subtree renamed): while it lives, the page cache is
// large enough to hold every page the change touches, so the engine need not write pages out
// and sync its journal before the commit; then it is as it was. Memory is only taken as pages
// are read.
class LargeChangeCache {
public:
    explicit LargeChangeCache(const dao::DatabasePtr& db) : db_(db) {
        Quietly([&] {
            before_ = db_->CacheKiB();
            if (before_ < kKiB) db_->SetCacheKiB(kKiB);
        });
    }
    ~LargeChangeCache() {
        if (before_ > 0 && before_ < kKiB) Quietly([&] { db_->SetCacheKiB(before_); });
    }
    LargeChangeCache(const LargeChangeCache&) = delete;
    LargeChangeCache& operator=(const LargeChangeCache&) = delete;

private:
    static constexpr int kKiB = 256 * 1024;
    dao::DatabasePtr db_;
    int before_ = 0;
};

}  // namespace klv
