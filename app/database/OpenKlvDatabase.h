// The one open routine of the current database: opens, reopens, releases and closes it.
#pragma once

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Makes path the current database and returns the open connection (also DbState::CurrentDb),
// or nothing. The path that is current already returns its connection unchanged; another
// path closes the previous database first. A read-only database in a read-only folder is
// opened through a working copy. Reports its failures itself and never throws.
dao::DatabasePtr OpenKlvDatabase(const QString& path);

// The connection of the current database (OpenKlvDatabase on CurrentDbPath); nothing when no
// database is current or it does not open.
dao::DatabasePtr OpenCurrentDatabase();

// True when the database file carries the read-only attribute, the system will not let this
// process write it (a read-only mount, no permission), or its place cannot be written. Throws
// on failure.
bool IsReadOnlyDatabase(const QString& path);

// Closes the open connection and deletes its working copy; CurrentDbPath is kept, so the
// next OpenKlvDatabase with it opens the database again.
void ReleaseConnection();

// Releases the connection and leaves no database current.
void CloseCurrentDatabase();

// Back to the start-up state: closes the connection, deletes a working copy and clears
// every field. For shut-down and for tests.
void ResetDbState();

}  // namespace klv
