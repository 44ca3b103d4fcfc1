// Typed search text as LIKE criteria and their bound values: connector words, commas and
// blanks, empty words, the user's own wildcards, and declarations kept in step with values.
#include <gtest/gtest.h>

#include "app/search/SearchText.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

// One row of the table below. `values` holds the bound patterns in the order in which `criteria`
// declares its parameters, so the two columns have to be changed together. `name` becomes part of
// the test's name, so it must be unique and contain nothing but letters and digits or underscores.
struct CriteriaCase {
    const char* name;
    const char* text;
    const char* criteria;  // BuildLikeCriteria over "Object.Keywords"
    QStringList values;    // BuildWildcardTerms
};

class LikeCriteriaCases : public ::testing::TestWithParam<CriteriaCase> {};

// Feeds the same text to both functions, because a criterion is usable only when its declarations
// and its bound values agree in number and order. The first yields the SQL text, the second
// appends the patterns to a list.
TEST_P(LikeCriteriaCases, DeclaresOneParameterPerTermAndBindsItsPattern) {
    const CriteriaCase& c = GetParam();
    EXPECT_EQ(BuildLikeCriteria(QString::fromUtf8(c.text), QStringLiteral("Object.Keywords")),
              QString::fromUtf8(c.criteria));
    QVariantList values;
    BuildWildcardTerms(QString::fromUtf8(c.text), values);
    QStringList texts;
    for (const QVariant& v : values) texts << v.toString();
    EXPECT_EQ(texts, c.values);
}

// `#n` turns the number into text and neighbouring literals are joined, so D(1) "," D(2) ";" reads
// " [pKeywords1] string, [pKeywords2] string;". The blank in front of each declaration comes from
// D, which is why the commas in the table carry none.
#define P(n) "( Object.Keywords like [pKeywords" #n "])"
#define D(n) " [pKeywords" #n "] string"

// A connector counts only between two terms and OR is the default. In "a AND OR b" the AND is
// pending when OR arrives, so OR replaces it and two terms remain. In "AND bill" nothing precedes
// the AND, so it becomes a term itself and is bound as "*AND*". A comma anywhere switches the
// splitting from blanks to commas, which keeps "big red" whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, LikeCriteriaCases,
    ::testing::Values(
        CriteriaCase{"TwoWordsJoinByOr", "red car", D(1) "," D(2) ";" P(1) " OR " P(2), {"*red*", "*car*"}},
        CriteriaCase{"AndJoinsBoth", "red AND car", D(1) "," D(2) ";" P(1) " AND " P(2), {"*red*", "*car*"}},
        CriteriaCase{"ConnectorOnlyForNextTerm",
                     "a and b c",
                     D(1) "," D(2) "," D(3) ";" P(1) " AND " P(2) " OR " P(3),
                     {"*a*", "*b*", "*c*"}},
        CriteriaCase{
            "ConnectorFirstIsAWord", "AND bill", D(1) "," D(2) ";" P(1) " OR " P(2), {"*AND*", "*bill*"}},
        CriteriaCase{"LowerCaseOrFirstIsAWord", "or", D(1) ";" P(1), {"*or*"}},
        CriteriaCase{"TrailingConnectorDropped", "paper AND", D(1) ";" P(1), {"*paper*"}},
        CriteriaCase{"LaterConnectorWins", "a AND OR b", D(1) "," D(2) ";" P(1) " OR " P(2), {"*a*", "*b*"}},
        CriteriaCase{"EmptyTextIsOneEmptyWord", "", D(1) ";" P(1), {"**"}},
        CriteriaCase{"BlanksAreOneEmptyWord", "   ", D(1) ";" P(1), {"**"}},
        CriteriaCase{
            "CommasBeforeBlanks", "big red, car", D(1) "," D(2) ";" P(1) " OR " P(2), {"*big red*", "*car*"}},
        CriteriaCase{"BlankBeforeCommaStays", "a ,b", D(1) "," D(2) ";" P(1) " OR " P(2), {"*a *", "*b*"}},
        CriteriaCase{"LeadingCommaGivesEmptyWord", ",a", D(1) "," D(2) ";" P(1) " OR " P(2), {"**", "*a*"}},
        CriteriaCase{"TrailingCommaGivesEmptyWord", "a,", D(1) "," D(2) ";" P(1) " OR " P(2), {"*a*", "**"}},
        CriteriaCase{"OwnWildcardsKept", "ab* c?d", D(1) "," D(2) ";" P(1) " OR " P(2), {"*ab**", "*c?d*"}},
        // Quotes, brackets and ";" never reach the text: it is split at its first ";" by callers.
        CriteriaCase{"QuotesAndSemicolonStayValues",
                     "o'neil [x];y",
                     D(1) "," D(2) ";" P(1) " OR " P(2),
                     {"*o'neil*", "*[x];y*"}}),
    [](const auto& info) { return std::string(info.param.name); });

#undef P
#undef D

// Eleven words give the numbers 1 to 11. The checks look at the tail, where a padded or one-digit
// number would show, and at the last term's closing brackets.
TEST(LikeCriteria, TermNumbersGoPastNineWithoutLeadingZeros) {
    const QString text = QStringLiteral("a b c d e f g h i j k");
    const QString built = BuildLikeCriteria(text, QStringLiteral("Object.Description"));
    EXPECT_TRUE(built.contains(QStringLiteral(", [pDescription10] string, [pDescription11] string;")));
    EXPECT_TRUE(built.endsWith(QStringLiteral(" OR ( Object.Description like [pDescription11])")));
}

// BuildWildcardTerms appends and leaves what is already in the list, as "before" shows. A query
// over two columns relies on this: call it once per column, in the order of the declarations.
TEST(LikeCriteria, SecondColumnValuesFollowTheFirstInDeclarationOrder) {
    // Connector words get no value, so pKeywords2 must bind "b", and pDescription1 "c".
    QVariantList values{QStringLiteral("before")};
    BuildWildcardTerms(QStringLiteral("a AND b"), values);
    BuildWildcardTerms(QStringLiteral("c"), values);
    EXPECT_EQ(values, (QVariantList{"before", "*a*", "*b*", "*c*"}));
    // Without a table prefix the whole column name goes into the parameter name, just as the part
    // after the dot does in "Object.Keywords". Numbering starts at 1 again for each column.
    EXPECT_EQ(BuildLikeCriteria(QStringLiteral("c"), QStringLiteral("Description")),
              QStringLiteral(" [pDescription1] string;( Description like [pDescription1])"));
}

}  // namespace

// Each line break becomes one blank, which then separates words; tabs and every other character
// stay as typed.
TEST(OneLineSearchText, EachLineBreakBecomesOneBlank) {
    // A carriage return followed by a line feed counts as one break, so "a\n\r\nb" holds two
    // breaks and gets two blanks. The Unicode line and paragraph separators count too, even at the
    // end of the text.
    const struct {
        QString text, expected;
    } cases[] = {
        {"tax\nbill", "tax bill"},
        {"tax\r\nbill", "tax bill"},
        {"tax\rbill", "tax bill"},
        {QString("tax") + QChar::LineSeparator + "bill" + QChar::ParagraphSeparator, "tax bill "},
        {"a\n\r\nb\t*c", "a  b\t*c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(klv::OneLineSearchText(c.text), c.expected) << c.text.toStdString();
    }
    // Ties the two steps together: the break left a blank behind, so "tax" and "bill" are still
    // two terms and have not run into one word.
    EXPECT_EQ(klv::SearchTerms(klv::OneLineSearchText("tax\r\nbill")).size(), 2);
}
