// What the benchmarks that copy documents share: running the peer's tools, making the peer's copies
// as durable as ours, and printing the rounds of ours against the peer with and without that flush.
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace klvbench {

// Runs a peer's tool and waits for it; one that cannot be run or fails stops the benchmark, so a
// missing figure never looks like a fast one.
void RunTool(const QString& program, const QStringList& args);

// `sync -f path`: the file system that holds path flushed to the medium in one go, the cheapest way a
// user makes copies made by `cp -p` as durable as Klv's (which are on the medium before a row names them).
void SyncFileSystem(const QString& path);

// Stops the benchmark when a raw SQLite call of a peer failed.
void SqliteOk(int rc, sqlite3* db, const char* what);

// Drops each file's pages from the page cache.
void EvictFromPageCache(const QStringList& paths);

// The figures of a comparison with a peer that copies: each round's line as it comes, then the means of
// the warm rounds (all but the first, which reads its sources cold). flushed is the peer followed by
// SyncFileSystem, timed in the same turn.
class Rounds {
public:
    explicit Rounds(QString peer) : peer_(std::move(peer)) {}
    void add(int round, double ours, double peer, double flushed);
    void printMeans() const;

private:
    QString peer_;
    int warm_ = 0;
    double ours_ = 0, peerSum_ = 0, flushed_ = 0;
};

}  // namespace klvbench
