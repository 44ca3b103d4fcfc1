// The main window's side of the explorer: loading and showing it, View > Refresh, the Show
// Items filter, filling it for each newly current database, the splitter position restored
// at start-up, and the explorer's selection in the command mask.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/search/ui/frmOptions.h"
#include "app/search/ui/frmSearch.h"
#include "app/shell/CommandState.h"

namespace klv {

Form1* FrmMain::explorer(bool create) {
    if (form1_ || !create) return form1_;
    auto* form = new Form1(ShowItemsFilter{ItemFilter()});
    form1_ = form;
    // The main window may be going away while the explorer unloads with it.
    connect(form, &Form1::commandStateNeeded, this, [this] {
        if (MainWindow() == this) UpdateCommandState();
    });
    form->setRegisterGate([this] { return registerEnabled(); });
    connect(form, &Form1::popupMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = popupMenu(QStringLiteral("right1"))) menu->popup(at);
    });
    connect(form, &Form1::resized, this, [this] {
        // The wake-up timer writes the next reminder and to-do here again.
        for (const char* key : {"Reminder", "ToDo"}) {
            if (QLabel* panel = panels_.value(QLatin1String(key))) panel->setText(QLatin1String(key));
        }
    });
    wireExplorerItemOps(form);
    QMdiSubWindow* sub = mdi_->addSubWindow(form);
    sub->setObjectName(QStringLiteral("Form1Window"));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->setWindowIcon(form->windowIcon());
    sub->showMaximized();
    // Opened again, it keeps the splitter where the user left it.
    applyPaneWidth(form);
    UpdateCommandState();
    return form;
}

void FrmMain::showExplorer() {
    Form1* form = explorer();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        sub->show();
        mdi_->setActiveSubWindow(sub);
        sub->raise();
    }
}

void FrmMain::refreshExplorer() {
    if (!(dbstate().OpenWindowFlags & openwindow::Explorer) || !form1_) return;
    ExplorerState& state = form1_->state();
    state.Reselect(state.currentKey());
    UpdateCommandState();
}

void FrmMain::restorePaneWidth() { applyPaneWidth(explorer()); }

void FrmMain::applyPaneWidth(Form1* form) {
    const std::optional<int> width = ReadPaneWidth();
    if (!width) return;
    double x = *width;
    form->SizeControls(x);
}

ListSelectionState FrmMain::listSelections() const {
    ListSelectionState lists;
    if (form1_ && (dbstate().OpenWindowFlags & openwindow::Explorer))
        ReadExplorerSelection(form1_->state(), lists);
    if (search_) lists.quickSearchRows = search_->selectedKinds();
    if (advanced_) lists.advancedSearchRows = advanced_->selectedKinds();
    return lists;
}

void FrmMain::wireExplorer() {
    on(QStringLiteral("mnuexplore"), [this] { Quietly([this] { showExplorer(); }); });
    on(QStringLiteral("Toolbar2.Explorer"), [this] { runToolbarButton([this] { showExplorer(); }); });
    on(QStringLiteral("mnurefresh"), [this] { refreshExplorer(); });

    // After the menu has set its check marks: a changed choice refills the list.
    QStringList filterItems{QStringLiteral("mnuviewfall")};
    for (int i = 1; i <= 7; ++i) filterItems << QStringLiteral("mnuviewfitems(%1)").arg(i);
    for (const QString& name : filterItems) {
        connect(command(name), &QAction::triggered, this, [this] {
            RunGuarded(QStringLiteral("mnuviewfitems"), [this] {
                if (form1_) form1_->state().ShowItems(ShowItemsFilter{ItemFilter()});
            });
        });
    }

    connect(&currentDatabase(), &CurrentDatabase::contentsReplaced, this, [this] {
        RunGuarded(QStringLiteral("Form1.InitDisplay"), [this] {
            // A window loaded now fills itself for the database.
            if (form1_)
                form1_->state().InitDisplay();
            else
                explorer();
        });
    });
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) Quietly([this] { showExplorer(); });
    });
}

}  // namespace klv
