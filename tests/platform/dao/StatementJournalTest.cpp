// A statement that fails inside a transaction is taken back alone, whether the pages it changed
// were journalled by the engine itself, kept in memory by the catalogue's file system, or spilled
// into a temporary file past its bound; the rest of the transaction stands. A statement whose
// journal outgrows the bound succeeds as any other, and a temporary folder that is really full is
// told as a full disk.
#include <sqlite3.h>

#include <QFile>
#include <iostream>
#include <optional>
#include <vector>

#include "DaoTestSupport.h"
#include "TestVfs.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JournalInMemory.h"
#include "support/SmallDisk.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

// Rows of 300 bytes past which a statement that changes all of them outgrows the memory bound.
constexpr int kRowsPastTheBound = int(detail::kJournalInMemory / 200);

struct JournalCase {
    const char* name;
    int rows;
    int textBytes;
    int filesSpilled;  // statement journals that reached the disk
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

class StatementJournal : public DaoFixture, public ::testing::WithParamInterface<JournalCase> {
protected:
    detail::Connection& conn() { return *db->connection(); }

    // rows rows of textBytes-wide text, added inside the transaction under way.
    void fill(int rows, int textBytes) {
        conn().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
            QString::number(rows) + QStringLiteral(") INSERT INTO j SELECT i, i, printf('%0*d', ") +
            QString::number(textBytes) + QStringLiteral(", i) FROM n"));
    }

