#include "controls/cipher/ProgressRule.h"

#include <utility>

namespace vedes {

ProgressRule::ProgressRule(std::uint64_t total, std::function<void(int)> report)
    : total_(total), report_(std::move(report)) {}

void ProgressRule::fire(std::uint64_t done) {
    // t grows by repeated addition of 0.1, not as a multiple of it, so the reports
    // fall where clients of the control have always seen them.
    t_ += 0.1;
    threshold_ = static_cast<std::uint64_t>(static_cast<double>(total_) * t_);
    if (report_ && total_ > 0) report_(static_cast<int>(done * 100 / total_));
}

}  // namespace vedes
