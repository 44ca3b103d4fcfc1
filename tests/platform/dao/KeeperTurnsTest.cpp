// The turns of a connection that keeps a text index beside the program's own writes, timed by a
// clock the test moves: when the keeper may step after the program's writes; what a write that
// comes during a step waits for (the step's rollback while it works, its commit once it commits;
// all of a step that holds on); when the next of writes that keep a pace is due; and a step ended
// by Stop or a close fails rather than give way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <optional>
#include <thread>

#include "DaoTestSupport.h"
#include "TestVfs.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/TextIndex.h"
#include "platform/dao/WriteTurns.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;
using detail::WriteTurns;
using namespace std::chrono_literals;

namespace {

using Steady = std::chrono::steady_clock;

// The turns' clock: it moves only when the test moves it.
std::atomic<Steady::rep> fakeNow{0};
Steady::time_point fakeClock() { return Steady::time_point(Steady::duration(fakeNow.load())); }

// Waits (at most 30 s) until done says so.
template <typename Done>
bool waitUntil(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class KeeperTurns : public DaoFixture {
protected:
    // An index of the items' names, its own tables named after table.
    static TextIndexSpec namesSpec(const char* table) {
        return {table, "Object", "ObjectID", {QStringLiteral("ObjectName")}, {}, false, nullptr, nullptr, {}};
    }
    const TextIndexSpec spec = namesSpec("__klv_text_turns");

    void SetUp() override {
        DaoFixture::SetUp();
        addObject(1, QStringLiteral("quince"), "Home\\");
        addObject(2, QStringLiteral("medlar"), "Home\\");
        ASSERT_TRUE(TextIndex::create(*db, spec));
        while (!TextIndex::step(*db, spec, 40)) {
        }
        // Long past the program's last write by the steady clock.
        fakeNow = (Steady::now() + 1h).time_since_epoch().count();
        clock_.emplace(&fakeClock);
    }
    void TearDown() override {
        keeper.reset();
        clock_.reset();
        DaoFixture::TearDown();
    }

    void openKeeper() {
        keeper = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
        TextIndex::yieldToOthers(*keeper);
    }
    static void advance(Steady::duration by) { fakeNow += by.count(); }
    // A write of the program's on its own: item 1 renamed, for the keeper to take up.
    void rename(const QString& name) {
        db->Execute(QStringLiteral("UPDATE Object SET ObjectName = '%1' WHERE ObjectID = 1").arg(name));
    }
    // Item 1 renamed long enough ago that the quiet after the write is over.
    void renamedLongAgo(const QString& name) {
        rename(name);
        advance(1s);
    }
    // A step of the keeper's: false when it was refused its turn.
    bool keeperSteps() {
        try {
            TextIndex::step(*keeper, spec, 40);
            return true;
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), jet::Locked) << e.what();
            return false;
        }
    }
    QList<qint32> found(const char* word) {
        const std::optional<TextCandidates> c =
            TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*%1*").arg(QLatin1String(word))}});
        return c ? c->found : QList<qint32>{-1};
    }
    // The keeper is given its turn and takes item 1 up under its new name.
    void expectKeeperTakesUp(const char* word) {
        EXPECT_TRUE(keeperSteps());
        EXPECT_EQ(found(word), QList<qint32>{1});
    }

    // After a step that took up item 1 renamed "walnut" and a write that renamed item 2 meanwhile:
    // the step's work is in the index, the write's change noted for the next.
    void expectStepKeptAndWriteNoted() {
        const std::optional<TextCandidates> walnut =
            TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*walnut*")}});
        ASSERT_TRUE(walnut);
        EXPECT_EQ(walnut->found, QList<qint32>{1});
        EXPECT_EQ(walnut->pending, QList<qint32>{2});
    }

    DatabasePtr keeper;

private:
    std::optional<WriteTurns::ScopedClock> clock_;
};

