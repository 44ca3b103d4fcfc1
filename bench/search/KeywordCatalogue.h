// The search benchmarks' catalogues: copies of a cached large catalogue with keywords set.
#pragma once

#include <QString>
#include <chrono>

namespace klvbench {

// A copy named name-<items>.klv beside the cached catalogue of items (BigCatalogue.h) whose every
// third item carries the keywords "tax,bill"; made once and kept.
QString KeywordCatalogue(const char* name, int items);

// Milliseconds since start, on the steady clock.
double MsSince(std::chrono::steady_clock::time_point start);

}  // namespace klvbench
