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
    // Told true right before the operation's own calls on its output (the look at it, the making
    // of its temporary, its bytes, its flush and placing, its times) and false right after them:
    // a host that gives up a thread whose call never returns (a share that stopped answering)
    // then tells a stalled writing from a stalled reading.
    std::function<void(bool at)> outputCalls;
};

// Around an operation's calls on its output: tells outputCalls, when set.
class AtOutput {
public:
    explicit AtOutput(const std::function<void(bool)>& told) : told_(told) {
        if (told_) told_(true);
    }
    ~AtOutput() {
        if (told_) told_(false);
    }
    AtOutput(const AtOutput&) = delete;
    AtOutput& operator=(const AtOutput&) = delete;

private:
    const std::function<void(bool)>& told_;
};

}  // namespace klv::fileio
