// The advanced search's criteria, summaries and query: the text and bound values of each row
// and combination, and what the query finds in a catalogue (whole end days, the status group
// under NOT, names and media with commas, braces, quotes and wildcards, references, rich text).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/search/AdvancedSearch.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/PinnedLocale.h"

using namespace klv;

namespace {

// Qt reads the pair in local time, the same way for the stored dates and the expected bounds. The
// value serves as an inclusive lower bound or, taken for the following day, as an exclusive upper
// one.
QDateTime midnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Puts a ticked row at each given index and leaves the other rows as StatusCriterion makes them.
// The operator stands before its own row: the summary of Migrated/None, Archived/Or reads "AND
// Migrated OR Archived ".
StatusCriterion status(std::initializer_list<std::pair<int, SearchOperator>> rows) {
    StatusCriterion s;
    for (const auto& [i, op] : rows) s[i] = StatusRow{true, op};
    return s;
}

// One row of the table: the text is compared as UTF-8, the values by content and order. An empty
// text also means that no SQL at all may be built.
struct QueryCase {
    const char* name;
    AdvancedCriteria criteria;
    const char* text;
    QVariantList values;
};

// An operator kept on the name row joins what follows it, so nameOp decides how the keywords are
// attached: Or gives "(name and type) OR (keywords)".
AdvancedCriteria reportAndKeywords(SearchOperator nameOp) {
    AdvancedCriteria c;
    c.name = NameCriterion{"report*", "Electronic Files"};
    c.nameOp = nameOp;
    c.keywords = "tax bank";
    return c;
}

// dateOp belongs to the date row but negates the description after it; the range itself stays
// positive. The end day, 4 March, is bound as midnight of 5 March.
AdvancedCriteria dateNotDescription() {
    AdvancedCriteria c;
    c.date = DateCriterion{DateColumn::Modified, QDate(2005, 1, 2), QDate(2005, 3, 4)};
    c.dateOp = SearchOperator::Not;
    c.description = "invoice";
    return c;
}

// With no name only the type is compared, and "Notes" is looked for in Object.Type, not in
// ObjectType. Label and volume appear twice in the text, for Migration and for Object, yet each is
// bound once.
AdvancedCriteria typeAndMedia() {
    AdvancedCriteria c;
    c.name = NameCriterion{"", "Notes"};
    c.label = "Backup";
    c.volName = "Office";
    return c;
}

// Starts from default criteria, so a case shows the effect of just the rows its setter touches.
// The setter runs at once, before the criteria are returned into the table.
AdvancedCriteria only(std::function<void(AdvancedCriteria&)> set) {
    AdvancedCriteria c;
    set(c);
    return c;
}

class QueryText : public ::testing::TestWithParam<QueryCase> {};

// Compares the criteria text and the values with the table first, then checks that the complete
// SQL opens with a PARAMETERS clause exactly when something is bound.
TEST_P(QueryText, BuildsTheCriteriaAndBindsEveryValue) {
    const QueryCase& c = GetParam();
    const AdvancedQuery q = BuildAdvancedQuery(c.criteria);
    EXPECT_EQ(q.criteria, QString::fromUtf8(c.text));
    EXPECT_EQ(q.values(), c.values);
    // Nothing asked for must give no SQL, not a query that finds the whole catalogue.
    if (q.criteria.isEmpty()) {
        EXPECT_TRUE(q.query.sql.isEmpty());
        return;
    }
    // Every value is a declared parameter, in the order of the declarations.
    EXPECT_EQ(q.query.sql.startsWith(u"PARAMETERS "), !q.query.bindings.isEmpty());
    // The declarations end at the first semicolon. Looking only in that part matters, because the
    // same bracketed names occur again in the criteria and would satisfy the check without being
    // declared.
    const QString head = q.query.sql.section(u';', 0, 0);
    for (qsizetype i = 0; i < q.query.bindings.size(); ++i) {
        // The brackets demand the complete name, so a longer declared name that merely contains
        // this one does not count.
        EXPECT_TRUE(head.contains(u'[' + q.query.bindings[i].first + u']')) << head.toStdString();
    }
}

const SearchOperator Or = SearchOperator::Or;
const SearchOperator Not = SearchOperator::Not;
const SearchOperator OrNot = SearchOperator::OrNot;
// None still joins rows, with a plain AND, as the NameTypeAndKeywords case shows.
const SearchOperator None = SearchOperator::None;

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and hold only letters, digits and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(
    Rows, QueryText,
    ::testing::Values(
        QueryCase{"NothingInUse", {}, "", {}},
        QueryCase{"StatusRowWithNoBoxTicked",
                  only([](AdvancedCriteria& c) { c.status = StatusCriterion{}; }),
                  "",
                  {}},
        QueryCase{"NameTypeAndKeywords",
                  reportAndKeywords(None),
                  "((Object.ObjectName like [pName]) AND (Object.ObjectType = [pType])) AND (Object.Keywords "
                  "is not null and klv_likeset(Object.Keywords, [pKeywords]))",
                  {"report*", "Electronic Files", "|5:*tax*|6:*bank*"}},
        QueryCase{
            "OrWrapsWhatStandsBefore",
            reportAndKeywords(Or),
            "(((Object.ObjectName like [pName]) AND (Object.ObjectType = [pType]))) OR (Object.Keywords "
            "is not null and klv_likeset(Object.Keywords, [pKeywords]))",
            {"report*", "Electronic Files", "|5:*tax*|6:*bank*"}},
        // The end day is taken whole: up to the first moment of the day after. An empty column
        // matches nothing.
        QueryCase{"DateNotDescriptionAsPlainText",
                  dateNotDescription(),
                  "(Object.Modified is not null and Object.Modified >= [pDateFrom] and Object.Modified < "
                  "[pDateTo]) AND (NOT(Object.Description is not null and "
                  "(PlainText(Object.Description) like [pDescription])))",
                  {midnight(2005, 1, 2), midnight(2005, 3, 5), "*invoice*"}},
        QueryCase{"MemoTypeWithLabelAndVolumeBound",
                  typeAndMedia(),
                  "((Object.Type = [pType]))  AND  (EXISTS (Select ObjectID from Migration where "
                  "Object.ObjectID = Migration.ObjectID AND ( coalesce(Migration.Label = [pLabel], 0) AND  "
                  "coalesce(Migration.VolName = [pVolName], 0) )) OR ( coalesce(Object.Label = [pLabel], 0) "
                  "AND  coalesce(Object.VolName = [pVolName], 0) ))",
                  {"Notes", "Backup", "Office"}},
        QueryCase{"FolderTypeComparesObjectType",
                  only([](AdvancedCriteria& c) {
                      // Unlike "Notes", this type is compared with Object.ObjectType. The empty
                      // name adds no clause of its own because the type already restricts the
                      // search.
                      c.name = NameCriterion{"", "Folder"};
                  }),
                  "((Object.ObjectType = [pType]))",
                  {"Folder"}},
        QueryCase{"AnyTypeWithoutNameIsEveryName",
                  only([](AdvancedCriteria& c) {
                      // "All" adds no type clause, and with the name empty too a fixed like '*'
                      // stands in. It is written into the text, so there is nothing to bind.
                      c.name = NameCriterion{"", "All"};
                  }),
                  "((Object.ObjectName like '*'))",
                  {}},
        QueryCase{"StarDotStarIsEveryName",
                  only([](AdvancedCriteria& c) {
                      // A "*.*" anywhere in the name makes the whole pattern "*": the "old" before
                      // it and the "x" after it are dropped. The blank type adds no clause.
                      c.name = NameCriterion{"old*.*x", " "};
                  }),
                  "((Object.ObjectName like [pName]))",
                  {"*"}},
        // Commas, braces and quotes are part of the name; its own wildcards stay wildcards.
        QueryCase{"NameWithCommaBracesAndQuotes",
                  only([](AdvancedCriteria& c) {
                      // The value is bound unchanged, so neither quote character needs escaping in
                      // the SQL text.
                      c.name = NameCriterion{"a, {b} 'c\" *", "All"};
                  }),
                  "((Object.ObjectName like [pName]))",
                  {"a, {b} 'c\" *"}},
        // Several words are read in one pass (klv_likeset), one word by the engine's own LIKE.
        QueryCase{"KeywordsAndDescriptionEachBindTheirWords",
                  only([](AdvancedCriteria& c) {
                      // AND between words becomes "&" in the bound set, where a plain space gives
                      // "|". The number is the pattern's length with its stars: "*tax*" is 5,
                      // "*bank*" is 6.
                      c.keywords = "tax AND bank";
                      // A single word is bound as the bare pattern "*x*", without the length
                      // prefix of a word set.
                      c.description = "x";
                  }),
                  "(Object.Keywords is not null and klv_likeset(Object.Keywords, [pKeywords])) AND "
                  "(Object.Description is not null and (PlainText(Object.Description) like "
                  "[pDescription]))",
                  {"|5:*tax*&6:*bank*", "*x*"}},
        // Each word's length counts its characters, whatever their size in any encoding.
        QueryCase{"WordsTravelWithTheirLengthInCharacters",
                  only([](AdvancedCriteria& c) { c.keywords = "\xF0\x9F\x98\x80x AND \xC3\xA9 or a:b"; }),
                  "(Object.Keywords is not null and klv_likeset(Object.Keywords, [pKeywords]))",
                  {QString::fromUtf8("|4:*\xF0\x9F\x98\x80x*&3:*\xC3\xA9*|5:*a:b*")}},
        QueryCase{"LabelAloneOnlyBound",
                  only([](AdvancedCriteria& c) { c.label = "Bob's \"disk\" {1}"; }),
                  "(EXISTS (Select ObjectID from Migration where Object.ObjectID = Migration.ObjectID AND ( "
                  "coalesce(Migration.Label = [pLabel], 0))) OR ( coalesce(Object.Label = [pLabel], 0)))",
                  {"Bob's \"disk\" {1}"}},
        // The description row's OR joins the media clause whatever stands above.
        QueryCase{"DescriptionOrJoinsTheMedia",
                  only([](AdvancedCriteria& c) {
                      c.name = NameCriterion{"a", ""};
                      c.description = "b";
                      // Name and description are bracketed together before the OR, giving (name
                      // AND description) OR media. Without the brackets the meaning would hang on
                      // the precedence of AND.
                      c.descriptionOp = Or;
                      c.label = "L";
                  }),
                  "(((Object.ObjectName like [pName])) AND (Object.Description is not null and "
                  "(PlainText(Object.Description) like [pDescription])) ) OR  (EXISTS (Select ObjectID from "
                  "Migration where Object.ObjectID = Migration.ObjectID AND ( coalesce(Migration.Label = "
                  "[pLabel], 0))) OR ( coalesce(Object.Label = [pLabel], 0)))",
                  {"a", "*b*", "L"}},
        // NOT on the first ticked status row negates the whole group.
        QueryCase{
            "NotOnStatusGroupAfterName",
            only([](AdvancedCriteria& c) {
                c.name = NameCriterion{"x", "All"};
                // The NOT covers both flags, so an item that is archived but not published stays
                // in: NOT (true AND false) is true.
                c.status = status({{Archived, Not}, {Published, None}});
            }),
            "((Object.ObjectName like [pName])) AND (NOT ( coalesce(Object.Archived, 'No') <> 'No'  AND  "
            "coalesce(Object.Published, 'No') <> 'No' ))",
            {"x"}},
        QueryCase{"NotOnStatusGroupAlone",
                  only([](AdvancedCriteria& c) {
                      // Here the group is an OR, so its negation drops an item that has either
                      // flag. The flags are compared with the literal 'No', which leaves nothing
                      // to bind.
                      c.status = status({{Migrated, Not}, {Archived, Or}});
                  }),
                  "(NOT ((( coalesce(Object.Migrated, 'No') <> 'No' )) OR  coalesce(Object.Archived, 'No') "
                  "<> 'No' ))",
                  {}},
        QueryCase{"OrNotOnStatusGroup",
                  only([](AdvancedCriteria& c) {
                      c.keywords = "k";
                      // The status row brings its own joining operator: OR NOT both attaches the
                      // group to the keywords and negates it, though the keywords row sets no
                      // operator.
                      c.status = status({{Restored, OrNot}});
                  }),
                  "((Object.Keywords is not null and (Object.Keywords like [pKeywords]))) OR (NOT ( "
                  "coalesce(Object.Restored, 'No') <> 'No' ))",
                  {"*k*"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Summaries, RowTextsForTheEye) {
    // Must live until the end of the test, since the date texts below are expected in the
    // month/day form with a two-digit year.
    klvtest::PinnedLocale en;
    // The summary has four comma-separated places; name and type fill the first two and the last
    // two stay blank.
    EXPECT_EQ(NameSummary({"report", "Memo"}), "report, Memo, , ");
    EXPECT_EQ(NameSummary({"", "All"}), ", All, , ");
    // Blanks count as empty, and with nothing in either field the places vanish as well.
    EXPECT_EQ(NameSummary({"  ", " "}), "");
    // A comma in the name is not escaped, so the text is for reading and cannot be split back into
    // its fields reliably.
    EXPECT_EQ(NameSummary({"a, b", ""}), "a, b, , , ");
    // The summary shows the chosen end day itself with <=, whereas the query binds the midnight
    // after it with <.
    EXPECT_EQ(DateSummary({DateColumn::RegisteredOn, QDate(2005, 1, 2), QDate(2005, 3, 4)}),
              "RegisteredOn >= 1/2/05 AND RegisteredOn <= 3/4/05");
    EXPECT_EQ(StatusSummary(status({{Migrated, None}, {Archived, Or}})), "AND Migrated OR Archived ");
    EXPECT_EQ(StatusSummary(status({{Published, Not}})), "NOT Published ");
    EXPECT_EQ(StatusSummary(StatusCriterion{}), "");
    EXPECT_EQ(OperatorFromText("OR NOT"), OrNot);
    EXPECT_EQ(OperatorFromText(" "), None);
    // The text is matched by case: lower-case "or" is no operator and falls back to None.
    EXPECT_EQ(OperatorFromText("or"), None);
}

// What the query finds in a catalogue.
class AdvancedFind : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        makeDb(QStringLiteral("adv.klv"));
        db = dbstate().CurrentDb;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a null database.
        ASSERT_TRUE(db);
        const QString files = QStringLiteral("Electronic Files");
        // Adds an Electronic Files object. Modified and Type are inserted after the caller's
        // columns and so replace them if both are given.
        const auto file = [&](int id, const char* name, const QDateTime& modified,
                              const QVariantMap& more = {}) {
            QVariantMap m = more;
            m.insert("Modified", modified);
            m.insert("Type", ".pdf");
            addObject(db, id, name, "C\\", files, m);
        };
        addObject(db, 1, "C", QVariant(), "Cabinet");
        // These four lie on both sides of the range 1 to 10 March 2024: one second before it, its
        // first moment, its last second and the first moment after it. 2024 is a leap year, so 29
        // February is the day before.
        file(10, "before start", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
        file(11, "start midnight", midnight(2024, 3, 1));
        file(12, "end day late", QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59)));
        file(13, "day after end", midnight(2024, 3, 11));
        // Items 20 to 23 cover the four combinations of the two flags: archived only, both,
        // published only and neither. The earlier files leave the flags unset.
        file(20, "a, {b}", midnight(2020, 1, 1), {{"Archived", "Yes"}, {"Published", "No"}});
        file(21, "O'Neil \"q\"", midnight(2020, 1, 1), {{"Archived", "Yes"}, {"Published", "Yes"}});
        file(22, "100%*", midnight(2020, 1, 1),
             {{"Archived", "No"}, {"Published", "Yes"}, {"Label", "Bob's \"disk\""}});
        file(23, "100%x", midnight(2020, 1, 1), {{"Archived", "No"}, {"Published", "No"}});
        // The RTF holds é as the escape \'e9 and "fonttbl" only as markup, so a search of the raw
        // column would miss "café" and wrongly find "fonttbl".
        addObject(db, 30, "note", "C\\", "Memo",
                  {{"Type", "Notes"},
                   {"Description", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9 menu\\par}"}});
        // A reference whose own name matches where its master's does not.
        addObject(db, 31, "copy of memo", "C\\", "Memo", {{"MasterID", 30}, {"Type", "Notes"}});
        // Item 23 has this label only here, on a version, while item 22 has it on the object
        // itself. A label search has to look in both places.
        addRow(db, "Migration",
               {{"ObjectID", 23}, {"Version", "1"}, {"Type", "A"}, {"Label", "Bob's \"disk\""}});
    }

    // Runs the built query and collects its first column. The ids are sorted because the tests
    // promise no order; duplicates are kept, so an item returned twice fails the comparison.
    QList<qint32> find(const AdvancedCriteria& c) {
        QList<qint32> ids;
        ReadComposed(db, BuildAdvancedQuery(c).query, [&](const dao::RowValues& v) { ids << v.Int(0); });
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    dao::DatabasePtr db;
};

TEST_F(AdvancedFind, DateRangeTakesTheWholeEndDay) {
    // The last day the date boxes offer, up to its last second.
    addObject(db, 14, "last day", "C\\", "Electronic Files",
              {{"Type", ".pdf"}, {"Modified", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))}});
    // The day after this one falls in the year 10000, so the range from last to last shows that
    // the whole end day is still taken at the edge.
    const QDate last(9999, 12, 31);
    // A range of one day, 1 March to 1 March, still finds item 11 at its midnight, and an end of
    // 30 December 9999 leaves out item 14.
    const struct {
        QDate from, to;
        QList<qint32> ids;
    } cases[] = {
        {QDate(2024, 3, 1), QDate(2024, 3, 10), {11, 12}}, {QDate(2024, 3, 1), QDate(2024, 3, 1), {11}},
        {QDate(2024, 3, 10), last, {12, 13, 14}},          {last, last, {14}},
        {QDate(2024, 3, 11), QDate(9999, 12, 30), {13}},
    };
    for (const auto& k : cases) {
        AdvancedCriteria c;
        c.date = DateCriterion{DateColumn::Modified, k.from, k.to};
        EXPECT_EQ(find(c), k.ids) << k.from.toString(Qt::ISODate).toStdString() << " - "
                                  << k.to.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(AdvancedFind, NamesAreDataAndTheirWildcardsPatterns) {
    const struct {
        const char* name;
        QList<qint32> ids;
    } cases[] = {{"a, {b}", {20}},
                 {"O'Neil \"q\"", {21}},
                 {"100%*", {22, 23}},
                 {"100%x", {23}},
                 {"*.*", {1, 10, 11, 12, 13, 20, 21, 22, 23, 30}}};
    for (const auto& k : cases) {
        AdvancedCriteria c;
        c.name = NameCriterion{k.name, "Electronic Files"};
        // Only this case spans all types, which brings in the cabinet 1 and the memo 30. The
        // reference 31 is not listed, as it counts under its master.
        if (QLatin1String(k.name) == QLatin1String("*.*")) c.name->type = "All";
        EXPECT_EQ(find(c), k.ids) << k.name;
    }
}

TEST_F(AdvancedFind, NotNegatesTheWholeStatusGroup) {
    AdvancedCriteria c;
    c.name = NameCriterion{"*", "Electronic Files"};
    c.status = status({{Archived, None}, {Published, None}});
    EXPECT_EQ(find(c), (QList<qint32>{21}));
    // Items 10 to 13 have neither flag set. The coalesce reads that as 'No', so the negated group
    // is true for them instead of null.
    c.status = status({{Archived, Not}, {Published, None}});
    // Everything but the one that is both archived and published.
    EXPECT_EQ(find(c), (QList<qint32>{10, 11, 12, 13, 20, 22, 23}));
    // Without the name row the restriction to files goes too, so the cabinet 1 and the memo 30
    // join the result.
    c.name.reset();
    EXPECT_EQ(find(c), (QList<qint32>{1, 10, 11, 12, 13, 20, 22, 23, 30})) << "alone, too";
}

// To a user an item whose column is empty does not hold what a row asks for: NOT takes it in.
TEST_F(AdvancedFind, AnEmptyColumnMatchesNothingSoNotTakesItsItemIn) {
    // Item 20 becomes the only one with keywords, and the next statement makes item 10 the only
    // one with a last access. All other items test the empty column.
    db->Execute(QStringLiteral("update Object set Keywords = 'tax,bill' where ObjectID = 20"));
    db->Execute(QStringLiteral("update Object set LastAccessed = #2024-03-01# where ObjectID = 10"));
    // Takes all files and puts Not on the name row, so the one row the setter adds is the one
    // negated.
    const auto files = [](const std::function<void(AdvancedCriteria&)>& set) {
        AdvancedCriteria c;
        c.name = NameCriterion{"*", "Electronic Files"};
        c.nameOp = Not;
        set(c);
        return c;
    };
    const struct {
        const char* name;
        AdvancedCriteria criteria;
        QList<qint32> ids;
    } cases[] = {
        {"memo and not keywords",
         only([](AdvancedCriteria& c) {
             c.name = NameCriterion{"", "Notes"};
             c.nameOp = Not;
             c.keywords = "tax";
         }),
         {30}},
        {"not keywords",
         files([](AdvancedCriteria& c) { c.keywords = "tax"; }),
         {10, 11, 12, 13, 21, 22, 23}},
        {"or not keywords",
         only([](AdvancedCriteria& c) {
             // Only item 20 is left out: its keywords contain "bill" and its name does not begin
             // with "start". Item 11 qualifies on both sides but is listed once.
             c.name = NameCriterion{"start*", "Electronic Files"};
             c.nameOp = OrNot;
             c.keywords = "bill";
         }),
         {1, 10, 11, 12, 13, 21, 22, 23, 30}},
        {"not description",
         files([](AdvancedCriteria& c) { c.description = "menu"; }),
         {10, 11, 12, 13, 20, 21, 22, 23}},
        {"not date",
         files([](AdvancedCriteria& c) {
             // The range contains item 10's last access, 1 March 2024, so the negation drops that
             // item alone.
             c.date = DateCriterion{DateColumn::LastAccessed, QDate(2000, 1, 1), QDate(2030, 1, 1)};
         }),
         {11, 12, 13, 20, 21, 22, 23}},
        {"not label",
         files([](AdvancedCriteria& c) { c.label = "Bob's \"disk\""; }),
         {10, 11, 12, 13, 20, 21}},
        // On that medium, its volume name not recorded: not that volume.
        {"label not volume",
         only([](AdvancedCriteria& c) {
             c.label = "Bob's \"disk\"";
             // Asks for the label and not the volume. Neither 22 nor 23 has a volume name;
             // comparing null would give null, and the coalesce to 0 turns it into a plain no that
             // NOT makes true.
             c.labelOp = Not;
             c.volName = "Office";
         }),
         {22, 23}},
    };
    for (const auto& k : cases) EXPECT_EQ(find(k.criteria), k.ids) << k.name;
}

TEST_F(AdvancedFind, MediaWithQuotesOnTheItemOrAVersion) {
    AdvancedCriteria c;
    c.label = "Bob's \"disk\"";
    EXPECT_EQ(find(c), (QList<qint32>{22, 23}));
}

TEST_F(AdvancedFind, RichTextByWhatItShowsAndReferencesAsMasters) {
    AdvancedCriteria c;
    c.description = "café";
    EXPECT_EQ(find(c), (QList<qint32>{30}));
    c.description = "fonttbl";
    EXPECT_EQ(find(c), (QList<qint32>{}));
    // The criteria are reused, so the description must be emptied or it would still restrict the
    // name search that follows.
    c.description.clear();
    // Only the reference 31 has a name that fits, yet the result is its master 30, whose own name
    // is "note".
    c.name = NameCriterion{"copy*", "Notes"};
    EXPECT_EQ(find(c), (QList<qint32>{30}));
}

}  // namespace
