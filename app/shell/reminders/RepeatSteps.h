// How the dates of reminders and to-dos move on by whole periods of their repeat codes (the codes
// themselves are in ObjectTypes.h).
#pragma once

#include <QDateTime>

#include "app/database/ObjectTypes.h"

namespace klv {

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
