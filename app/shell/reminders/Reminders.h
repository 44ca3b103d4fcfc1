// What the reminder and to-do code shares: the status texts, the present moment
// it compares with, and its news to the windows that show reminders.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/database/ObjectTypes.h"

namespace klv {

// Status texts (column FilePath) of reminders and to-dos.
namespace memostatus {
inline constexpr const char* Active = "Active";
inline constexpr const char* Stopped = "Stopped";
inline constexpr const char* Expired = "Expired";
inline constexpr const char* Rescheduled = "Rescheduled";
inline constexpr const char* Pending = "Pending";
inline constexpr const char* InProgress = "In Progress";
inline constexpr const char* Suspended = "Suspended";
inline constexpr const char* Completed = "Completed";
inline constexpr const char* Late = "Late";
}  // namespace memostatus

// The clock's present moment to the whole second: the database keeps dates to the second, so
// comparisons in a query and in code agree on a moment that equals a stored date.
QDateTime ReminderNow();

// News for the windows that show reminders and to-dos.
class ReminderNews : public QObject {
    Q_OBJECT
signals:
    // The list window of this subtype ("Reminder" or "ToDo") reloads its list when it is open.
    void reloadList(const QString& subtype);
    // The ticker runs again, at its short interval.
    void wakeUp();
};

ReminderNews& reminderNews();

// Back to the start of a run: no sticky note counted as shown, the built-in item deletion and
// no Properties dialog. For tests.
void ResetReminderState();

}  // namespace klv
