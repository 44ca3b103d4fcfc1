#include "app/shell/ColDateSort.h"

namespace klv {

int CompareListDates(const QDateTime& date1, const QDateTime& date2, int sortOrder) {
    // An invalid date sorts as the earliest of all.
    const qint64 a = date1.isValid() ? date1.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 b = date2.isValid() ? date2.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const int ascending = a < b ? -1 : (a > b ? 1 : 0);
    return sortOrder == 0 ? ascending : -ascending;
}

}  // namespace klv
