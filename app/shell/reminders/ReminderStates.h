// Keeping the states of reminders and to-dos in the current database up to date, and writing a
// memo's status text. Time comes from the program's clock.
#pragma once

#include <QString>

namespace klv {

// Stores text as the status text (FilePath) of the Object row objectId, stamps Modified and
// LastAccessed with now when asked, and announces the row as changed (AnnounceObjects).
// Does nothing for ID 0, on a read-only database, when the current database does not open or
// has no such row. A failing write is passed over. Never throws, shows nothing.
void SetObjectFilePath(qint32 objectId, const QString& text, bool stampModified, bool stampLastAccessed);

// Brings every memo of the subtype ("Reminder" or "ToDo"; anything else does nothing) in the
// current database up to date. First the rows whose end has passed: a one-time reminder with an
// empty or "Active" status expires; a to-do without status, or "", "Pending" or "Rescheduled",
// becomes "Late"; a repeating reminder (any status) and a repeating to-do that is "Completed" or
// has no status move both their dates on by as many whole periods as take the end past now, and
// the master becomes "Rescheduled". A row without a start is left alone. Then the rows that are
// due: a reminder whose status is present and neither "Active" nor "Stopped" becomes "Active";
// a to-do whose end has not passed and whose status is "", "Late" or "Rescheduled" becomes
// "Pending" (an overdue to-do stays "Late"); a row's own status and its master's are written.
// The first failure ends the refresh and keeps what was written before it. The rows changed are
// announced once at the end. True when it ran to the end or had nothing to do (no database, a
// read-only one, another subtype); callers may ignore it. Never throws, shows nothing.
bool RefreshReminderStates(const QString& subtype);

// After a database became current: refreshes reminders, then to-dos, asks the open list windows
// to reload and the ticker to run at its short interval. Does nothing while no database is current.
void CheckRemindersAndTodos();

}  // namespace klv
