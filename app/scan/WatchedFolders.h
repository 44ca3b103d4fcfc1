// The watched folders: table ScanDirs, one row per folder that was ever scanned.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/dao/DaoTypes.h"

namespace klv {

inline constexpr const char* kScannedDirsType = "ScannedDirs";

// The folders recorded, in the order the table returns them, each once.
QStringList WatchedFolders(const dao::DatabasePtr& db);

// Records a scan of the folder: a new row for a folder not recorded yet (spelled exactly so;
// folder names are case-sensitive here), else the LastScanned time of its rows moves on to now.
// One write transaction; errors go to the caller.
void RecordScannedFolder(const dao::DatabasePtr& db, const QString& folder);

}  // namespace klv