// The program's writes on their own, each the given time after the one before ended; the keeper
// then asks for its turn: refused until the quiet after the last write has passed (none: given
// at once).
struct QuietCase {
    const char* name;
    std::vector<int> gapsMs;  // before each write after the first
    int quietMs;              // after the last write
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class TheKeeperWaits : public KeeperTurns, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(TheKeeperWaits, ForTheQuietAfterTheProgramsLastWrite) {
    const QuietCase& c = GetParam();
    openKeeper();
    rename(QStringLiteral("walnut 0"));
    for (size_t i = 0; i < c.gapsMs.size(); ++i) {
        advance(std::chrono::milliseconds(c.gapsMs[i]));
        rename(QStringLiteral("walnut %1").arg(i + 1));
    }
    if (c.quietMs > 0) {
        advance(std::chrono::milliseconds(c.quietMs - 1));
        EXPECT_FALSE(keeperSteps()) << "a moment before the quiet has passed";
        EXPECT_EQ(found("walnut"), QList<qint32>{});
        advance(1ms);
    }
    EXPECT_TRUE(keeperSteps()) << "once it has passed";
    EXPECT_EQ(found("walnut"), QList<qint32>{1});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TheKeeperWaits,
    ::testing::Values(
        // A note added on its own: only the program's steps to its next statement are covered.
        QuietCase{"AfterALoneWrite", {}, 10},
        // A write begun 24 ms after the one before came in a run: the run goes on without meeting
        // the keeper even when a busy machine holds the program's thread up between its writes.
        QuietCase{"AfterARun", {24}, 50}, QuietCase{"AfterALongerRun", {5, 20, 24}, 50},
        // 25 ms apart the writes are each on their own.
        QuietCase{"AfterWritesApart", {25, 40}, 10},
        // Among lone writes that keep a pace (a note every tenth of a second) none follows at once.
        QuietCase{"AfterALoneWriteInPace", {100, 100, 100}, 0},
        // Writes that keep a pace as runs: the run's next write may follow the first.
        QuietCase{"AfterARunInPace", {5, 95, 5, 95, 5, 95, 5}, 50},
        QuietCase{"AfterTheFirstOfARunInPace", {5, 95, 5, 95, 5, 95}, 10}),
    [](const ::testing::TestParamInfo<QuietCase>& i) { return std::string(i.param.name); });

// Writes of the program's that keep a pace (a note added every tenth of a second): when the next
// is due, as the keeper's connection is told, the given time after the last write.
struct PaceCase {
    const char* name;
    std::vector<int> gapsMs;  // before each write after the first; under 25 ms, a run
    int sinceMs;              // after the last write
    std::optional<int> dueInMs;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class TheNextWrite : public KeeperTurns, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(TheNextWrite, IsDueAPaceAfterTheLastWhileTheWritesKeepOne) {
    const PaceCase& c = GetParam();
    openKeeper();
    advance(1h);
    rename(QStringLiteral("walnut 0"));
    for (size_t i = 0; i < c.gapsMs.size(); ++i) {
        advance(std::chrono::milliseconds(c.gapsMs[i]));
        rename(QStringLiteral("walnut %1").arg(i + 1));
    }
    advance(std::chrono::milliseconds(c.sinceMs));
    const std::optional<Steady::duration> due = TextIndex::othersWriteIn(*keeper);
    if (c.dueInMs) {
        ASSERT_TRUE(due);
        EXPECT_EQ(*due, std::chrono::milliseconds(*c.dueInMs));
    } else {
        EXPECT_FALSE(due) << std::chrono::duration_cast<std::chrono::milliseconds>(*due).count() << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TheNextWrite,
    ::testing::Values(PaceCase{"Steady", {100, 100, 100}, 20, 80},
                      // A gap held up (the window busy, a commit stalled by the disk) leaves the pace.
                      PaceCase{"OneGapHeldUp", {100, 100, 100, 150}, 20, 80},
                      PaceCase{"OneCommitStalled", {100, 100, 750}, 20, 80},
                      // A write late by a moment: the next beat.
                      PaceCase{"LateByAMoment", {100, 100, 100}, 130, 70},
                      PaceCase{"SlowerPace", {1000, 1000, 1000}, 300, 700},
                      // A run of writes is one write: its first begins the gap.
                      PaceCase{"RunsCountAsOne", {5, 95, 5, 95, 5, 95, 5}, 15, 80},
                      // No pace: the writes stopped, or come as they come.
                      PaceCase{"Stopped", {100, 100, 100}, 300, std::nullopt},
                      PaceCase{"Irregular", {40, 300, 900}, 20, std::nullopt},
                      PaceCase{"OneGapShort", {100, 100, 40}, 20, std::nullopt}),
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

// A write transaction of the program's holds its turn until it ends, however long it lasts; then
// the quiet after a write.
TEST_F(KeeperTurns, TheKeeperWaitsForAProgramTransactionToEnd) {
    openKeeper();
    renamedLongAgo(QStringLiteral("sloe"));
    db->BeginTrans(true);
    rename(QStringLiteral("walnut"));
    advance(10s);
    EXPECT_FALSE(keeperSteps());
    db->CommitTrans();
    advance(9ms);
    EXPECT_FALSE(keeperSteps());
    advance(1ms);
    expectKeeperTakesUp("walnut");
}

// A transaction of the program's that could not begin (another program held the file) holds no
// turn: the keeper steps after the quiet, not only once the program's next transaction has ended.
TEST_F(KeeperTurns, AProgramTransactionThatCouldNotBeginHoldsNoTurn) {
    renamedLongAgo(QStringLiteral("walnut"));
    const daotest::ScopedBusyTimeout briefly(20);
    const DatabasePtr program = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    sqlite3* other = daotest::openRaw(dbPath);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(program->BeginTrans(true), DaoError);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    openKeeper();
    advance(10ms);
    expectKeeperTakesUp("walnut");
}

// A write that comes while the keeper commits a step waits for the commit: what the step did is
// kept, and the write goes on after it.
TEST_F(KeeperTurns, AWriteThatComesWhileAStepCommitsWaitsForItAndTheStepIsKept) {
    renamedLongAgo(QStringLiteral("walnut"));
    std::atomic<bool> committing{false};
    std::atomic<bool> blocked{false};
    std::thread::id keeperThread;
    // The program meets the lock the commit holds in the engine's own wait: it says so here.
    sqlite3_busy_handler(
        db->connection()->db(),
        [](void* flag, int tries) {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            std::this_thread::sleep_for(1ms);
            return tries < 30000 ? 1 : 0;
        },
        &blocked);
    // The keeper's commit flushes its journal and the file: the first flush waits until the
    // program's write waits for the commit.
    const daotest::ScopedFlushHook hook(dbPath, [&] {
        if (std::this_thread::get_id() != keeperThread || committing.exchange(true)) return;
        EXPECT_TRUE(waitUntil([&] { return blocked.load(); }));
    });
    openKeeper();
    bool gaveWay = true;
    std::thread step([&] {
        keeperThread = std::this_thread::get_id();
        try {
            TextIndex::step(*keeper, spec, 40, 0, &gaveWay);
        } catch (const DaoError& e) {
            ADD_FAILURE() << "the step failed: " << e.number() << " " << e.what();
        }
    });
    const bool committed = waitUntil([&] { return committing.load(); });
    if (committed) db->Execute("UPDATE Object SET ObjectName = 'sloe' WHERE ObjectID = 2");
    step.join();
    ASSERT_TRUE(committed);
    EXPECT_FALSE(gaveWay);
    expectStepKeptAndWriteNoted();
}

// A step that waited for another program's lock says how long it held the lock, not how long it
// waited, and how much of that was its commit: the keeper times the steps to come by them.
TEST_F(KeeperTurns, AStepSaysHowLongItHeldTheLockWithoutTheWaitForIt) {
    renamedLongAgo(QStringLiteral("walnut"));
    // Another program holds the lock for a while, shorter than the keeper waits for it: it lets go
    // at the step's ask after its 60th refused one (the step sleeps between asks and gives up only
    // after 100), counted by the asks rather than by a clock that a loaded machine would move.
    sqlite3* other = daotest::openRaw(dbPath);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer took;
    int asks = 0;
    int letGo = -1;
    qint64 letGoAt = -1;
    const std::thread::id stepThread = std::this_thread::get_id();
    const daotest::ScopedLockHook hook(dbPath, [&](int level) {
        if (std::this_thread::get_id() != stepThread || !took.isValid()) return;
        if (level == SQLITE_LOCK_RESERVED) ++asks;
        if (level == SQLITE_LOCK_SHARED && asks >= 60 && letGo < 0) {
            letGo = sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            letGoAt = took.elapsed();
        }
    });
    // Opened once the hook is set, so that its file's locks pass it.
    openKeeper();
    std::chrono::milliseconds held{-1};
    std::chrono::milliseconds commit{-1};
    bool gaveWay = true;
    took.start();
    try {
        TextIndex::step(*keeper, spec, 40, 0, &gaveWay, false, &held, &commit);
    } catch (const DaoError& e) {
        ADD_FAILURE() << "the step failed: " << e.number() << " " << e.what();
    }
    const qint64 total = took.elapsed();
    sqlite3_close(other);
    ASSERT_EQ(letGo, SQLITE_OK) << "the other program did not let go while the step waited";
    EXPECT_FALSE(gaveWay);
    EXPECT_GE(letGoAt, 60);
    EXPECT_GE(held.count(), 0);
    // What it held counts from the lock it got once the other let go, never the wait before.
    EXPECT_LE(held.count(), total - letGoAt);
    EXPECT_GE(commit.count(), 0);
    EXPECT_LE(commit.count(), held.count());
    EXPECT_EQ(found("walnut"), QList<qint32>{1});
}

// Another program holds the file's write lock for a second. A keeper's step waits for it a moment
// only and is refused while the lock is still held; a step on an index this connection found
// complete and merged needs no lock and is done at once.
TEST_F(KeeperTurns, AStepOnAFileAnotherProgramHoldsEndsAtOnceOrAfterAMoment) {
    struct Case {
        const char* what;
        bool nothingToDo;
    };
    for (const Case& c : {Case{"the keeper waits", false}, Case{"nothing to do", true}}) {
        SCOPED_TRACE(c.what);
        if (!c.nothingToDo) renamedLongAgo(QStringLiteral("walnut"));
        openKeeper();
        if (c.nothingToDo) {
            ASSERT_TRUE(TextIndex::step(*keeper, spec, 40));
        }
        sqlite3* other = daotest::openRaw(dbPath);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::atomic<bool> otherHolds{true};
        std::thread ends([&] {
            std::this_thread::sleep_for(1s);
            otherHolds = false;
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        QElapsedTimer took;
        took.start();
        bool done = false;
        bool refused = false;
        try {
            done = TextIndex::step(*keeper, spec, 40);
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), jet::Locked) << e.what();
            refused = true;
        }
        const qint64 ms = took.elapsed();
        const bool whileHeld = otherHolds;
        ends.join();
        sqlite3_close(other);
        EXPECT_TRUE(whileHeld) << "the step waited for the other program";
        if (c.nothingToDo) {
            EXPECT_TRUE(done) << "the step asked for the lock";
        } else {
            EXPECT_TRUE(refused);
            // A moment: far below the other program's second, however busy the machine.
            EXPECT_LT(ms, 600);
        }
        keeper.reset();
        if (!c.nothingToDo) {
            // The other program gone, the keeper takes up what it was refused.
            openKeeper();
            while (!TextIndex::step(*keeper, spec, 40)) {
            }
            EXPECT_EQ(found("walnut"), QList<qint32>{1});
            keeper.reset();
        }
    }
}

// A step that waits for another program's lock gives its turn up as soon as a write of the
// program's waits for it, rather than keep asking for the lock: the write then waits for the other
// program only, and goes through once that lets go.
TEST_F(KeeperTurns, AStepWaitingForAnotherProgramsLockEndsAtOnceWhenAWriteWaits) {
    renamedLongAgo(QStringLiteral("walnut"));
    // Opened before the hook, which sees only the connections opened after it. Its commit waits
    // out the moments the write, asking again and again, reads the file.
    sqlite3* other = daotest::openRaw(dbPath);
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::thread::id keeperThread = std::this_thread::get_id();
    int asks = 0;
    std::thread write;
    std::optional<int> writeError;
    // At the keeper's first ask for the write lock, which the other program holds, the program's
    // write comes, and the keeper asks on once the write waits for it.
    const daotest::ScopedLockHook hook(dbPath, [&](int level) {
        if (std::this_thread::get_id() != keeperThread || level != SQLITE_LOCK_RESERVED) return;
        if (++asks > 1) return;
        write = std::thread([&] {
            try {
                db->Execute("UPDATE Object SET ObjectName = 'sloe' WHERE ObjectID = 2");
            } catch (const DaoError& e) {
                writeError = e.number();
            }
        });
        EXPECT_TRUE(waitUntil([&] { return WriteTurns::programWaits(dbPath); }));
    });
    openKeeper();
    EXPECT_FALSE(keeperSteps());
    EXPECT_EQ(asks, 1) << "the keeper asked for the lock again while the write waited";
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    if (write.joinable()) write.join();
    sqlite3_close(other);
    EXPECT_EQ(writeError, std::nullopt) << "the write failed";
    advance(1s);
    while (!TextIndex::step(*keeper, spec, 40)) {
    }
    EXPECT_EQ(found("walnut"), QList<qint32>{1});
    EXPECT_EQ(found("sloe"), QList<qint32>{2});
}

// A step whose commit waits for another connection's read to end is kept when a write of the
// program's comes meanwhile: the write would wait for that read as well.
TEST_F(KeeperTurns, ACommitThatWaitsForAReadIsKeptWhenAWriteComes) {
    renamedLongAgo(QStringLiteral("walnut"));
    const std::thread::id keeperThread = std::this_thread::get_id();
    sqlite3* reader = nullptr;
    int exclusiveAsked = 0;
    std::thread write;
    // The commit asks for the file to itself and is refused while the read goes on: then the
    // program's write comes and waits for the keeper; asked again, the read has ended.
    const daotest::ScopedLockHook hook(dbPath, [&](int level) {
        if (std::this_thread::get_id() != keeperThread || level != SQLITE_LOCK_EXCLUSIVE) return;
        if (++exclusiveAsked == 1) {
            write =
                std::thread([&] { db->Execute("UPDATE Object SET ObjectName = 'sloe' WHERE ObjectID = 2"); });
            EXPECT_TRUE(waitUntil([&] { return WriteTurns::programWaits(dbPath); }));
        } else if (exclusiveAsked == 2) {
            sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        }
    });
    reader = daotest::openRaw(dbPath);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Object;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    openKeeper();
    bool gaveWay = true;
    try {
        TextIndex::step(*keeper, spec, 40, 0, &gaveWay);
    } catch (const DaoError& e) {
        ADD_FAILURE() << "the step failed: " << e.number() << " " << e.what();
    }
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    if (write.joinable()) write.join();
    sqlite3_close(reader);
    ASSERT_GE(exclusiveAsked, 2);
    EXPECT_FALSE(gaveWay);
    expectStepKeptAndWriteNoted();
}

// The build of an index of many items, as far as one step goes, with something happening during
// the step's first statement.
class BuildStep : public KeeperTurns {
protected:
    static constexpr int kItems = 20000;
    void SetUp() override {
        KeeperTurns::SetUp();
        sqlite3* raw = daotest::openRaw(dbPath);
        ASSERT_EQ(sqlite3_exec(raw,
                               "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < "
                               "20099) INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, "
                               "ObjectContainer) SELECT i, i, 'Memo', 'item ' || i || ' of the accounts', "
                               "'Home\\' FROM n;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        ASSERT_TRUE(TextIndex::create(*db, built));
        openKeeper();
        advance(1s);
    }
    qint64 indexed() {
        sqlite3* raw = daotest::openRaw(dbPath);
        sqlite3_stmt* s = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM __klv_text_built", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return n;
    }
    const TextIndexSpec built = namesSpec("__klv_text_built");
};

// Stopped (the keeper let go of, the program closing) or interrupted (the catalogue closed under
// it): the step fails at once with "Operation canceled by user." and keeps nothing; it did not
// give way to a write, and the keeper does not take it for one.
struct EndCase {
    const char* name;
    bool interrupt;  // else the stop check says so
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class AStepEnded : public BuildStep, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AStepEnded, FailsAndKeepsNothingRatherThanGiveWay) {
    bool asked = false;
    TextIndex::letGoWhen(*keeper, [&] {
        asked = true;
        if (!GetParam().interrupt) return true;
        keeper->Interrupt();
        return false;
    });
    bool gaveWay = false;
    expectDaoError(jet::Cancelled, [&] { TextIndex::step(*keeper, built, kItems, 0, &gaveWay); });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(gaveWay);
    EXPECT_EQ(indexed(), 0);
    EXPECT_EQ(TextIndex::state(*db, built), TextIndexState::Building);
}

INSTANTIATE_TEST_SUITE_P(Ends, AStepEnded,
                         ::testing::Values(EndCase{"Stopped", false}, EndCase{"Interrupted", true}),
                         [](const ::testing::TestParamInfo<EndCase>& i) {
                             return std::string(i.param.name);
                         });

// A step's time counts from when it was asked for, as the keeper measured it against the program's
// next write: one that waited for another program's lock longer than its time indexes one batch of
// keys and commits, rather than working its whole time after the wait and meeting that write.
TEST_F(BuildStep, AStepThatWaitedForTheLockPastItsTimeDoesOneBatch) {
    constexpr int kKeys = 50;
    constexpr int kBudgetMs = 40;
    sqlite3* other = daotest::openRaw(dbPath);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other program lets go after the step's 60th refused ask for the lock: by then the step
    // slept at least a millisecond between each two asks, past its time, and it gives up only
    // after 100. Counted by the asks, not by a clock, so a loaded machine moves neither side. It
    // commits at the step's next ask, before the step holds any lock of the file again.
    int asks = 0;
    int commit = -1;
    const std::thread::id stepThread = std::this_thread::get_id();
    const daotest::ScopedLockHook hook(dbPath, [&](int level) {
        if (std::this_thread::get_id() != stepThread) return;
        if (level == SQLITE_LOCK_RESERVED) ++asks;
        if (level == SQLITE_LOCK_SHARED && asks >= 60 && commit < 0)
            commit = sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Opened anew, so that its file's locks pass the hook.
    keeper.reset();
    openKeeper();
    bool gaveWay = true;
    QElapsedTimer waited;
    waited.start();
    try {
        TextIndex::step(*keeper, built, kKeys, kBudgetMs, &gaveWay);
    } catch (const DaoError& e) {
        ADD_FAILURE() << "the step failed: " << e.number() << " " << e.what();
    }
    EXPECT_EQ(commit, SQLITE_OK) << "the other program did not let go while the step waited";
    EXPECT_GT(waited.elapsed(), kBudgetMs) << "the step did not wait past its time";
    sqlite3_close(other);
    EXPECT_FALSE(gaveWay);
    EXPECT_EQ(indexed(), kKeys);
}

// A write that comes while a step indexes: a step that gives way is rolled back at once (the write
// waits for no commit, and goes through far within the program's patience), one that holds on goes
// on to its end and commits, the write waiting.
struct DuringCase {
    const char* name;
    bool holdOn;
};

void PrintTo(const DuringCase& c, std::ostream* os) { *os << c.name; }

class AWriteDuringAStep : public BuildStep, public ::testing::WithParamInterface<DuringCase> {};

TEST_P(AWriteDuringAStep, WaitsForTheRollbackOrForAStepThatHoldsOn) {
    constexpr int kKeys = 2000;
    // Asked by the step's statements as they run: at the first ask, the program's write comes,
    // and the step goes on once the write waits for it.
    std::atomic<bool> writeNow{false};
    TextIndex::letGoWhen(*keeper, [&] {
        if (!writeNow.exchange(true)) {
            EXPECT_TRUE(waitUntil([&] { return WriteTurns::programWaits(dbPath); }));
        }
        return false;
    });
    bool gaveWay = false;
    std::thread step([&] {
        try {
            TextIndex::step(*keeper, built, kKeys, 0, &gaveWay, GetParam().holdOn);
        } catch (const DaoError& e) {
            ADD_FAILURE() << "the step failed: " << e.number() << " " << e.what();
        }
    });
    const bool asked = waitUntil([&] { return writeNow.load(); });
    qint64 indexedWhenWritten = -1;
    QElapsedTimer writing;
    writing.start();
    if (asked) {
        db->BeginTrans(true);
        db->Execute("UPDATE Object SET ObjectName = 'sloe' WHERE ObjectID = 2");
        indexedWhenWritten = indexed();
        db->CommitTrans();
    }
    const qint64 writeMs = writing.elapsed();
    step.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(gaveWay, !GetParam().holdOn);
    // What the write saw once it had the file: the step's keys committed, or nothing.
    EXPECT_EQ(indexedWhenWritten, GetParam().holdOn ? kKeys : 0);
    // Not held for the program's patience (5 s): a few milliseconds, generous for a busy machine.
    if (!GetParam().holdOn) {
        EXPECT_LT(writeMs, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, AWriteDuringAStep,
                         ::testing::Values(DuringCase{"GivingWay", false}, DuringCase{"HoldingOn", true}),
                         [](const ::testing::TestParamInfo<DuringCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
