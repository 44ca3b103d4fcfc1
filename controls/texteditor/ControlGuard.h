// The guard every handler of the control runs in: nothing a handler throws reaches the
// host's event loop; the error is shown in the standard error box instead.
#pragma once

namespace vetext {

inline constexpr const char* kSource = "VeTextCtrl";

// Shows the exception being handled. Call it only inside a catch block. Never throws.
void ReportHandlerError(const char* handler) noexcept;

template <typename Fn>
void Guarded(const char* handler, Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        ReportHandlerError(handler);
    }
}

}  // namespace vetext
