/*
 * Holds the translator from Jet SQL to SQLite to exact output: the SQL text, the declared
 * parameters, the order of the marks and the parts of an updatable select. Nothing is run against
 * a database; translate gets a text and, where ranges beside LIKE matter, a callback that tells
 * text columns and a limit on marks. Texts that cannot be carried over faithfully must raise a
 * syntax error instead of reaching SQLite with another meaning. The last test counts name
 * comparisons, so that cost is checked without a clock.
 */
#include <gtest/gtest.h>

#include "DaoTestSupport.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetSqlTranslator.h"

using namespace dao;
using Kind = detail::TranslatedQuery::Kind;

namespace {

// In params the names stand in the order of declaration, so "pTableName,pVolName*" means that both
// were declared and only the second occurs in the statement.
struct Case {
    const char* jet;
    const char* sql;     // expected SQLite text
    const char* params;  // declared names joined by ",", each marked "*" when used
    bool singleTable;
};

// A bracketed name becomes "?" only when it was declared; otherwise it is a quoted column, as in
// the first row. Slashed dates are read month first, so #1/31/2005# gives '2005-01-31 00:00:00'.
// TOP moves to the end as LIMIT. DISTINCT, an aggregate, GROUP BY, a computed column or a second
// table each make singleTable false, and so does a statement that is no select.
const Case kCases[] = {
    {"select * from object where ObjectID = [ObjID]", "select * from object where ObjectID = \"ObjID\"", "",
     true},
    {"PARAMETERS [ObjID] Long;select * from object where ObjectID = [ObjID]",
     "select * from object where ObjectID = ?", "ObjID*", true},
    {" PARAMETERS [pObjID] Long, [pType] string , [pVersion] string;Select * from Migration where ObjectID = "
     "[pObjID] and type = [pType] and version = [pVersion]",
     "Select * from Migration where ObjectID = ? and type = ? and version = ?", "pObjID*,pType*,pVersion*",
     true},
    {"PARAMETERS [pTableName] string, [pVolName] string;select DISTINCT volname, label from Object where "
     "volname = "
     "[pVolName]",
     "select DISTINCT volname, label from Object where volname = ?", "pTableName,pVolName*", false},
    {"PARAMETERS [pSubType] string, [pDate1] date;select * from Object where Type = [pSubType] And objDate2 "
     "< "
     "[pDate1]",
     "select * from Object where Type = ? And objDate2 < ?", "pSubType*,pDate1*", true},
    {"PARAMETERS  [pDateFrom] DateTime, [pDateTo] DateTime; select * from Object where (Object.Modified "
     "between "
     "[pDateFrom] and [pDateTo] )",
     "select * from Object where (Object.Modified between ? and ? )", "pDateFrom*,pDateTo*", true},
    {"DELETE * from GKeywords where GKeyword = \"it's\"", "DELETE from GKeywords where GKeyword = 'it''s'",
     "", false},
    {"DELETE Object.* from Object where ObjectID = 5", "DELETE from Object where ObjectID = 5", "", false},
    {"select * from Object where ObjectName = \"Quote \"\"x\"\"\"",
     "select * from Object where ObjectName = 'Quote \"x\"'", "", true},
    {"Select DISTINCTROW Object.* from Object where Object.Label = \"L\"",
     "Select Object.* from Object where Object.Label = 'L'", "", true},
    {"Select Top 1 VolName, FilePath from object where ObjectID = 3",
     "Select VolName, FilePath from object where ObjectID = 3 LIMIT 1", "", true},
    {"select * from Object where CheckedOut = True or Published = False",
     "select * from Object where CheckedOut = 1 or Published = 0", "", true},
    {"select * from Object where ObjDate1 > #1/31/2005# and ObjDate2 < #2005-02-03 10:20:30#",
     "select * from Object where ObjDate1 > '2005-01-31 00:00:00' and ObjDate2 < '2005-02-03 10:20:30'", "",
     true},
    {"select MAX(ObjectID) as MaxObjId from Object", "select MAX(ObjectID) as MaxObjId from Object", "",
     false},
    {"select ObjectName & \" \" & Type from Object;", "select ObjectName || ' ' || Type from Object", "",
     false},
    {"select * from Object a, Migration b where a.ObjectID = b.ObjectID",
     "select * from Object a, Migration b where a.ObjectID = b.ObjectID", "", false},
    {"select Type, count(*) from Object group by Type", "select Type, count(*) from Object group by Type", "",
     false},
    {"INSERT INTO Associate (PObjID, AObjID, AType) VALUES (1, 2, 'None')",
     "INSERT INTO Associate (PObjID, AObjID, AType) VALUES (1, 2, 'None')", "", false},
    {"select * from Object where ObjectName like '[*]#?'",
     "select * from Object where ObjectName like '[*]#?'", "", true},
    {"select * from Object where ObjectID Mod 2 = 1", "select * from Object where ObjectID % 2 = 1", "",
     true},
    // A bracketed name after a table name is a column, even when a parameter has its name.
    {"PARAMETERS [ObjectName] string;select * from Object where Object.[ObjectName] = [ObjectName]",
     "select * from Object where Object.\"ObjectName\" = ?", "ObjectName*", true},
};

// Flattens the parameters into the notation of Case::params, so that names, order and use are
// compared in a single string.
QString paramsOf(const detail::TranslatedQuery& q) {
    QStringList out;
    for (const auto& p : q.params) out << p.name + (p.used ? "*" : "");
    return out.join(',');
}

}  // namespace

