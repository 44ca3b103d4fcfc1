// Our SQL functions keep the engine's promises: a long call asks the connection's stop check (and
// sees an interrupt) as the engine's own steps do, a LIKE pattern past the engine's limit is
// refused with a clear message on every path, and a set of words matched in one pass finds what
// its LIKE terms find.
#include <sqlite3.h>

#include <time.h>

#include <QRandomGenerator>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetLike.h"
#include "platform/dao/JetText.h"

using namespace dao;
using daotest::DaoFixture;
using daotest::expectDaoError;

namespace {

class SqlFunctions : public DaoFixture {
protected:
    detail::Connection& conn() { return *db->connection(); }
};

// Statements whose work is one long call of one of our functions: a few steps of the engine, so
// its progress handler never asks in between.
struct LongCall {
    const char* name;
    const char* sql;
};

const LongCall kLongCalls[] = {
    // A pattern of 1,003 characters over 100,000: each start a thousand comparisons.
    {"LikeOverAsciiText",
     "SELECT like('*?' || replace(hex(zeroblob(500)), '0', 'a') || 'b*', replace(hex(zeroblob(50000)), '0', "
     "'a'))"},
    // One run of letters between stars, looked for in the bytes: as costly.
    {"LikeOfOneRun",
     "SELECT like('*' || replace(hex(zeroblob(500)), '0', 'a') || 'b*', replace(hex(zeroblob(50000)), '0', "
     "'a'))"},
    // The same over text that must be decoded first.
    {"LikeOverOtherText",
     "SELECT like('*' || replace(hex(zeroblob(500)), '0', 'é') || 'b*', replace(hex(zeroblob(50000)), '0', "
     "'é'))"},
    {"Fold", "SELECT length(klv_fold(replace(hex(zeroblob(500000)), '0', 'Ä')))"},
    // A set of words over a long text: its runs found in one pass, a word with wildcards on its own,
    // a text to fold first, and a set so large that reading it is long.
    {"WordSetRuns",
     "SELECT klv_likeset(replace(hex(zeroblob(500000)), '0', 'a'), '|3:*b*&4:*aa*|503:*' || "
     "replace(hex(zeroblob(250)), '0', 'a') || 'b*')"},
    {"WordSetWildcards",
     "SELECT klv_likeset(replace(hex(zeroblob(50000)), '0', 'a'), '|504:*?' || replace(hex(zeroblob(250)), "
     "'0', "
     "'a') || 'b*')"},
    {"WordSetOverOtherText", "SELECT klv_likeset(replace(hex(zeroblob(500000)), '0', 'Ä'), '|3:*b*')"},
    // The largest set taken: 166,666 words.
    {"WordSetRead",
     "SELECT klv_likeset('x', substr(replace(hex(zeroblob(200000)), '0', '|3:*b*'), 1, 999996))"},
    {"PlainText",
     "SELECT length(PlainText('{\\rtf1 ' || replace(hex(zeroblob(100000)), '0', 'x\\par ') || '}'))"},
};

TEST_F(SqlFunctions, ALongCallEndsWhenTheProgressCheckSaysStop) {
    for (const LongCall& c : kLongCalls) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        db->SetProgressCheck([&] {
            ++asked;
            return true;
        });
        expectDaoError(jet::Cancelled, [&] { conn().exec(QString::fromUtf8(c.sql)); });
        EXPECT_GE(asked, 1);
        // Without the check the same call runs to its end.
        db->SetProgressCheck({});
        conn().exec(QString::fromUtf8(c.sql));
    }
}

// A check that fails ends the statement as one that says stop: whether the engine asks between its
// steps or one of our functions asks within its call.
TEST_F(SqlFunctions, AProgressCheckThatFailsEndsTheStatement) {
    const char* engineSteps =
        "SELECT count(*) FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM c WHERE i < 1000000) SELECT i FROM c)";
    const std::function<bool()> checks[] = {
        [] { return true; },
        []() -> bool { throw std::runtime_error("the check failed"); },
        []() -> bool { throw DaoError(jet::ReservedError, QStringLiteral("the check failed")); },
    };
    for (const char* sql : {engineSteps, kLongCalls[0].sql}) {
        for (size_t i = 0; i < std::size(checks); ++i) {
            SCOPED_TRACE(testing::Message() << sql << " / check " << i);
            db->SetProgressCheck(checks[i]);
            expectDaoError(jet::Cancelled, [&] { conn().exec(QString::fromUtf8(sql)); });
        }
    }
    db->SetProgressCheck({});
    conn().exec(QString::fromUtf8(engineSteps));
}

