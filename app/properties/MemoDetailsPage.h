// The "Memo" page of the Properties dialog as logic: what its controls show for each memo
// subtype, the reminder status that follows the dates being edited, the order check of the
// start and end, and the repeat codes behind the six schedule options.
#pragma once

// A memo without a date (a Null ObjDate1 or ObjDate2) shows "no date", never the dates of the
// memo shown before, and keeps its Null when the user leaves the date alone. A repeat code the
// options do not name is kept until the user picks an option.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/registration/MemoFields.h"

namespace klv {

// The repeat code of a schedule option (the one table of choices gives it).
int RepeatCodeOf(ScheduleOption option);
// The option a stored repeat code shows; "One Time" for a code the options do not name, or Null.
ScheduleOption ScheduleOptionOf(int code);
// True when the code is one of the six options' (not Null).
bool IsScheduleCode(int code, bool isNull);

// What the page shows for the memo row. The places offered come from the memos of the same
// subtype in the current database.
MemoDetailsView ShowMemoDetails(const ObjectRecord& row);

// The title of the memo page: the memo's type and its name.
QString MemoPageCaption(const ObjectRecord& row);

// The status text a reminder takes from dates being edited, compared with now: "Active" while
// start < now < end, "Expired" once end < now for a one-time reminder (its stored code 0),
// "Rescheduled" while now < start. Nothing when the row is no reminder, its status box reads
// exactly "Stopped", either date is missing, or no rule applies.
std::optional<QString> UpdateReminderStatus(const ObjectRecord& row, const QString& statusText,
                                            const QDateTime& start, const QDateTime& end,
                                            const QDateTime& now);

// The order check of the start and end pickers: a date picker passes start <= end, a time
// picker start < end. A missing date has no order to break.
bool StartEndInOrder(const QDateTime& start, const QDateTime& end, bool timePicker);

}  // namespace klv
