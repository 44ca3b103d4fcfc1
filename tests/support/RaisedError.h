// The number of the error a call raises, for tests that check refusals by their number.
#pragma once

#include <QString>

#include <functional>

#include "platform/com/ComError.h"
#include "platform/error/NumberedError.h"

namespace klvtest {

// The number of the error of type Error that fn raises, or 0; any other exception goes on.
// Its description is put in *description when one is asked for.
template <typename Error>
int NumberRaised(const std::function<void()>& fn, QString* description = nullptr) {
    try {
        fn();
    } catch (const Error& e) {
        if (description) *description = e.description();
        return e.number();
    }
    return 0;
}

// What a late-bound call raises: the number of its ComError, or 0.
inline int ErrorOf(const std::function<void()>& fn, QString* description = nullptr) {
    return NumberRaised<klv::com::ComError>(fn, description);
}

}  // namespace klvtest