// An interrupt reaches a call under way; a statement begun after the interrupted one ended runs on.
TEST_F(SqlFunctions, AnInterruptEndsALongCallAndNotTheNextStatement) {
    int asked = 0;
    // The check stands for another thread: it interrupts and leaves the stopping to the interrupt.
    db->SetProgressCheck([&] {
        if (++asked == 1) db->Interrupt();
        return false;
    });
    expectDaoError(jet::Cancelled, [&] { conn().exec(QString::fromUtf8(kLongCalls[0].sql)); });
    EXPECT_EQ(asked, 1);
    for (const LongCall& c : kLongCalls) {
        SCOPED_TRACE(c.name);
        conn().exec(QString::fromUtf8(c.sql));
    }
    EXPECT_GT(asked, 1);
}

struct PatternCase {
    const char* name;
    const char* sql;  // the pattern bound as ?1
    QString pattern;
    bool refused;
};

TEST_F(SqlFunctions, APatternPastTheEnginesLimitIsRefusedOnEveryPath) {
    const QString atLimit(jettext::kMaxLikePatternBytes, u'a');
    const QString pastLimit = atLimit + u'*';
    // Bytes count, not characters: two bytes each in UTF-8.
    const QString wideAtLimit(jettext::kMaxLikePatternBytes / 2, u'é');
    const QString widePastLimit = wideAtLimit + u'é';
    const PatternCase cases[] = {
        {"Like", "SELECT like(?1, 'x')", atLimit, false},
        {"Like", "SELECT like(?1, 'x')", pastLimit, true},
        {"LikeOperator", "SELECT 'x' LIKE ?1", pastLimit, true},
        {"LikeWide", "SELECT like(?1, 'x')", wideAtLimit, false},
        {"LikeWide", "SELECT like(?1, 'x')", widePastLimit, true},
        {"LowerBound", "SELECT klv_likelo(?1)", atLimit, false},
        {"LowerBound", "SELECT klv_likelo(?1)", pastLimit, true},
        {"UpperBound", "SELECT klv_likehi(?1)", pastLimit, true},
        // Each word of a set counts on its own.
        {"WordSet", "SELECT klv_likeset('x', '|1:a|' || length(?1) || ':' || ?1)", atLimit, false},
        {"WordSet", "SELECT klv_likeset('x', '|1:a|' || length(?1) || ':' || ?1)", pastLimit, true},
        {"WordSetWide", "SELECT klv_likeset('x', '|1:a&' || length(?1) || ':' || ?1)", widePastLimit, true},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.pattern.size());
        detail::Statement s = conn().prepare(QString::fromUtf8(c.sql));
        const QByteArray utf8 = c.pattern.toUtf8();
        sqlite3_bind_text(s.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (!c.refused) {
            conn().run(s);
            continue;
        }
        const QString message = expectDaoError(jet::SyntaxError, [&] { conn().run(s); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Pattern string too long: it holds %1 bytes, and a "
                                                      "pattern may hold at most 50000.")
                                           .arg(utf8.size())))
            << message.toStdString();
    }
    // A query of the engine's dialect, whose LIKE gains an index range, and the check the search
    // makes before it runs anything.
    addObject(1, "a", "C\\");
    QueryDefPtr q =
        db->CreateQueryDef("PARAMETERS [p] string; SELECT * FROM Object WHERE ObjectName LIKE [p]");
    q->SetParameter("p", pastLimit);
    expectDaoError(jet::SyntaxError, [&] { q->OpenRecordset(); });
    q->SetParameter("p", atLimit);
    EXPECT_TRUE(q->OpenRecordset()->IsEOF());
    expectDaoError(jet::SyntaxError, [&] { jetLike(u"x", pastLimit); });
    expectDaoError(jet::SyntaxError, [&] { jetLike(u"x", widePastLimit); });
    EXPECT_FALSE(jetLike(u"x", wideAtLimit));
}

// A set of words as the searches bind it, over rows of one statement: it finds what its LIKE terms
// find, "(x LIKE a AND x LIKE b) OR (x LIKE c)", row after row, a Null text giving Null as they do.
struct WordSetCase {
    const char* name;
    QList<QStringList> groups;
    QStringList found;  // the texts of kWordSetTexts it matches
};

