/*
 * Runs outside tools and checks raw SQLite calls, ending the program through qFatal on failure,
 * and gathers the timings of a comparison. Rounds prints each round as add() receives it and keeps
 * only sums, which printMeans() divides once the rounds are over.
 */
#include "bench/support/Peers.h"

#include <sqlite3.h>

#include <QProcess>
#include <cstdio>

#include "bench/support/Measure.h"

namespace klvbench {

void RunTool(const QString& program, const QStringList& args) {
    const int code = QProcess::execute(program, args);
    // QProcess::execute gives a negative code for a tool that cannot start or crashes, so one test
    // covers these too.
    if (code != 0) qFatal("%s failed (%d)", qPrintable(program), code);
}

void SyncFileSystem(const QString& path) { RunTool(QStringLiteral("sync"), {QStringLiteral("-f"), path}); }

void SqliteOk(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("sqlite %s: %s", what, sqlite3_errmsg(db));
}

void EvictFromPageCache(const QStringList& paths) {
    for (const QString& path : paths) EvictFromPageCache(path);
}

void Rounds::add(int round, double ours, double peer, double flushed) {
    std::printf("  round %d%s: klv %.2f s, %s %.2f s (ratio %.2f), flushed %.2f s (ratio %.2f)\n", round + 1,
                round == 0 ? " (cold)" : "", ours, qPrintable(peer_), peer, ours / peer, flushed,
                ours / flushed);
    // Round 0 is printed but never summed.
    if (round == 0) return;
    ++warm_;
    ours_ += ours;
    peerSum_ += peer;
    flushed_ += flushed;
}

void Rounds::printMeans() const {
    if (warm_ == 0) return;
    // The ratios divide sums, not average the rounds' ratios: 2 s and 4 s against 1 s and 4 s give
    // 1.20, not 1.50.
    std::printf("  warm mean: klv %.2f s, %s %.2f s (ratio %.2f), flushed %.2f s (ratio %.2f)\n",
                ours_ / warm_, qPrintable(peer_), peerSum_ / warm_, ours_ / peerSum_, flushed_ / warm_,
                ours_ / flushed_);
}

}  // namespace klvbench
