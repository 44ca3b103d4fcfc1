// The main window's side of the quick search: its menu entry, toolbar button and tray entry
// open the window modally; the item pop-up shown over its list acts on its rows.
#include <QAction>
#include <QMenu>
#include <QScopeGuard>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/search/ui/frmOptions.h"

namespace klv {

void FrmMain::wireSearch() {
    on(QStringLiteral("mnufile_search"), [this] { showQuickSearch(); });
    on(QStringLiteral("Toolbar2.Search"), [this] { runToolbarButton([this] { showQuickSearch(); }); });
    on(QStringLiteral("SysTraySeacrh"), [this] {
        showNormal();
        showQuickSearch();
    });
}

void FrmMain::showQuickSearch() {
    if (search_) {
        search_->raise();
        search_->activateWindow();
        return;
    }
    auto* window = new frmOptions(this);
    search_ = window;
    connect(window, &frmOptions::popupRequested, this, &FrmMain::showItemPopup);
    execSearchWindow(window);
}

void FrmMain::execSearchWindow(QDialog* window) {
    const auto closed = qScopeGuard([this, window] {
        delete window;
        activateWindow();
        UpdateCommandState();
    });
    UpdateCommandState();
    window->exec();
}

void FrmMain::showItemPopup(const QPoint& at) {
    UpdateCommandState();
    if (QMenu* menu = popupMenu(QStringLiteral("right1"))) menu->exec(at);
}

}  // namespace klv
