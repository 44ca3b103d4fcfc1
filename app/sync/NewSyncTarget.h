// A new catalogue for the synchronization wizard to synchronize with, made where it was chosen.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/fso/FileActs.h"

namespace klv {

// Puts the bytes of a new, empty catalogue in the place of path, on its medium: written whole
// under a temporary name beside it, then put in place of the file there while that file's engine
// lock is held (another program's connection at work must not go on writing into a file that has
// lost its name), and only while it is the file old judged as it was chosen, unchanged (nothing
// judged: only while nothing is there; fso::ReplaceIfUnchanged). A file changed meanwhile stays,
// and is said so. The temporary goes on any failure, and a call given up meanwhile replaces
// nothing. Empty text, or what the user is told. Made to run through the door (FileDoor.h).
QString PlaceNewSyncTarget(const QByteArray& bytes, const QString& path, const fso::JudgedFile& old);

}  // namespace klv
