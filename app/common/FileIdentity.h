// Whether two paths name the same file on disk: another spelling, a symbolic link or a
// hard link of the open database must never pass for a different file.
#pragma once

#include <QString>

namespace klv {

// True when both paths exist and are the same file (device and inode). When either does
// not exist, true only for the same absolute, cleaned path.
bool IsSameFile(const QString& a, const QString& b);

}  // namespace klv
