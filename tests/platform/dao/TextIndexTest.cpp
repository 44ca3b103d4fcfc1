// The text index of the database layer: a pattern's literal runs read as the matcher reads the
// pattern, and steps that write the index in transactions of their own, one after another on one
// connection, each leaving it fit for the next write, and merging what they wrote in pieces of
// their own; a long search's every word looked up; rows forged into the index indexed again once
// retaken; on a connection that keeps the index beside the program's own, a step gives way to the
// program's writes, and triggers others put on the index's tables are dropped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <thread>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/TextIndex.h"
#include "platform/dao/WriteTurns.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

struct RunsCase {
    const char* pattern;
    QStringList runs;  // folded
    bool oneRun;
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.pattern; }

class LiteralRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(LiteralRuns, AreReadAsTheMatcherReadsThePattern) {
    const RunsCase& c = GetParam();
    EXPECT_EQ(TextIndex::literalRuns(QString::fromUtf8(c.pattern)), c.runs) << c.pattern;
    EXPECT_EQ(TextIndex::isOneRun(QString::fromUtf8(c.pattern)), c.oneRun) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LiteralRuns,
    ::testing::Values(RunsCase{"*Tax Bill*", {"tax bill"}, true},
                      RunsCase{"*tax*bill*", {"tax", "bill"}, false}, RunsCase{"*ab*", {}, false},
                      RunsCase{"t?x*bi#l", {}, false},
                      // A "]" right after "[" or "[!" is a member of the set, which ends at the next one.
                      RunsCase{"*[]tax]*", {}, false}, RunsCase{"*[!]tax]*", {}, false},
                      RunsCase{"*dot[]x]bill*", {"dot", "bill"}, false},
                      // A "[" without its "]" is itself.
                      RunsCase{"*[draft*", {"[draft"}, true}, RunsCase{"*x[*]yz*", {}, false},
                      RunsCase{"*ab[[]cde*", {"cde"}, false}, RunsCase{"*ÄRGER*", {"ärger"}, true},
                      RunsCase{"*STRAẞE*", {"straße"}, true}));

// One integer a query of the file returns, read as another program would.
qint64 rawInteger(const QString& path, const char* sql) {
    sqlite3* raw = daotest::openRaw(path);
    sqlite3_stmt* s = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return value;
}

void rawExec(const QString& path, const char* sql) {
    sqlite3* raw = daotest::openRaw(path);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(raw);
}

class TextIndexSteps : public DaoFixture {
protected:
    const TextIndexSpec spec{
        "__klv_text_test", "Object", "ObjectID", {QStringLiteral("ObjectName")}, {}, false,
        nullptr,           nullptr,  {}};

    // An index of the names in its own tables, keeping each item's MasterID and type beside it.
    static TextIndexSpec carryingSpec(const char* table) {
        return {table,
                "Object",
                "ObjectID",
                {QStringLiteral("ObjectName")},
                {},
                false,
                "Object",
                "ObjectID",
                {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
    }
};

TEST_F(TextIndexSteps, FollowOneAnotherOnOneConnectionAndLeaveItFitForTheNextWrite) {
    db->BeginTrans();
    for (int id = 1; id <= 300; ++id) addObject(id, QStringLiteral("item %1 quince").arg(id), "Home\\");
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, spec));
    // Steps of a few keys each: every one commits what the index held in memory.
    int steps = 0;
    while (!TextIndex::step(*db, spec, 40)) ASSERT_LT(++steps, 50);
    EXPECT_GT(steps, 3);
    EXPECT_EQ(TextIndex::state(*db, spec), TextIndexState::Ready);
    // Rows changed since: taken up by a step, then the connection writes on.
    db->Execute("UPDATE Object SET ObjectName = 'item 7 medlar' WHERE ObjectID = 7");
    EXPECT_TRUE(TextIndex::step(*db, spec, 40));
    db->BeginTrans(true);
    db->Execute("UPDATE Object SET ObjectName = 'item 8 medlar' WHERE ObjectID = 8");
    db->CommitTrans();
    EXPECT_TRUE(TextIndex::step(*db, spec, 40));
    const std::optional<TextCandidates> found =
        TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*medlar*")}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->found, (QList<qint32>{7, 8}));
    EXPECT_TRUE(found->pending.isEmpty());
    EXPECT_EQ(TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*quince*")}})->found.size(), 298);
}

// Keys changed since they were indexed are offered as pending, whether they form one run (a batch
// of adds) or lie apart, and never also as found by the text they had.
TEST_F(TextIndexSteps, ChangedKeysAreOfferedAsPendingAloneInOneRunOrApart) {
    db->BeginTrans();
    for (int id = 1; id <= 30; ++id) addObject(id, QStringLiteral("item %1 quince").arg(id), "Home\\");
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, spec));
    while (!TextIndex::step(*db, spec, 40)) {
    }
    const auto quince = [&] { return *TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*quince*")}}); };
    QList<qint32> unchanged;
    for (int id = 1; id <= 30; ++id) {
        if (id < 7 || id > 9) unchanged << id;
    }
    db->Execute("UPDATE Object SET ObjectName = 'item medlar' WHERE ObjectID IN (7, 8, 9)");
    TextCandidates c = quince();
    EXPECT_EQ(c.pending, (QList<qint32>{7, 8, 9}));
    EXPECT_EQ(c.found, unchanged);
    db->Execute("UPDATE Object SET ObjectName = 'item medlar' WHERE ObjectID = 20");
    c = quince();
    EXPECT_EQ(c.pending, (QList<qint32>{7, 8, 9, 20}));
    EXPECT_EQ(c.found.size(), 26);
    EXPECT_FALSE(c.found.contains(20));
    EXPECT_FALSE(c.found.contains(8));
}