TEST(JetSqlTranslator, TranslatesTheDialect) {
    for (const Case& c : kCases) {
        // Puts the Jet text into the message of any check that fails below, since the three
        // comparisons don't say which row they belong to.
        SCOPED_TRACE(c.jet);
        const detail::TranslatedQuery q = JetSqlTranslator::translate(QString::fromUtf8(c.jet));
        EXPECT_EQ(q.sql.toStdString(), std::string(c.sql));
        EXPECT_EQ(paramsOf(q).toStdString(), std::string(c.params));
        EXPECT_EQ(q.singleTable, c.singleTable);
    }
}

TEST(JetSqlTranslator, ReadsParameterTypesWithoutCase) {
    const detail::TranslatedQuery q = JetSqlTranslator::translate(
        "PARAMETERS [a] Long, [b] long, [c] string, [d] String, [e] Text, [f] Date, [g] date, [h] DateTime, "
        "[i] Bit;"
        "select * from Object");
    const ParamType expected[] = {ParamType::Long, ParamType::Long, ParamType::Text,
                                  ParamType::Text, ParamType::Text, ParamType::Date,
                                  ParamType::Date, ParamType::Date, ParamType::Boolean};
    // Must stop the test when the count is wrong, because the loop below reads indexes 0 to 8
    // unconditionally.
    ASSERT_EQ(q.params.size(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(q.params[i].type, expected[i]) << i;
    // [h] is declared eighth, hence index 7 counted from zero.
    EXPECT_EQ(q.paramIndex("H"), 7);  // names without case
}

TEST(JetSqlTranslator, SplitsAnUpdatableSelect) {
    const detail::TranslatedQuery q = JetSqlTranslator::translate(
        "PARAMETERS [pContainer] string;select * from object where ObjectContainer = "
        "[pContainer] order by ObjectName ASC");
    EXPECT_EQ(q.kind, Kind::Select);
    EXPECT_EQ(q.table, "object");
    EXPECT_EQ(q.selectList, "*");
    EXPECT_EQ(q.fromClause, "object");
    // The tail starts right after the FROM clause and carries WHERE and ORDER BY together, with
    // the parameter already turned into its mark. A statement put together from these parts
    // therefore needs the same bindings as q.sql.
    EXPECT_EQ(q.tail, "where ObjectContainer = ? order by ObjectName ASC");
}

TEST(JetSqlTranslator, AddsAnIndexRangeBesideLikeOnTextColumnsOnly) {
    // Accepts one column only, so the LIKE on ObjectID shows that a column not known as text gets
    // no range.
    auto textColumns = [](const QString&, const QString& column) {
        return column.compare("ObjectContainer", Qt::CaseInsensitive) == 0;
    };
    const detail::TranslatedQuery q = JetSqlTranslator::translate(
        "PARAMETERS [PObjName] string;select * from Object where ObjectContainer LIKE [PObjName] and "
        "ObjectID like "
        "'1*' and not ObjectContainer like 'x*' and ObjectContainer not like 'y*'",
        textColumns);
    // The brackets around LIKE and its range are needed: NOT binds tighter than AND, so without
    // them "not" would negate the LIKE alone and still demand the range, losing nearly all the
    // rows wanted. NOT LIKE gets no range at all, since the rows it looks for lie mostly outside
    // it.
    EXPECT_EQ(
        q.sql.toStdString(),
        "select * from Object where (ObjectContainer LIKE ? AND \"ObjectContainer\" >= klv_likelo(?) AND "
        "\"ObjectContainer\" < klv_likehi(?)) and ObjectID like '1*' and not (ObjectContainer like 'x*' AND "
        "\"ObjectContainer\" >= klv_likelo('x*') AND \"ObjectContainer\" < klv_likehi('x*')) and "
        "ObjectContainer "
        "not like 'y*'");
}

// The engine looks each numbered mark ("?12") up in a list of all marks while it compiles: every
// mark is a plain "?", one for each place a parameter is used, and marks says whose each is.
TEST(JetSqlTranslator, EveryPlaceAParameterIsUsedIsAPlainMarkOfItsOwn) {
    auto textColumns = [](const QString&, const QString& column) { return column == "ObjectName"; };
    const QString text =
        "PARAMETERS [x] string, [y] string;select * from Object where ObjectName like [y] & '*' and Type = "
        "[x] "
        "or Label = [y]";
    const detail::TranslatedQuery q = JetSqlTranslator::translate(text, textColumns);
    EXPECT_EQ(q.sql.toStdString(),
              "select * from Object where (ObjectName like ? || '*' AND \"ObjectName\" >= klv_likelo(? || "
              "'*') AND \"ObjectName\" < klv_likehi(? || '*')) and Type = ? or Label = ?");
    // Read from left to right: [y] is parameter 1 and fills the LIKE and both bounds, [x] is
    // parameter 0, and the last mark is [y] again. Binding has to follow this list, because a
    // plain "?" takes its value by position.
    EXPECT_EQ(q.marks, QList<int>({1, 1, 1, 0, 1}));
    // Where the connection takes fewer marks than the ranges need, the statement goes without them.
    const detail::TranslatedQuery few = JetSqlTranslator::translate(text, textColumns, 4);
    EXPECT_EQ(few.sql.toStdString(),
              "select * from Object where ObjectName like ? || '*' and Type = ? or Label = ?");
    EXPECT_EQ(few.marks, QList<int>({1, 0, 1}));
}

TEST(JetSqlTranslator, RefusesTextsItCannotRead) {
    // Several of these would be valid SQLite with another meaning. If "--" passed through, "delete
    // from Object -- where ObjectID = 2" would lose its condition and empty the table. A "?" or
    // ":name" in the text would become a parameter that no declaration covers. In #31/31/2005#
    // neither 31 can be a month.
    const char* bad[] = {
        "PARAMETERS [a] Long select * from Object",              // head without ";"
        "PARAMETERS [a] Gizmo;select * from Object",             // unknown type
        "select * from Object where ObjectName = 'open",         // unterminated literal
        "select * from Object where ObjectID = ?",               // SQLite's own parameter mark
        "select * from Object where ObjectName = :name",         //
        "Select Top 5 PERCENT * from Object",                    // a share of the rows
        "PARAMETERS [a] Long, [A] string;select * from Object",  // a name declared twice
        "select * from [Object where ObjectID = 1",              // a name not closed
        "select * from Object where ObjDate1 > #1/2/2005",       // a date not closed
        "select * from Object; delete from Object",              // two statements
        "select * from Object where ObjDate1 > #31/31/2005#",
        "delete from Object -- where ObjectID = 2",     // SQLite's comments
        "delete from Object /* where ObjectID = 2 */",  //
        "select * from Object where ObjectID = 2 --",   //
        "/* nothing */",                                // no statement at all
        "",                                             //
        " ; ",                                          //
    };
    // Held as QString because the texts added below cannot come from C strings: a NUL would end
    // one early, and a lone surrogate has no valid UTF-8 form.
    QStringList texts;
    for (const char* text : bad) texts << QString::fromUtf8(text);
    // SQLite stops reading at a NUL; a lone surrogate would reach it as "?", a parameter of its own.
    texts << QStringLiteral("delete from Object") + QChar(0) + QStringLiteral(" where ObjectID = 2");
    // The surrogate is tried inside a literal here and as part of a name in the next text, since
    // both places must refuse it.
    texts << QStringLiteral("select * from Object where ObjectName = '") + QChar(0xD800) +
                 QStringLiteral("'");
    texts << QStringLiteral("select * from Object where ObjectName = x") + QChar(0xDC00);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Only the text is passed, so the refusal has to come from reading it, with no column
        // information and no connection to consult.
        daotest::expectDaoError(jet::SyntaxError, [&] { JetSqlTranslator::translate(text); });
    }
}

TEST(JetSqlTranslator, ReadsNamesAsSQLiteDoes) {
    // Every character outside ASCII belongs to a name, as SQLite reads it; so does "$" after its start.
    const QString name = QString::fromUtf8("Notiz\xC2\xB7");  // "·" is no letter
    // The no-break space belongs to the name "Ä x" and does not separate two words, and the Arabic
    // digit three is a name too, not a number. Taking either by its Unicode class would split the
    // text at other places than SQLite does.
    const detail::TranslatedQuery q = JetSqlTranslator::translate(
        QStringLiteral("select * from %1 where %1 = a$b and \u00C4\u00A0x = \u0663").arg(name));
    EXPECT_TRUE(q.singleTable);
    EXPECT_EQ(q.table, name);
    EXPECT_EQ(q.fromClause, name);
    // The names come through unchanged and unquoted, which shows that they were read as whole
    // words.
    EXPECT_EQ(q.tail, QStringLiteral("where %1 = a$b and \u00C4\u00A0x = \u0663").arg(name));
}

TEST(JetSqlTranslator, TheRangeBesideLikeCoversTheWholePattern) {
    // Calls every column text, so where a range is missing below, the shape of the expression is
    // the reason and not the column's type.
    auto textColumns = [](const QString&, const QString&) { return true; };
    const detail::TranslatedQuery q = JetSqlTranslator::translate(
        "PARAMETERS [p] string;select * from Object where ObjectContainer LIKE [p] & '*' and ObjectName like "
        "'a' & '*' = 0 and Type like Label & '*'",
        textColumns);
    // A LIKE that is the operand of a comparison, or whose pattern reads a column, gets no range.
    EXPECT_EQ(q.sql.toStdString(),
              "select * from Object where (ObjectContainer LIKE ? || '*' AND \"ObjectContainer\" >= "
              "klv_likelo(? || '*') AND \"ObjectContainer\" < klv_likehi(? || '*')) and ObjectName like 'a' "
              "|| '*' = 0 and Type like Label || '*'");
}

TEST(JetSqlTranslator, ALookUpCostsTheSameHoweverManyParametersAreDeclared) {
    // A statement of n parameters, each used once, translated and then every one looked up by
    // name in another letter case, as binding them does: a few comparisons of names each, never a
    // walk along the declarations.
    for (int n : {1000, 8000}) {
        QStringList declarations, terms;
        for (int i = 1; i <= n; ++i) {
            declarations << QStringLiteral("[pKeywords%1] string").arg(i);
            terms << QStringLiteral("(Keywords like [pKeywords%1])").arg(i);
        }
        const QString text = QStringLiteral("PARAMETERS ") + declarations.join(u',') +
                             QStringLiteral(";select * from Object where ") +
                             terms.join(QStringLiteral(" or "));
        // The counter keeps running across translations, so only its growth counts. It is read
        // before translate, which puts the look-ups made while translating into the figure as
        // well.
        const qint64 before = detail::ParamNameComparisons();
        const detail::TranslatedQuery q = JetSqlTranslator::translate(text);
        // Stops at the first wrong index instead of reporting thousands. The names are declared
        // from 1 and indexed from 0, hence i - 1.
        for (int i = 1; i <= n; ++i) ASSERT_EQ(q.paramIndex(QStringLiteral("PKEYWORDS%1").arg(i)), i - 1);
        // Whole-number division gives the average rounded down, so a single look-up may cost more
        // than the limit as long as the total stays below 9 for each parameter.
        const qint64 perParameter = (detail::ParamNameComparisons() - before) / n;
        EXPECT_LE(perParameter, 8) << n << " parameters";
        EXPECT_EQ(q.params.size(), n);
        // The last declaration is the one a cut-off list would lose first, and its use comes at
        // the very end of the statement.
        EXPECT_TRUE(q.params.last().used);
    }
}
