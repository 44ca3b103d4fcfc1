// The main window's side of archiving, migrating, restoring, publishing and synchronizing: the Tools menu
// entries, the item pop-up, the toolbar buttons and the scan window's entries open the dialogs; opening and
// transforming items reach the restore dialog through the installed offer.
#include <QAbstractItemView>
#include <QApplication>
#include <QShortcut>

#include "app/archive/publish/ui/Export.h"
#include "app/archive/restore/ui/frmRestore.h"
#include "app/archive/ui/SetReplace.h"
#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/explorer/itemops/ItemSelection.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/storage/opening/OpenObject.h"
#include "app/sync/ui/FrmSync.h"

namespace klv {

void FrmMain::archiveOrMigrate(const QString& action) {
    AppState& app = appstate();
    app.SelectedObjectIds = CollectSelectedObjectIDs(activeSelection(), false).ids;
    ShowArchMigDialog(action, app.SelectedObjectIds, this);
    app.SelectedObjectIds.clear();
}

void FrmMain::restoreSelected() {
    AppState& app = appstate();
    app.SelectedObjectIds = CollectSelectedObjectIDs(activeSelection(), false).ids;
    ShowRestoreDialog(app.SelectedObjectIds, this);
    app.SelectedObjectIds.clear();
}

void FrmMain::publishSelected() {
    AppState& app = appstate();
    app.SelectedObjectIds = CollectSelectedObjectIDs(activeSelection(), false).ids;
    ShowPublishDialog(app.SelectedObjectIds, this);
    app.SelectedObjectIds.clear();
}

void FrmMain::synchronizeSelected() {
    AppState& app = appstate();
    // Folders stand for what they hold.
    app.SelectedObjectIds = CollectSelectedObjectIDs(activeSelection(), true).ids;
    ShowSyncWizard(app.SelectedObjectIds, this);
    app.SelectedObjectIds.clear();
}

void FrmMain::wireArchive() {
    on(QStringLiteral("mnutool_synchronize"), [this] {
        dbstate().RefreshNeeded = false;
        synchronizeSelected();
        refreshAfter();
    });
    on(QStringLiteral("mnutool_export"), [this] {
        dbstate().RefreshNeeded = false;
        publishSelected();
        refreshAfter();
    });
    on(QStringLiteral("Toolbar2.Publish"),
       [this] { runToolbarButton(QStringLiteral("Publish"), [this] { publishSelected(); }); });
    popupCommand(8, [this] { publishSelected(); });
    on(QStringLiteral("mnutool_restore"), [this] {
        dbstate().RefreshNeeded = false;
        restoreSelected();
        refreshAfter();
    });
    on(QStringLiteral("Toolbar2.Restore"),
       [this] { runToolbarButton(QStringLiteral("Restore"), [this] { restoreSelected(); }); });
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
        on(QStringLiteral("mnutool_") + action.toLower(), [this, command] {
            dbstate().RefreshNeeded = false;
            command();
            refreshAfter();
        });
        on(QStringLiteral("Toolbar2.") + action,
           [this, action, command] { runToolbarButton(action, command); });
        scanCommand(action == QLatin1String("Migrate") ? QStringLiteral("refresh1(1)")
                                                       : QStringLiteral("refresh1(2)"),
                    [command](ScanDirs&) { command(); });
    }
    popupCommand(4, [this] { archiveOrMigrate(QStringLiteral("Migrate")); });
    popupCommand(5, [this] { archiveOrMigrate(QStringLiteral("Archive")); });

    // Ctrl+A is Archive on the Tools menu, and Select All in a list or a text box: the list or
    // box that has the focus keeps it; anywhere else it opens Archive.
    if (QAction* archive = actions_.value(QStringLiteral("mnutool_archive"))) {
        archive->setShortcutContext(Qt::WidgetShortcut);
        auto* ctrlA = new QShortcut(archive->shortcut(), this);
        connect(ctrlA, &QShortcut::activated, this, [archive] {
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
