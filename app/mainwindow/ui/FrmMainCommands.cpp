// What the main window's menu items, toolbar buttons and notification-menu items do, and how
// the command mask enables them. A control whose command belongs to a part of the program this
// version does not have stays disabled and says so in its tooltip.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QUrl>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/GetFolder.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/DatabaseMaintenance.h"
#include "app/database/logins/ui/PasswordMenu.h"
#include "app/database/settings/AutoStart.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/shell/CommandState.h"
#include "app/shell/ui/AboutLg.h"
#include "app/shell/ui/PrinterSetup.h"
#include "app/shell/ui/frmTip.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/media/ui/frmRelabelMedia.h"
#include "app/storage/opening/ShellOpen.h"
#include "app/storage/relocation/ui/frmRelocate.h"
#include "platform/prompt/Prompt.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

namespace {

// The position in this array is the number in mnuhelp_link(i). A fourth address needs its own menu
// item and a longer wiring loop in wireCommands.
const char* const kHelpLinks[] = {"https://velmora.example/klv/faq", "https://velmora.example/klv/feedback",
                                  "https://velmora.example/klv/support"};

// The backup's target may lie on a share: its look and its copy go through the door. A copy the
// door gave up, or the user cancelled, takes no file's place.
TargetDoor BackupDoor() {
    TargetDoor door;
    // True means the call ran to its end, false that the door gave it up or the user cancelled.
    // Only DoorCancelled is turned into false; any other exception passes through to the caller.
    door.run = [](const QString& path, const std::function<void()>& call) {
        try {
            ThroughDoor(path, [call] {
                call();
                EndIfAsked();
            });
            return true;
        } catch (const DoorCancelled&) {
            return false;
        }
    };
    door.wanted = [] { return !ReadEndAsked(); };
    return door;
}

}  // namespace

// The name is looked up first, so a misspelt control throws before anything is connected. Wiring a
// control twice keeps both handlers, and one click then runs both. RunGuarded gets the control's
// name along with the handler.
void FrmMain::on(const QString& control, std::function<void()> handler) {
    QAction* a = command(control);
    // The closing loop of wireCommands reads this mark, so a control has to be wired before that
    // loop runs or it is disabled as unavailable.
    a->setProperty("klvWired", true);
    connect(a, &QAction::triggered, this,
            [control, handler = std::move(handler)] { RunGuarded(control, handler); });
}

// Pending events are processed inside the wrapped command, so news they announce still counts when
// runUpdatingCommandState decides about the mask. Other handlers can run during that step.
void FrmMain::runToolbarButton(const std::function<void()>& command) {
    runUpdatingCommandState([&] {
        command();
        QCoreApplication::processEvents();
    });
}

void FrmMain::runUpdatingCommandState(const std::function<void()>& command) {
    // Must exist before the command runs, because it tells afterwards whether news came in
    // meanwhile. If the command throws, the mask update is skipped and the exception goes on to
    // the caller.
    const NewsSeen seen;
    command();
    if (seen.any() && (dbstate().OpenWindowFlags & openwindow::Explorer)) UpdateCommandState();
}

// The nesting matters: on() puts its guard outermost, so a failure in the command or in the mask
// update ends there.
void FrmMain::onUpdatingCommandState(const QString& control, std::function<void()> command) {
    on(control, [this, command = std::move(command)] { runUpdatingCommandState(command); });
}

