#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/DatabaseMaintenance.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/shell/SpecialFolders.h"
#include "support/DbFixture.h"
#include "support/OwnLedger.h"
#include "support/TestEnv.h"

using namespace klv;

namespace {

// Counts the Object rows of a file; -1 when reading them fails.
int objectRows(const QString& p) {
    try {
        auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
        auto rs = db->OpenRecordset(QStringLiteral("select * from Object"));
        int n = 0;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            rs->Field(QStringLiteral("Description"));
            ++n;
        }
        rs->Close();
        db->Close();
        return n;
    } catch (const dao::DaoError&) {
        return -1;
    }
}

// The Object rows of a file as "ObjectID name description", read with the database password;
// empty when the file does not open with it.
QStringList objectTexts(const QString& p) {
    QStringList out;
    try {
        auto db = dao::DBEngine::OpenDatabase(p, false, true, DatabaseConnectText());
        auto rs = db->OpenRecordset(QStringLiteral("select * from Object order by ObjectID"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            out << rs->Field(QStringLiteral("ObjectID")).toString() + ' ' +
                       rs->Field(QStringLiteral("ObjectName")).toString() + ' ' +
                       rs->Field(QStringLiteral("Description")).toString();
        }
        rs->Close();
        db->Close();
    } catch (const dao::DaoError&) {
    }
    return out;
}

class Backup : public klvtest::DbFixture {
protected:
    void SetUp() override {
        klvtest::DbFixture::SetUp();
        earlier_ = makeDatabase(QStringLiteral("earlier.klv"), {}, 2);
        db_ = makeDatabase(QStringLiteral("cab.klv"), {}, 5);
        makeCurrent(db_);
    }
    QString earlier_;  // a backup made before
    QString db_;
};

TEST_F(Backup, WritesACompactedCopyAndLeavesTheDatabaseCurrent) {
    // Rows added and deleted again leave free pages that a compacted copy does without.
    {
        dao::DatabasePtr db = dbstate().CurrentDb;
        db->BeginTrans();
        for (int i = 100; i < 400; ++i)
            addObject(db, i, QStringLiteral("Gone %1").arg(i), QStringLiteral("Cabinet\\"),
                      QStringLiteral("Memo"), {{"Type", "Notes"}, {"Description", QString(500, 'g')}});
        db->CommitTrans();
        db->Execute(QStringLiteral("DELETE * from Object where ObjectID >= 100"));
    }
    const QStringList rows = objectTexts(db_);
    ASSERT_EQ(rows.size(), 5);
    const QString target = path(QStringLiteral("copy.klv"));
    prompt.answerFile(target);
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Done);
    EXPECT_EQ(prompt.messageTexts(), QStringList());  // success says nothing
    // The copy opens with the database password and holds the same rows, in less room.
    EXPECT_EQ(objectTexts(target), rows);
    EXPECT_LT(QFileInfo(target).size(), QFileInfo(db_).size());
    // Current but closed; the next user opens it again.
    EXPECT_EQ(dbstate().CurrentDbPath, db_);
    EXPECT_FALSE(HasOpenConnection());
    EXPECT_TRUE(OpenKlvDatabase(dbstate().CurrentDbPath));
}

TEST_F(Backup, ReplacesAnEarlierBackup) {
    const QString target = earlier_;
    prompt.answerFile(target);
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Done);
    EXPECT_EQ(objectRows(target), 5);
    // The copy was made beside the target: a start-up after a crash looks there.
    EXPECT_TRUE(klvtest::OwnLedgerFolders().contains(QFileInfo(target).absolutePath()));
}

TEST_F(Backup, AFailureLeavesTheEarlierBackupAndSaysSo) {
    const QString target = earlier_;
    const QByteArray before = klvtest::FileDigest(target);
    // The engine's compaction, failing once it has written half a copy beside the target.
    const Compactor failing = [](const QString& s, const QString& d, const QString& l, int o,
                                 const QString& c) {
        const QString partial = d + QStringLiteral(".part");
        dao::DBEngine::CompactDatabase(s, partial, l, o, c);
        QFile f(partial);
        f.resize(f.size() / 2);
        QFile::remove(partial);
        throw dao::DaoError(dao::jet::DiskFull, QStringLiteral("Disk or network error."));
    };
    prompt.answerFile(target).answer(MsgResult::OK);
    EXPECT_EQ(BackupCurrentDatabase(nullptr, failing), MaintenanceResult::Failed);
    ASSERT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("Error 3026: Disk or network error.")});
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::None);
    EXPECT_EQ(klvtest::FileDigest(target), before);
    EXPECT_EQ(dbstate().CurrentDbPath, db_);
}

