/*
 * Turns the explorer's present state into one container path for the registration dialogs.
 */
#include "app/registration/ui/ExplorerLocation.h"

#include "app/explorer/ExplorerState.h"

namespace klv {

QString SelectedExplorerFolder(ExplorerState* explorer) {
    if (!explorer) return QString();
    const QString path = explorer->currentPath();
    ExplorerState& state = *explorer;
    const QModelIndex current = state.listSelection().currentIndex();
    // A row can be current without being selected, so both are checked; the joined path relies on
    // path already ending in a backslash.
    if (!path.isEmpty() && current.isValid() && state.listSelection().isSelected(current)) {
        const ItemRow& row = state.list().row(current.row());
        if (row.iconKey == QLatin1String(iconkey::Folder)) return path + row.name + QLatin1Char('\\');
    }
    return path;
}

}  // namespace klv
