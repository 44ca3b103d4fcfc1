// The pictures of the reminder windows and sticky notes, by the keys their image lists use:
// "remcap" and "todocap" for the two list windows, "Reminder" and "Todo" for sticky notes.
#pragma once

#include <QIcon>
#include <QString>

namespace klv {

// The same icon object for the same key during the run; an unknown key gives the reminder's.
QIcon ReminderIcon(const QString& key);

}  // namespace klv
