// Where the explorer points the registration dialogs: the folder it shows, or the folder row the
// user selected in its list.
#pragma once

#include <QString>

namespace klv {

class ExplorerState;

// With a current selected row showing a folder in the list: the list's folder path, the row's
// name and "\". Otherwise the current folder's path (empty when none is current or no explorer
// is given).
QString SelectedExplorerFolder(ExplorerState* explorer);

}  // namespace klv
