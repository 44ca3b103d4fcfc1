// The lock of a stored document: within one process a transform that calls another takes it
// again, and it is released only when the last of them lets go, whatever the order; between
// processes it excludes a holder that runs and is taken over from one that is gone, also from a
// maker that left its lock file without an owner in it, unless someone holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFileLock.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"
#include "support/DiskCalls.h"
#include "support/RaisedError.h"

using namespace klv;

namespace {

class StoredFileLockTest : public klvtest::CleanState {};

// Locks taken in a process of its own that never lets go of them: gone (as if killed), it leaves
// their files; running, it holds them until end().
class HolderElsewhere {
public:
    ~HolderElsewhere() {
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
            if (fd >= 0) ::close(fd);
    }
    // True once the holder has taken its locks and, unless it runs on, has ended.
    bool start(bool runs, const std::function<void()>& take) {
        runs_ = runs;
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return false;
        child_ = ::fork();
        if (child_ < 0) return false;
        if (child_ == 0) {
            take();
            char c = 1;
            if (::write(ready_[1], &c, 1) != 1) ::_exit(2);
            if (runs_ && ::read(release_[0], &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        // A holder that dies before it is ready ends the read instead of hanging it.
        ::close(std::exchange(ready_[1], -1));
        char c = 0;
        if (::read(ready_[0], &c, 1) != 1) return false;
        return runs_ || ::waitpid(child_, nullptr, 0) == child_;
    }
    // Lets a running holder end and waits for it.
    bool end() {
        const char c = 1;
        return ::write(release_[1], &c, 1) == 1 && ::waitpid(child_, nullptr, 0) == child_;
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool runs_ = false;
};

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
        HolderElsewhere holder;
        ASSERT_TRUE(holder.start(holderRuns, [&] { new StoredFileLock(doc); }));
        ASSERT_TRUE(QFileInfo::exists(lockPath));

        QString why;
        const int refused = klvtest::NumberRaised<FsoError>([&] { StoredFileLock mine(doc); }, &why);
        if (holderRuns) {
            EXPECT_EQ(refused, 70);
            EXPECT_EQ(why, "Permission denied: another process is changing " + doc);
            EXPECT_TRUE(QFileInfo::exists(lockPath)) << "the holder's lock stays";
            ASSERT_TRUE(holder.end());
        } else {
            EXPECT_EQ(refused, 0) << qPrintable(why);
        }
        QFile::remove(lockPath);
    }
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

// A run locking many documents in turn: each lock is held and let go as ever, the file of one let
// go serves the next, and none of them is left once the run is over.
TEST_F(StoredFileLockTest, WhileReusedALockLetGoLendsItsFileToTheNextAndNothingIsLeft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a")) && QDir().mkpath(dir.filePath("b")));
    const auto lockOf = [](const QString& doc) {
        return fso::BuildPath(fso::GetParentFolderName(doc), StoredFileLockName(fso::GetFileName(doc)));
    };
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    QLockFile foreign(lockOf(dir.filePath("b/held.doc")));
    ASSERT_TRUE(foreign.tryLock(0));
    {
        StoredFileLock::Reuse reuse;
        ino_t first = 0;
        for (const QString& doc :
             {dir.filePath("a/one.doc"), dir.filePath("a/two.doc"), dir.filePath("b/three.doc")}) {
            SCOPED_TRACE(doc.toStdString());
            {
                StoredFileLock lock(doc);
                QLockFile other(lockOf(doc));
                EXPECT_FALSE(other.tryLock(0)) << "held";
                if (first == 0)
                    first = inode(lockOf(doc));
                else
                    EXPECT_EQ(inode(lockOf(doc)), first) << "the file of the lock let go before";
            }
            EXPECT_FALSE(QFileInfo::exists(lockOf(doc)));
            QLockFile after(lockOf(doc));
            EXPECT_TRUE(after.tryLock(0)) << "free once let go";
            after.unlock();
        }
        // A lock held elsewhere is never replaced by a kept file, and the kept file stays for the next.
        EXPECT_EQ(klvtest::NumberRaised<FsoError>([&] { StoredFileLock mine(dir.filePath("b/held.doc")); }),
                  70);
        StoredFileLock again(dir.filePath("a/one.doc"));
        EXPECT_EQ(inode(lockOf(dir.filePath("a/one.doc"))), first);
    }
    EXPECT_EQ(QDir(dir.filePath("a")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(dir.filePath("b")).entryList(QDir::Files | QDir::Hidden),
              QStringList{StoredFileLockName("held.doc")});
}

// Locks held together while reused: each is held, each is free as soon as it is let go, one that
// outlives the Reuse stays held until it is let go, and then nothing is left. Another process is
// refused every one while the holder runs and takes each over once it is gone.
TEST_F(StoredFileLockTest, ReusedLocksHeldTogetherAreEachHeldUntilLetGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a")) && QDir().mkpath(dir.filePath("b")));
    const QStringList docs = {dir.filePath("a/one.doc"), dir.filePath("a/two.doc"),
                              dir.filePath("b/three.doc")};
    const auto lockOf = [](const QString& doc) {
        return fso::BuildPath(fso::GetParentFolderName(doc), StoredFileLockName(fso::GetFileName(doc)));
    };
    // Refused to Qt's lock, and flocked, so that nobody judging it stale can remove it.
    const auto heldElsewhere = [&](const QString& doc) {
        QLockFile other(lockOf(doc));
        if (other.tryLock(0)) return false;
        const int fd = ::open(QFile::encodeName(lockOf(doc)).constData(), O_RDONLY | O_CLOEXEC);
        const bool flocked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        return flocked;
    };
    std::unique_ptr<StoredFileLock> outliving;
    {
        StoredFileLock::Reuse reuse;
        std::vector<std::unique_ptr<StoredFileLock>> locks;
        for (const QString& doc : docs) locks.push_back(std::make_unique<StoredFileLock>(doc));
        for (const QString& doc : docs) EXPECT_TRUE(heldElsewhere(doc)) << doc.toStdString();
        locks[1].reset();
        EXPECT_FALSE(heldElsewhere(docs[1])) << "free once let go";
        EXPECT_TRUE(heldElsewhere(docs[0]) && heldElsewhere(docs[2])) << "the others stay held";
        outliving = std::move(locks[0]);
    }
    EXPECT_TRUE(heldElsewhere(docs[0])) << "held after the Reuse ended";
    outliving.reset();
    EXPECT_FALSE(heldElsewhere(docs[0]));
    for (const char* folder : {"a", "b"})
        EXPECT_EQ(QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden), QStringList()) << folder;

    for (const bool holderRuns : {true, false}) {
        SCOPED_TRACE(holderRuns ? "holder runs" : "holder is gone");
        HolderElsewhere holder;
        ASSERT_TRUE(holder.start(holderRuns, [&] {
            new StoredFileLock::Reuse;
            for (const QString& doc : docs) new StoredFileLock(doc);
        }));
        for (const QString& doc : docs) {
            const int refused = klvtest::NumberRaised<FsoError>([&] { StoredFileLock mine(doc); });
            EXPECT_EQ(refused, holderRuns ? 70 : 0) << doc.toStdString();
        }
        if (holderRuns) {
            ASSERT_TRUE(holder.end());
        }
        for (const QString& doc : docs) QFile::remove(lockOf(doc));
    }
}

// Threads take and let go the locks of a few documents at once, while reused and not: each is
// shared as within one thread, every take succeeds, and once all let go nothing is left.
TEST_F(StoredFileLockTest, ThreadsTakeAndLetGoTheSameLocksTogether) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a")) && QDir().mkpath(dir.filePath("b")));
    const QStringList docs = {dir.filePath("a/one.doc"), dir.filePath("a/two.doc"),
                              dir.filePath("b/three.doc"), dir.filePath("b/four.doc.klc")};
    for (const bool reused : {true, false}) {
        SCOPED_TRACE(reused ? "reused" : "not reused");
        std::optional<StoredFileLock::Reuse> reuse;
        if (reused) reuse.emplace();
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 300; ++i) {
                    try {
                        StoredFileLock first(docs[(t + i) % docs.size()]);
                        StoredFileLock second(docs[(t * 3 + i) % docs.size()]);
                    } catch (const FsoError&) {
                        ++refused;
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        reuse.reset();
        EXPECT_EQ(refused.load(), 0);
        for (const char* folder : {"a", "b"})
            EXPECT_EQ(QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden), QStringList())
                << folder;
    }
}

// A lock whose folder does not answer holds its own thread only: a lock of another folder is
// taken and let go meanwhile, on any thread, at once, and the first is held once its folder answers.
TEST_F(StoredFileLockTest, AFolderThatDoesNotAnswerHoldsNoOtherLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("stalled")) && QDir().mkpath(dir.filePath("other")));
    for (const bool reused : {true, false}) {
        SCOPED_TRACE(reused ? "reused" : "not reused");
        std::optional<StoredFileLock::Reuse> reuse;
        if (reused) reuse.emplace();
        klvtest::DiskCalls disk(dir.filePath("stalled"));
        disk.stall();
        std::atomic<bool> taken{false};
        std::thread stuck([&] {
            StoredFileLock lock(dir.filePath("stalled/s.doc"));
            taken = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (disk.holding() == 0 && waited.elapsed() < 2000) QThread::msleep(5);
        ASSERT_EQ(disk.holding(), 1);
        QElapsedTimer elapsed;
        elapsed.start();
        {
            StoredFileLock mine(dir.filePath("other/o.doc"));
            std::thread([&] { StoredFileLock theirs(dir.filePath("other/p.doc")); }).join();
        }
        EXPECT_LT(elapsed.elapsed(), 500);
        EXPECT_FALSE(taken.load());
        disk.answer();
        stuck.join();
        EXPECT_TRUE(taken.load());
        reuse.reset();
        for (const char* folder : {"stalled", "other"})
            EXPECT_EQ(QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden), QStringList())
                << folder;
    }
}
