// Waiting for the application a file was handed to: not before it has opened the file and let
// it go again, not for ever when it never comes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app/storage/opening/HandOverWatch.h"

using namespace klv;
using namespace std::chrono_literals;

namespace {

class HandOverWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the document");
    }
    // Runs fn once the wait has gone on for ms milliseconds.
    void at(int ms, std::function<void()> fn) { QTimer::singleShot(ms, std::move(fn)); }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("letter.txt"));
};

TEST_F(HandOverWatchTest, TheWaitEndsOnlyAfterTheApplicationLetTheFileGo) {
    HandOverWatch watch(file);
    auto app = std::make_unique<QFile>(file);
    qint64 closedAt = -1;
    QElapsedTimer clock;
    clock.start();
    // The desktop looks into the file first; the application opens it a little later and
    // holds it for a while.
    at(10, [&] {
        QFile look(file);
        look.open(QIODevice::ReadOnly);
        look.read(4);
    });
    at(30, [&] { app->open(QIODevice::ReadOnly); });
    at(400, [&] {
        app->close();
        closedAt = clock.elapsed();
    });
    watch.waitUntilReleased({.firstOpen = 5000ms, .settle = 1000ms});
    const qint64 released = clock.elapsed();
    ASSERT_GE(closedAt, 0) << "the wait ended while the application held the file";
    // The quiet time counts from the close (timers may fire a little early).
    EXPECT_GE(released, closedAt + 900);
}

TEST_F(HandOverWatchTest, AFileNobodyOpensIsWaitedForOnlySoLong) {
    HandOverWatch watch(file);
    QElapsedTimer clock;
    clock.start();
    watch.waitUntilReleased({.firstOpen = 100ms, .settle = 10000ms});
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(HandOverWatchTest, AFileThatGoesEndsTheWait) {
    HandOverWatch watch(file);
    QElapsedTimer clock;
    clock.start();
    at(20, [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
    });
    at(50, [&] { QFile::remove(file); });
    watch.waitUntilReleased({.firstOpen = 10000ms, .settle = 10000ms});
    EXPECT_LT(clock.elapsed(), 10000);
}

}  // namespace