// A search of many words (a pasted page) finds each key once, in ascending order, wherever its
// words stand among them.
TEST_F(TextIndexSteps, ManyWordsFindEachKeyOnceInOrder) {
    db->BeginTrans();
    for (int id = 1; id <= 30; ++id)
        addObject(id,
                  id == 4 || id == 17 ? QStringLiteral("medlar %1").arg(id)
                                      : QStringLiteral("item %1 quince").arg(id),
                  "Home\\");
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, spec));
    while (!TextIndex::step(*db, spec, 40)) {
    }
    QList<QStringList> words;
    for (int i = 0; i < 700; ++i) words << QStringList{QStringLiteral("*nowhere%1*").arg(i)};
    words[5] = {QStringLiteral("*medlar*")};
    words[300] = {QStringLiteral("*medlar 17*")};
    words[650] = {QStringLiteral("*item 2 *")};
    EXPECT_EQ(TextIndex::candidates(*db, spec, 0, words)->found, (QList<qint32>{2, 4, 17}));
}

// The words of a long search are looked up some hundreds at a time: a word is found wherever it
// stands among them, at either side of the seams between those lots too.
TEST_F(TextIndexSteps, AWordOfALongSearchIsFoundWhereverItStands) {
    const QList<int> places{0, 1, 254, 255, 256, 257, 510, 511, 512, 767, 768, 999};
    db->BeginTrans();
    for (int i = 0; i < places.size(); ++i)
        addObject(i + 1, QStringLiteral("item pos%1z").arg(places[i]), "Home\\");
    addObject(50, QStringLiteral("item elsewhere"), "Home\\");
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, spec));
    while (!TextIndex::step(*db, spec, 40)) {
    }
    QList<QStringList> words;
    for (int i = 0; i < 1000; ++i) words << QStringList{QStringLiteral("*nowhere%1*").arg(i)};
    QList<qint32> all;
    for (int i = 0; i < places.size(); ++i) {
        words[places[i]] = {QStringLiteral("*pos%1z*").arg(places[i])};
        all << i + 1;
    }
    EXPECT_EQ(TextIndex::candidates(*db, spec, 0, words)->found, all);
}

