// Filling a cabinet and folder tree from the database: the explorer's tree and the trees of
// other windows (the folder picker, the watched-directories window).
#pragma once

// A cabinet's node is keyed by its name and "\" (leading blanks trimmed), a folder's by its
// ObjectContainer, its name and "\"; both show the name. Folders are read in one query for
// the whole tree, or one for a branch, and the tree is built from them in memory.

#include <QString>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class CabinetTreeModel;

// Adds every cabinet as a root node with its folder branch: cabinets in ascending name order
// when ordered, else in the database's order. Keys already in the tree are passed over with
// their branch. Engine errors go to the caller. Returns whether there was a cabinet.
bool AddCabinets(const dao::DatabasePtr& db, CabinetTreeModel& tree, bool ordered);

// Adds the folder branch below the node keyed key, as the database holds it now.
void AddChildFolders(const dao::DatabasePtr& db, const QString& key, CabinetTreeModel& tree);

// Adds the node of one cabinet or folder row (a folder below its container's node); false,
// and nothing added, for other kinds, a folder whose container has no node, or a key the tree
// holds already.
bool AddContainerNode(const ObjectRecord& row, CabinetTreeModel& tree);

// For other windows' trees: every cabinet with its folders, in the database's order; nothing
// when databasePath is empty. The key of the node to select afterwards (the tree's first
// node, empty when the tree has none), or nothing when the database cannot be opened.
std::optional<QString> FillCabinetTree(const QString& databasePath, const QString& connect,
                                       CabinetTreeModel& tree);
// The folder branch below the node keyed key; nothing when the database cannot be opened.
void FillFolderBranch(const QString& key, const QString& databasePath, const QString& connect,
                      CabinetTreeModel& tree);

}  // namespace klv
