// The full connect that opens, checks, upgrades and admits a database.
#pragma once

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// Opens path, checks and upgrades its schema and admits it; on success path is the current
// database. A database with a login is admitted only after the host's login window gave a
// matching name and password (asked before the database is opened, so nothing of it is read
// or written first); CurrentLoginName and LoginPassed then tell who passed. On any failure,
// a cancelled login included, the database that was current before is current again (or
// none, when there was none). Reports its failures itself and never throws.
dao::DatabasePtr ConnectDatabase(const QString& path, const QString& connect);

}  // namespace klv
