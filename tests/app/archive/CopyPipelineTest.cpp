// The copy pipeline's checksum (whole, continued, joined and read in parts) and its work side by
// side: failures reach the waiter, and a forked child still gets its work done.
#include "app/archive/CopyPipeline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/archive/VerifiedCopy.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "support/ForkChild.h"

namespace klv {
namespace {

// Bit by bit, as the checksum is defined.
quint32 referenceCrc(const QByteArray& data) {
    quint32 c = ~0u;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return ~c;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char& c : data) c = char(rng.bounded(256));
    return data;
}

TEST(CopyPipeline, TheChecksumIsCrc32cHoweverTheBytesArePieced) {
    EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
    // Sizes around the word, the three runs side by side and the largest run.
    for (qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(8), qsizetype(4095), qsizetype(3 * 4096),
                           qsizetype(3 * 4096 + 13), qsizetype(3 * 64 * 4096 + 1), qsizetype(1 << 20) + 3}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size, quint32(size));
        const quint32 whole = Crc32c(0, data.constData(), std::size_t(size));
        EXPECT_EQ(whole, referenceCrc(data));
        for (qsizetype cut : {qsizetype(0), qsizetype(1), size / 3, size - 1, size}) {
            const quint32 first = Crc32c(0, data.constData(), std::size_t(cut));
            const quint32 second = Crc32c(0, data.constData() + cut, std::size_t(size - cut));
            EXPECT_EQ(Crc32c(first, data.constData() + cut, std::size_t(size - cut)), whole) << cut;
            EXPECT_EQ(Crc32cCombine(first, second, size - cut), whole) << cut;
        }
    }
}

TEST(CopyPipeline, AFileReadInPartsHasTheChecksumOfItsBytes) {
    QTemporaryDir dir;
    // Small enough for one part, and large enough for several read side by side.
    for (qsizetype size : {qsizetype(0), qsizetype(300000), qsizetype(37 << 20) + 5}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size, 99);
        QFile f(dir.filePath("doc"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(data), size);
        f.close();
        const FileChecksum sum = ChecksumOf(f.fileName());
        EXPECT_EQ(sum.size, size);
        EXPECT_EQ(sum.crc, Crc32c(0, data.constData(), std::size_t(size)));
    }
}

// Threads of the pipeline held by reads that do not return (a share that stopped answering)
// never hold a later file's checksum: the parts no thread is free for are read by the caller.
TEST(CopyPipeline, AChecksumDoesNotWaitForThreadsHeldByAReadThatStalled) {
    QTemporaryDir dir;
    const QByteArray data = randomBytes(qsizetype(37 << 20) + 5, 7);
    QFile f(dir.filePath("doc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
    f.close();
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    {
        SideBySide stalled(SideBySide::Kind::Reads);
        for (int i = 0; i < 8; ++i)
            stalled.run([&] {
                std::unique_lock<std::mutex> hold(lock);
                released.wait_for(hold, std::chrono::seconds(30), [&] { return go; });
            });
        auto sum = std::async(std::launch::async, [&] { return ChecksumOf(f.fileName()); });
        const bool done = sum.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        {
            const std::lock_guard<std::mutex> hold(lock);
            go = true;
        }
        released.notify_all();
        ASSERT_TRUE(done);
        EXPECT_EQ(sum.get(),
                  (FileChecksum{Crc32c(0, data.constData(), std::size_t(data.size())), data.size()}));
    }
}

// A checksum taken for a watched work that is not wanted any more (asked to end, or given up) ends
// at its next chunk, every part of it, with the error of a cancelled call: nobody waits while it
// reads the whole file for nothing.
TEST(CopyPipeline, AChecksumEndsAtItsNextChunkOnceItsWorkIsNotWanted) {
    QTemporaryDir dir;
    const qint64 size = qint64(64) << 20;
    const QString path = dir.filePath("doc");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(size, 'k')), size);
    }
    class Work : public WatchedWork {
    public:
        Work(QString path, bool givenUp) : path_(std::move(path)), givenUp_(givenUp) {}
        void run() override {
            if (givenUp_)
                markGivenUp();
            else
                askToEnd();
            try {
                ChecksumOf(path_);
            } catch (const FsoError& e) {
                error = e.description();
            }
        }
        QString error;

    private:
        QString path_;
        bool givenUp_;
    };
    for (bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "given up" : "asked to end");
        auto work = std::make_shared<Work>(path, givenUp);
        ReadWatch watch;
        watch.pump = [] {};
        ASSERT_EQ(RunWatched(work, watch), ReadGivenUp::No);
        EXPECT_EQ(work->error, FsoErrorFromErrno(ECANCELED, path).description());
        // A chunk or so of each part, never the file.
        EXPECT_LT(work->progress(), size / 8);
    }
}

TEST(CopyPipeline, AFailedFlushReachesTheWaiterOnceAndTheOthersStillGo) {
    QTemporaryDir dir;
    QFile ok(dir.filePath("ok"));
    ASSERT_TRUE(ok.open(QIODevice::WriteOnly));
    ok.write("kept");
    ok.close();
    FlushSideBySide flush;
    flush.file(ok.fileName());
    flush.file(dir.filePath("gone"));
    flush.folder(dir.path());
    EXPECT_THROW(flush.wait(), FsoError);
    // The failure was told; what is flushed next starts clean.
    flush.file(ok.fileName());
    EXPECT_NO_THROW(flush.wait());
}

TEST(CopyPipeline, AForkedChildGetsItsWorkDoneSideBySide) {
    // The parent's threads exist before the fork and are missing in the child.
    {
        SideBySide warm(SideBySide::Kind::Reads);
        for (int i = 0; i < 4; ++i) warm.run([] {});
        warm.wait();
    }
    const pid_t child = klvtest::ForkChild([] {
        ::alarm(30);  // a child waiting for threads that are not there ends instead of hanging
        SideBySide tasks(SideBySide::Kind::Reads);
        std::atomic<int> done{0};
        for (int i = 0; i < 8; ++i) tasks.run([&] { ++done; });
        tasks.run([] { throw FsoError(57, "told"); });
        try {
            tasks.wait();
            ::_exit(2);
        } catch (const FsoError&) {
        }
        ::_exit(done == 8 ? 0 : 3);
    });
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace klv
