// The global keyword list: splitting typed text, keeping, listing and dropping keywords,
// values that look like query text, letter case, read-only databases.
#include "tests/app/database/keywords/KeywordFixture.h"

#include <QRegularExpression>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ClsKeyword.h"
#include "app/database/keywords/SplitKeywords.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"

using namespace klv;

namespace {

const QString kReadOnly = QStringLiteral("Cannot update. Database or object is read-only.");

struct SplitCase {
    const char* name;  // the case's part of the test's name
    const char* text;
    QStringList words;
};

class SplitKeywordsCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitKeywordsCases, CutsAtCommasFirstThenBlanks) {
    EXPECT_EQ(SplitKeywords(QString::fromUtf8(GetParam().text)), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitKeywordsCases,
    ::testing::Values(SplitCase{"CommaThenBlank", "big red, car blue", {"big red", "car", "blue"}},
                      SplitCase{"BlanksOnly", "big red car", {"big", "red", "car"}},
                      SplitCase{"TwoCommas", "a,,b", {"a", "", "b"}}, SplitCase{"Empty", "", {""}},
                      SplitCase{"OnlyBlanks", "   ", {""}}, SplitCase{"BlankAfterComma", "a, b", {"a", "b"}},
                      SplitCase{"BlankBeforeComma", "a ,b", {"a ", "b"}},
                      SplitCase{"LeadingComma", ",a", {"", "a"}}, SplitCase{"TrailingComma", "a,", {"a", ""}},
                      SplitCase{"RunsOfBlanks", "  a    b  ", {"a", "b"}}, SplitCase{"Tab", "a\tb", {"a\tb"}},
                      SplitCase{"Quotes", "say \"hi\",it's", {"say \"hi\"", "it's"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitKeywords, AMegabyteIsCutIntoItsWords) {
    // Commas first, then, once no comma is left, blanks; runs of blanks make no empty words.
    QStringList expected;
    QString text = QStringLiteral("  ");
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        const QString word = QStringLiteral("w%1").arg(i);
        if (i < 40000) {
            expected << word + (i % 3 ? QString() : QStringLiteral(" x"));
            text += expected.last() + (i % 2 ? QStringLiteral(",") : QStringLiteral(",   "));
        } else {
            expected << word;
            text += word + (i % 2 ? QStringLiteral(" ") : QStringLiteral("    "));
        }
    }
    EXPECT_EQ(SplitKeywords(text), expected);
}

class Keywords : public klvtest::KeywordFixture {
protected:
    ClsKeyword keywords;
    const QString connect = DatabaseConnectText();
};

TEST_F(Keywords, ANewDatabaseHasNoTableAndAnEmptyListWithoutAMessage) {
    EXPECT_EQ(keywords.GetGKeywordList(file, connect), QStringList());
    EXPECT_EQ(stored(), QStringList{"<no table>"});
    // Removing needs no table either.
    EXPECT_TRUE(keywords.RemoveKeywordsFromGKeywordList(file, connect, {"tax"}));
    expectMessages({});
}

TEST_F(Keywords, TheFirstKeywordCreatesTheTableAndEachKeywordIsKeptOnceInAnyCase) {
    EXPECT_TRUE(keywords.AddKeywordsToGKeywordList(file, connect, {"Tax", "insurance", "tax", "TAX"}));
    EXPECT_EQ(stored(), QStringList({"Tax", "insurance"}));
    EXPECT_TRUE(keywords.AddKeywordsToGKeywordList(file, connect, {"INSURANCE", "bank"}));
    EXPECT_EQ(stored(), QStringList({"Tax", "insurance", "bank"}));
    // Ascending in the engine's order, which ignores case.
    EXPECT_EQ(keywords.GetGKeywordList(file, connect), QStringList({"bank", "insurance", "Tax"}));
    expectMessages({});
}

TEST_F(Keywords, RemovingDropsTheKeywordInEveryCaseAndNothingElse) {
    keep({"Tax", "tax ", "insurance"});
    EXPECT_TRUE(keywords.RemoveKeywordsFromGKeywordList(file, connect, {"TAX", "missing"}));
    EXPECT_EQ(stored(), QStringList({"tax ", "insurance"}));
    expectMessages({});
}

// Typed keywords are values, never query text: none of these may break a query or reach
// other rows.
TEST_F(Keywords, KeywordsThatLookLikeQueryTextAreKeptAndDroppedExactly) {
    const QStringList odd = {"say \"hi\"", "it's", "a,b", "x\" or \"1\"=\"1", "[pKeyword]", "*", "%", "a;b"};
    EXPECT_TRUE(keywords.AddKeywordsToGKeywordList(file, connect, odd));
    EXPECT_EQ(stored(), odd);
    keep({"plain"});

    const KeywordTableChange change = DropGKeywords(file, {"x\" or \"1\"=\"1", "*"});
    EXPECT_TRUE(change.complete);
    EXPECT_EQ(stored(), QStringList({"say \"hi\"", "it's", "a,b", "[pKeyword]", "%", "a;b", "plain"}));
    expectMessages({});
}

TEST_F(Keywords, EmptyFragmentsNeverReachTheTable) {
    const KeywordTableChange change = KeepGKeywords(file, SplitKeywords("a,,b"));
    EXPECT_TRUE(change.complete);
    EXPECT_EQ(change.accepted, QStringList({"a", "b"}));
    EXPECT_EQ(stored(), QStringList({"a", "b"}));
    expectMessages({});
}

TEST_F(Keywords, TheFirstRefusalEndsAnAdditionSilentlyAndKeepsWhatCameBefore) {
    const QString tooLong(300, QLatin1Char('k'));
    const KeywordTableChange change = KeepGKeywords(file, {"a", tooLong, "b"});
    EXPECT_TRUE(change.opened);
    EXPECT_FALSE(change.complete);
    EXPECT_EQ(change.accepted, QStringList{"a"});
    EXPECT_EQ(stored(), QStringList{"a"});
    EXPECT_FALSE(keywords.AddKeywordsToGKeywordList(file, connect, {tooLong}));
    expectMessages({});
}

TEST_F(Keywords, AReadOnlyDatabaseIsToldOnceAndKeepsItsRows) {
    keep({"kept"});
    makeReadOnly();
    // A keyword the table holds already needs no write.
    EXPECT_TRUE(keywords.AddKeywordsToGKeywordList(file, connect, {"KEPT"}));
    expectMessages({});

    prompt.answer(MsgResult::OK);
    const KeywordTableChange added = KeepGKeywords(file, {"kept", "new1", "new2"});
    EXPECT_FALSE(added.complete);
    EXPECT_EQ(added.accepted, QStringList{"kept"});
    expectMessages({kReadOnly});
    prompt.clear();

    prompt.answer(MsgResult::OK);
    const KeywordTableChange dropped = DropGKeywords(file, {"kept", "other"});
    EXPECT_TRUE(dropped.opened);
    EXPECT_TRUE(dropped.accepted.isEmpty());
    expectMessages({kReadOnly});
    prompt.clear();
    prompt.answer(MsgResult::OK);
    EXPECT_TRUE(keywords.RemoveKeywordsFromGKeywordList(file, connect, {"kept"}));
    expectMessages({kReadOnly});

    EXPECT_EQ(keywords.GetGKeywordList(file, connect), QStringList{"kept"});
    EXPECT_EQ(stored(), QStringList{"kept"});
}

TEST_F(Keywords, AReadOnlyDatabaseWithoutTheTableIsToldOnce) {
    makeReadOnly();
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(keywords.AddKeywordsToGKeywordList(file, connect, {"a", "b"}));
    expectMessages({kReadOnly});
    EXPECT_EQ(stored(), QStringList{"<no table>"});
}

TEST_F(Keywords, WithoutADatabaseNothingHappens) {
    CloseCurrentDatabase();
    EXPECT_FALSE(keywords.AddKeywordsToGKeywordList(QString(), connect, {"a"}));
    EXPECT_FALSE(keywords.RemoveKeywordsFromGKeywordList(QString(), connect, {"a"}));
    EXPECT_EQ(keywords.GetGKeywordList(QString(), connect), QStringList());
    EXPECT_FALSE(KeepGKeywords(QString(), {"a"}).opened);
    expectMessages({});
}

TEST_F(Keywords, ListingShowsAnErrorOtherThanAMissingTableWithItsNumber) {
    // A table of that name without the keyword column.
    dao::TableDef odd;
    odd.name = QStringLiteral("GKeywords");
    odd.fields << dao::FieldDef{QStringLiteral("Other"), dao::DataType::Text};
    rawOpen(file)->AppendTable(odd);
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(keywords.GetGKeywordList(file, connect), QStringList());
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9]+:\\S")).match(prompt.messageTexts().first()).hasMatch())
        << prompt.messageTexts().first().toStdString();
}

}  // namespace
