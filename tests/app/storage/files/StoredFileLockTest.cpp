// The lock of a stored document: within one process a transform that calls another takes it
// again, and it is released only when the last of them lets go, whatever the order; between
// processes it excludes a holder that runs and is taken over from one that is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <memory>

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFileLock.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"
#include "support/RaisedError.h"

using namespace klv;

namespace {

class StoredFileLockTest : public klvtest::CleanState {};

}  // namespace

TEST_F(StoredFileLockTest, HeldTwiceItGoesOnlyWithTheLastRelease) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString doc = dir.filePath("report.doc");
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString lockPath = dir.filePath(StoredFileLockName("report.doc"));

    auto first = std::make_unique<StoredFileLock>(doc);
    // Taken again under a layered name of the same document.
    auto second = std::make_unique<StoredFileLock>(doc + ".klc");
    QLockFile other(lockPath);
    EXPECT_FALSE(other.tryLock(0));

    // The first holder lets go before the second.
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    EXPECT_FALSE(other.tryLock(0)) << "still held by the second";

    second.reset();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    EXPECT_TRUE(other.tryLock(0));
    other.unlock();
}

TEST_F(StoredFileLockTest, ALockMadeHereReadsToQtsLockAsOneOfItsOwn) {
    // The start-up clean-up and Qt's judgement of a stale lock read the holder from the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLockFile qts(dir.filePath("qt.lock"));
    ASSERT_TRUE(qts.tryLock(0));
    QFile qtFile(dir.filePath("qt.lock"));
    ASSERT_TRUE(qtFile.open(QIODevice::ReadOnly));

    const StoredFileLock ours(dir.filePath("report.doc"));
    QFile ourFile(dir.filePath(StoredFileLockName("report.doc")));
    ASSERT_TRUE(ourFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(ourFile.readAll(), qtFile.readAll());
    qint64 pid = 0;
    QString host, app;
    ASSERT_TRUE(QLockFile(ourFile.fileName()).getLockInfo(&pid, &host, &app));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
}

TEST_F(StoredFileLockTest, AnotherProcessIsRefusedWhileTheHolderRunsAndTakesOverWhenItIsGone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString doc = dir.filePath("report.doc");
    const QString lockPath = dir.filePath(StoredFileLockName("report.doc"));
    for (const bool holderRuns : {true, false}) {
        SCOPED_TRACE(holderRuns ? "holder runs" : "holder is gone");
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Taken in a process of its own, and never let go by it: killed, it leaves the file.
            new StoredFileLock(doc);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            if (holderRuns && ::read(release[0], &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        if (!holderRuns) {
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        }
        ASSERT_TRUE(QFileInfo::exists(lockPath));

        QString why;
        const int refused = klvtest::NumberRaised<FsoError>([&] { StoredFileLock mine(doc); }, &why);
        if (holderRuns) {
            EXPECT_EQ(refused, 70);
            EXPECT_EQ(why, "Permission denied: another process is changing " + doc);
            EXPECT_TRUE(QFileInfo::exists(lockPath)) << "the holder's lock stays";
            ASSERT_EQ(::write(release[1], &c, 1), 1);
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        } else {
            EXPECT_EQ(refused, 0) << qPrintable(why);
        }
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
        QFile::remove(lockPath);
    }
}
