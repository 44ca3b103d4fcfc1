#include "app/shell/reminders/RepeatSteps.h"

#include <algorithm>

namespace klv {

namespace {

int daysPerStep(int code) {
    if (code == reschedule::Daily) return 1;
    if (code == reschedule::Weekly) return 7;
    return 0;
}

int monthsPerStep(int code) {
    if (code == reschedule::Monthly) return 1;
    if (code == reschedule::Quarterly) return 3;
    if (code == reschedule::Yearly) return 12;
    return 0;
}

qint64 monthIndex(const QDate& d) { return qint64(d.year()) * 12 + (d.month() - 1); }

int daysInMonthAt(qint64 index) { return QDate(int(index / 12), int(index % 12) + 1, 1).daysInMonth(); }

// Within any 24 steps a path of months meets every month length it will ever meet, a February
// of a common year included (two consecutive years are never both leap years); so the shortest
// month on a longer path is among its first 24.
constexpr qint64 kMonthsSeen = 24;

}  // namespace

bool Repeats(int code) { return daysPerStep(code) > 0 || monthsPerStep(code) > 0; }

QDateTime StepDate(const QDateTime& when, int code, qint64 steps) {
    if (!when.isValid() || steps <= 0 || !Repeats(code)) return when;
    if (const int days = daysPerStep(code)) return when.addDays(steps * days);
    const int months = monthsPerStep(code);
    const QDate from = when.date();
    const qint64 start = monthIndex(from);
    int day = from.day();
    for (qint64 i = 1; i <= std::min(steps, kMonthsSeen); ++i)
        day = std::min(day, daysInMonthAt(start + i * months));
    const qint64 target = start + steps * months;
    QDateTime moved = when;
    moved.setDate(QDate(int(target / 12), int(target % 12) + 1, day));
    return moved;
}

qint64 StepsToPass(const QDateTime& end, int code, const QDateTime& now) {
    if (!end.isValid() || !Repeats(code) || end > now) return 0;
    qint64 k = 1;
    if (const int days = daysPerStep(code)) {
        k = std::max<qint64>(1, end.date().daysTo(now.date()) / days);
    } else {
        k = std::max<qint64>(1, (monthIndex(now.date()) - monthIndex(end.date())) / monthsPerStep(code));
    }
    // The estimate is off by at most a step or two (time of day, a shortened day).
    while (StepDate(end, code, k) <= now) ++k;
    while (k > 1 && StepDate(end, code, k - 1) > now) --k;
    return k;
}

}  // namespace klv
