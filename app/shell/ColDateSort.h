// Sorting a list by a date column: the comparison the explorer's "Date" column sorts with.
#pragma once

#include <QDateTime>

namespace klv {

// Negative, zero or positive as date1 comes before, with or after date2 in the sort order
// (0 ascending, anything else descending). A missing date (no text in the column) counts as
// the earliest; the time of day counts.
int CompareListDates(const QDateTime& date1, const QDateTime& date2, int sortOrder);

}  // namespace klv
