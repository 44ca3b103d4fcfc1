// A statement that fails inside a transaction is taken back alone, whether the pages it changed
// were journalled by the engine itself, kept in memory by the catalogue's file system, or spilled
// into a temporary file past its bound; the rest of the transaction stands.
#include <sqlite3.h>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JournalInMemory.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

struct JournalCase {
    const char* name;
    int rows;
    int textBytes;
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

class StatementJournal : public DaoFixture, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(StatementJournal, AFailedStatementIsTakenBackAloneAndTheTransactionStands) {
    const JournalCase& c = GetParam();
    detail::Connection& conn = *db->connection();
    conn.exec(QStringLiteral("CREATE TABLE j (id INTEGER PRIMARY KEY, k INTEGER UNIQUE, v TEXT)"));
    db->BeginTrans(true);
    const QString rows = QString::number(c.rows);
    conn.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
              rows + QStringLiteral(") INSERT INTO j SELECT i, i, printf('%0*d', ") +
              QString::number(c.textBytes) + QStringLiteral(", i) FROM n"));
    // Every row changed, then the last clashes with the first's new key: the whole statement goes.
    EXPECT_THROW(conn.exec(QStringLiteral("UPDATE j SET v = 'changed', k = k + ") + rows +
                           QStringLiteral(" - (id = ") + rows + QStringLiteral(") * (") + rows +
                           QStringLiteral(" - 1)")),
                 DaoError);
    conn.exec(QStringLiteral("INSERT INTO j VALUES (%1, %1, 'after')").arg(c.rows + 1));
    db->CommitTrans();
    db->Close();

    sqlite3* raw = daotest::openRaw(dbPath);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT count(*), sum(v = printf('%0*d', ?1, id)), sum(k = id), "
                                 "(SELECT integrity_check FROM pragma_integrity_check) FROM j",
                                 -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(s, 1, c.textBytes);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), c.rows + 1);
    EXPECT_EQ(sqlite3_column_int(s, 1), c.rows);  // the row added after keeps its own text
    EXPECT_EQ(sqlite3_column_int(s, 2), c.rows + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

// Pages of 4 KiB: a few pages the engine keeps itself (64 KiB), a few hundred in memory, and more
// than the memory bound spilled to a file.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StatementJournal,
    ::testing::Values(JournalCase{"KeptByTheEngine", 20, 8}, JournalCase{"KeptInMemory", 2000, 300},
                      JournalCase{"SpilledToAFile", int(detail::kJournalInMemory / 200), 300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
