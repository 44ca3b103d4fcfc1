// Whether a directory entry can be taken as a document: only a regular file (or a link to one)
// can; a FIFO, socket or device, a link to nothing, a name the file system's encoding does not
// give back, and the program's own files cannot, each for a reason the user is told.
#pragma once

#include <sys/stat.h>

#include <QString>
#include <QStringList>

namespace klv {

// Why an entry whose name the file system's encoding does not give back is no document.
inline constexpr const char* kNameNotInEncoding = "its name is not valid in the file system's encoding";

// Why the entry at path is no document, judged from the entry alone without opening it (for a
// walk over many files); empty when it is a regular file or a link to one. An entry that a
// listing named but that cannot be found is gone, or its name was not valid in the file
// system's encoding (read with U+FFFD in place of its bytes).
QString WhyNotADocument(const QString& path);

// The same, judged on the file itself: it is opened without waiting (a FIFO would block an open
// for reading until a writer comes) and what was opened is checked, so a file replaced meanwhile
// is judged as it is. Also says when it is gone or cannot be read.
QString WhyNotADocumentToOpen(const QString& path);

// The entries of a folder whose names the file system's encoding does not give back, as read
// (U+FFFD in place of their bytes): a listing by decoded names never finds them, so they are
// looked for in the folder's raw names.
QStringList NamesNotInEncoding(const QString& folder);

// Opens the document at path for reading: without waiting, and only when what was opened is a
// regular file, then ready for reads that wait. The open goes through the document file calls
// (WatchedRead.h), so tests can hold it; it may block on a share that stopped answering, so a
// run calls it on a reading thread. The descriptor, which the caller closes, and in
// st what was opened. Throws FsoError naming the path and why (a FIFO, a device, gone, ...).
int OpenDocumentForReading(const QString& path, struct stat& st);

// Why a name cannot name a document: it is one of the program's own files (a label file, a
// lock or a temporary). Empty when it can.
QString WhyNotADocumentName(const QString& name);

}  // namespace klv