// Runs after the menus, toolbar and pop-ups are built, since on() needs their actions. All wiring
// comes first; the two loops at the end then switch off what got no handler, so new wiring belongs
// above them.
void FrmMain::wireCommands() {
    const auto connectDb = [this] { Connect(QString()); };
    on(QStringLiteral("mnufile_connect"), connectDb);
    on(QStringLiteral("Toolbar2.Connect"), [this, connectDb] { runToolbarButton(connectDb); });
    on(QStringLiteral("SysTrayOpenDB"), [this, connectDb] {
        RestoreFromTray();
        // RestoreFromTray returns early when the window is already visible and not minimised, so
        // it is activated here as well before the file dialog opens over it.
        activateWindow();
        connectDb();
    });
    on(QStringLiteral("mnupassword"), [this] { ShowPasswordMenuWindow(mnupassword->text(), this); });
    on(QStringLiteral("mnufile_printsetup"), [this] { printerSetup(); });
    // These bypass on(), so the mark is set by hand; Connect has its own guard. The path is read
    // from the item at the click, so an entry can be given another database without being
    // connected again.
    for (QAction* item : mnuMRU) {
        item->setProperty("klvWired", true);
        connect(item, &QAction::triggered, this, [this, item] { Connect(item->data().toString()); });
    }
    on(QStringLiteral("mnufile_exit"), [this] { close(); });
    on(QStringLiteral("SysTray_Exit"), [this] { close(); });
    on(QStringLiteral("SysTray_Restore"), [this] { RestoreFromTray(); });

    on(QStringLiteral("mnuviewfall"), [this] { toggleShowItems(0); });
    for (int i = 1; i <= 7; ++i)
        on(QStringLiteral("mnuviewfitems(%1)").arg(i), [this, i] { toggleShowItems(i); });
    on(QStringLiteral("mnuViewTips"), [this] { Quietly([this] { showTips(); }); });
    on(QStringLiteral("mnuHelpTips"), [this] { Quietly([this] { showTips(); }); });

    on(QStringLiteral("mnutool_backupDB"),
       [this] { BackupCurrentDatabase(this, Compactor(), BackupDoor()); });
    on(QStringLiteral("mnutool_RepairDB"), [this] { RepairDatabaseFile(this); });
    on(QStringLiteral("mnuOptionsAutoStart"), [this] { ApplyAutoStart(mnuOptionsAutoStart->isChecked()); });
    // Setting the check mark emits toggled, not triggered, so showing the stored setting does not
    // run ApplyAutoStart.
    mnuOptionsAutoStart->setChecked(!ReadAutoStart().isEmpty());

    wireExplorer();
    wireRegister();
    wireScan();
    wireArchive();
    wireSearch();
    wireAdvancedSearch();
    wireItemOps();
    wireItemCommands();
    wireReports();
    wireProperties();

    for (int i = 0; i < 2; ++i) {
        const auto relocate = [this, i] { mnuTool_RelocateTo_Click(i); };
        onUpdatingCommandState(QStringLiteral("mnuTool_RelocateTo(%1)").arg(i), relocate);
        on(QStringLiteral("r1_RelocateTo(%1)").arg(i), relocate);
    }
    on(QStringLiteral("Toolbar2.Relocate"),
       [this] { runToolbarButton([this] { mnuTool_RelocateTo_Click(0); }); });
    on(QStringLiteral("Toolbar2.Relocate.RelativeTo"), [this] { mnuTool_RelocateTo_Click(0); });
    on(QStringLiteral("Toolbar2.Relocate.To"), [this] { mnuTool_RelocateTo_Click(1); });
    onUpdatingCommandState(QStringLiteral("mnutool_Relabel"), [this] { mnutool_Relabel_Click(); });

    on(QStringLiteral("Help"), [this] { showHelpFile(); });
    on(QStringLiteral("Toolbar2.Help"), [this] { runToolbarButton([this] { showHelpFile(); }); });
    on(QStringLiteral("About"), [this] { showAbout(); });
    for (int i = 0; i < 3; ++i) on(QStringLiteral("mnuhelp_link(%1)").arg(i), [this, i] { openHelpLink(i); });

    // Everything left without a command belongs to a part this version does not have.
    for (QAction* a : std::as_const(actions_)) {
        if (a->property("klvWired").toBool()) continue;
        if (QMenu* sub = a->menu()) {
            // An action that merely opens a submenu has no handler of its own; one wired direct
            // entry is enough to keep it.
            bool anyWired = false;
            for (QAction* child : sub->actions()) anyWired = anyWired || child->property("klvWired").toBool();
            if (anyWired) continue;
        }
        // Disabling alone would not last: ApplyCommandState enables controls again by the mask,
        // and this property is what holds it back.
        a->setProperty("klvUnavailable", true);
        a->setEnabled(false);
        // A toolbar button keeps its own tip and says why it is off.
        const QString tip =
            a->toolTip() == QString(a->text()).remove(QLatin1Char('&')) ? QString() : a->toolTip();
        // A tip equal to the caption without its ampersand is the one Qt derives itself and counts
        // as none, so the reason stands alone. Otherwise the reason goes on a second line under
        // the control's own tip.
        a->setToolTip(tip.isEmpty() ? QString::fromLatin1(kNotInThisVersion)
                                    : tip + QLatin1Char('\n') + QString::fromLatin1(kNotInThisVersion));
        a->setStatusTip(QString::fromLatin1(kNotInThisVersion));
    }
    // A submenu none of whose entries this version has is unavailable as well.
    for (QMenu* menu : findChildren<QMenu*>()) {
        // Qt menus do not show their entries' tips by default, and the reason set above would stay
        // unseen.
        menu->setToolTipsVisible(true);
        // Separators do not count, so a submenu that is empty or holds nothing but separators is
        // unavailable too. This relies on the marks set by the loop before.
        bool anyAvailable = false;
        for (QAction* child : menu->actions())
            anyAvailable =
                anyAvailable || (!child->isSeparator() && !child->property("klvUnavailable").toBool());
        // Only submenus: a menu of the menu bar stays open to show what it holds.
        if (!anyAvailable && qobject_cast<QMenu*>(menu->parentWidget())) {
            menu->menuAction()->setProperty("klvUnavailable", true);
            menu->menuAction()->setEnabled(false);
        }
    }
}

