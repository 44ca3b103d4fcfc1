// The main window's side of the item operations: the Edit menu's, the toolbar's and the item
// pop-up's Cut, Copy, Paste, Delete and Rename, and the explorer's Delete key. The work is the
// explorer's (app/explorer/itemops); these only say which selection and owner it gets.
#include <QAction>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/explorer/itemops/ui/ItemOpsCommands.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/search/ui/frmOptions.h"
#include "app/search/ui/frmSearch.h"
#include "app/storage/layers/TransformStoredFile.h"

namespace klv {

SelectionInput FrmMain::activeSelection() {
    // The list the item commands act on, by OpenWindowFlags: the scan window's list while one of
    // its commands runs, the quick search's while it is open, else the explorer's.
    if (search_ && (dbstate().OpenWindowFlags & openwindow::QuickSearch)) {
        SelectionInput input;
        input.list = ActiveList::QuickSearch;
        for (const ListRow& row : search_->selectedListRows())
            input.rows << SelectionRow{row.objectId, QString(), row.text, QString()};
        return input;
    }
    if (advanced_ && (dbstate().OpenWindowFlags & openwindow::AdvancedSearch)) {
        SelectionInput input;
        input.list = ActiveList::AdvancedSearch;
        for (const ListRow& row : advanced_->selectedListRows())
            input.rows << SelectionRow{row.objectId, QString(), row.text, QString()};
        return input;
    }
    if (scan_ && (dbstate().OpenWindowFlags & openwindow::ScanCommand)) {
        SelectionInput input;
        input.list = ActiveList::ScanWindow;
        for (const ListRow& row : scan_->selectedListRows()) {
            if (row.selected) input.rows << SelectionRow{row.objectId, QString(), row.text, QString()};
        }
        return input;
    }
    if (form1_ && (dbstate().OpenWindowFlags & openwindow::Explorer))
        return ExplorerSelection(form1_->state());
    return SelectionInput{};
}

void FrmMain::wireItemOps() {
    const auto run = [this](std::function<void()> command) {
        return [this, command = std::move(command)] {
            command();
            UpdateCommandState();
        };
    };
    const auto cut = run([this] { CutOrCopyItems(activeSelection(), ClipboardOperation::Cut, this); });
    const auto copy = run([this] { CutOrCopyItems(activeSelection(), ClipboardOperation::Copy, this); });
    const auto paste = run([this] { PasteItems(explorer(false), this); });
    const auto remove = run([this] { DeleteSelectedItems(activeSelection(), true, this); });
    const auto rename = [this] { RenameListRow(explorer(false)); };
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Cut", cut}, {"Copy", copy}, {"Paste", paste}, {"Delete", remove}};
    for (const auto& [key, command] : commands) {
        on(QStringLiteral("Toolbar2.") + QLatin1String(key), [this, command] { runToolbarButton(command); });
    }
    on(QStringLiteral("mnuedit_move"), cut);
    on(QStringLiteral("r1(11)"), cut);
    on(QStringLiteral("mnuedit_link"), copy);
    on(QStringLiteral("r1(12)"), copy);
    on(QStringLiteral("mnuedit_paste"), paste);
    on(QStringLiteral("r1(13)"), paste);
    on(QStringLiteral("mnuedit_delete"), remove);
    on(QStringLiteral("r1(16)"), remove);
    on(QStringLiteral("mnuedit_rename"), rename);
    on(QStringLiteral("r1(35)"), rename);
}

void FrmMain::wireExplorerItemOps(Form1* form) {
    connect(form, &Form1::deleteKeyPressed, this, [this, form](bool fromTree) {
        RunGuarded(QStringLiteral("Form1.KeyDown"), [&] {
            // The key acts on the pane it was pressed in: the tree asks nothing before the
            // dialog, the list asks about folders that are not empty.
            SelectionInput input = ExplorerSelection(form->state());
            input.selectionFromTree = fromTree;
            DeleteSelectedItems(input, !fromTree, this);
            UpdateCommandState();
        });
    });
}

}  // namespace klv
