// A new catalogue for the synchronization wizard to synchronize with, made where it was chosen.
#pragma once

#include <QByteArray>
#include <QString>

namespace klv {

// Puts the bytes of a new, empty catalogue in the place of path, on its medium: written whole
// under a temporary name beside it, then renamed over whatever is there while that file's engine
// lock is held (another program's connection at work must not go on writing into a file that has
// lost its name). The temporary goes on any failure, and a call given up meanwhile renames
// nothing. Empty text, or what the user is told. Made to run through the door (FileDoor.h).
QString PlaceNewSyncTarget(const QByteArray& bytes, const QString& path);

}  // namespace klv
