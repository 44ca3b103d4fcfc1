#pragma once

// The process-wide state of the current document database: which database is current,
// the file actually opened, the one open connection and how it was opened, and the flags
// the windows share about it. Only the database layer writes the connection fields.

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Bits of DbState::OpenWindowFlags.
namespace openwindow {
inline constexpr int Explorer = 1;
inline constexpr int QuickSearch = 2;
inline constexpr int AdvancedSearch = 4;
inline constexpr int ScanCommand = 8;
}  // namespace openwindow

struct DbState {
    QString CurrentDbPath;       // the current database; empty when none
    QString WorkingDbPath;       // the file actually open: the database or its working copy
    dao::DatabasePtr CurrentDb;  // the one open connection, in the default workspace
    bool DbReadOnly = false;
    dao::WorkspacePtr MainWorkspace;  // "MainWs", kept for the run once made
    bool DbConnected = false;         // False while a connect is under way or failed
    QString CurrentLoginName;
    // The user passed the login of the current database. The typed password itself is
    // checked and wiped; nothing keeps it.
    bool LoginPassed = false;
    QString NewDatabasePath;  // the database last created with the New dialog
    int OpenWindowFlags = 0;
    bool RefreshNeeded = false;
    bool ScanDirsTableFound = false;
};

DbState& dbstate();

// True while CurrentDb holds an open connection.
bool HasOpenConnection();

// Back to the start-up state: closes the connection, deletes a working copy and clears
// every field. For shut-down and for tests.
void ResetDbState();

}  // namespace klv