TEST_F(Backup, ASourceThatCannotBeReadLeavesTheEarlierBackup) {
    const QString target = earlier_;
    const QByteArray before = klvtest::FileDigest(target);
    // The database file was replaced behind the program's back.
    ReleaseConnection();
    {
        QFile f(db_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    prompt.answerFile(target).answer(MsgResult::OK);
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(QStringLiteral("Error 3343: ")))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(klvtest::FileDigest(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral(".*.tmp")}, QDir::Hidden | QDir::Files),
              QStringList());
}

TEST_F(Backup, AVanishedTargetFolderIsReported) {
    const QString gone = path(QStringLiteral("gone"));
    QDir().mkpath(gone);
    prompt.answerFile(gone + QStringLiteral("/copy.klv")).answer(MsgResult::OK);
    QDir(gone).removeRecursively();
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(QStringLiteral("Error 3044: ")));
}

TEST_F(Backup, CancelOrTheOpenDatabaseDoesNothing) {
    const QByteArray before = klvtest::FileDigest(db_);
    prompt.cancel();
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Cancelled);
    const QString link = path(QStringLiteral("link.klv"));
    QFile::link(db_, link);
    prompt.answerFile(link).answer(MsgResult::OK).cancel();
    EXPECT_EQ(BackupCurrentDatabase(nullptr), MaintenanceResult::Cancelled);
    EXPECT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("Cannot replace open database: ") + link});
    EXPECT_TRUE(HasOpenConnection());
    EXPECT_EQ(klvtest::FileDigest(db_), before);
}

class Repair : public klvtest::DbFixture {
protected:
    QString copyOfFixture(const QString& name) {
        const QString p = path(name);
        EXPECT_TRUE(QFile::copy(klvtest::dataDir() + QStringLiteral("/database/damaged.klv"), p));
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
        return p;
    }
};

TEST_F(Repair, RebuildsADamagedDatabase) {
    const QString p = copyOfFixture(QStringLiteral("damaged.klv"));
    ASSERT_EQ(objectRows(p), -1);  // a page of the Object table is damaged
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
    const int rows = objectRows(p);
    EXPECT_GT(rows, 60);  // the rows of the undamaged pages are back
    EXPECT_LT(rows, 120);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(
        p + QStringLiteral(" - Repair completed.\r\nThe catalogue was damaged and has been rebuilt: %1 of ")
                .arg(rows)))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::None);
    EXPECT_TRUE(klvtest::OwnLedgerFolders().contains(QFileInfo(p).absolutePath()));
}

namespace {

// Where the item table lies in a catalogue file, read with the engine itself.
struct ItemPages {
    int pageSize = 0;
    int root = 0;  // the item table's root page; its only leaf in a small catalogue
};

// The first row of a query on a file, read with the engine itself: its integers (0 for none).
std::vector<int> firstRowOf(const QString& p, const char* sql, int columns) {
    std::vector<int> row(std::size_t(columns), 0);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(p).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < columns; ++i) row[std::size_t(i)] = sqlite3_column_int(s, i);
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return row;
}

ItemPages itemPagesOf(const QString& p) {
    const std::vector<int> row = firstRowOf(p,
                                            "select rootpage, (select page_size from pragma_page_size) from "
                                            "sqlite_master where type = 'table' and name = 'Object'",
                                            2);
    return ItemPages{row[1], row[0]};
}

// Changes bytes of a file at offset.
void overwrite(const QString& p, qint64 offset, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The first page of the item table's overflow chain (a long value's end); 0 when none.
int firstOverflowPage(const QString& p) {
    return firstRowOf(
        p,
        "select pageno from dbstat where name = 'Object' and pagetype = 'overflow' order by path "
        "limit 1",
        1)[0];
}

