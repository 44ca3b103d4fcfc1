// The text index of the database layer: a pattern's literal runs read as the matcher reads the
// pattern, and steps that write the index in transactions of their own, one after another on one
// connection, each leaving it fit for the next write.
#include <gtest/gtest.h>

#include "DaoTestSupport.h"
#include "platform/dao/TextIndex.h"

using namespace dao;
using daotest::DaoFixture;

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

class TextIndexSteps : public DaoFixture {
protected:
    const TextIndexSpec spec{
        "__klv_text_test", "Object", "ObjectID", {QStringLiteral("ObjectName")}, {}, false,
        nullptr,           nullptr,  {}};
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

// The columns an index keeps of each key's row are read apart, for the keys asked, in their order.
TEST_F(TextIndexSteps, CarriedColumnsComeInTheOrderOfTheKeysAsked) {
    const TextIndexSpec carrying{"__klv_text_carry",
                                 "Object",
                                 "ObjectID",
                                 {QStringLiteral("ObjectName")},
                                 {},
                                 false,
                                 "Object",
                                 "ObjectID",
                                 {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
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

}  // namespace
