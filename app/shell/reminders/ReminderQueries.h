// The queries that keep reminder and to-do states and fill the ticker. Each returns only the
// rows of one subtype that the caller may act on, so that a tick over a database whose states
// are up to date reads next to nothing; the caller still decides each row by its own rules.
// They select by Type alone, so the engine finds the rows through the Type index, far narrower
// than all memos: a row of another kind whose type name reads "Reminder" or "ToDo" comes along,
// and callers pass over every row for which IsMemoRow is false.
#pragma once

#include <QDateTime>
#include <QString>

#include "app/database/ObjectRecord.h"
#include "app/database/QueryStrings.h"

namespace klv {

// True when the row is a memo (ObjectType "Memo").
bool IsMemoRow(const ObjectRecord& row);

// (subtype, now): rows whose end lies before now that the refresh may change: a master whose
// status may expire or become late, or a row that may move on to its next period. Rows without
// a start are left out. Updatable; no promised order.
extern const ParamQuery<const QString&, const QDateTime&> QueryOverdueRemindersToDos;

// (subtype, now): due rows whose status may change in the refresh's second pass: reminders
// between start and end whose status is present and neither "Active" nor "Stopped"; started
// to-dos not yet late whose status is empty, "Late" or "Rescheduled". By end date ascending;
// updatable.
extern const ParamQuery<const QString&, const QDateTime&> QueryRemindersToDosToActivate;

// (subtype, now): due rows that may give a ticker text: reminders between start and end that
// are neither "Stopped" nor "Expired"; started to-dos except completed ones whose end does not
// lie ahead. By end date ascending.
extern const ParamQuery<const QString&, const QDateTime&> QueryTickerRemindersToDos;

// (subtype, now): the kind, start and end (ObjectType, ObjDate1, ObjDate2) of the rows with a
// date at or after now: the moments at which the subtype's states and texts can next change.
// Not updatable.
extern const ParamQuery<const QString&, const QDateTime&> QueryRemindersToDosAhead;

}  // namespace klv
