// Working copies of read-only databases that lie in read-only folders. They are kept in
// the program's private temporary folder (mode 0700) under names of their own, so a copy
// left behind by a crash can be told apart and removed at the next start.
#pragma once

#include <QString>

namespace klv {

// Copies the database into a new file of the private temporary folder and returns its
// path. On failure returns empty and sets *error to a text for the user; nothing is left.
QString CreateWorkingCopy(const QString& databasePath, QString* error);

// True when path names a working copy (a file of ours in the private temporary folder).
bool IsWorkingCopy(const QString& path);

// Deletes a working copy, also a read-only one; anything that is not one is left alone.
void DeleteWorkingCopy(const QString& path);

// Deletes a database file, also a read-only one, and the journal the engine may have left
// beside it, as far as it can; nothing is reported.
void DeleteDatabaseFiles(const QString& path);

// Deletes every working copy left in the private temporary folder; returns how many.
// Start-up calls it while no database is open.
int CleanStaleWorkingCopies();

// The folder working copies are made in: the private temporary folder, unless another was
// set (an empty path restores the private one). Tests point it at places that fail.
QString WorkingCopyFolder();
void SetWorkingCopyFolder(const QString& folder);

}  // namespace klv
