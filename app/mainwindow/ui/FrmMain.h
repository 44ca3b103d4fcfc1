// The program's main window: the frame that holds the explorer and the other child windows,
// the menus, the toolbar, the status bar, the hidden pop-up menus and the notification icon.
#pragma once

// The frame (load, activation, minimising to the notification area, the shut-down order, the
// caption) is FrmMain.cpp; the menus, toolbar and pop-ups are built in FrmMainMenus.cpp and
// their commands run in FrmMainCommands.cpp.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <functional>

#include "app/database/DbHost.h"
#include "app/shell/reminders/ReminderTicker.h"
#include "app/shell/reminders/ui/frmReminder.h"

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace klv {

class ExplorerState;
class Form1;
class ScanDirs;
class frmOptions;
class frmSearch;
class frmRelocate;
class addtofav;
struct ListRow;
struct ListSelectionState;
struct SelectionInput;

class FrmMain : public QMainWindow, public DbHost {
    Q_OBJECT
public:
    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    // The last window state that was not minimised: Qt::WindowNoState or Qt::WindowMaximized.
    Qt::WindowStates MyWindowState = Qt::WindowMaximized;

    // Makes path the current database (empty: the user chooses one). Never throws.
    void Connect(const QString& path);

    void UpdateMainCaption();
    // The command mask computed afresh and applied.
    void UpdateCommandState();
    // Enables or disables every control the mask names.
    void ApplyCommandState(quint32 mask);

    QMdiArea* mdiArea() const { return mdi_; }
    // The menu item, toolbar button ("Toolbar2." and its key) or pop-up item of that name. A
    // name the window has no control for is a fault in the program: error 35601.
    QAction* command(const QString& name) const;
    // The hidden pop-up menus other windows show over their lists ("right1", "moni_click", ...).
    QMenu* popupMenu(const QString& name) const { return popups_.value(name); }
    // The item kinds the Show Items filter lets through: empty for all, else the indexes 1-7.
    QList<int> ItemFilter() const;
    // The explorer window, loaded on first use (create false: nothing when it is not loaded).
    Form1* explorer(bool create = true);

    // DbHost: the questions the database layer asks.
    QString ChooseDatabaseToOpen() override;
    void ShowNewDialog() override;
    LoginEntry ShowLoginWindow(const QString& caption) override;

    // Brings the window back from the notification area in its last state.
    void RestoreFromTray();

    // Whether minimising hides the window into the notification area (only when one exists).
    static void SetTrayAllowed(bool allowed);

signals:
    // The frame is shutting down: windows of other parts close now.
    void shuttingDown();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Double-clicks on the status bar's panels.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // FrmMainMenus.cpp
    void buildMenus();
    void buildToolbar();
    void buildPopups();
    void buildStatusBar();
    void buildTray();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& shortcut = {});
    QMenu* addSubmenu(QMenu* menu, const char* name, const QString& caption);
    void addSeparator(QMenu* menu, const char* name);
    void fillRecentDatabases();

    // FrmMainCommands.cpp
    void wireCommands();
    // Connects a command and makes the control available; unwired controls stay disabled. An
    // unknown control name raises error 35601.
    void on(const QString& control, std::function<void()> handler);
    // A toolbar button's command, with the window repainted once it returns, through
    // runUpdatingCommandState.
    void runToolbarButton(const std::function<void()>& command);
    // Runs command; when it announced item or hierarchy news and the explorer is loaded, brings the
    // command mask up to date. It refreshes no list: the lists follow the news as it comes.
    void runUpdatingCommandState(const std::function<void()>& command);
    // Wires a command as on() does, run through runUpdatingCommandState.
    void onUpdatingCommandState(const QString& control, std::function<void()> command);
    void toggleShowItems(int index);
    void showTips();
    void showAbout();
    void showHelpFile();
    void printerSetup();
    void openHelpLink(int index);
    // Relocate "Relative To..." (0) or "To..." (1) for the explorer's selection.
    void mnuTool_RelocateTo_Click(int index);
    void mnutool_Relabel_Click();

    // FrmMainReports.cpp
    void wireReports();
    // The report dialog of the selected items, and the list report dialog of a report type.
    void showPrintReport();
    void showPrintList(const QString& reportType);
    // The quick links window: modeless, or modal unless it is open already.
    void showQuickLinks(bool modal);
    // What the active list has selected, as the report dialog prints it (cabinets and folders
    // included).
    QList<qint32> reportSelection();

    // FrmMainExplorer.cpp
    void wireExplorer();
    void showExplorer();
    void refreshExplorer();
    void restorePaneWidth();
    // The splitter position saved by the user, applied to the explorer.
    void applyPaneWidth(Form1* form);
    // The selections of the open lists, as the command mask reads them.
    ListSelectionState listSelections() const;

    // FrmMainItemOps.cpp
    void wireItemOps();
    void wireExplorerItemOps(Form1* form);
    // The selection of the list the item commands act on.
    SelectionInput activeSelection();
    // FrmMainRegister.cpp
    void wireRegister();
    // The Register dialog for a menu index (0 any type, 2 files, 3 links, 4-8 memo subtypes).
    void ShowRegisterForType(int index);
    // The explorer the Register dialog offers locations from, when it is loaded.
    ExplorerState* registerExplorer();
    // FrmMainItems.cpp
    void wireItemCommands();
    // Wires pop-up item index of right1 through runUpdatingCommandState.
    void popupCommand(int index, std::function<void()> command);
    // The selected rows of the open item list with this bit of OpenWindowFlags.
    QList<ListRow> itemListRows(int listBit) const;
    // Whether the Register command is enabled now.
    bool registerEnabled();

    // FrmMainProperties.cpp
    void wireProperties();
    // The items the Properties and Annotate commands show: the scan window's selected rows while
    // one of its commands runs; else the explorer list's selected rows, or the tree's cabinet or
    // folder when the tree holds the selection.
    QList<qint32> propertiesSelection();
    void Properties_click(bool annotateOnly);

    // FrmMain.cpp
    void applyPlacement();
    // Puts the window's outer bound (frame included) on placedFrame_.
    void placeFrame();
    void addTrayIcon();
    void shutDown();
    void connectNews();
    bool printerInstalled();

    // FrmMainScan.cpp
    void wireScan();
    // FrmMainSearch.cpp
    void wireSearch();
    void wireAdvancedSearch();
    // The quick search window, modal over this window until it is closed.
    void showQuickSearch();
    void showAdvancedSearch();
    // Runs a search window modally and deletes it afterwards; the command state follows.
    void execSearchWindow(QDialog* window);
    // The item pop-up over a search window's list.
    void showItemPopup(const QPoint& at);
    // The scan window, loaded on first use, shown modally or not.
    void showScan(bool modal);
    // Runs a command of the scan window's pop-up menus with its list as the selection.
    void scanCommand(const QString& control, std::function<void(ScanDirs&)> command);
    // Registers the scan list's selected files, then scans again when the Register dialog was shown.
    void registerScanFiles(ScanDirs& scan);

    // FrmMainArchive.cpp
    void wireArchive();
    // A dialog shown on the items of a command.
    using SelectionDialog = std::function<void(const QList<qint32>& ids, QWidget* owner)>;
    // Shows dialog over this window on ids (ShowOnSelection).
    void showOnSelection(const QList<qint32>& ids, const SelectionDialog& dialog);
    // The active list's selection as ids; folders give their items unless foldersKept.
    QList<qint32> activeIds(bool foldersKept);
    // The Archive or Migrate command on the active list's selection, or on the explorer tree's
    // folder when fromTree (folders give their items).
    void archiveOrMigrate(const QString& action, bool fromTree = false);
    // The Restore command on the active list's selection (folders give their items).
    void restoreSelected();
    void publishSelected();
    void synchronizeSelected();

    // FrmMainReminders.cpp
    void wireReminders();
    void WakeupTimer_Timer();
    void mnuReminder_Click(int index);

    QMdiArea* mdi_ = nullptr;
    QToolBar* Toolbar2 = nullptr;
    QHash<QString, QAction*> actions_;  // every menu item, toolbar button and pop-up item by name
    QHash<QString, QMenu*> popups_;
    QList<QAction*> mnuMRU;
    QAction* mnuMRUsep = nullptr;
    QAction* mnupassword = nullptr;
    QAction* mnuOptionsAutoStart = nullptr;
    QHash<QString, QLabel*> panels_;  // status bar panels by key
    QTimer* clock_ = nullptr;
    // The status bar's ticker of due reminders and to-dos, and the two reminder list windows.
    QTimer* WakeupTimer = nullptr;
    ReminderTicker ticker_;
    QPointer<frmReminder> ReminderWindow;
    QPointer<frmReminder> ToDoWindow;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* SysTray_Right = nullptr;
    bool shutDown_ = false;
    // The saved normal placement, frame included, and the frame's size when it was applied.
    QRect placedFrame_;
    QSize placedExtra_;
    int printerCheck_ = -1;  // -1 unknown, else 0/1; refreshed on a timer
    QTimer* printerTimer_ = nullptr;
    QPointer<QWidget> tips_;
    QPointer<Form1> form1_;
    QPointer<ScanDirs> scan_;
    QPointer<frmOptions> search_;
    QPointer<frmSearch> advanced_;
    // Modeless and without an owner; it goes with the main window.
    QPointer<frmRelocate> relocate_;
    QPointer<addtofav> quickLinks_;
};

// The main window of the run, or nothing before it exists and after it closed.
FrmMain* MainWindow();

}  // namespace klv
