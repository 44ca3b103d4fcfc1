// Moving items: the cut items of a paste, or items dropped onto a tree node, go into a
// cabinet or folder; a folder moves with everything below it.
#pragma once

// One transaction: every row of the command moves, or none does when the database fails
// part-way. An entry gets the target as its ObjectContainer; a folder too, and every row below
// it the same place below the folder's new path, so its subtree keeps its shape. IDs, masterIDs
// and documents stay. Refused, each on its own while the others move: a cabinet; a folder
// onto itself or below itself ("Can not move " name ", the destination folder is a subfolder of
// the source."); a name the target already holds (name, " " and " already exists."). An object
// that is already in the target stays where it is without a word. A target that is no cabinet
// or folder of the database refuses the whole command ("Folder: 'x' does not exist."). The news
// goes out after the commit: the moved rows as changed, the moved folders' paths and the
// containers that lost or gained rows as hierarchy news.

#include <QList>
#include <QString>

#include "app/common/AppState.h"
#include "app/explorer/itemops/ItemOpResult.h"

namespace klv {

// Moves the items into the cabinet or folder whose path targetContainer is (it ends in "\").
// Nothing without a current database. Engine errors go to the caller; nothing is moved then.
ItemOpResult MoveItems(const QList<SelectedItem>& items, const QString& targetContainer);

}  // namespace klv
