// The main window's side of archiving, migrating, restoring, publishing and synchronizing: the Tools menu
// entries, the item pop-up, the toolbar buttons and the scan window's entries open the dialogs; opening and
// transforming items reach the restore dialog through the installed offer.
#include <QAbstractItemView>
#include <QApplication>
#include <QShortcut>

#include "app/archive/publish/ui/Export.h"
#include "app/archive/restore/ui/frmRestore.h"
#include "app/archive/ui/SetReplace.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/ui/DialogKit.h"
#include "app/explorer/itemops/ItemSelection.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/storage/opening/OpenObject.h"
#include "app/sync/ui/FrmSync.h"

namespace klv {

void FrmMain::showOnSelection(const QList<qint32>& ids, const SelectionDialog& dialog) {
    ShowOnSelection(ids, [&](const QList<qint32>& shown) { dialog(shown, this); });
}

QList<qint32> FrmMain::activeIds(bool foldersKept) {
    return CollectSelectedObjectIDs(activeSelection(), foldersKept).ids;
}

void FrmMain::archiveOrMigrate(const QString& action, bool fromTree) {
    SelectionInput input = activeSelection();
    if (fromTree && form1_) {
        // The tree's folder, whatever rows of the list are still selected.
        input = ExplorerSelection(form1_->state());
        input.rows.clear();
        input.selectionFromTree = true;
    }
    showOnSelection(CollectSelectedObjectIDs(input, false).ids,
                    [&](const QList<qint32>& ids, QWidget* owner) { ShowArchMigDialog(action, ids, owner); });
}

void FrmMain::restoreSelected() { showOnSelection(activeIds(false), ShowRestoreDialog); }

void FrmMain::publishSelected() { showOnSelection(activeIds(false), ShowPublishDialog); }

// Folders stand for what they hold.
void FrmMain::synchronizeSelected() { showOnSelection(activeIds(true), ShowSyncWizard); }

void FrmMain::wireArchive() {
    onUpdatingCommandState(QStringLiteral("mnutool_synchronize"), [this] { synchronizeSelected(); });
    onUpdatingCommandState(QStringLiteral("mnutool_export"), [this] { publishSelected(); });
    on(QStringLiteral("Toolbar2.Publish"), [this] { runToolbarButton([this] { publishSelected(); }); });
    popupCommand(8, [this] { publishSelected(); });
    onUpdatingCommandState(QStringLiteral("mnutool_restore"), [this] { restoreSelected(); });
    on(QStringLiteral("Toolbar2.Restore"), [this] { runToolbarButton([this] { restoreSelected(); }); });
    popupCommand(6, [this] { restoreSelected(); });
    // Opening or transforming an item whose file is missing offers its versions here.
    auto* offer = new RestoreDialogOffer(this);
    openServices().restore = offer;
    connect(this, &QObject::destroyed, [offer] {
        if (openServices().restore == offer) openServices().restore = nullptr;
        delete offer;
    });
    for (const QString& action : {QStringLiteral("Migrate"), QStringLiteral("Archive")}) {
        const auto command = [this, action] { archiveOrMigrate(action); };
        onUpdatingCommandState(QStringLiteral("mnutool_") + action.toLower(), command);
        on(QStringLiteral("Toolbar2.") + action, [this, command] { runToolbarButton(command); });
        scanCommand(action == QLatin1String("Migrate") ? QStringLiteral("refresh1(1)")
                                                       : QStringLiteral("refresh1(2)"),
                    [command](ScanDirs&) { command(); });
    }
    popupCommand(4, [this] { archiveOrMigrate(QStringLiteral("Migrate")); });
    popupCommand(5, [this] { archiveOrMigrate(QStringLiteral("Archive")); });

    // Ctrl+A is Archive on the Tools menu, and Select All in a list or a text box: the list or
    // box that has the focus keeps it; from the folder tree it opens Archive on the tree's folder,
    // and anywhere else on the active selection.
    if (QAction* archive = actions_.value(QStringLiteral("mnutool_archive"))) {
        archive->setShortcutContext(Qt::WidgetShortcut);
        auto* ctrlA = new QShortcut(archive->shortcut(), this);
        connect(ctrlA, &QShortcut::activated, this, [this, archive] {
            if (form1_ && form1_->treeHasFocus()) {
                if (archive->isEnabled())
                    runUpdatingCommandState([this] { archiveOrMigrate(QStringLiteral("Archive"), true); });
                return;
            }
            if (auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget())) {
                if (list->selectionMode() == QAbstractItemView::ExtendedSelection ||
                    list->selectionMode() == QAbstractItemView::MultiSelection)
                    list->selectAll();
                return;
            }
            if (archive->isEnabled()) archive->trigger();
        });
    }
}

}  // namespace klv
