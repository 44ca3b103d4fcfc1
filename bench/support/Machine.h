// What the benchmarks ask of the machine they run on.
#pragma once

#include <QString>

namespace klvbench {

// Drops a file's pages from the page cache (as after a restart), so its next read is cold.
void EvictFromPageCache(const QString& path);

// Peak resident memory of this process so far, in MiB.
double PeakMiB();

// Prints the load averages, saying when ("after"; Google Benchmark prints them at the start): figures
// are worth what the load lets them be.
void PrintLoad(const char* when);

}  // namespace klvbench
