// Publishing one item into another catalogue: its document beside that catalogue, its row, and
// the cabinets and folders above it.
#pragma once

// The published catalogue is opened through a connection of its own and never becomes the
// program's current catalogue. A document is copied through CopyVerified (temporary name, read
// back, renamed over the target), so a killed or failed copy leaves the old target or the
// complete new one. The item's master is marked published only after its row was copied.

#include <QList>
#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv {

// The per-item codes of publishing.
namespace publishresult {
inline constexpr int Done = 0;
inline constexpr int InvalidObject = 1;
inline constexpr int Cancelled = 2;
inline constexpr int NotAccessible = 3;
inline constexpr int CannotPublish = 5;
inline constexpr int RestoreFirst = 6;
inline constexpr int RecordFailed = 7;
inline constexpr int Declined = 10;
}  // namespace publishresult

// The text the dialogs show after the item's name and " - " ("" for 0, 7 and 10).
QString PublishResultText(int code);

// Why the file cannot be the published catalogue, or empty: its name must end in ".klv", it must
// not be the open catalogue under any spelling or link, and an existing file must be writable.
QString PublishTargetProblem(const QString& publishedDbPath);

// Copies the document of an electronic-file item of the current catalogue to the folder of the
// published catalogue, below the path it has on its own drive; other items give 0. An existing
// target is replaced only when the user agrees (10 when not). The copy is the plain document
// and keeps the source's modification time.
int PublishDocumentFile(qint32 objectId, const QString& publishedDbPath);

// Writes the item's row into the published catalogue (connect opens it), first the cabinet and
// folder rows of its container path that are missing there, then marks the item's master in
// the current catalogue as published. 0, or 7 when the row could not be copied (said).
int PublishObject(qint32 objectId, const QString& publishedDbPath, const QString& connect,
                  const QString& volName, const QString& label);

// Adds to target the cabinet and folder rows of the container path that it lacks: a level is
// there when target holds a cabinet of that name (a level's first) or a folder of that name in
// the level above. Each added row takes the columns of source's row of that level when source
// has one. StoreType is that of targetPath's drive. Runs in the caller's transaction; engine
// errors go to the caller.
void AddContainerChain(const dao::DatabasePtr& source, const dao::DatabasePtr& target,
                       const QString& container, const QString& targetPath);

// The room a publish of these items needs: 80 KB, 256 bytes an item, and each document's plain
// size (20 KB for one whose file is missing). A document kept only compressed or encrypted is
// published expanded, so it counts the plain size its stored form records, or four times the
// stored size where that is not readable.
qint64 PublishSpaceEstimate(const QList<qint32>& ids);

}  // namespace klv