namespace {

// A report command says in its tip and in the status bar why it is off while no printer is
// installed; with one it says what it always says.
void sayWhetherPrinter(QAction* a, bool printer) {
    // The texts are saved on the first call only; later the tip may already carry the printer
    // message, which would then be added again. An empty tip is saved as a valid value too, so the
    // test holds for it.
    if (!a->property("klvOwnTip").isValid()) {
        const QString tip = a->toolTip();
        a->setProperty("klvOwnTip", tip == QString(a->text()).remove(QLatin1Char('&')) ? QString() : tip);
        a->setProperty("klvOwnStatusTip", a->statusTip());
    }
    const QString own = a->property("klvOwnTip").toString();
    const QString none = QString::fromLatin1(kNoPrinter);
    // An empty own tip makes Qt fall back to the caption. Without a printer, the message stands
    // alone or follows the own tip on a new line.
    a->setToolTip(printer ? own : own.isEmpty() ? none : own + QLatin1Char('\n') + none);
    a->setStatusTip(printer ? a->property("klvOwnStatusTip").toString() : none);
}

}  // namespace

void FrmMain::ApplyCommandState(quint32 mask) {
    // Kept where tests and tools read what was applied last.
    setProperty("commandMask", mask);
    // Read live, not from the mask, so the mask passed in should describe the same moment;
    // UpdateCommandState computes it just before calling.
    const bool treeHoldsSelection = listSelections().selectionFromTree;
    for (const CommandTarget& t : CommandTargets()) {
        // Starts as off, so a kind without a case below leaves its controls disabled.
        bool on = false;
        switch (t.kind) {
            case CommandTarget::Bit:
                // For bit 3 the test is mask & 8.
                on = mask & (1u << t.bit);
                break;
            case CommandTarget::RenameBit:
                on = (mask & (1u << t.bit)) && !treeHoldsSelection;
                break;
            case CommandTarget::PrintBit: {
                // Asked even when the bit is off, because the tips need the answer too.
                // printerInstalled keeps it for up to a minute, so frequent calls stay cheap.
                const bool printer = printerInstalled();
                on = (mask & (1u << t.bit)) && printer;
                for (const QString& name : t.controls) sayWhetherPrinter(command(name), printer);
                break;
            }
            case CommandTarget::DatabasePath:
                on = !dbstate().CurrentDbPath.isEmpty();
                break;
        }
        for (const QString& name : t.controls) {
            QAction* a = command(name);
            a->setEnabled(on && !a->property("klvUnavailable").toBool());
        }
    }
}

// With kinds 2 and 5 checked the result is 2, 5. No kind checked also gives an empty list, which
// means all; toggleShowItems checks the All entry in that case.
QList<int> FrmMain::ItemFilter() const {
    QList<int> kinds;
    if (command(QStringLiteral("mnuviewfall"))->isChecked()) return kinds;
    for (int i = 1; i <= 7; ++i) {
        if (command(QStringLiteral("mnuviewfitems(%1)").arg(i))->isChecked()) kinds << i;
    }
    return kinds;
}

