// How the benchmarks measure: cold reads, peak memory, the load, and two sides taking turns.
#pragma once

#include <QString>
#include <functional>

namespace klvbench {

// Drops a file's pages from the page cache (as after a restart), so its next read is cold.
void EvictFromPageCache(const QString& path);

// Peak resident memory of this process so far, in MiB.
double PeakMiB();

// Prints the load averages, saying when ("after"; Google Benchmark prints them at the start): figures
// are worth what the load lets them be.
void PrintLoad(const char* when);

// Runs both sides of a comparison, one first in even rounds, the other in odd ones, so neither always
// finds the caches the other warmed.
void InTurn(int round, const std::function<void()>& one, const std::function<void()>& other);

}  // namespace klvbench
