#include <gtest/gtest.h>

#include "platform/clock/Clock.h"

using namespace klv;

TEST(Clock, FixedTimeStandsStillAndAdvancesOnlyWhenTold) {
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 59, 30));
    ScopedClock fixed(t);
    EXPECT_TRUE(Clock::isFixed());
    EXPECT_EQ(Clock::now(), t);
    EXPECT_EQ(Clock::now(), t);
    Clock::advance(45 * 1000);
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2024, 3, 1), QTime(0, 0, 15)));
    EXPECT_EQ(Clock::today(), QDate(2024, 3, 1));
}

TEST(Clock, OffsetRunsFromTheSystemTimeAndResetReturnsToIt) {
    const qint64 day = 24LL * 3600 * 1000;
    Clock::setOffset(day);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(day);
    const QDateTime got = Clock::now();
    const QDateTime after = QDateTime::currentDateTime().addMSecs(day);
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
    EXPECT_FALSE(Clock::isFixed());
    Clock::reset();
    EXPECT_LE(qAbs(Clock::now().msecsTo(QDateTime::currentDateTime())), 60 * 1000);
}

TEST(Clock, AFixedTimeIsLocalAndAnOffsetRunsFromWhereItIs) {
    // A fixed time given in UTC reads back as the same moment in local time.
    const QDateTime utc(QDate(2024, 6, 30), QTime(23, 30), Qt::UTC);
    Clock::setFixed(utc);
    EXPECT_EQ(Clock::now().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(Clock::now().toUTC(), utc);
    EXPECT_EQ(Clock::today(), utc.toLocalTime().date());

    // An offset lets the clock run again.
    const qint64 hour = 3600LL * 1000;
    Clock::setOffset(hour);
    EXPECT_FALSE(Clock::isFixed());
    // Advancing a running clock adds to its offset.
    Clock::advance(hour);
    const qint64 ahead = QDateTime::currentDateTime().msecsTo(Clock::now());
    EXPECT_GE(ahead, 2 * hour - 60 * 1000);
    EXPECT_LE(ahead, 2 * hour + 60 * 1000);
    Clock::reset();
}
