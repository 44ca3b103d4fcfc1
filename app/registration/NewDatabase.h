// Making a new, empty document database for the New dialog, and making it the current one.
#pragma once

#include <QString>

namespace klv {

// Creates a document database at path with the full schema and, with firstLogin, one login row
// "admin" without a password (which asks for no login). The file is made beside path under a temporary name
// and takes path's place only when complete, so a file already at path (the database that was open there
// included) stays as it was until then, and after a failure. The current database stays as it was. True when
// path holds the new database; a failure has shown its box. Never throws.
bool CreateNewDatabase(const QString& path, bool firstLogin = true);

// Makes the newly created database at path the current one, without a login: the windows
// hear that the database, its contents and the login changed. False when it does not open
// (the open routine has said why). Never throws.
bool ConnectNewDatabase(const QString& path);

}  // namespace klv
