// The long search text cases of search_bench: a pasted page of text searched on every path; and how
// search_bench reports a figure over its rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

// Makes their catalogue when it is not cached yet (in the process that makes the catalogues).
void MakeLongSearchTextCatalogue();
// Registers LongText/<path>/<words>.
void RegisterLongSearchTextBenchmarks();

// The median of the rounds' figures, and their range.
struct Spread {
    double median = 0, lo = 0, hi = 0;
};

inline Spread SpreadOf(std::vector<double> rounds) {
    if (rounds.empty()) return {};
    std::sort(rounds.begin(), rounds.end());
    const size_t n = rounds.size();
    return {n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2, rounds.front(), rounds.back()};
}

// Reports a figure as name (the median of the rounds), name_lo and name_hi (their range).
inline void ReportSpread(benchmark::State& state, const char* name, const std::vector<double>& rounds) {
    const Spread s = SpreadOf(rounds);
    state.counters[name] = s.median;
    state.counters[std::string(name) + "_lo"] = s.lo;
    state.counters[std::string(name) + "_hi"] = s.hi;
}
