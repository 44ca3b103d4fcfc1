// The main window's side of the scan window: opening it, and the commands of its pop-up menus,
// which run here with the window's list as the selection.
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/explorer/itemops/ItemSelection.h"
#include "app/explorer/itemops/ui/ItemOpsCommands.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/registration/ui/Register.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/storage/opening/OpenObject.h"

namespace klv {

void FrmMain::wireScan() {
    // The menu and the toolbar open the window application-modal; the tray entry below opens it
    // non-modal.
    on(QStringLiteral("mnutool_scan"), [this] { showScan(true); });
    on(QStringLiteral("Toolbar2.Monitor"), [this] { runToolbarButton([this] { showScan(true); }); });
    on(QStringLiteral("SysTrayScan"), [this] {
        RestoreFromTray();
        showScan(false);
    });
    scanCommand(QStringLiteral("monitor1(1)"), [this](ScanDirs& w) { registerScanFiles(w); });
    scanCommand(QStringLiteral("monitor1(4)"), [](ScanDirs& w) { w.openSelectedFiles(); });
    scanCommand(QStringLiteral("monitor1(5)"), [](ScanDirs& w) { w.startRename(); });
    scanCommand(QStringLiteral("monitor1(7)"), [](ScanDirs& w) { w.ScanDirsExcludeFiles(); });
    scanCommand(QStringLiteral("refresh1(4)"),
                [](ScanDirs& w) { OpenSelectedObjects(w.selectedListRows()); });
    scanCommand(QStringLiteral("refresh1(6)"), [](ScanDirs& w) { w.ScanDirsExcludeFiles(); });
    // Properties_click takes no window. It finds the scan list because scanCommand has set the
    // ScanCommand flag, which propertiesSelection tests first.
    scanCommand(QStringLiteral("mnu_validate(1)"), [this](ScanDirs&) { Properties_click(false); });
    scanCommand(QStringLiteral("mnu_validate(2)"), [this](ScanDirs& w) {
        appstate().ClipboardFull = false;
        DeleteSelectedItems(activeSelection(), true, &w);
    });
}

void FrmMain::registerScanFiles(ScanDirs& scan) {
    runUpdatingCommandState([&] {
        // The scan window deletes itself on close, so the reference could dangle if it is closed
        // during registration. The QPointer turns null then, and the rescan is skipped.
        const QPointer<ScanDirs> alive(&scan);
        const bool shown =
            RegisterDroppedFiles(scan.Scan_GetFilesToRegister(false), QString(), registerExplorer(), &scan);
        if (shown && alive) alive->Scan_Click();
    });
}

// Wraps a pop-up command so that it runs with the scan window as the current selection, and does
// nothing when no scan window exists.
void FrmMain::scanCommand(const QString& control, std::function<void(ScanDirs&)> command) {
    on(control, [this, command = std::move(command)] {
        if (!scan_) return;
        DbState& s = dbstate();
        s.OpenWindowFlags |= openwindow::ScanCommand;
        // Clears the flag on every way out, exceptions included. It runs last, so the flag is
        // still set during UpdateCommandState and menuCommandFinished below.
        const auto cleared = qScopeGuard([] { dbstate().OpenWindowFlags &= ~openwindow::ScanCommand; });
        command(*scan_);
        if (s.OpenWindowFlags & openwindow::Explorer) UpdateCommandState();
        // Tested again because the command may have closed the window.
        if (scan_) scan_->menuCommandFinished();
    });
}

void FrmMain::showScan(bool modal) {
    // One window is kept and reused. The explorer's current key, the pop-up menus and the position
    // are set just when it is created; a later call changes the modality at most.
    if (!scan_) {
        const QString key = form1_ ? form1_->state().currentKey() : QString();
        scan_ = new ScanDirs(key, this);
        scan_->setAttribute(Qt::WA_DeleteOnClose);
        scan_->setPopupMenus(popupMenu(QStringLiteral("moni_click")),
                             popupMenu(QStringLiteral("moni_modified_right")),
                             popupMenu(QStringLiteral("monitor_validate")));
        connect(scan_, &QDialog::finished, this, [this] {
            dbstate().OpenWindowFlags &= ~openwindow::ScanCommand;
            activateWindow();
            raise();
        });
        // With scan_ as the context object, Qt drops this connection when the window is destroyed.
        connect(this, &FrmMain::shuttingDown, scan_, [this] {
            if (scan_) scan_->close();
        });
        // Over the main window: centred across, a third of the way down.
        const QRect inner = geometry();
        const QSize own = scan_->frameGeometry().size();
        // With a main window of 1000 by 700 at (100, 50) and a scan window of 600 by 400, this
        // gives x = 100 + 400 / 2 = 300 and y = 50 + 300 / 3 = 150.
        scan_->move(inner.left() + (inner.width() - own.width()) / 2,
                    inner.top() + (inner.height() - own.height()) / 3);
    }
    const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (scan_->windowModality() != modality) {
        // Qt takes a new modality only while the window is hidden.
        scan_->hide();
        scan_->setWindowModality(modality);
    }
    // show() returns at once even for a modal window, so callers go on while it is open.
    scan_->show();
    scan_->raise();
    scan_->activateWindow();
}

}  // namespace klv
