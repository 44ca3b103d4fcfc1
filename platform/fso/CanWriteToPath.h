// Whether a file can be written at a path, found out by trying.
#pragma once

#include <QString>

namespace klv {

// True when a file can be written at path: an existing folder is probed by creating and
// deleting a file in it, an existing file without the read-only attribute counts as writable,
// and for a read-only or missing file the folder that would hold it is probed. Any failure,
// a device that became unavailable included, gives False.
bool CanWriteToPath(const QString& path);

}  // namespace klv