// Another program wrote into the index's own tables: the text of an item and the columns kept
// beside it say what its row does not. Once the list notices and has the item taken up again, the
// index says what the row says.
TEST_F(TextIndexSteps, ForgedRowsAreIndexedAgainFromTheirItemsWhenRetaken) {
    const TextIndexSpec carrying = carryingSpec("__klv_text_forged");
    db->BeginTrans();
    addObject(4, "quince four", "Home\\", "Memo", {{"MasterID", 4}});
    addObject(5, "quince five", "Home\\", "Memo", {{"MasterID", 5}});
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, carrying));
    while (!TextIndex::step(*db, carrying, 40)) {
    }
    rawExec(dbPath,
            "UPDATE __klv_text_forged SET c0 = 'medlar' WHERE rowid = 5;"
            "UPDATE __klv_text_forged_rows SET c0 = 99, c1 = 'Folder' WHERE id = 5;");
    const auto found = [&](const char* pattern) {
        return TextIndex::candidates(*db, carrying, 0, {{QString::fromLatin1(pattern)}})->found;
    };
    ASSERT_EQ(found("*medlar*"), QList<qint32>{5});
    TextIndex::retake(*db, carrying, {5});
    while (!TextIndex::step(*db, carrying, 40)) {
    }
    EXPECT_EQ(found("*medlar*"), QList<qint32>{});
    EXPECT_EQ(found("*quince*"), (QList<qint32>{4, 5}));
    const QList<QVariantList> kept = TextIndex::carriedOf(*db, carrying, {5, 4});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0], (QVariantList{5, QStringLiteral("Memo")}));
    EXPECT_EQ(kept[1], (QVariantList{4, QStringLiteral("Memo")}));
}

// A read of the items' texts that fails ends its step with nothing kept, whether the index is
// being built or catching up: those items are no batch done, and a later step indexes them.
TEST_F(TextIndexSteps, ItemsWhoseTextsCouldNotBeReadAreIndexedByALaterStep) {
    struct Case {
        const char* name;
        bool building;
    };
    for (const Case& c : {Case{"__klv_text_unread_b", true}, Case{"__klv_text_unread_c", false}}) {
        SCOPED_TRACE(c.name);
        const TextIndexSpec s{c.name,  "Object", "ObjectID", {QStringLiteral("ObjectName")}, {}, false,
                              nullptr, nullptr,  {}};
        db->Execute("DELETE FROM Object");
        db->BeginTrans();
        for (int id = 1; id <= 30; ++id) addObject(id, QStringLiteral("item %1 quince").arg(id), "Home\\");
        db->CommitTrans();
        ASSERT_TRUE(TextIndex::create(*db, s));
        if (!c.building) {
            while (!TextIndex::step(*db, s, 40)) {
            }
        }
        // Item 15's name grows past what the connection may read (another program wrote it, past
        // the column's width): the read of its text fails.
        rawExec(dbPath,
                "PRAGMA ignore_check_constraints = ON; UPDATE Object SET ObjectName = 'item 15 quince ' || "
                "replace(hex(zeroblob(2500)), '0', 'x') WHERE ObjectID = 15;");
        sqlite3* const raw = db->connection()->db();
        const int limit = sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, 4500);
        bool done = true;
        try {
            done = TextIndex::step(*db, s, 40);
        } catch (const DaoError&) {
            done = false;
        }
        sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, limit);
        EXPECT_FALSE(done);
        int steps = 0;
        while (!TextIndex::step(*db, s, 40)) ASSERT_LT(++steps, 50);
        QList<qint32> all;
        for (qint32 id = 1; id <= 30; ++id) all << id;
        EXPECT_EQ(TextIndex::candidates(*db, s, 0, {{QStringLiteral("*quince*")}})->found, all);
        EXPECT_EQ(TextIndex::candidates(*db, s, 0, {{QStringLiteral("*xxx*")}})->found, QList<qint32>{15});
    }
}

