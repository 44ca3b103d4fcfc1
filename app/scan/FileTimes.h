// Whether a file's time on disk is still the time recorded when it was registered.
#pragma once

#include <QDateTime>
#include <QString>

namespace klv {

// FAT keeps modification times in 2-second steps and in local time, so the same file read
// on another system or after a daylight-saving change can be an hour off.
inline constexpr qint64 kFileTimeToleranceSecs = 2;

// True when the volume holding the path keeps FAT times (vfat, msdos, exfat).
bool HasFatTimes(const QString& path);

// True when the two times name the same moment within the tolerance; with fatTimes, also when
// they differ by a whole hour within it. An invalid recorded time never counts as a change.
bool SameFileTime(const QDateTime& recorded, const QDateTime& onDisk, bool fatTimes);

// The local date of a file time (seconds since the epoch): far cheaper per file than a local
// QDateTime, which a list of thousands of rows would pay for each row.
QDate LocalFileDate(qint64 secs);

}  // namespace klv
