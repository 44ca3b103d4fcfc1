// What every file-to-file operation of a component is given: the two paths and the host's pump.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace klv::fileio {

struct FileOperation {
    std::string inPath;
    std::string outPath;
    // Called while the operation runs, so the host can process its events.
    std::function<void()> pump;
    // The pump runs at most this often, however fast the data goes.
    std::chrono::milliseconds pumpInterval{20};
};

}  // namespace klv::fileio