// The text index merges what the steps wrote only when a step asks it to, in pieces, never all
// of it on its own while it writes out (a write of the program's would wait for that): an index
// made before it was so is told when checked. Steps that say they are done leave nothing to merge.
TEST_F(TextIndexSteps, MergesAreTheStepsOwnAndDoneWhenTheStepsAre) {
    const TextIndexSpec described{"__klv_text_merged",
                                  "Object",
                                  "ObjectID",
                                  {QStringLiteral("ObjectName"), QStringLiteral("Description")},
                                  {},
                                  false,
                                  nullptr,
                                  nullptr,
                                  {}};
    // Descriptions of many different trigrams, so that merging them is more than a step merges
    // at once.
    rawExec(dbPath,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Description) "
            "SELECT i, i, 'Memo', 'item ' || i || ' quince', 'Home\\', hex(randomblob(1500)) FROM n;");
    ASSERT_TRUE(TextIndex::create(*db, described));
    const auto automerge = [&] {
        return rawInteger(dbPath, "SELECT v FROM __klv_text_merged_config WHERE k = 'automerge'");
    };
    EXPECT_EQ(automerge(), 0);
    while (!TextIndex::step(*db, described, 100)) {
    }
    // A hundred items taken up again: with the three lots of the build, four lots to merge, more
    // than a step merges at once; the steps that follow merge the rest, a piece each.
    QList<qint32> again;
    for (qint32 id = 1; id <= 100; ++id) again << id;
    TextIndex::retake(*db, described, again);
    int steps = 1;
    while (!TextIndex::step(*db, described, 100)) ASSERT_LT(++steps, 1000);
    EXPECT_GT(steps, 2);
    sqlite3* raw = daotest::openRaw(dbPath);
    const sqlite3_int64 before = sqlite3_total_changes64(raw);
    ASSERT_EQ(
        sqlite3_exec(raw, "INSERT INTO __klv_text_merged (__klv_text_merged, rank) VALUES ('merge', 100000)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // A merge that found something to merge writes two rows or more.
    EXPECT_LT(sqlite3_total_changes64(raw) - before, 2);
    sqlite3_close(raw);
    EXPECT_EQ(TextIndex::candidates(*db, described, 0, {{QStringLiteral("*quince*")}})->found.size(), 300);
    // As an older index was left: merging on its own.
    rawExec(dbPath, "DELETE FROM __klv_text_merged_config WHERE k = 'automerge'");
    ASSERT_TRUE(TextIndex::create(*db, described));
    EXPECT_EQ(automerge(), 0);
}

// Rows written while the index is built (added beyond its end, changed where it has been and where
// it has not been yet, deleted ahead of it) are taken up by the next step beside the build, not
// once it is done; when the build reaches a key taken up so, it indexes it again from its row, and
// the index ends holding each row once, as it stands.
TEST_F(TextIndexSteps, RowsWrittenWhileTheIndexIsBuiltAreTakenUpBeforeTheBuildEnds) {
    const TextIndexSpec carrying = carryingSpec("__klv_text_during");
    db->BeginTrans();
    for (int id = 1; id <= 300; ++id)
        addObject(id, QStringLiteral("item %1 quince").arg(id), "Home\\", "Memo");
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, carrying));
    ASSERT_FALSE(TextIndex::step(*db, carrying, 40));
    addObject(301, "new medlar", "Home\\", "Memo");
    db->Execute("UPDATE Object SET ObjectName = 'item 10 medlar' WHERE ObjectID = 10");
    db->Execute(
        "UPDATE Object SET ObjectName = 'item 200 medlar', ObjectType = 'Folder' WHERE ObjectID = 200");
    db->Execute("DELETE FROM Object WHERE ObjectID = 250");
    ASSERT_FALSE(TextIndex::step(*db, carrying, 40));
    EXPECT_EQ(TextIndex::state(*db, carrying), TextIndexState::Building);
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM __klv_text_during_pending"), 0);
    EXPECT_EQ(
        rawInteger(dbPath, "SELECT sum(rowid) FROM __klv_text_during WHERE __klv_text_during MATCH 'medlar'"),
        10 + 200 + 301);
    int steps = 0;
    while (!TextIndex::step(*db, carrying, 40)) ASSERT_LT(++steps, 100);
    const auto found = [&](const char* pattern) {
        return TextIndex::candidates(*db, carrying, 0, {{QString::fromLatin1(pattern)}})->found;
    };
    EXPECT_EQ(found("*medlar*"), (QList<qint32>{10, 200, 301}));
    const QList<qint32> quince = found("*quince*");
    EXPECT_EQ(quince.size(), 297);
    EXPECT_FALSE(quince.contains(200));
    EXPECT_FALSE(quince.contains(250));
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM __klv_text_during"), 300);
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM __klv_text_during_rows"), 300);
    EXPECT_EQ(TextIndex::carriedOf(*db, carrying, {200}).value(0).value(1), QStringLiteral("Folder"));
}

