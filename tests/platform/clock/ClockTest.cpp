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
