// The main window's side of the advanced search: the Tools menu entry (Ctrl+F), the toolbar
// button and the tray entry open the window modally; the item pop-up shown over its list acts
// on its rows of the current database.
#include <QAction>

#include "app/common/CurrentDatabase.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/search/ui/frmSearch.h"

namespace klv {

void FrmMain::wireAdvancedSearch() {
    on(QStringLiteral("mnutool_adSearch"), [this] { showAdvancedSearch(); });
    on(QStringLiteral("Toolbar2.Advanced Search"),
       [this] { runToolbarButton([this] { showAdvancedSearch(); }); });
    on(QStringLiteral("SysTrayAdvSrch"), [this] {
        showNormal();
        showAdvancedSearch();
    });
}

void FrmMain::showAdvancedSearch() {
    if (advanced_) {
        advanced_->raise();
        advanced_->activateWindow();
        return;
    }
    auto* window = new frmSearch(this);
    advanced_ = window;
    connect(window, &frmSearch::popupRequested, this, &FrmMain::showItemPopup);
    execSearchWindow(window);
}

}  // namespace klv
