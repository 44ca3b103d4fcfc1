// The lock of a stored document: within one process a transform that calls another takes it
// again, and it is released only when the last of them lets go, whatever the order; a lock file
// its maker left without an owner in it is taken over unless someone holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <memory>

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFileLock.h"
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

TEST_F(StoredFileLockTest, ALockFileLeftWithoutItsOwnerIsTakenOverUnlessSomeoneHoldsIt) {
    struct Case {
        const char* what;
        int ageSeconds;  // how long ago the empty lock file was made
        bool heldOpen;   // a maker still holds it, its owner not yet written
        bool taken;
    };
    const Case cases[] = {
        {"left by a maker killed long ago", 60, false, true},
        {"left just now", 0, false, true},
        {"held by its maker", 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString doc = dir.filePath("report.doc");
        ASSERT_TRUE(QFile(doc).open(QIODevice::WriteOnly));
        const QString lockPath = dir.filePath(StoredFileLockName("report.doc"));
        QFile empty(lockPath);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        ASSERT_TRUE(empty.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
                                      QFileDevice::FileModificationTime));
        empty.close();
        const int maker = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(maker, 0);
        if (c.heldOpen) {
            ASSERT_EQ(::flock(maker, LOCK_EX | LOCK_NB), 0);
        }

        std::unique_ptr<StoredFileLock> lock;
        QString why;
        const int number =
            klvtest::NumberRaised<NumberedError>([&] { lock = std::make_unique<StoredFileLock>(doc); }, &why);
        ::close(maker);
        if (!c.taken) {
            EXPECT_EQ(number, 70);
            EXPECT_EQ(why, "Permission denied: another process is changing " + doc);
            EXPECT_EQ(QFileInfo(lockPath).size(), 0) << "left as it was";
            continue;
        }
        ASSERT_EQ(number, 0) << why.toStdString();
        qint64 pid = 0;
        QString host, app;
        EXPECT_TRUE(QLockFile(lockPath).getLockInfo(&pid, &host, &app));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        lock.reset();
        EXPECT_FALSE(QFileInfo::exists(lockPath));
    }
}
