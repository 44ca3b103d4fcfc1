// Reading the kernel's mount table: its lines, the drive type of a mount, share sources.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "platform/volumes/Volumes.h"

namespace klv::mounttable {

struct Entry {
    QString root;  // mount point, escapes decoded
    QString fsType;
    QString source;
};

// The entries of /proc/self/mountinfo text, in order; malformed lines are passed over.
QList<Entry> ParseMountInfo(const QByteArray& text);

// The drive type of a mount: discs by file system or /dev/sr*; network, RAM and block
// devices by file system and device; a block device with the removable flag or mounted
// under /media or /run/media is removable.
DriveType Classify(const QString& fsType, const QString& device, const QString& root, bool removableFlag);

// Fills scheme, server and remotePath of a share mount from its source: "//srv/Docs/sub"
// (SMB) or "srv:/export", "[::1]:/export" (NFS), the path cleaned. False for any other source,
// and for a path that climbs above the server's root ("//srv/Docs/../../x").
bool ParseShareSource(const QString& fsType, const QString& source, Volume* volume);

// The removable flag of a block device (/dev/sdb1 reads its disk's flag) under a sysfs block folder.
bool RemovableFlag(const QString& device, const QString& sysBlock = QStringLiteral("/sys/class/block"));

// Labels of block devices by their device path, from a by-label folder of links ("\x20" escapes decoded).
QHash<QString, QString> LabelsByDevice(const QString& byLabel = QStringLiteral("/dev/disk/by-label"));
// File-system UUIDs of block devices by their device path, from a by-uuid folder of links.
QHash<QString, QString> UuidsByDevice(const QString& byUuid = QStringLiteral("/dev/disk/by-uuid"));

}  // namespace klv::mounttable
