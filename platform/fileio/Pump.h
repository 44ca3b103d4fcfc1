// The host's message pump, called at most once per interval however often it is offered.
#pragma once

#include <chrono>

#include "platform/fileio/FileOperation.h"

namespace klv::fileio {

class Pump {
public:
    // The operation, whose pump may be empty, must outlive this object.
    explicit Pump(const FileOperation& operation)
        : operation_(operation), last_(std::chrono::steady_clock::now()) {}

    void maybe() {
        if (!operation_.pump) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < operation_.pumpInterval) return;
        operation_.pump();
        last_ = std::chrono::steady_clock::now();
    }

private:
    const FileOperation& operation_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace klv::fileio
