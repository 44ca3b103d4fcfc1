// Stored paths that name other computers and shares, resolved through the mounted shares.
#pragma once

#include <QString>
#include <QStringList>

namespace klv {

struct StoredPath;

// Resolves the computer-qualified and share forms; other text comes back unchanged.
//  - this computer's path: the local path, without an existence test;
//  - another computer's path: through a mounted share of that computer that holds it, else
//    under each mounted network volume in turn; the first where a stored variant exists, else
//    empty (also when the mount table cannot be read);
//  - a share: the path under the mount that serves it; unchanged when none does.
// A share or another computer's path that climbs above its server's root ("..") gives empty text.
QString ResolveStoredPath(const QString& stored);
QString ResolveStoredPath(const StoredPath& stored);

// The place a stored path of the database at dbPath names, read from its text and the mount
// table alone, with no look at a disk: a relative path beside the database, this computer's path
// as the local path, a share under the mount that serves it, anything else as written. It names
// a document while the disk that holds it may not answer.
QString NamedPlace(const QString& dbPath, const StoredPath& stored);

// Places at which the document of a stored path may be reached, for the user to choose from;
// nothing is tested for existence. Relative and plain paths give themselves; this computer's
// path its local path; another computer's path or a share one entry per mounted network volume
// of that very server (compared as a whole name); an unreadable mount table, or a path that
// climbs above its server's root, nothing.
QStringList GetCandidatePaths(const QString& stored);

// The share ("smb://server/share") mounted at a mount point; empty when the folder is no
// mounted share.
QString UncForDrive(const QString& drive);

}  // namespace klv