    // One number of the file as another program reads it, and the file's integrity check.
    std::pair<qint64, QString> readBack(const char* sql) {
        sqlite3* raw = daotest::openRaw(dbPath);
        auto first = [raw](const char* text) {
            sqlite3_stmt* s = nullptr;
            QVariant value;
            if (sqlite3_prepare_v2(raw, text, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            else
                ADD_FAILURE() << sqlite3_errmsg(raw);
            sqlite3_finalize(s);
            return value;
        };
        const std::pair<qint64, QString> out{first(sql).toLongLong(),
                                             first("PRAGMA integrity_check").toString()};
        sqlite3_close(raw);
        return out;
    }

    // Opened again once the watch lives: a connection the catalogue's layer does not serve would
    // write its journals through the file system of its opening.
    void reopen() {
        db->Close();
        db = DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect);
    }

    void SetUp() override {
        DaoFixture::SetUp();
        conn().exec(QStringLiteral("CREATE TABLE j (id INTEGER PRIMARY KEY, k INTEGER UNIQUE, v TEXT)"));
    }
};

TEST_P(StatementJournal, AFailedStatementIsTakenBackAloneAndTheTransactionStands) {
    const JournalCase& c = GetParam();
    const daotest::ScopedStatementJournalWatch watch;
    reopen();
    db->BeginTrans(true);
    fill(c.rows, c.textBytes);
    // Every row changed, then the last clashes with the first's new key: the whole statement goes.
    const QString rows = QString::number(c.rows);
    daotest::expectDaoError(jet::DuplicateKey, [&] {
        conn().exec(QStringLiteral("UPDATE j SET v = 'changed', k = k + ") + rows +
                    QStringLiteral(" - (id = ") + rows + QStringLiteral(") * (") + rows +
                    QStringLiteral(" - 1)"));
    });
    conn().exec(QStringLiteral("INSERT INTO j VALUES (%1, %1, 'after')").arg(c.rows + 1));
    db->CommitTrans();
    db->Close();
    // Small journals never reach the disk; one past the bound does, once.
    EXPECT_EQ(watch.files(), c.filesSpilled);
    if (c.filesSpilled > 0) {
        EXPECT_GT(watch.bytes(), detail::kJournalInMemory);
    }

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
INSTANTIATE_TEST_SUITE_P(Sizes, StatementJournal,
                         ::testing::Values(JournalCase{"KeptByTheEngine", 20, 8, 0},
                                           JournalCase{"KeptInMemory", 2000, 300, 0},
                                           JournalCase{"SpilledToAFile", kRowsPastTheBound, 300, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two statements in one transaction that each change every row, the second a key too (so that the
// engine keeps its journal): its journal holds every page as the first left it, more than the memory
// bound, and goes to a file in pieces.
TEST_F(StatementJournal, AStatementPastTheBoundSucceeds) {
    const daotest::ScopedStatementJournalWatch watch;
    reopen();
    db->BeginTrans(true);
    fill(kRowsPastTheBound, 300);
    conn().exec(QStringLiteral("UPDATE j SET v = 'a' || v"));
    conn().exec(QStringLiteral("UPDATE j SET v = v || 'b', k = -k"));
    db->CommitTrans();
    db->Close();
    EXPECT_GE(watch.files(), 1);
    const auto [changed, integrity] =
        readBack("SELECT sum(v = 'a' || printf('%0300d', id) || 'b' AND k = -id) FROM j");
    EXPECT_EQ(changed, kRowsPastTheBound);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
}

// A journal that spills holds on the disk what was written to it and nothing more: each piece
// of its memory is written once, the last no further than the journal's end (past it lies no
// part of the journal, only whatever the program's memory holds). Written as the engine writes
// its journals, a page and its number at a time, across the bound.
TEST_F(StatementJournal, ASpilledJournalHoldsWhatWasWrittenAndNothingMore) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(detail::JournalInMemoryVfs());
    ASSERT_TRUE(vfs);
    for (const int record : {4096 + 4, 1024 + 4, 65536 + 4}) {
        SCOPED_TRACE(record);
        const daotest::ScopedStatementJournalWatch watch;
        std::vector<sqlite3_int64> room(std::size_t(vfs->szOsFile) / sizeof(sqlite3_int64) + 1);
        auto* file = reinterpret_cast<sqlite3_file*>(room.data());
        ASSERT_EQ(vfs->xOpen(vfs, nullptr, file,
                             SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                 SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE,
                             nullptr),
                  SQLITE_OK);
        QByteArray written;
        for (int n = 0; written.size() < detail::kJournalInMemory + 3 * record; ++n) {
            const QByteArray piece(record, char('a' + n % 26));
            ASSERT_EQ(file->pMethods->xWrite(file, piece.constData(), record, written.size()), SQLITE_OK);
            written += piece;
        }
        sqlite3_int64 size = 0;
        ASSERT_EQ(file->pMethods->xFileSize(file, &size), SQLITE_OK);
        EXPECT_EQ(size, written.size());
        QByteArray back(written.size(), '\0');
        ASSERT_EQ(file->pMethods->xRead(file, back.data(), int(back.size()), 0), SQLITE_OK);
        EXPECT_TRUE(back == written);
        EXPECT_EQ(watch.files(), 1);
        EXPECT_EQ(watch.bytes(), written.size());
        file->pMethods->xClose(file);
    }
}

// The engine's folder for temporary files while it lives.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const QString& folder)
        : previous_(sqlite3_temp_directory ? sqlite3_mprintf("%s", sqlite3_temp_directory) : nullptr) {
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(folder).constData());
    }
    ~ScopedTempFolder() {
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = previous_;
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    char* previous_;
};

// A journal that spills into a temporary folder with no room left fails as a full disk, and the
// transaction it took with it leaves the file as it was: on a small file system really filled, where
// this process may mount one, and through a file layer that reports the disk full.
TEST_F(StatementJournal, ASpillIntoAFullTemporaryFolderIsAFullDisk) {
    for (const bool fileSystem : {true, false}) {
        SCOPED_TRACE(fileSystem ? "a small file system" : "a file layer that reports full");
        std::optional<klvtest::SmallDisk> disk;
        std::optional<ScopedTempFolder> temp;
        std::optional<daotest::ScopedFullDisk> full;
        if (fileSystem) {
            disk.emplace(1 << 20);
            if (!disk->isTmpfs()) {
                std::cout << "no small file system can be mounted here for the temporary folder\n";
                continue;
            }
            temp.emplace(disk->path());
        } else {
            full.emplace(1 << 20);
        }
        db->BeginTrans(true);
        fill(kRowsPastTheBound, 300);
        // A key changed: the statement may fail halfway, so the engine keeps its journal.
        const QString message = daotest::expectDaoError(
            jet::DiskFull, [&] { conn().exec(QStringLiteral("UPDATE j SET v = 'a' || v, k = -k")); });
        EXPECT_EQ(message, QStringLiteral("Not enough space on disk."));
        db->Rollback();
        reopen();
        const auto [rows, integrity] = readBack("SELECT count(*) FROM j");
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(integrity, QStringLiteral("ok"));
    }
}

}  // namespace