const char* const kWordSetTexts[] = {
    nullptr, "", "abc", "ABC", "xabcx", "ab", "bc", "a?c", "a*c", "a#c", "a1c", "[x]", "Ärger", "ärger",
    "Kelvin", "\u212aelvin", "café", "cafe", "CAFÉ", "straße", "mississippi",
    // Every letter of ASCII in capitals, and the characters on either side of them, which fold to
    // nothing else.
    "Zurich", "ZYXWVUTSRQPONMLKJIHGFEDCBA", "@[", "`{",
    // Text another program wrote: a character cut off at the end reads as one U+FFFD, as LIKE reads it.
    "caf\xC3"};

TEST_F(SqlFunctions, AWordSetFindsWhatItsLikeTermsFind) {
    const QStringList everyText = [] {
        QStringList all;
        for (const char* t : kWordSetTexts)
            if (t) all << QString::fromUtf8(t);
        return all;
    }();
    const WordSetCase cases[] = {
        {"OneWord", {{"*abc*"}}, {"abc", "ABC", "xabcx"}},
        {"CaseOutsideAscii", {{"*ÄRGER*"}}, {"Ärger", "ärger"}},
        {"TheKelvinSignFoldsToK", {{"*kel*"}}, {"Kelvin", "\u212aelvin"}},
        {"AccentsStay", {{"*café*"}}, {"café", "CAFÉ"}},
        {"AnyCharacter", {{"*a?c*"}}, {"abc", "ABC", "xabcx", "a?c", "a*c", "a#c", "a1c"}},
        {"OneDigit", {{"*a#c*"}}, {"a1c"}},
        {"BracketsTakeWildcardsLiterally", {{"*a[?]c*"}, {"*a[*]c*"}, {"*[[]x*"}}, {"a?c", "a*c", "[x]"}},
        {"AnEmptyWordMatchesEveryText", {{"**"}}, everyText},
        {"AndWithinAGroup", {{"*ab*", "*bc*"}}, {"abc", "ABC", "xabcx"}},
        {"OrBetweenGroups", {{"*ab*", "*x*"}, {"*bc*"}}, {"abc", "ABC", "xabcx", "bc"}},
        {"WordsInsideOneAnother", {{"*ississ*", "*ssi*", "*sis*", "*i*"}}, {"mississippi"}},
        {"NoTextHoldsThemAll", {{"*ississ*", "*x*"}}, {}},
        {"TheSameWordTwice", {{"*ab*"}, {"*ab*", "*ab*"}}, {"abc", "ABC", "xabcx", "ab"}},
        {"RunsBesideWildcards", {{"*a?c*", "*x*"}, {"*ß*"}}, {"xabcx", "straße"}},
        {"EveryTextAndOneRun", {{"*", "*abc*"}}, {"abc", "ABC", "xabcx"}},
        {"NoWildcardAround", {{"abc"}, {"*c"}}, {"abc", "ABC", "bc", "a?c", "a*c", "a#c", "a1c"}},
        {"EveryCapitalFolds",
         {{"*zurich*"}, {"*zyxwvutsrqponmlkjihgfedcba*"}},
         {"Zurich", "ZYXWVUTSRQPONMLKJIHGFEDCBA"}},
        {"TheFirstAndLastCapitalInAGroup", {{"*zy*", "*ba*"}}, {"ZYXWVUTSRQPONMLKJIHGFEDCBA"}},
        {"NeighboursOfTheCapitalsStayThemselves", {{"*@*"}, {"*{*"}}, {"@[", "`{"}},
        // "**" matches every text, the empty one too, beside plain words in its group or another.
        {"AnEmptyWordBesideAWordInItsGroup", {{"**", "*bc*"}}, {"abc", "ABC", "xabcx", "bc"}},
        {"AnEmptyWordBesideAGroupOfWords", {{"*zz*"}, {"**"}}, everyText},
        {"AnEmptyWordBesideAWildcardWord",
         {{"**", "*a?c*"}},
         {"abc", "ABC", "xabcx", "a?c", "a*c", "a#c", "a1c"}},
        {"ACutOffCharacterAtTheEnd", {{"*f\uFFFD*"}}, {"caf\xC3"}},
        {"ACutOffCharacterBesideAWord", {{"*caf*", "*\uFFFD*"}}, {"caf\xC3"}},
    };
    conn().exec(QStringLiteral("CREATE TEMP TABLE Texts (x)"));
    {
        detail::Statement insert = conn().prepare(QStringLiteral("INSERT INTO Texts VALUES (?1)"));
        for (const char* t : kWordSetTexts) {
            sqlite3_reset(insert.get());
            if (t) {
                sqlite3_bind_text(insert.get(), 1, t, -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_null(insert.get(), 1);
            }
            conn().run(insert);
        }
    }
    // Each row's result: -1 for Null.
    const auto results = [&](const QString& sql, const QStringList& values) {
        detail::Statement s = conn().prepare(sql);
        QList<QByteArray> utf8;
        for (const QString& v : values) utf8 << v.toUtf8();
        for (qsizetype i = 0; i < utf8.size(); ++i)
            sqlite3_bind_text(s.get(), int(i + 1), utf8[i].constData(), int(utf8[i].size()), SQLITE_STATIC);
        QList<int> out;
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            out << (sqlite3_column_type(s.get(), 0) == SQLITE_NULL ? -1 : sqlite3_column_int(s.get(), 0));
        return out;
    };
    const auto agree = [&](const QList<QStringList>& groups) {
        QStringList alternatives;
        QStringList patterns;
        for (const QStringList& group : groups) {
            QStringList terms;
            for (const QString& pattern : group) {
                patterns << pattern;
                terms << QStringLiteral("x LIKE ?%1").arg(patterns.size());
            }
            alternatives << u'(' + terms.join(QStringLiteral(" AND ")) + u')';
        }
        const QList<int> set = results(QStringLiteral("SELECT klv_likeset(x, ?1) FROM Texts ORDER BY rowid"),
                                       {jetLikeSetValue(groups)});
        EXPECT_EQ(set, results(QStringLiteral("SELECT ") + alternatives.join(QStringLiteral(" OR ")) +
                                   QStringLiteral(" FROM Texts ORDER BY rowid"),
                               patterns));
        return set;
    };
    for (const WordSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> got = agree(c.groups);
        ASSERT_EQ(got.size(), qsizetype(std::size(kWordSetTexts)));
        for (size_t i = 0; i < std::size(kWordSetTexts); ++i) {
            const char* t = kWordSetTexts[i];
            EXPECT_EQ(got[qsizetype(i)], t ? int(c.found.contains(QString::fromUtf8(t))) : -1)
                << (t ? t : "Null");
        }
    }
    // Words made of a few letters, so that runs overlap, end inside one another and repeat; some
    // with wildcards; in groups of one to three.
    const QStringList pieces{"a", "b", "ab", "ba", "s", "ss", "i", "K", "\u212a", "é", "É", "?", "[ab]", "*"};
    QRandomGenerator random(73);
    for (int round = 0; round < 300; ++round) {
        QList<QStringList> groups;
        for (int g = int(random.bounded(4)); g >= 0; --g) {
            QStringList group;
            for (int t = int(random.bounded(3)); t >= 0; --t) {
                QString word;
                for (int k = int(random.bounded(4)); k >= 0; --k)
                    word += pieces[int(random.bounded(int(pieces.size())))];
                group << u'*' + word + u'*';
            }
            groups << group;
        }
        SCOPED_TRACE(jetLikeSetValue(groups).toStdString());
        agree(groups);
    }
}

// A statement run again with other words reads them, not the set it kept from the run before.
TEST_F(SqlFunctions, AWordSetBoundAgainIsReadAgain) {
    conn().exec(QStringLiteral("CREATE TEMP TABLE Words (x)"));
    conn().exec(QStringLiteral("INSERT INTO Words VALUES ('abc'), ('xyz')"));
    detail::Statement s =
        conn().prepare(QStringLiteral("SELECT group_concat(klv_likeset(x, ?1), '') FROM Words"));
    for (const auto& [set, found] : {std::pair{"|3:*b*", "10"}, {"|3:*y*", "01"}, {"|3:*b*|3:*z*", "11"}}) {
        SCOPED_TRACE(set);
        sqlite3_reset(s.get());
        sqlite3_bind_text(s.get(), 1, set, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)), found);
    }
}