// The columns an index keeps of each key's row are read apart, for the keys asked, in their order.
TEST_F(TextIndexSteps, CarriedColumnsComeInTheOrderOfTheKeysAsked) {
    const TextIndexSpec carrying = carryingSpec("__klv_text_carry");
    db->BeginTrans();
    addObject(3, "quince three", "Home\\", "Memo");
    addObject(5, "quince five", "Home\\", "Folder", {{"MasterID", 3}});
    addObject(8, "quince eight", "Home\\", "Electronic Files", {{"MasterID", QVariant()}});
    db->CommitTrans();
    ASSERT_TRUE(TextIndex::create(*db, carrying));
    while (!TextIndex::step(*db, carrying, 40)) {
    }
    EXPECT_EQ(TextIndex::candidates(*db, carrying, 0, {{QStringLiteral("*quince*")}})->found,
              (QList<qint32>{3, 5, 8}));
    // A key without a row has none; a key asked twice gets its values twice.
    const QList<QVariantList> kept = TextIndex::carriedOf(*db, carrying, {8, 3, 99, 5, 3});
    ASSERT_EQ(kept.size(), 5);
    EXPECT_EQ(kept[0], (QVariantList{QVariant(), QStringLiteral("Electronic Files")}));
    EXPECT_EQ(kept[1], (QVariantList{3, QStringLiteral("Memo")}));
    EXPECT_TRUE(kept[2].isEmpty());
    EXPECT_EQ(kept[3], (QVariantList{3, QStringLiteral("Folder")}));
    EXPECT_EQ(kept[4], kept[1]);
    EXPECT_TRUE(TextIndex::carriedOf(*db, carrying, {}).isEmpty());
}

