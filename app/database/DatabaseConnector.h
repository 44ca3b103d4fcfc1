// The main window's command that makes a chosen database current, without any window of its
// own: the windows it brings up to date are reached through the installed DbHost.
#pragma once

#include <QString>

namespace klv {

class DatabaseConnector {
public:
    // Makes path the current database. A path that names no file is taken off the recent
    // databases and, when the user wants a new one, the user chooses a database instead; an
    // empty path lets the user choose. After a failed connect the state before the call is
    // back in full: the previous database current and connected, or none current. path is
    // emptied when the user answered Yes for a missing file. Never throws.
    void Connect(QString& path);
};

}  // namespace klv
