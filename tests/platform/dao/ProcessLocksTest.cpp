// The locks a connection holds on a catalogue stay while this process opens it again or reads its
// first bytes: closing any descriptor of a file lets go of every lock the process holds on it, and
// another program would then write the file under a read or a write of ours.
#include <sqlite3.h>

#include <QFile>
#include <functional>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DatabaseFileLock.h"
#include "platform/dao/JetErrors.h"
#include "support/ProcessLocks.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

using klvtest::kReservedByte;
using klvtest::kSharedFirst;
using klvtest::kSharedSize;
using klvtest::LockedForOthers;

class ProcessLocks : public DaoFixture {};

TEST_F(ProcessLocks, OpeningTheCatalogueAgainKeepsTheLocksItsConnectionsHold) {
    addObject(1, "one", "C\\");
    addObject(2, "two", "C\\");
    detail::Connection& c = *db->connection();
    struct Hold {
        const char* what;
        off_t from, length;
    };
    const Hold holds[] = {{"a read under way", kSharedFirst, kSharedSize},
                          {"a write transaction", kReservedByte, 1}};
    const struct {
        const char* what;
        std::function<void()> act;
    } acts[] = {
        {"another connection that reads",
         [&] { detail::Connection::open(dbPath, false, true, daotest::kConnect)->close(); }},
        {"another connection that writes",
         [&] { detail::Connection::open(dbPath, false, false, daotest::kConnect)->close(); }},
        {"the file checked", [&] { detail::Connection::checkDocumentFile(dbPath); }},
        {"its first bytes read", [&] { EXPECT_EQ(detail::Connection::fileHead(dbPath, 6), "SQLite"); }},
        // Refused while the connection holds it.
        {"the lock for its replacement asked for",
         [&] {
             const daotest::ScopedBusyTimeout brief(20);
             daotest::expectDaoError(jet::Locked, [&] { DatabaseFileLock lock(dbPath); });
         }},
    };
    for (const Hold& hold : holds) {
        for (const auto& act : acts) {
            SCOPED_TRACE(testing::Message() << hold.what << ", " << act.what);
            const bool writing = hold.from == kReservedByte;
            detail::Statement read = c.prepare(QStringLiteral("SELECT ObjectID FROM Object"));
            if (writing) {
                db->BeginTrans();
                c.exec(QStringLiteral("UPDATE Object SET ObjectName = 'uno' WHERE ObjectID = 1"));
            } else {
                ASSERT_EQ(sqlite3_step(read.get()), SQLITE_ROW);
            }
            EXPECT_TRUE(LockedForOthers(dbPath, hold.from, hold.length)) << "before";
            act.act();
            EXPECT_TRUE(LockedForOthers(dbPath, hold.from, hold.length)) << "after";
            if (writing) db->Rollback();
            sqlite3_reset(read.get());
        }
    }
    // Once let go, nothing is held.
    EXPECT_FALSE(LockedForOthers(dbPath, kReservedByte, 1));
    EXPECT_FALSE(LockedForOthers(dbPath, kSharedFirst, kSharedSize));
}

// What a file holds first is read whole, or as far as it goes; a file that cannot be opened gives
// nothing, and a file that is no catalogue is told apart as before.
TEST_F(ProcessLocks, AFilesFirstBytesAreReadAsFarAsItGoes) {
    const QString shortFile = path(QStringLiteral("short.txt"));
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(detail::Connection::fileHead(shortFile, 100), QByteArray("abc"));
    EXPECT_EQ(detail::Connection::fileHead(path(QStringLiteral("missing.klv")), 100), std::nullopt);
    daotest::expectDaoError(jet::UnrecognizedFormat,
                            [&] { detail::Connection::checkDocumentFile(shortFile); });
    detail::Connection::checkDocumentFile(dbPath);
}

}  // namespace
