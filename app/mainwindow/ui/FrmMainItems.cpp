// The main window's item commands on the selected rows of its lists: Open, Add to QuickLinks,
// the compress and decompress groups of the Tools menu and of the item pop-up menu, and what the
// openers ask of the main window (the note editor, the Properties dialog).
#include <QAction>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/search/ui/frmOptions.h"
#include "app/search/ui/frmSearch.h"
#include "app/shell/CommandState.h"
#include "app/shell/ItemCommands.h"
#include "app/shell/ItemListCommands.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/opening/ui/NoteEditorDialog.h"

namespace klv {

// Ties the item commands to the rows they act on and gives the openers their callbacks into the
// main window. wireItemCommands binds pop-up, Edit and Tools entries to shell functions and passes
// them a reader instead of rows, so the selection is fetched when a command runs. The reader goes
// through itemListRows, which maps a window bit to that window's selected rows.
void FrmMain::wireItemCommands() {
    OpenServices& services = openServices();
    services.createNoteEditor = [this] { return NoteEditorDialog::Create(this); };
    services.showProperties = [](const QList<qint32>& ids) {
        if (!HasPropertiesDialog()) return false;
        // ShowPropertiesDialog takes no arguments, so the ids travel through the application state
        // and must be set before the call.
        appstate().SelectedObjectIds = ids;
        ShowPropertiesDialog();
        return true;
    };

    const ItemListReader lists = [this](int bit) { return itemListRows(bit); };
    popupCommand(1, [lists] { OpenDoc_click(lists); });
    popupCommand(2, [lists] { AddToFavourites_click(lists); });
    on(QStringLiteral("editfavs"), [lists] { Add_Fav_Click(lists); });
    for (int i = 0; i < 3; ++i) {
        const LayerKind kind = LayerKind(i);
        // The pop-up alternates the two directions: kind 0 gets r1(28) and r1(29), kind 1 r1(30)
        // and r1(31), kind 2 r1(32) and r1(33).
        popupCommand(28 + 2 * i, [lists, kind] { CompressDoc_click(lists, kind); });
        popupCommand(29 + 2 * i, [lists, kind] { DecompressDoc_click(lists, kind); });
        onUpdatingCommandState(QStringLiteral("mnutool_compress(%1)").arg(i),
                               [lists, kind] { CompressDoc_click(lists, kind); });
        onUpdatingCommandState(QStringLiteral("mnutool_decompress(%1)").arg(i),
                               [lists, kind] { DecompressDoc_click(lists, kind); });
    }
}

void FrmMain::popupCommand(int index, std::function<void()> command) {
    onUpdatingCommandState(QStringLiteral("r1(%1)").arg(index), std::move(command));
}

QList<ListRow> FrmMain::itemListRows(int listBit) const {
    // The bit must equal one flag, not a combination. A window that is not loaded gives an empty
    // list; OpenWindowFlags is not consulted here.
    if (listBit == openwindow::Explorer && form1_) return SelectedListRows(form1_->state());
    if (listBit == openwindow::ScanCommand && scan_) return scan_->selectedListRows();
    if (listBit == openwindow::QuickSearch && search_) return search_->selectedListRows();
    if (listBit == openwindow::AdvancedSearch && advanced_) return advanced_->selectedListRows();
    return {};
}

// Computed afresh from the current selections, so the explorer's register gate does not depend on
// the last menu update.
bool FrmMain::registerEnabled() {
    return (ComputeCommandState(TakeCommandSnapshot(listSelections(), false)) & commandmask::Register) != 0;
}

}  // namespace klv
