#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "DaoTestSupport.h"
#include "FlushLog.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

class DurableCommit : public DaoFixture {
protected:
    void addAndCommit(const DatabasePtr& d, int id) {
        d->BeginTrans(true);
        d->Execute(QString("insert into Object (ObjectID, ObjectName) values (%1, 'x')").arg(id));
        d->CommitTrans();
    }
    QString folder() const { return QFileInfo(dir.path()).canonicalFilePath(); }
};

}  // namespace

TEST_F(DurableCommit, ACommitIsOnTheMediumWithTheJournalsRemovalWhenItReturns) {
    // Every kind of connection that writes a catalogue: opened for sharing, opened alone, new.
    struct Kind {
        const char* name;
        std::function<DatabasePtr()> open;
    };
    int id = 0;
    const Kind kinds[] = {
        {"shared", [&] { return DBEngine::OpenDatabase(dbPath, false, false, daotest::kConnect); }},
        {"exclusive", [&] { return DBEngine::OpenDatabase(dbPath, true, false, daotest::kConnect); }},
        {"new",
         [&] {
             DatabasePtr d = DBEngine::CreateDatabase(path(QString("new%1.klv").arg(++id)), {}, 0);
             d->AppendTable(daotest::objectTable());
             return d;
         }},
    };
    db->Close();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DatabasePtr d = kind.open();
        const daotest::FlushLog flushes;
        addAndCommit(d, 1000 + ++id);
        // Either the journal is gone and its removal was flushed to the folder after it went, or (a
        // connection that keeps its journal) the journal's header was cleared and flushed: in both
        // the last flush ends the commit.
        const QString journal = d->Name() + "-journal";
        const QString last = flushes.paths().isEmpty() ? QString() : flushes.paths().last();
        const QString trail = flushes.paths().join('\n');
        if (QFile::exists(journal)) {
            QFile j(journal);
            ASSERT_TRUE(j.open(QIODevice::ReadOnly));
            EXPECT_EQ(j.read(28), QByteArray(28, '\0'));
            EXPECT_EQ(last, QFileInfo(journal).canonicalFilePath()) << trail.toStdString();
        } else {
            EXPECT_EQ(last, folder()) << trail.toStdString();
        }
        d->Close();
    }
}

TEST_F(DurableCommit, ACompactedCopyIsOnTheMediumBeforeItTakesItsName) {
    for (int i = 1; i <= 50; ++i) addAndCommit(db, i);
    db->Close();
    const QString target = path("backup.klv");
    const daotest::FlushLog flushes;
    DBEngine::CompactDatabase(dbPath, target, DBEngine::kLangGeneral, 34, daotest::kConnect);
    const QStringList seen = flushes.paths();
    const std::string trail = seen.join('\n').toStdString();
    // The copy is flushed under its temporary name before it takes the target's, and the folder
    // after, so that the name is on the medium too when the caller is told.
    const qsizetype renamed = seen.indexOf("rename " + QFileInfo(target).canonicalFilePath());
    ASSERT_GT(renamed, 0) << trail;
    const QStringList before = seen.mid(0, renamed);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const QString& p) {
        return QFileInfo(p).path() == folder() && p.endsWith(".tmp");
    })) << trail;
    EXPECT_TRUE(seen.mid(renamed + 1).contains(folder())) << trail;
    DatabasePtr copied = DBEngine::OpenDatabase(target, false, true, daotest::kConnect);
    EXPECT_EQ(copied->OpenRecordset("select count(*) as n from Object")->Field("n").toInt(), 50);
}