// Keeps one rule: All is checked exactly when no kind is. It expects to be called from a click,
// after Qt has flipped the entry, so the earlier state is the opposite of isChecked(). setChecked
// does not emit triggered, so nothing here calls back into it.
void FrmMain::toggleShowItems(int index) {
    QAction* all = command(QStringLiteral("mnuviewfall"));
    auto kind = [this](int i) { return command(QStringLiteral("mnuviewfitems(%1)").arg(i)); };
    // The check marks are the program's to set; undo what the click itself toggled.
    if (index == 0) {
        // Clicking All while it is on makes Qt uncheck it; wasChecked is then true and the mark is
        // put back, so All cannot be switched off by itself.
        const bool wasChecked = !all->isChecked();
        if (wasChecked) {
            all->setChecked(true);
            return;
        }
        for (int i = 1; i <= 7; ++i) kind(i)->setChecked(false);
        all->setChecked(true);
    } else {
        QAction* item = kind(index);
        const bool wasChecked = !item->isChecked();
        if (wasChecked) {
            item->setChecked(false);
            // If kind 3 was the only one checked, clicking it leaves none and All comes on. If
            // kind 5 is still checked, All stays off.
            bool any = false;
            for (int i = 1; i <= 7; ++i) any = any || kind(i)->isChecked();
            if (!any) all->setChecked(true);
        } else {
            item->setChecked(true);
            all->setChecked(false);
        }
    }
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The panels run the menu entries' handler as the notification menu does, whether or not
        // the entries are enabled just now.
        const QString key = watched->objectName();
        // Panels are told apart by object name, so renaming one breaks its double-click without an
        // error. The event is not consumed and goes on to the base class.
        if (key == QLatin1String("Reminder"))
            RunGuarded(QStringLiteral("StatusBar1_PanelDblClick"), [this] { mnuReminder_Click(1); });
        if (key == QLatin1String("ToDo"))
            RunGuarded(QStringLiteral("StatusBar1_PanelDblClick"), [this] { mnuReminder_Click(2); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::showTips() { ShowTipsAtStartup(false); }

void FrmMain::showAbout() {
    AboutLg about;
    about.exec();
}

void FrmMain::showHelpFile() {
    // The name is appended without a separator, so AppFolder() has to end in one.
    const QString file = AppFolder() + QStringLiteral("KLVHelp.hlp");
    if (!QFileInfo::exists(file)) {
        MsgBox(QStringLiteral("The help file ") + file + QStringLiteral(" was not found."), MsgButtons::OK,
               MsgIcon::Information, QString(), this);
        return;
    }
    ShellOpen(file);
}

void FrmMain::printerSetup() {
    PrinterSetup::Run(this);
    // Drops the kept answer, so the next printerInstalled call asks the print system again instead
    // of waiting for the timer.
    printerCheck_ = -1;
}

void FrmMain::mnuTool_RelocateTo_Click(int index) {
    const QString title = QStringLiteral("Select file folder to relocate files") +
                          (index == 0 ? QStringLiteral(" relative") : QString()) + QStringLiteral(" to.");
    AppState& app = appstate();
    // Both the window and its open flag are required; otherwise the list is empty and the command
    // ends quietly. The ids go into the shared AppState, not to Open, and are replaced even if the
    // user then cancels the folder choice.
    app.SelectedObjectIds = form1_ && (dbstate().OpenWindowFlags & openwindow::Explorer)
                                ? form1_->state().selectedObjectIds()
                                : QList<qint32>();
    if (app.SelectedObjectIds.isEmpty()) return;
    const QString folder =
        BrowseForFolder(title, true, false, this, app.LastRelocateFolder, &LookThroughDoor);
    if (folder.isEmpty()) return;
    app.LastRelocateFolder = folder;
    // The pointer turns null when the window is deleted, so this covers first use and a window
    // gone since. One that still exists is reused with the new index and folder.
    if (!relocate_) relocate_ = new frmRelocate;
    relocate_->Open(index, folder, this);
}

void FrmMain::mnutool_Relabel_Click() {
    frmRelabelMedia window(this);
    window.exec();
}

// The index is not checked here; the wiring loop passes 0 to 2, the size of kHelpLinks.
void FrmMain::openHelpLink(int index) { ShellOpen(QString::fromLatin1(kHelpLinks[index])); }

}  // namespace klv
