/*
 * Compares file times in whole seconds, allowing for the one-hour shift of FAT volumes, and turns
 * epoch seconds into a local calendar date.
 */
#include "app/scan/FileTimes.h"

#include <cstdlib>
#include <ctime>

#include "platform/volumes/Volumes.h"

namespace klv {

bool HasFatTimes(const QString& path) {
    const auto v = volumes::VolumeOf(path);
    // A path whose volume is not found counts as not FAT, so it gets no one-hour allowance.
    if (!v) return false;
    const QString fs = v->fsType.toLower();
    return fs == QLatin1String("vfat") || fs == QLatin1String("msdos") || fs == QLatin1String("exfat") ||
           fs == QLatin1String("fat");
}

QDate LocalFileDate(qint64 secs) {
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool SameFileTime(const QDateTime& recorded, const QDateTime& onDisk, bool fatTimes) {
    if (!recorded.isValid()) return true;
    if (!onDisk.isValid()) return false;
    // Whole seconds on both sides: the database keeps no fractions.
    const qint64 diff = std::llabs(onDisk.toSecsSinceEpoch() - recorded.toSecsSinceEpoch());
    if (diff <= kFileTimeToleranceSecs) return true;
    // On FAT, a difference of 3598 to 3602 seconds in either direction passes; 3603 does not.
    return fatTimes && std::llabs(diff - 3600) <= kFileTimeToleranceSecs;
}

}  // namespace klv
