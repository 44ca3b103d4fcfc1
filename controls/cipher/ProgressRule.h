#pragma once

#include <cstdint>
#include <functional>

namespace vedes {

// The Status rule of the file operations: before each 8-byte block, when the bytes done
// exceed the whole part of total × t, report done × 100 / total and raise t by a tenth.
// So the first report comes before the second block and one follows each further tenth.
class ProgressRule {
public:
    ProgressRule(std::uint64_t total, std::function<void(int)> report);
    void beforeBlock(std::uint64_t done) {
        if (done > threshold_) fire(done);
    }
    // Bytes of the run of blocks, starting at `done` (its check already made), that
    // need no further check: lets callers transform whole runs in one tight loop.
    std::uint64_t quietRun(std::uint64_t done) const {
        return threshold_ >= done + 8 ? (threshold_ - done) / 8 * 8 + 8 : 8;
    }

private:
    void fire(std::uint64_t done);

    std::uint64_t total_;
    std::function<void(int)> report_;
    double t_ = 0.0;
    std::uint64_t threshold_ = 0;
};

}  // namespace vedes