// A set past its limit is refused with the reason, as a long pattern is: by klv_likeset whatever
// wrote the value (a view or a trigger of a received catalogue), and where a search makes it, before
// anything is read.
TEST_F(SqlFunctions, AWordSetPastItsLimitIsRefusedWithTheReason) {
    // 166,666 words in 999,996 bytes; one more reaches the limit or passes it.
    const QByteArray words = QByteArray("|3:*b*").repeated(166666);
    const struct {
        const char* name;
        QByteArray value;
        bool refused;
    } cases[] = {
        {"AtTheLimit", words + "|1:b", false},
        {"OneBytePast", words + "|2:bb", true},
        {"ACharacterOfTwoBytesPast", words + "|1:\xC3\xA9", true},
        {"FarPast", QByteArray("|3:*b*").repeated(400000), true},
    };
    const QString message = QStringLiteral(
        "Pattern string too long: the words searched for together hold %1 bytes, and they may hold at "
        "most 1000000.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.value.size() > jettext::kMaxLikeSetBytes, c.refused);
        detail::Statement s = conn().prepare(QStringLiteral("SELECT klv_likeset('abc', ?1)"));
        sqlite3_bind_text(s.get(), 1, c.value.constData(), int(c.value.size()), SQLITE_STATIC);
        // The groups that make the value, as a search has them.
        QList<QStringList> groups;
        for (const QByteArray& part : c.value.split('|')) {
            if (!part.isEmpty()) groups << QStringList{QString::fromUtf8(part.mid(part.indexOf(':') + 1))};
        }
        if (!c.refused) {
            ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(s.get(), 0), 1);
            EXPECT_EQ(jetLikeSetValue(groups).toUtf8(), c.value);
            continue;
        }
        EXPECT_EQ(expectDaoError(jet::SyntaxError, [&] { conn().run(s); }), message.arg(c.value.size()));
        EXPECT_EQ(expectDaoError(jet::SyntaxError, [&] { jetLikeSetValue(groups); }),
                  message.arg(c.value.size()));
    }
}