void setDescription(const QString& p, int id, const QString& text) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(p).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "update Object set Description = ?1 where ObjectID = ?2", -1, &s, nullptr);
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, id);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

}  // namespace

// A damaged catalogue is rebuilt from what can be read, its rows read from the pages themselves
// where the engine refuses them; the damaged file is kept beside it, and a later repair keeps
// its own damaged file under another name. The message says what was kept and where.
TEST_F(Repair, KeepsTheDamagedFileAndSaysHowManyItemsTheRebuiltOneKept) {
    using Damage = std::function<void(const QString& p)>;
    const auto leaf = [](const QString& p) {
        const ItemPages at = itemPagesOf(p);
        EXPECT_GT(at.root, 1);
        return qint64(at.root - 1) * at.pageSize;
    };
    const Damage pointers = [&](const QString& p) { overwrite(p, leaf(p) + 8, QByteArray(16, '\x07')); };
    const Damage header = [&](const QString& p) {
        overwrite(p, leaf(p), QByteArray("\x00\xff\xff\x00\x00", 5));
    };
    const Damage overflow = [&](const QString& p) {
        const ItemPages at = itemPagesOf(p);
        const int first = firstOverflowPage(p);
        ASSERT_GT(first, 1);
        // Its link to the next page of the chain leads nowhere.
        overwrite(p, qint64(first - 1) * at.pageSize, QByteArray("\x7f\xff\xff\xff", 4));
    };
    struct Case {
        const char* what;
        Damage damage;
        QList<int> lost;
    };
    for (const Case& c : {Case{"the cell pointers of the item table's only leaf page", pointers, {}},
                          Case{"that page's header", header, {}},
                          Case{"the overflow chain of a long description", overflow, {4}}}) {
        SCOPED_TRACE(c.what);
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("shelf*")}))
            QFile::remove(path(name));
        const QString p = makeDatabase(QStringLiteral("shelf.klv"), {}, 8);
        setDescription(p, 4, QString(9000, QLatin1Char('L')));
        QStringList texts = objectTexts(p);
        ASSERT_EQ(texts.size(), 8);
        for (int id : c.lost) texts.removeAt(id - 1);
        int had = 8;
        const QString first = path(QStringLiteral("shelf (damaged).klv"));
        QByteArray firstDamaged;
        // The rebuilt catalogue damaged again: the next repair keeps it beside the first.
        for (const auto& [copy, damage] :
             {std::pair{first, c.damage}, std::pair{path(QStringLiteral("shelf (damaged 2).klv")), header}}) {
            damage(p);
            ASSERT_EQ(objectRows(p), -1);
            const QByteArray damaged = klvtest::FileDigest(p);
            if (firstDamaged.isEmpty()) firstDamaged = damaged;
            prompt.clear();
            prompt.answerFile(p).answer(MsgResult::OK);
            EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
            // When items were lost, the message says where they still are.
            const QString where = texts.size() < had ? QStringLiteral(
                                                           "What could not be read is still in the "
                                                           "damaged file, kept as ")
                                                     : QStringLiteral("The damaged file was kept as ");
            EXPECT_EQ(prompt.messageTexts(),
                      QStringList{p +
                                  QStringLiteral(" - Repair completed.\r\nThe catalogue was damaged and has "
                                                 "been rebuilt: %1 of %2 items were kept.\r\n")
                                      .arg(texts.size())
                                      .arg(had) +
                                  where + copy + QLatin1Char('.')});
            EXPECT_EQ(objectTexts(p), texts);
            EXPECT_EQ(klvtest::FileDigest(copy), damaged);
            had = int(texts.size());
        }
        EXPECT_EQ(klvtest::FileDigest(first), firstDamaged);
    }
}

TEST_F(Repair, ASoundCatalogueIsLeftAsItWasAndSaidToBeSound) {
    const QString p = makeDatabase(QStringLiteral("sound.klv"), {}, 8);
    const QByteArray before = klvtest::FileDigest(p);
    const QDateTime modified = QFileInfo(p).lastModified();
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{p + QStringLiteral(
                                  " - Repair completed.\r\nThe catalogue is sound; nothing was changed.")});
    EXPECT_EQ(klvtest::FileDigest(p), before);
    EXPECT_EQ(QFileInfo(p).lastModified(), modified);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList{});
}

