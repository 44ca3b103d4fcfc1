// Making a file that was just put in place survive a pulled medium or a power cut.
#pragma once

#include <string>

namespace klv::fileio {

// Flushes the file's data and then its folder's entries to the medium (fsync of both), so the
// name a rename just gave it is on the medium too. 0, or the errno of the first failure.
int SyncFileAndFolder(const std::string& path);

// Flushes a folder's entries to the medium (fsync of the folder): the names given in it so far,
// by renames or links, survive a power cut. 0, or the errno.
int SyncFolder(const std::string& folder);

}  // namespace klv::fileio
