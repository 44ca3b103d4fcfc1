// The program's log "klv.log": deleted at every start, one line per entry, no time stamps.
#pragma once

#include <QString>

namespace klv {

// The log lies in the program folder when that can be written, else in the user's data folder.
QString LogFilePath();
// Appends one line (creating the file). False when it could not be written.
bool WriteLog(const QString& line);
// Deletes the log, also when it is read-only.
void DeleteLog();

}  // namespace klv
