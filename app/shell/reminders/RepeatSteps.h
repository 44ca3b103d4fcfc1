// The repeat codes of reminders and to-dos (column Status) and how their dates move on by whole
// periods.
#pragma once

#include <QDateTime>

namespace klv {

namespace reschedule {
inline constexpr int OneTime = 0;
inline constexpr int Daily = 16;
inline constexpr int Weekly = 1;
inline constexpr int Monthly = 2;
inline constexpr int Quarterly = 8;
inline constexpr int Yearly = 4;
}  // namespace reschedule

// The schedule options of the memo pages (the Register and Properties dialogs), in the order they
// are shown: each option's control name, caption and repeat code. The one table both build from.
struct ScheduleChoice {
    const char* name;
    const char* caption;
    int code;
};
inline constexpr ScheduleChoice kScheduleChoices[] = {
    {"ScheduleOnce", "One Time", reschedule::OneTime},
    {"ScheduleDaily", "Daily", reschedule::Daily},
    {"ScheduleWeekly", "Weekly", reschedule::Weekly},
    {"ScheduleMonthly", "Monthly", reschedule::Monthly},
    {"ScheduleQuarterly", "Quarterly", reschedule::Quarterly},
    {"ScheduleYearly", "Yearly", reschedule::Yearly}};

// True for the codes that repeat; any other value counts as one time.
bool Repeats(int code);

// when moved on by `steps` periods of the code, exactly as if stepped one period at a time: the
// time of day stays; a month, quarter or year step keeps the day of the month, gives a shorter
// month's last day instead, and a day once shortened stays so (31 January, 28 February, 28 March).
// Computed directly, whatever the number of steps. A code that does not repeat, steps <= 0 or an
// invalid date return when unchanged.
QDateTime StepDate(const QDateTime& when, int code, qint64 steps);

// The fewest periods by which end must move on to lie after now: 0 when it already does, when
// the code does not repeat or end is invalid.
qint64 StepsToPass(const QDateTime& end, int code, const QDateTime& now);

}  // namespace klv
