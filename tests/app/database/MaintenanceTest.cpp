#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    ASSERT_EQ(prompt.messageTexts(), QStringList{p + QStringLiteral(" - Repair completed.")});
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::None);
    const int rows = objectRows(p);
    EXPECT_GT(rows, 60);  // the rows of the undamaged pages are back
    EXPECT_LT(rows, 120);
    EXPECT_TRUE(klvtest::OwnLedgerFolders().contains(QFileInfo(p).absolutePath()));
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

TEST_F(Repair, AnIntactDatabaseIsReportedRepairedAndCancelDoesNothing) {
    const QString p = makeDatabase(QStringLiteral("fine.klv"), {}, 3);
    prompt.answerFile(p).answer(MsgResult::OK);
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
    EXPECT_EQ(objectRows(p), 3);
    prompt.cancel();
    EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Cancelled);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

}  // namespace
