// What the copy, move and delete commands share: the database they work on, the target
// container, the refusals they have in common. For the commands of this folder only.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/common/AppState.h"
#include "app/database/ObjectRecord.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpResult.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The target's own path as the database spells it; nothing, and the command refused as a whole
// ("Folder: 'x' does not exist."), when no cabinet or folder has that path.
std::optional<QString> TargetPath(const dao::DatabasePtr& db, const QString& target, ItemOpResult& result);

QList<NamedObject> NamedObjects(const QList<SelectedItem>& items);

// Why a row cannot be moved or copied (verb "move" or "copy") into target: a cabinet, or a
// folder that holds the target; empty when it can.
QString RefusalFor(const ObjectPlace& row, const QString& target, const QString& verb);

// Two container paths are the same place (the database ignores case).
bool SamePath(const QString& a, const QString& b);

QString NameTakenText(const QString& name);

// A name as the database compares names (case folded code point by code point), for telling apart
// the names one command puts into a container.
QString NameKey(const QString& name);
// The keys of the names of rows ids that container already holds a row of, in one query.
QSet<QString> NamesTakenIn(const dao::DatabasePtr& db, const QString& container, const QList<qint32>& ids);

}  // namespace klv
