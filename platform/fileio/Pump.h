// The host's message pump, called at most once per interval however often it is offered.
#pragma once

#include <chrono>
#include <functional>

namespace klv::fileio {

class Pump {
public:
    // `pump` may be empty; it must outlive this object.
    Pump(const std::function<void()>& pump, std::chrono::milliseconds interval)
        : pump_(pump), interval_(interval), last_(std::chrono::steady_clock::now()) {}

    void maybe() {
        if (!pump_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval_) return;
        pump_();
        last_ = std::chrono::steady_clock::now();
    }

private:
    const std::function<void()>& pump_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace klv::fileio
