// Starting the program when the user logs in: an XDG autostart entry "klv.desktop"
// in the user's autostart folder ("<config>/autostart", under KLV_CONFIG_DIR when
// that is set). The entry's command plays the part of the start-up value: empty
// means auto start is off.
#pragma once

#include <QString>

namespace klv {

QString AutoStartEntryPath();
// The command the entry starts ("" when there is no entry, it has no command, or
// it is marked hidden).
QString ReadAutoStart();
// Writes the entry (atomically) to start the given command line; false and an
// error box when it cannot be written.
bool WriteAutoStart(const QString& command);
// Deletes the entry. Reports nothing.
void DeleteAutoStart();
// The program's own command: its path in double quotes.
QString AutoStartCommand();
// The Auto Start menu command after its check mark changed: checked writes the
// program's command unless an entry already holds one (that one is kept);
// unchecked deletes whatever entry exists.
void ApplyAutoStart(bool checked);

}  // namespace klv
