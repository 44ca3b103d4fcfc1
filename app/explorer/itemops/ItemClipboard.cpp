/*
 * Keeps one cut or copied selection in the shared application state and pastes it into a
 * container. Filling records the items, the operation and the catalogue they came from; pasting
 * checks that catalogue against the open one, runs the move or copy, then empties the clipboard.
 */
#include "app/explorer/itemops/ItemClipboard.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/CopyItems.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/explorer/itemops/MoveItems.h"

namespace klv {

bool FillClipboard(const QList<SelectedItem>& items, ClipboardOperation op) {
    if (items.isEmpty()) return false;
    AppState& app = appstate();
    app.SelectedItems = items;
    app.Clipboard = op;
    app.ClipboardFull = true;
    // ObjectIDs mean something only within their own catalogue, so its path is kept for the check
    // before a paste.
    app.ClipboardDatabase = dbstate().CurrentDbPath;
    return true;
}

void ClearClipboard() {
    AppState& app = appstate();
    app.SelectedItems.clear();
    app.Clipboard = ClipboardOperation::None;
    app.ClipboardFull = false;
    app.ClipboardDatabase.clear();
}

bool ClipboardHoldsCurrentItems() {
    const AppState& app = appstate();
    const QString current = dbstate().CurrentDbPath;
    return app.ClipboardFull && !current.isEmpty() && IsSameFile(app.ClipboardDatabase, current);
}

// Not a plain read: items from another catalogue, or held while none is open, are dropped here.
QList<SelectedItem> ClipboardItems() {
    if (ClipboardHoldsCurrentItems()) return appstate().SelectedItems;
    ClearClipboard();
    return {};
}

PasteTarget PasteTargetOf(ExplorerState& explorer) {
    PasteTarget target{explorer.currentPath()};
    if (explorer.selectionFromTree()) return target;
    const QItemSelectionModel& selection = explorer.listSelection();
    const QModelIndex current = selection.currentIndex();
    // The current row can be deselected; the paste then goes to the open container.
    if (!current.isValid() || !selection.isRowSelected(current.row(), current.parent())) return target;
    const qint32 id = current.data(ItemListModel::ObjectIdRole).toInt();
    if (current.data(ItemListModel::IconKeyRole).toString() != QLatin1String(iconkey::Folder)) {
        target.itemId = id;
        return target;
    }
    // Fallback built from the list: "Cab\" and a folder "Bills" give "Cab\Bills\". The folder's
    // row, when found, replaces it.
    target.container = explorer.currentPath() +
                       current.siblingAtColumn(ItemListModel::Name).data().toString() + QLatin1Char('\\');
    if (const dao::DatabasePtr db = OpenCurrentDatabase()) {
        if (const std::optional<ObjectRecord> folder = ReadObjectByID(db, id))
            target.container = OwnPath(*folder);
    }
    return target;
}

ItemOpResult PasteClipboard(const QString& container) {
    if (!OpenCurrentDatabase()) return {};
    const QList<SelectedItem> items = ClipboardItems();
    if (items.isEmpty()) return {};
    const ItemOpResult result = appstate().Clipboard == ClipboardOperation::Cut
                                    ? MoveItems(items, container)
                                    : PasteCopiedItems(items, container);
    // Copies are cleared too, so each fill pastes once; an exception above leaves the clipboard
    // full.
    ClearClipboard();
    return result;
}

}  // namespace klv
