// The main window's printed reports and quick links: the Print Report menu, its toolbar button
// and pop-up entry, and the quick links window with its pop-up menu.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/shell/quicklinks/ui/addtofav.h"
#include "app/shell/reports/ReportSelections.h"
#include "app/shell/reports/ui/FrmPrintList.h"
#include "app/shell/reports/ui/frmPrintReport.h"

namespace klv {

void FrmMain::wireReports() {
    const auto printReport = [this] { showPrintReport(); };
    on(QStringLiteral("mnufileprint"), printReport);
    on(QStringLiteral("Toolbar2.Print Report"), [this, printReport] { runToolbarButton(printReport); });
    popupCommand(24, printReport);
    on(QStringLiteral("mnufile_printRemTodo"), [this] { showPrintList(QStringLiteral("ToDoRem")); });
    on(QStringLiteral("mnufile_printByStoredAt"), [this] { showPrintList(QStringLiteral("StoredAt")); });
    on(QStringLiteral("mnufile_printByVolNameAndLabel"),
       [this] { showPrintList(QStringLiteral("VolNameLabel")); });

    on(QStringLiteral("mnufavorites"), [this] { showQuickLinks(false); });
    on(QStringLiteral("SysTrayQuicklinks"), [this] { showQuickLinks(false); });
    on(QStringLiteral("Toolbar2.Favorites"), [this] { runToolbarButton([this] { showQuickLinks(true); }); });
    // The quick links pop-up acts on the window it was shown over.
    on(QStringLiteral("addFav_open"), [this] {
        if (quickLinks_) quickLinks_->Command1_Click();
    });
    on(QStringLiteral("addFav_annotate"), [this] {
        if (quickLinks_) ShowProperties(quickLinks_->selectedObjectIds(), true, quickLinks_);
    });
    on(QStringLiteral("AddFav_remove"), [this] {
        if (quickLinks_) quickLinks_->Command2_Click();
    });

    // A list of IDs must never meet another database: the window goes with the one it showed.
    const auto unloadQuickLinks = [this] {
        if (quickLinks_) quickLinks_->close();
    };
    connect(&currentDatabase(), &CurrentDatabase::contentsReplaced, this, unloadQuickLinks);
    connect(this, &FrmMain::shuttingDown, this, unloadQuickLinks);
}

QList<qint32> FrmMain::reportSelection() {
    // The explorer is the only list window of this version; the search windows come later.
    if (!form1_ || !(dbstate().OpenWindowFlags & openwindow::Explorer)) return {};
    const ExplorerState& state = form1_->state();
    const QList<qint32> ids = state.selectedObjectIds();
    if (!ids.isEmpty() || !state.selectionFromTree()) return ids;
    const qint32 node = ContainerObjectId(state.currentPath());
    return node ? QList<qint32>{node} : QList<qint32>();
}

void FrmMain::showPrintReport() {
    frmPrintReport dialog(this, [this] { return reportSelection(); });
    dialog.exec();
}

void FrmMain::showPrintList(const QString& reportType) {
    FrmPrintList dialog(this);
    dialog.ReportType = reportType;
    dialog.exec();
}

void FrmMain::showQuickLinks(bool modal) {
    if (quickLinks_) {
        // Already open: brought to the front, whichever way it was opened.
        quickLinks_->showNormal();
        quickLinks_->raise();
        quickLinks_->activateWindow();
        return;
    }
    auto* window = new addtofav(this, popupMenu(QStringLiteral("Fav_rt")));
    window->setAttribute(Qt::WA_DeleteOnClose);
    quickLinks_ = window;
    if (modal)
        window->exec();
    else
        window->show();
}

}  // namespace klv
