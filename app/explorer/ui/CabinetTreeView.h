// Filling another window's tree view with the cabinets and folders (the folder picker, the
// watched-directories window).
#pragma once

#include <QString>

class QTreeView;

namespace klv {

class CabinetTreeModel;

// Fills tree (its model must be a CabinetTreeModel) with every cabinet and its folders, in
// the database's order, and selects its first node, as FillCabinetTree says.
void FillCabinetTree(const QString& databasePath, const QString& connect, QTreeView* tree);
// Adds the folder branch below the node keyed key.
void FillFolderBranch(const QString& key, const QString& databasePath, const QString& connect,
                      QTreeView* tree);

}  // namespace klv