// A write of the program's while a step of a keeping connection (another connection of the
// process) holds the file: in a transaction, or a statement on its own; whenever it comes, or
// while one of the step's statements runs.
struct WriteCase {
    const char* name;
    bool inTransaction;
    bool insideAStatement;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class StepAndWrite : public TextIndexSteps, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(StepAndWrite, TheStepGivesWayAtOnceAndKeepsNothing) {
    // Enough rows that a step left alone would build for seconds.
    constexpr int kRows = 100000;
    rawExec(dbPath,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer) "
            "SELECT i, i, 'Memo', 'item ' || i || ' of the quarterly accounts', 'Home\\' FROM n;");
    ASSERT_TRUE(TextIndex::create(*db, spec));
    const DatabasePtr keeper = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    TextIndex::yieldToOthers(*keeper);
    const QString journal = dbPath + QStringLiteral("-journal");
    // The step's statements ask this between the engine's steps: once the step writes, it lets the
    // write come and returns only once the write waits, so that the step meets it in a statement.
    std::atomic<bool> writeNow{false};
    TextIndex::letGoWhen(*keeper, [&] {
        if (GetParam().insideAStatement && !writeNow && QFile::exists(journal)) {
            writeNow = true;
            QElapsedTimer w;
            w.start();
            while (!detail::WriteTurns::programWaits(dbPath) && w.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    });
    std::atomic<int> outcome{-1};
    enum { GaveWay, Done, Refused, Failed };
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Past the program's last write (its own, or the index made): the keeper may have its turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        outcome = -1;
        // A step without a time limit: only a write that waits for it ends it early.
        std::thread step([&] {
            try {
                bool gaveWay = false;
                const bool done = TextIndex::step(*keeper, spec, 200, 3600 * 1000, &gaveWay);
                outcome = done ? Done : gaveWay ? GaveWay : Failed;
            } catch (const DaoError& e) {
                outcome = e.number() == jet::Locked ? Refused : Failed;
            }
        });
        // The step holds the file once its changes have a journal.
        QElapsedTimer t;
        t.start();
        const auto holds = [&] {
            return GetParam().insideAStatement ? writeNow.load() : QFile::exists(journal);
        };
        while (!holds() && outcome == -1 && t.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (outcome == Refused) {
            step.join();
            continue;
        }
        try {
            if (GetParam().inTransaction) {
                db->BeginTrans(true);
                db->Execute("UPDATE Object SET ObjectName = 'item 7 medlar' WHERE ObjectID = 7");
                db->CommitTrans();
            } else {
                db->Execute("UPDATE Object SET ObjectName = 'item 7 medlar' WHERE ObjectID = 7");
            }
        } catch (const DaoError& e) {
            ADD_FAILURE() << "the write failed: " << e.number() << " " << e.what();
        }
        step.join();
        break;
    }
    EXPECT_EQ(outcome, GaveWay);
    // Nothing of what the step did is kept: the write waited for its rollback, not for a commit.
    // The keys are left to the next steps.
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM __klv_text_test"), 0);
    EXPECT_EQ(TextIndex::state(*db, spec), TextIndexState::Building);
    // The rest, once the write has passed (until then the keeper is refused its turn).
    for (int steps = 0;; ++steps) {
        ASSERT_LT(steps, 10000);
        try {
            if (TextIndex::step(*keeper, spec, 200, 1000)) break;
        } catch (const DaoError& e) {
            ASSERT_EQ(e.number(), jet::Locked) << e.what();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM __klv_text_test"), kRows);
    EXPECT_EQ(TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*medlar*")}})->found, QList<qint32>{7});
}

INSTANTIATE_TEST_SUITE_P(Writes, StepAndWrite,
                         ::testing::Values(WriteCase{"InATransaction", true, false},
                                           WriteCase{"OnItsOwn", false, false},
                                           WriteCase{"InsideAStatement", false, true}),
                         [](const ::testing::TestParamInfo<WriteCase>& i) {
                             return std::string(i.param.name);
                         });

// A write transaction of the program's, begun for writing or as a read that then writes, holds
// its turn at the file until it ends: a keeper is refused its turn among its statements at once,
// rather than meeting the engine's lock; once the transaction has ended, it has its turn.
TEST_F(TextIndexSteps, AProgramTransactionHoldsItsTurnUntilItEnds) {
    addObject(1, QStringLiteral("quince"), "Home\\");
    ASSERT_TRUE(TextIndex::create(*db, spec));
    const DatabasePtr keeper = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    TextIndex::yieldToOthers(*keeper);
    for (const bool immediate : {true, false}) {
        // A change for the keeper to take up, so that its step asks for its turn.
        db->Execute(
            QStringLiteral("UPDATE Object SET ObjectName = 'quince %1' WHERE ObjectID = 1").arg(immediate));
        db->BeginTrans(immediate);
        db->Execute(
            QStringLiteral("UPDATE Object SET ObjectName = 'medlar %1' WHERE ObjectID = 1").arg(immediate));
        // Well past the moment a keeper stays off after a write's statement.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int refused = detail::WriteTurns::refusals(dbPath);
        expectDaoError(jet::Locked, [&] { TextIndex::step(*keeper, spec, 40); });
        EXPECT_EQ(detail::WriteTurns::refusals(dbPath), refused + 1) << immediate;
        db->CommitTrans();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int steps = 0;
        while (!TextIndex::step(*keeper, spec, 40)) ASSERT_LT(++steps, 10) << immediate;
    }
}

// Triggers another program put on any of the index's own tables would run inside its steps: they
// are dropped when the index is checked; the program's triggers on the table indexed stay.
TEST_F(TextIndexSteps, TriggersOthersPutOnTheIndexsTablesAreDroppedWhenItIsChecked) {
    addObject(1, QStringLiteral("quince"), "Home\\");
    ASSERT_TRUE(TextIndex::create(*db, spec));
    while (!TextIndex::step(*db, spec, 40)) {
    }
    rawExec(
        dbPath,
        "CREATE TABLE spy (x);"
        "CREATE TRIGGER t1 AFTER DELETE ON __klv_text_test_pending BEGIN INSERT INTO spy VALUES (1); END;"
        "CREATE TRIGGER t2 AFTER INSERT ON \"__KLV_TEXT_TEST_PENDING\" BEGIN INSERT INTO spy VALUES (2); END;"
        "CREATE TRIGGER t3 AFTER UPDATE ON __klv_text_index BEGIN INSERT INTO spy VALUES (3); END;"
        "CREATE TRIGGER t4 AFTER INSERT ON __klv_text_test_data BEGIN INSERT INTO spy VALUES (4); END;"
        "CREATE TRIGGER keep AFTER INSERT ON Object BEGIN INSERT INTO spy VALUES (5); END;");
    const auto triggers = [&] {
        return rawInteger(dbPath,
                          "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                          "('t1', 't2', 't3', 't4', 'keep')");
    };
    ASSERT_EQ(triggers(), 5);
    ASSERT_TRUE(TextIndex::create(*db, spec));
    EXPECT_EQ(triggers(), 1);
    // The index's own work no longer runs them.
    db->Execute("UPDATE Object SET ObjectName = 'medlar' WHERE ObjectID = 1");
    while (!TextIndex::step(*db, spec, 40)) {
    }
    EXPECT_EQ(rawInteger(dbPath, "SELECT count(*) FROM spy"), 0);
    EXPECT_EQ(TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*medlar*")}})->found, QList<qint32>{1});
}

}  // namespace
