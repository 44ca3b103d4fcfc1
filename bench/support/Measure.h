// How the benchmarks measure: cold reads, peak memory, the load, two sides taking turns, work done in a
// process of its own, the offscreen platform.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace klvbench {

// Drops a file's pages from the page cache (as after a restart), so its next read is cold.
void EvictFromPageCache(const QString& path);

// Processor seconds (user and system) of the whole process, or of the calling thread
// (RUSAGE_SELF, RUSAGE_THREAD).
double ProcessorSeconds(int who);

// Peak resident memory of this process so far, in MiB; a child's own, not counting its parent's.
double PeakMiB();
// Resident memory of this process now, in MiB.
double ResidentMiB();
// Starts the peak afresh from what the process holds now, so PeakMiB says the peak of what comes
// next (Linux: /proc/self/clear_refs); false when the system does not let it.
bool ResetPeakMiB();

// Prints the load averages, saying when ("after"; Google Benchmark prints them at the start): figures
// are worth what the load lets them be.
void PrintLoad(const char* when);

// Runs this benchmark program again with args and waits for it, so what it does (making the
// catalogues, say) counts in no figure; a run that fails stops the benchmark with the message.
void RunSelf(const QStringList& args, const char* failure);

// Before the application object: windows on the offscreen platform, without its warning at every
// window that it cannot pass size hints on.
void QuietOffscreenPlatform();

// Runs both sides of a comparison, one first in even rounds, the other in odd ones, so neither always
// finds the caches the other warmed.
void InTurn(int round, const std::function<void()>& one, const std::function<void()>& other);

}  // namespace klvbench
