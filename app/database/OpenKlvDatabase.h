#pragma once

// The one open routine of the current database and the full connect that checks, upgrades
// and admits a database.

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Makes path the current database and returns the open connection (also DbState::CurrentDb),
// or nothing. The path that is current already returns its connection unchanged; another
// path closes the previous database first. A read-only database in a read-only folder is
// opened through a working copy. Reports its failures itself and never throws.
dao::DatabasePtr OpenKlvDatabase(const QString& path);

// True when the database file carries the read-only attribute or its place cannot be
// written. Throws on failure.
bool IsReadOnlyDatabase(const QString& path);

// Opens path, checks and upgrades its schema and admits it; on success path is the current
// database. A database with a login is admitted only after the host's login window gave a
// matching name and password (asked before the database is opened, so nothing of it is read
// or written first); CurrentLoginName and LoginPassed then tell who passed. On any failure,
// a cancelled login included, the database that was current before is current again (or
// none, when there was none). Reports its failures itself and never throws.
dao::DatabasePtr ConnectDatabase(const QString& path, const QString& connect);

// Closes the open connection and deletes its working copy; CurrentDbPath is kept, so the
// next OpenKlvDatabase with it opens the database again.
void ReleaseConnection();

// Releases the connection and leaves no database current.
void CloseCurrentDatabase();

}  // namespace klv
