/*
 * Gives the reminder code a clock cut to seconds, one process-wide news object and a reset.
 */
#include "app/shell/reminders/Reminders.h"

#include <QTime>

#include "app/shell/ItemCommands.h"
#include "app/shell/reminders/StickyNotes.h"
#include "platform/clock/Clock.h"

namespace klv {

QDateTime ReminderNow() {
    QDateTime now = Clock::now();
    const QTime t = now.time();
    // Drops the milliseconds: 10:15:30.900 becomes 10:15:30.000, equal to an end stored as
    // 10:15:30.
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}

ReminderNews& reminderNews() {
    static ReminderNews news;
    return news;
}

void ResetReminderState() {
    OpenStickyNotes().Clear();
    InstallItemDeletion({});
    InstallPropertiesDialog({});
}

}  // namespace klv
