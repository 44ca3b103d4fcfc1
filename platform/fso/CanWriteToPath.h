// Whether a file can be written at a path, found out by trying.
#pragma once

#include <QString>

namespace klv {

// True when a file can be written at path: an existing folder is probed by creating and
// deleting a file in it, an existing file without the read-only attribute that the system lets
// this process write counts as writable, and for any other or a missing file the folder that
// would hold it is probed. A folder the system will not let this process write (a read-only
// mount) is not probed and gives False; so does any failure, a device that became unavailable
// included.
bool CanWriteToPath(const QString& path);

}  // namespace klv
