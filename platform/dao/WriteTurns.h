// Turns at a file's write lock between the program's own connections and the connections of this
// process that only keep what can be made again (the text indexes' keeper), which give way.
#pragma once

// SQLite lets one connection write a file at a time, and a connection that finds the lock taken
// either sleeps in growing steps (up to 100 ms each) or, while it holds a read, fails at once.
// Within the process the keeper does better than leave the program to that: it takes the lock
// only while no write of the program's to that file is under way, waits or passed within the
// last moment, and while it holds the lock it asks between its keys whether a write of the
// program's waits, and if so ends its transaction. The program's write, meanwhile, waits for
// that end here, woken at once, never in SQLite's sleeps. Files are told apart by their path as
// opened. Thread-safe.

#include <QString>
#include <chrono>
#include <optional>

namespace dao::detail {

class WriteTurns {
public:
    // A keeper's connection takes its turn at file's lock before it begins a write transaction:
    // false (take nothing) while the program writes or waits to, or wrote within the last
    // moment; the keeper tries again later.
    static bool keeperTakes(const QString& file);
    // The keeper's transaction has ended (committed, rolled back or failed to begin).
    static void keeperLetsGo(const QString& file);
    // How many times a keeper was refused its turn at file: one that waits for the program's
    // writes to pass before it asks is not.
    static int refusals(const QString& file);
    // While the keeper holds its turn: a write of the program's waits for it to let go.
    static bool programWaits(const QString& file);
    // A write of the program's to file is under way, waits, or ended within the last moment: a
    // keeper's turn begun now would only be given up.
    static bool programBusy(const QString& file);
    // When the program's next write to file is due, if its writes come at a steady pace (a note
    // added every tenth of a second): the last few began a like time apart, and the last not long
    // ago. A keeper's step that ends before then is not rolled back for it.
    static std::optional<std::chrono::steady_clock::duration> nextWriteIn(const QString& file);

    // The clock the moments after a write are timed by: the steady clock, or what a test set for
    // its lifetime (a test of the quiet after a write need not wait for it, nor hope the machine
    // is quick enough to see it).
    using Now = std::chrono::steady_clock::time_point (*)();
    class ScopedClock {
    public:
        explicit ScopedClock(Now now);
        ~ScopedClock();
        ScopedClock(const ScopedClock&) = delete;
        ScopedClock& operator=(const ScopedClock&) = delete;

    private:
        Now previous_;
    };

    // Held by the program around a statement that may take file's write lock, or for the whole
    // of a write transaction: waits, at most limit, until no keeper holds its turn at file, and
    // keeps every keeper from taking one until a moment after it ends.
    class ProgramWrite {
    public:
        ProgramWrite(const QString& file, std::chrono::milliseconds limit);
        ~ProgramWrite();
        ProgramWrite(const ProgramWrite&) = delete;
        ProgramWrite& operator=(const ProgramWrite&) = delete;

    private:
        QString file_;
    };
};

}  // namespace dao::detail
