// Lists of the media the catalogue knows (labels, volume names) and of the drives to choose from.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/dao/DaoTypes.h"

namespace klv {

// The tables whose VolName and Label columns record media, in the order they are searched.
QStringList MediaTables();

// The distinct labels recorded for a volume name, in the order found, trimmed. A volName with
// "*" is a LIKE pattern ("*" alone: every volume name); an exact name matches only its own
// spelling; an empty name with no labelled row of its own in a table (links and memos have
// neither) takes every labelled row of that table. Rows without a label are passed over. Empty for an empty
// dbPath or a database that does not open. Query errors go to the caller (DaoError).
QStringList GetMediaLabels(const QString& dbPath, const QString& volName,
                           const QStringList& tables = MediaTables());

// The distinct volume names recorded, trimmed, in the order found; the empty name only when a
// labelled row carries it (a medium without a volume name), not for links and memos. Empty for an empty
// dbPath or a database that does not open.
QStringList GetVolumeNames(const QString& dbPath, const QStringList& tables = MediaTables());

// The same read through a connection the caller holds, which need not be the current database.
QStringList GetMediaLabels(const dao::DatabasePtr& db, const QString& volName,
                           const QStringList& tables = MediaTables());
QStringList GetVolumeNames(const dao::DatabasePtr& db, const QStringList& tables = MediaTables());

// One entry of a list of drives to choose from: the mount point, and the text shown for it
// (the mount point, then the volume name or the share in square brackets, when there is one).
struct DriveEntry {
    QString root;
    QString text;
};

// The mounted volumes a user may pick as a target drive, in mount order.
QList<DriveEntry> TargetDrives();

}  // namespace klv
