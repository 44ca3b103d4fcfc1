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

}  // namespace klv