// Stop is heard all along a long call, while a large set's automaton is built as much as while the
// set is read: no stretch of the call's work between two questions to the stop check is a large
// part of it. Counted in the thread's processor time, which other programs' load stretches little.
TEST_F(SqlFunctions, AWordSetOfManyWordsAsksTheStopCheckAllAlong) {
    QList<QStringList> groups;
    QRandomGenerator random(11);
    while (groups.size() < 60000)
        groups << QStringList{QStringLiteral("*%1*").arg(random.generate(), 8, 16, QLatin1Char('0'))};
    const QByteArray value = jetLikeSetValue(groups).toUtf8();
    const auto processorTime = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    std::vector<qint64> asked;
    db->SetProgressCheck([&] {
        asked.push_back(processorTime());
        return false;
    });
    // A stretch the machine's memory pressure lengthened (page faults count as the thread's time)
    // is not the call's: the call is judged by the best of three, which a call that does not ask
    // all along fails every time.
    qint64 longest = 0, whole = 1;
    for (int round = 0; round < 3 && (round == 0 || longest * 10 >= whole); ++round) {
        asked.clear();
        detail::Statement s = conn().prepare(QStringLiteral("SELECT klv_likeset('x', ?1)"));
        sqlite3_bind_text(s.get(), 1, value.constData(), int(value.size()), SQLITE_STATIC);
        asked.push_back(processorTime());
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        asked.push_back(processorTime());
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), 0);
        longest = 0;
        for (size_t i = 1; i < asked.size(); ++i) longest = std::max(longest, asked[i] - asked[i - 1]);
        whole = asked.back() - asked.front();
    }
    // Unasked, the automaton's build alone was two thirds of the call, and the sort of its words a
    // seventh; asked all along, no stretch between two questions is a tenth of it.
    EXPECT_LT(longest * 10, whole) << "longest " << longest << " ns of " << whole << " ns, "
                                   << asked.size() - 2 << " questions";
}

// A pattern the engine refuses is refused in a set too, and a Null text or set gives Null first.
TEST_F(SqlFunctions, AWordSetRefusesWhatLikeRefuses) {
    const struct {
        const char* sql;
        bool refused;
    } cases[] = {
        {"SELECT klv_likeset('b', '|3:*b*|5:[c-a]')", true},
        {"SELECT klv_likeset('b', '|3:*b*&')", true},
        {"SELECT klv_likeset('b', '|9:*b*')", true},
        {"SELECT klv_likeset('b', '&3:*b*')", true},
        {"SELECT klv_likeset('b', 'x')", true},
        {"SELECT klv_likeset(NULL, '|5:[c-a]') IS NULL", false},
        {"SELECT klv_likeset('b', NULL) IS NULL", false},
        {"SELECT klv_likeset('b', '') = 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.refused) {
            EXPECT_EQ(expectDaoError(jet::SyntaxError, [&] { conn().exec(QString::fromUtf8(c.sql)); }),
                      QStringLiteral("Invalid pattern string."));
            continue;
        }
        detail::Statement s = conn().prepare(QString::fromUtf8(c.sql));
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), 1);
    }
}

}  // namespace
