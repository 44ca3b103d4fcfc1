// Moving reminder and to-do dates on by whole periods: computed directly, the same as stepping
// one period at a time with month ends clamped.
#include <gtest/gtest.h>

#include <QDateTime>

#include "app/shell/reminders/RepeatSteps.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

// One period at a time, as a reminder moves on when stepped.
QDateTime stepOnce(const QDateTime& when, int code) {
    // setDate changes the day and keeps the time of day. addMonths and addYears fall back to the
    // last day of a shorter month, and since each step starts from the previous result, the lower
    // day carries on.
    QDateTime next = when;
    switch (code) {
        case reschedule::Daily:
            return when.addDays(1);
        case reschedule::Weekly:
            return when.addDays(7);
        case reschedule::Monthly:
            next.setDate(when.date().addMonths(1));
            return next;
        case reschedule::Quarterly:
            next.setDate(when.date().addMonths(3));
            return next;
        case reschedule::Yearly:
            next.setDate(when.date().addYears(1));
            return next;
    }
    return when;
}

const int kRepeating[] = {reschedule::Daily, reschedule::Weekly, reschedule::Monthly, reschedule::Quarterly,
                          reschedule::Yearly};

QDateTime at(int y, int m, int d, int h = 9, int min = 30) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

TEST(RepeatSteps, ManyStepsAtOnceEqualSteppingOneAtATime) {
    // Month ends and a leap day are the starts where clamping shows. The one in October 2099
    // passes February 2100, which has 28 days.
    const QDateTime starts[] = {at(2023, 1, 31),  at(2024, 1, 31),  at(2024, 2, 29),       at(2023, 8, 31),
                                at(2023, 11, 30), at(2023, 12, 31), at(2023, 5, 15, 0, 0), at(2099, 10, 31)};
    for (const QDateTime& start : starts) {
        for (int code : kRepeating) {
            QDateTime stepped = start;
            // The reference moves on from its last result, while StepDate is asked from the
            // original start each time, so a single jump is held against a chain of up to 60
            // clamped steps.
            for (int steps = 1; steps <= 60; ++steps) {
                stepped = stepOnce(stepped, code);
                ASSERT_EQ(StepDate(start, code, steps), stepped)
                    << start.toString(Qt::ISODate).toStdString() << " code " << code << " steps " << steps;
            }
        }
    }
}

TEST(RepeatSteps, MonthEndsClampAndStayClamped) {
    struct Case {
        QDateTime from;
        int code;
        qint64 steps;
        QDateTime want;
    };
    // A plain jump of 120 months from 31 January would end on 31 January 2033; stepping passes
    // February 2023 and so ends on the 28th. 400 quarters are 100 years, and the day falls to 30
    // at the first April. 52 weeks are 364 days, which in the leap year 2024 leads from 1 January
    // to 30 December.
    const Case cases[] = {
        {at(2023, 1, 31), reschedule::Monthly, 1, at(2023, 2, 28)},
        {at(2024, 1, 31), reschedule::Monthly, 1, at(2024, 2, 29)},
        // Once on the 28th, it keeps that day.
        {at(2023, 1, 31), reschedule::Monthly, 2, at(2023, 3, 28)},
        {at(2023, 1, 31), reschedule::Monthly, 120, at(2033, 1, 28)},
        {at(2023, 8, 31), reschedule::Monthly, 1, at(2023, 9, 30)},
        {at(2023, 8, 31), reschedule::Monthly, 2, at(2023, 10, 30)},
        // Quarters from 30 November pass through February.
        {at(2023, 11, 30), reschedule::Quarterly, 1, at(2024, 2, 29)},
        {at(2023, 11, 30), reschedule::Quarterly, 2, at(2024, 5, 29)},
        // Quarters that never meet February keep the 31st where they can.
        {at(2023, 1, 31), reschedule::Quarterly, 1, at(2023, 4, 30)},
        {at(2023, 1, 31), reschedule::Quarterly, 400, at(2123, 1, 30)},
        {at(2024, 2, 29), reschedule::Yearly, 1, at(2025, 2, 28)},
        {at(2024, 2, 29), reschedule::Yearly, 4, at(2028, 2, 28)},
        {at(2024, 3, 31, 23, 59), reschedule::Daily, 1, at(2024, 4, 1, 23, 59)},
        {at(2024, 1, 1), reschedule::Weekly, 52, at(2024, 12, 30)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StepDate(c.from, c.code, c.steps), c.want)
            << c.from.toString(Qt::ISODate).toStdString() << " code " << c.code << " steps " << c.steps;
    }
}

TEST(RepeatSteps, CodesThatDoNotRepeatLeaveTheDate) {
    // Codes outside the repeating ones act like OneTime: no steps are counted, even with the end
    // four years past, and a step count passed in has no effect.
    for (int code : {reschedule::OneTime, 3, 5, 32, -1}) {
        EXPECT_FALSE(Repeats(code)) << code;
        EXPECT_EQ(StepDate(at(2024, 1, 31), code, 5), at(2024, 1, 31)) << code;
        EXPECT_EQ(StepsToPass(at(2020, 1, 1), code, at(2024, 1, 1)), 0) << code;
    }
    // An invalid date stays invalid and needs no steps.
    EXPECT_EQ(StepDate(QDateTime(), reschedule::Daily, 3), QDateTime());
    EXPECT_EQ(StepsToPass(QDateTime(), reschedule::Daily, at(2024, 1, 1)), 0);
}

TEST(RepeatSteps, StepsToPassAreTheFewestThatTakeTheEndPastNow) {
    const QDateTime now = at(2024, 5, 6, 12, 0);
    // An end after now needs no step. The one exactly a year before now lands on now after one
    // yearly step and so needs a second.
    const QDateTime ends[] = {now,
                              now.addSecs(-1),
                              now.addSecs(1),
                              now.addDays(-24).addSecs(-12 * 3600),  // three and a half weeks ago
                              at(2024, 1, 31, 12, 0),
                              at(2019, 1, 31, 18, 0),
                              at(2024, 2, 29, 11, 0),
                              at(2023, 5, 6, 12, 0),
                              at(2001, 7, 31, 8, 0)};
    for (const QDateTime& end : ends) {
        for (int code : kRepeating) {
            qint64 naive = 0;
            QDateTime moved = end;
            while (moved <= now) {
                moved = stepOnce(moved, code);
                ++naive;
            }
            EXPECT_EQ(StepsToPass(end, code, now), naive)
                << end.toString(Qt::ISODate).toStdString() << " code " << code;
        }
    }
    // An end equal to now has not passed it yet: one step.
    EXPECT_EQ(StepsToPass(now, reschedule::Weekly, now), 1);
    EXPECT_EQ(StepsToPass(now.addDays(-24).addSecs(-12 * 3600), reschedule::Weekly, now), 4);
}

TEST(RepeatSteps, DecadesOverdueAreOneComputation) {
    const QDateTime end = at(1970, 1, 31, 8, 0);
    const QDateTime now = at(2024, 5, 6, 12, 0);
    // 8:00 on 6 May is already past at noon, so the daily end lands on 7 May. The monthly one
    // drops to the 28th in February 1970 and keeps it; 28 April is past, which gives 28 May, 652
    // steps on.
    const qint64 days = StepsToPass(end, reschedule::Daily, now);
    EXPECT_EQ(StepDate(end, reschedule::Daily, days), at(2024, 5, 7, 8, 0));
    const qint64 months = StepsToPass(end, reschedule::Monthly, now);
    EXPECT_EQ(StepDate(end, reschedule::Monthly, months), at(2024, 5, 28, 8, 0));
}

}  // namespace
