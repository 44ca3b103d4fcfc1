// Runs a change of several steps as one write transaction.
#pragma once

#include <memory>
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

// While it lives, the page cache of db holds at least kib KiB; then it is as it was. Memory is
// only taken as pages are read. It does not keep db open.
class PageCacheAtLeast {
public:
    PageCacheAtLeast(const dao::DatabasePtr& db, int kib) : db_(db), kib_(kib) {
        Quietly([&] {
            before_ = db->CacheKiB();
            if (before_ < kib_) db->SetCacheKiB(kib_);
        });
    }
    ~PageCacheAtLeast() {
        const dao::DatabasePtr db = db_.lock();
        if (db && db->IsOpen() && before_ > 0 && before_ < kib_) Quietly([&] { db->SetCacheKiB(before_); });
    }
    bool holds(const dao::DatabasePtr& db) const { return db_.lock() == db; }
    PageCacheAtLeast(const PageCacheAtLeast&) = delete;
    PageCacheAtLeast& operator=(const PageCacheAtLeast&) = delete;

private:
    std::weak_ptr<dao::Database> db_;
    int kib_;
    int before_ = 0;
};

// For a change of very many rows (a folder's subtree renamed): the page cache is large enough to
// hold every page the change touches, so the engine need not write pages out and sync its
// journal before the commit.
class LargeChangeCache : public PageCacheAtLeast {
public:
    explicit LargeChangeCache(const dao::DatabasePtr& db) : PageCacheAtLeast(db, 256 * 1024) {}
};

}  // namespace klv
