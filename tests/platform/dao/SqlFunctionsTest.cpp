// Our SQL functions keep the engine's promises: a long call asks the connection's stop check (and
// sees an interrupt) as the engine's own steps do, and a LIKE pattern past the engine's limit is
// refused with a clear message on every path.
#include <sqlite3.h>

#include <stdexcept>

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

}  // namespace