TEST_F(Repair, AFileThatIsNotADatabaseIsRefusedAndKept) {
    const QString p = path(QStringLiteral("letter.klv"));
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dear reader, this is not a catalogue.");
    }
    const QByteArray before = klvtest::FileDigest(p);
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(QStringLiteral("Error 3343: ")));
    EXPECT_EQ(klvtest::FileDigest(p), before);
}

TEST_F(Repair, TheCurrentDatabaseIsRefusedUnderAnySpelling) {
    const QString db = makeDatabase(QStringLiteral("cur.klv"));
    makeCurrent(db);
    const QString link = path(QStringLiteral("alias.klv"));
    QFile::link(db, link);
    for (const QString& spelling : {db, link, dir.path() + QStringLiteral("/./cur.klv")}) {
        prompt.clear();
        prompt.answerFile(spelling).answer(MsgResult::OK);
        EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Refused);
        EXPECT_EQ(
            prompt.messageTexts(),
            QStringList{spelling + QStringLiteral(": is currently open, close it to repair the database.")});
    }
    EXPECT_TRUE(HasOpenConnection());
    // Released by a backup, it is still the current database.
    ReleaseConnection();
    prompt.clear();
    prompt.answerFile(db).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Refused);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

TEST_F(Repair, TheWorkingCopyTheCurrentDatabaseIsOpenedFromIsRefused) {
    // A read-only database in a read-only folder is open from a private copy.
    QDir().mkpath(path(QStringLiteral("ro")));
    const QString db = makeDatabase(QStringLiteral("ro/shelf.klv"), {}, 2);
    attributes.setAttributes(db, attr::ReadOnly);
    attributes.setAttributes(path(QStringLiteral("ro")), attr::ReadOnly);
    makeCurrent(db);
    const QString copy = dbstate().WorkingDbPath;
    ASSERT_NE(copy, db);
    const QByteArray before = klvtest::FileDigest(copy);
    prompt.answerFile(copy).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Refused);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{copy + QStringLiteral(": is currently open, close it to repair the database.")});
    EXPECT_EQ(klvtest::FileDigest(copy), before);
    EXPECT_TRUE(HasOpenConnection());
}

// A catalogue none of whose items can be read is not replaced by an empty one: it stays as it was,
// with no copy beside it, and the message says why; a catalogue cut short is rebuilt from the
// pages that are there, and the message counts the items it held.
TEST_F(Repair, ACatalogueWithoutReadableItemsIsLeftAsItWasAndOneCutShortIsRebuilt) {
    const QString p = makeDatabase(QStringLiteral("shelf.klv"), {}, 8);
    const QStringList texts = objectTexts(p);
    const ItemPages at = itemPagesOf(p);
    overwrite(p, qint64(at.root - 1) * at.pageSize, QByteArray(at.pageSize, '\0'));
    const QByteArray damaged = klvtest::FileDigest(p);
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Failed);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{p + QStringLiteral(" could not be repaired: none of its 8 items could be read. The "
                                             "file was left as it was.")});
    EXPECT_EQ(klvtest::FileDigest(p), damaged);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList{});

    const QString cut = makeDatabase(QStringLiteral("cut.klv"), {}, 8);
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() - itemPagesOf(cut).pageSize));
    ASSERT_EQ(objectRows(cut), -1);
    prompt.clear();
    prompt.answerFile(cut).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith(
        cut + QStringLiteral(" - Repair completed.\r\nThe catalogue was damaged and has been rebuilt: 8 of 8 "
                             "items were kept.")))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(objectTexts(cut), texts);
}

TEST_F(Repair, AnIntactCatalogueKeepsItsItemsAndCancelDoesNothing) {
    const QString p = makeDatabase(QStringLiteral("fine.klv"), {}, 3);
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
    EXPECT_EQ(objectRows(p), 3);
    prompt.cancel();
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Cancelled);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

}  // namespace
