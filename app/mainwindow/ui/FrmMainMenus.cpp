// The main window's menu bar, toolbar, hidden pop-up menus, status bar and notification icon,
// laid out with their captions, shortcuts and control names.
#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/database/settings/MRUdbs.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/shell/ui/ShellIcons.h"
#include "platform/clock/Clock.h"

namespace klv {

namespace {

// Builds the main window's menus, toolbar, pop-ups, status panels and tray icon, and files their
// actions in actions_ under their control names. Other code binds handlers by those names, so a
// name is the link between an entry and its command; numbered entries get theirs from indexed,
// where "r1" and 11 give "r1(11)". Pop-ups and status panels are kept by name in popups_ and
// panels_. buildPopups has to run before buildTray, which uses the tray menu it creates, and
// buildMenus before fillRecentDatabases, which fills the slots it lays out.
QString indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// The Register items of the File menu, the explorer pop-up and the notification menu share
// their order; only some captions differ.
const char* const kRegisterItems[] = {
    "Any type...",  "-",        "Electronic Document...", "Internet Link...", "Notes...",
    "Reminders...", "To-Do...", "Paper Document...",      "Misc. Items..."};

}  // namespace

// The object name and the key in actions_ are the same string, and menus, pop-ups and toolbar
// share that one table. A name used twice would make a lookup ambiguous, so keep names unique
// across all of them.
QAction* FrmMain::addItem(QMenu* menu, const char* name, const QString& caption,
                          const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    actions_.insert(QLatin1String(name), a);
    return a;
}

// What goes into actions_ is the submenu's own menuAction. Enabling or disabling it by name
// therefore acts on the entry that opens the submenu, which is how "mnulogin" and
// "mnufile_register" are greyed as a whole.
QMenu* FrmMain::addSubmenu(QMenu* menu, const char* name, const QString& caption) {
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QLatin1String(name));
    sub->menuAction()->setObjectName(QLatin1String(name));
    actions_.insert(QLatin1String(name), sub->menuAction());
    return sub;
}

// A separator gets an object name but no entry in actions_, so it cannot be fetched as a command.
void FrmMain::addSeparator(QMenu* menu, const char* name) {
    QAction* sep = menu->addSeparator();
    sep->setObjectName(QLatin1String(name));
}

// Entries appear in the order they are added, so moving a call moves the entry on screen. Handlers
// are not attached here; the wire functions do that later by name. The closing loop fetches
// actions by name and so has to stay after the entries it disables.
void FrmMain::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnufile"));
    addItem(file, "mnufile_create", QStringLiteral("&New Cabinet/Folder/Database..."),
            QKeySequence(QStringLiteral("Ctrl+N")));
    addItem(file, "mnufile_connect", QStringLiteral("&Open Database"));
    QMenu* security = addSubmenu(file, "mnulogin", QStringLiteral("Se&curity"));
    mnupassword = addItem(security, "mnupassword", QStringLiteral("Change Password"));
    addSeparator(file, "mnufile_bar1");
    QMenu* reg = addSubmenu(file, "mnufile_register", QStringLiteral("&Register"));
    for (int i = 0; i < 9; ++i) {
        // The separator uses up index 1, so numbering stays in step with kRegisterItems: "Any
        // type..." is 0 and "Electronic Document..." is 2. Closing the gap would shift the name of
        // each later entry.
        if (i == 1) {
            reg->addSeparator()->setObjectName(indexed("mnufile_registerspecific", i));
            continue;
        }
        QAction* a = reg->addAction(QString::fromLatin1(kRegisterItems[i]));
        a->setObjectName(indexed("mnufile_registerspecific", i));
        actions_.insert(a->objectName(), a);
    }
    addSeparator(file, "mnufilebar2");
    addItem(file, "mnufile_printsetup", QStringLiteral("Printer Setup"));
    addSeparator(file, "mnufilebar3");
    // The full set of recent-database slots is created once, hidden and with a placeholder
    // caption. fillRecentDatabases later changes only their text, data and visibility, which keeps
    // them at this place in the menu without rebuilding it.
    for (int i = 0; i < MRUdbs::kMaxEntries; ++i) {
        QAction* a = file->addAction(QStringLiteral("MRU Filelist"));
        a->setObjectName(indexed("mnuMRU", i));
        a->setVisible(false);
        actions_.insert(a->objectName(), a);
        mnuMRU << a;
    }
    // Kept in a member because its visibility follows the recent list. It starts hidden like the
    // slots above it, so an empty list adds no extra line before Exit.
    mnuMRUsep = file->addSeparator();
    mnuMRUsep->setObjectName(QStringLiteral("mnuMRUsep"));
    mnuMRUsep->setVisible(false);
    addItem(file, "mnufile_exit", QStringLiteral("E&xit"));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuedit"));
    addItem(edit, "mnuedit_move", QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")));
    addItem(edit, "mnuedit_link", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    addItem(edit, "mnuedit_paste", QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    addSeparator(edit, "mnueditbar1");
    addItem(edit, "mnuedit_delete", QStringLiteral("&Delete..."), QKeySequence(QStringLiteral("Ctrl+D")));
    addItem(edit, "mnuedit_rename", QStringLiteral("Rename"));
    addSeparator(edit, "mnueditbar2");
    addItem(edit, "mnufile_search", QStringLiteral("&Search..."), QKeySequence(Qt::Key_F3));
    addSeparator(edit, "edtsep1");
    addItem(edit, "mnuedit_annotate", QStringLiteral("Annotate..."));
    addItem(edit, "mnutool_properties", QStringLiteral("Properties..."), QKeySequence(Qt::Key_F4));
    addSeparator(edit, "mnutool_bar4");
    addItem(edit, "editfavs", QStringLiteral("Add to QuickLinks"));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuview"));
    addItem(view, "mnurefresh", QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5));
    addSeparator(view, "mnuviewbar1");
    addItem(view, "mnuexplore", QStringLiteral("Ledgerly"), QKeySequence(QStringLiteral("Ctrl+E")));
    addSeparator(view, "mnuviewbar2a");
    QMenu* filter = addSubmenu(view, "mnuviewfilter", QStringLiteral("&Show Items"));
    // "All" starts checked and the seven kinds start unchecked, so the menu opens unfiltered. No
    // QActionGroup joins them, so Qt will not clear one mark when another is set; that is left to
    // the code that handles the choice.
    QAction* all = addItem(filter, "mnuviewfall", QStringLiteral("&All"));
    all->setCheckable(true);
    all->setChecked(true);
    addSeparator(filter, "mnuviewbar2b");
    const char* const kinds[] = {"&E-Docs", "&I-Links",    "&Notes",      "&Reminders",
                                 "&Todos",  "&Paper Docs", "&Misc. Items"};
    // Numbering starts at 1 while the captions start at 0, hence kinds[i - 1]: mnuviewfitems(1) is
    // E-Docs and mnuviewfitems(7) is Misc. Items. wireExplorer connects the same range 1 to 7, so
    // a new kind needs both loops changed.
    for (int i = 1; i <= 7; ++i) {
        QAction* a = filter->addAction(QString::fromLatin1(kinds[i - 1]));
        a->setObjectName(indexed("mnuviewfitems", i));
        a->setCheckable(true);
        actions_.insert(a->objectName(), a);
    }
    addSeparator(view, "mnuviewbar2");
    addItem(view, "mnufavorites", QStringLiteral("Show &QuickLinks..."));
    addSeparator(view, "mnuviewbar3");
    // These two are stored under their key first and get their object name afterwards through the
    // lookup. The insert has to come first, because command() is dereferenced without a null
    // check.
    actions_.insert(indexed("mnuReminder", 1), view->addAction(QStringLiteral("Show Reminders...")));
    actions_.insert(indexed("mnuReminder", 2), view->addAction(QStringLiteral("Show ToDo List...")));
    command(indexed("mnuReminder", 1))->setObjectName(indexed("mnuReminder", 1));
    command(indexed("mnuReminder", 2))->setObjectName(indexed("mnuReminder", 2));
    addSeparator(view, "mnuviewbar4");
    addItem(view, "mnuViewTips", QStringLiteral("Show KLV Tips..."));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTool"));
    addItem(tools, "mnutool_migrate", QStringLiteral("&Migrate..."), QKeySequence(QStringLiteral("Ctrl+M")));
    addItem(tools, "mnutool_archive", QStringLiteral("&Archive..."), QKeySequence(QStringLiteral("Ctrl+A")));
    addItem(tools, "mnutool_restore", QStringLiteral("&Restore..."), QKeySequence(QStringLiteral("Ctrl+R")));
    addSeparator(tools, "mnutool_bar");
    QMenu* relocate = addSubmenu(tools, "mnuTool_Relocate", QStringLiteral("Relocate"));
    // Index 0 is the relative form and 1 the plain one. The item pop-up numbers its r1_RelocateTo
    // entries in the same order.
    for (int i = 0; i < 2; ++i) {
        QAction* a = relocate->addAction(i == 0 ? QStringLiteral("Relative To...") : QStringLiteral("To..."));
        a->setObjectName(indexed("mnuTool_RelocateTo", i));
        actions_.insert(a->objectName(), a);
    }
    addSeparator(tools, "muntool_bar8");
    // The order of both arrays carries meaning: wireItemCommands turns the index into a LayerKind
    // by a cast. Index 1 is "&Encrypt" here and "Decr&ypt" below, so both must stand for the same
    // kind; swapping captions alone would make an entry run another operation.
    const char* const compress[] = {"&Compress", "&Encrypt", "Compress-Encrypt"};
    const char* const decompress[] = {"&Decompress", "Decr&ypt", "Decrypt-Decompress"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = tools->addAction(QString::fromLatin1(compress[i]));
        a->setObjectName(indexed("mnutool_compress", i));
        actions_.insert(a->objectName(), a);
    }
    for (int i = 0; i < 3; ++i) {
        QAction* a = tools->addAction(QString::fromLatin1(decompress[i]));
        a->setObjectName(indexed("mnutool_decompress", i));
        actions_.insert(a->objectName(), a);
    }
    addSeparator(tools, "mnutool_bar1");
    addItem(tools, "mnutool_export", QStringLiteral("Pu&blish..."));
    // Access keys of their own, as the tray menu's "S&can..." has: a Qt menu reaches an entry by a
    // letter only through its access key.
    addItem(tools, "mnutool_synchronize", QStringLiteral("Sy&nchronize..."));
    addSeparator(tools, "mnutool_bar3");
    addItem(tools, "mnutool_scan", QStringLiteral("&Scan..."));
    addSeparator(tools, "mnutool_bar5");
    addItem(tools, "mnutool_adSearch", QStringLiteral("Advance Search..."),
            QKeySequence(QStringLiteral("Ctrl+F")));
    addSeparator(tools, "mnutool_bar6");
    addItem(tools, "mnutool_backupDB", QStringLiteral("Backup Database..."),
            QKeySequence(QStringLiteral("Ctrl+K")));
    addItem(tools, "mnutool_RepairDB", QStringLiteral("Repair Database..."));
    addSeparator(tools, "muntool_bar7");
    addItem(tools, "mnutool_Relabel", QStringLiteral("Relabel media..."));

    // addSubmenu expects a QMenu as parent, but this menu hangs on the menu bar, so its menuAction
    // is named and registered by hand. That makes the whole menu reachable through command(),
    // unlike the other top-level menus.
    QMenu* print = bar->addMenu(QStringLiteral("&Print Report"));
    print->setObjectName(QStringLiteral("mnufileprintreport"));
    print->menuAction()->setObjectName(QStringLiteral("mnufileprintreport"));
    actions_.insert(QStringLiteral("mnufileprintreport"), print->menuAction());
    addItem(print, "mnufileprint", QStringLiteral("On Selected Items..."));
    addItem(print, "mnufile_printRemTodo", QStringLiteral("On ToDo/Reminders..."));
    addItem(print, "mnufile_printByStoredAt", QStringLiteral("By Stored At Location..."));
    addItem(print, "mnufile_printByVolNameAndLabel", QStringLiteral("By Volume Name and Label..."));

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    // Also kept in a member, so its check mark can be set without a lookup by name. It starts
    // unchecked.
    mnuOptionsAutoStart = addItem(options, "mnuOptionsAutoStart", QStringLiteral("Auto Start"));
    mnuOptionsAutoStart->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuhelp"));
    addItem(help, "Help", QStringLiteral("&Help..."), QKeySequence(Qt::Key_F1));
    addItem(help, "mnuHelpTips", QStringLiteral("Show KLV Tips"));
    addItem(help, "About", QStringLiteral("&About Ledgerly..."));
    addSeparator(help, "mnuhelp_link_bar");
    const char* const links[] = {"FAQs", "Feedback", "Support"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = help->addAction(QString::fromLatin1(links[i]));
        a->setObjectName(indexed("mnuhelp_link", i));
        actions_.insert(a->objectName(), a);
    }

    // Controls whose enabling the mask decides start disabled, as designed.
    for (const char* name : {"mnulogin", "mnufile_register", "mnuedit_move", "mnuedit_link", "mnuedit_paste",
                             "mnuedit_delete", "mnuedit_rename", "mnuedit_annotate", "mnutool_properties",
                             "mnutool_migrate", "mnutool_archive", "mnutool_restore", "mnutool_export"})
        command(QLatin1String(name))->setEnabled(false);
}

// Builds the buttons first and then attaches drop-down menus to two of them, because a menu needs
// the button widget that the toolbar creates for an action.
void FrmMain::buildToolbar() {
    Toolbar2 = addToolBar(QStringLiteral("Toolbar2"));
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setMovable(false);
    Toolbar2->setIconSize(QSize(24, 24));
    struct Button {
        const char* key;
        const char* tip;
    };
    // The key serves three purposes: it picks the icon, is the action's text and completes the
    // name that handlers bind to. "Cut" becomes "Toolbar2.Cut", and a key with a space keeps it,
    // as in "Toolbar2.Advanced Search". The order of the rows is the order on the toolbar.
    const Button buttons[] = {
        {"Create", "New cabinet, folder, database."},
        {"Connect", "Open database."},
        {"Register", "Register document, files, web links, notes, ..."},
        {"Cut", "Cut"},
        {"Copy", "Copy"},
        {"Paste", "Paste"},
        {"Delete", "Delete"},
        {"Search", "Search"},
        {"Migrate", "Migrate documents, files, ..."},
        {"Archive", "Archive documents, files, ..."},
        {"Restore", "Restore documents, files, ..."},
        {"Publish", "Publish documents, files, ..."},
        {"Relocate", "Relocate items to directory."},
        {"Properties", "Properties"},
        {"Monitor", "Scan for new or modified files."},
        {"Favorites", "View Quicklinks"},
        {"Advanced Search", "Advanced Search."},
        {"Explorer", "Show Ledgerly."},
        {"Print Report", "Print reports."},
        {"Help", "Show help."},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = Toolbar2->addAction(ToolbarIcon(key), key);
        a->setObjectName(QStringLiteral("Toolbar2.") + key);
        a->setToolTip(QString::fromLatin1(b.tip));
        actions_.insert(a->objectName(), a);
    }

    // The two drop-down buttons and their button menus (text, key).
    auto buttonMenu = [&](const QString& key, const QList<std::pair<QString, QString>>& entries) {
        // QToolButton::setMenu does not take ownership, so the window is made the parent and
        // deletes the menu.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("Toolbar2.") + key + QStringLiteral(".menu"));
        for (int i = 0; i < entries.size(); ++i) {
            // A separator is neither named nor registered, but it still uses up a position in the
            // list.
            if (entries.at(i).first == QLatin1String("-")) {
                menu->addSeparator();
                continue;
            }
            QAction* item = menu->addAction(entries.at(i).first);
            item->setObjectName(QStringLiteral("Toolbar2.") + key + QLatin1Char('.') + entries.at(i).second);
            // Separators are counted: in the Register menu "Any" gets 1, the separator takes 2 and
            // "Electronic Document" gets 3.
            item->setData(i + 1);  // the button menu's 1-based index
            actions_.insert(item->objectName(), item);
        }
        // The toolbar makes its own widget for each action, and this is the way back to it. The
        // cast gives null if that widget is not a QToolButton, and the button then simply has no
        // drop-down.
        auto* button =
            qobject_cast<QToolButton*>(Toolbar2->widgetForAction(command(QStringLiteral("Toolbar2.") + key)));
        if (button) {
            button->setMenu(menu);
            // In this mode the main part of the button still triggers its own action, and only the
            // arrow beside it opens the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    };
    buttonMenu(QStringLiteral("Register"), {{QStringLiteral("Any"), QStringLiteral("Any")},
                                            {QStringLiteral("-"), QString()},
                                            {QStringLiteral("Electronic Document"), QStringLiteral("EDocs")},
                                            {QStringLiteral("Interent Link"), QStringLiteral("ILink")},
                                            {QStringLiteral("Notes"), QStringLiteral("Notes")},
                                            {QStringLiteral("Reminder"), QStringLiteral("Reminder")},
                                            {QStringLiteral("To-Do"), QStringLiteral("ToDo")},
                                            {QStringLiteral("Paper Documents"), QStringLiteral("PaperDocs")},
                                            {QStringLiteral("Misc. Items"), QStringLiteral("MiscItems")}});
    buttonMenu(QStringLiteral("Relocate"), {{QStringLiteral("Relative To"), QStringLiteral("RelativeTo")},
                                            {QStringLiteral("To"), QStringLiteral("To")}});
}

// None of these menus hangs on the menu bar. They belong to the window and are found by name in
// popups_ when something asks for one, as the explorer does with "right1". Their entries share
// actions_ with the menu bar, so commands are bound to both in the same way.
void FrmMain::buildPopups() {
    auto popup = [&](const char* name, const QString& caption) {
        auto* menu = new QMenu(caption, this);
        menu->setObjectName(QLatin1String(name));
        popups_.insert(QLatin1String(name), menu);
        return menu;
    };
    auto item = [&](QMenu* menu, const QString& name, const QString& caption) {
        // A caption of "-" stands for a separator, which lets the tables below describe whole
        // menus. Such a row yields null, so a caller that uses the result has to check it first.
        if (caption == QLatin1String("-")) {
            menu->addSeparator()->setObjectName(name);
            // The cast is required: a lambda without a stated return type must return the same
            // type everywhere, and a bare nullptr would not match the QAction* below.
            return static_cast<QAction*>(nullptr);
        }
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        actions_.insert(name, a);
        return a;
    };

    QMenu* right1 = popup("right1", QStringLiteral("righclick"));
    // The number is an entry's identity, not its position: 3, 15 and 19 are absent and the rest
    // keep their values. Handlers bind to these numbers, for instance r1(11) to Cut and r1(35) to
    // Rename, so insert new rows with unused numbers instead of renumbering. The two null captions
    // mark submenus, which the loop builds itself.
    const std::pair<int, const char*> r1[] = {{1, "Op&en"},
                                              {2, "Add to &QuickLinks"},
                                              {4, "&Migrate..."},
                                              {5, "&Archive..."},
                                              {6, "&Restore..."},
                                              {7, "-"},
                                              {8, "Pu&blish..."},
                                              {9, nullptr},
                                              {10, "-"},
                                              {11, "Cu&t"},
                                              {12, "&Copy"},
                                              {13, "&Paste"},
                                              {14, "-"},
                                              {16, "&Delete..."},
                                              {17, "-"},
                                              {18, "New Cabinet/Folder/Database..."},
                                              {20, nullptr},
                                              {21, "-"},
                                              {22, "Pr&operties..."},
                                              {23, "-"},
                                              {24, "Pr&int Report..."},
                                              {25, "-"},
                                              {26, "Annotate..."},
                                              {27, "-"},
                                              {28, "Compress"},
                                              {29, "Decompress"},
                                              {30, "Encrypt"},
                                              {31, "Decrypt"},
                                              {32, "Compress-Encrypt"},
                                              {33, "Decrypt-Decompress"},
                                              {34, "-"},
                                              {35, "Rename"}};
    for (const auto& [index, caption] : r1) {
        const QString name = indexed("r1", index);
        // The submenu's action is registered as r1(9), so the whole Relocate entry can be enabled
        // or disabled like a plain one. Its children have names of their own, outside the r1
        // numbering.
        if (index == 9) {
            QMenu* sub = right1->addMenu(QStringLiteral("Relocate"));
            sub->menuAction()->setObjectName(name);
            actions_.insert(name, sub->menuAction());
            item(sub, indexed("r1_RelocateTo", 0), QStringLiteral("Relative To..."));
            item(sub, indexed("r1_RelocateTo", 1), QStringLiteral("To..."));
        } else if (index == 20) {
            // As with Relocate, r1(20) names the entry that opens the submenu, and the children
            // are numbered from 0.
            QMenu* sub = right1->addMenu(QStringLiteral("Re&gister"));
            sub->menuAction()->setObjectName(name);
            actions_.insert(name, sub->menuAction());
            const char* const captions[] = {
                "Any...",      "-",        "Electronic Document...", "Internet Link...", "Notes...",
                "Reminder...", "To-Do...", "Paper Document...",      "Misc. Items..."};
            for (int i = 0; i < 9; ++i)
                item(sub, indexed("r1_registerspecific", i), QString::fromLatin1(captions[i]));
        } else {
            // Only rows with a real caption or "-" get here, since the null ones were taken by the
            // branches above.
            item(right1, name, QString::fromLatin1(caption));
        }
    }

    QMenu* moni = popup("moni_click", QStringLiteral("monitor_right"));
    // The list type is written out because a range-for cannot deduce it from nested braces.
    for (const auto& [index, caption] : std::initializer_list<std::pair<int, const char*>>{
             {1, "Register..."}, {3, "-"}, {4, "Op&en"}, {5, "Rename File"}, {6, "-"}, {7, "Exclude Type"}})
        item(moni, indexed("monitor1", index), QString::fromLatin1(caption));
    // Register and Open start disabled, while the other entries of this pop-up start enabled. Both
    // lookups rely on the loop above having registered the names.
    command(indexed("monitor1", 1))->setEnabled(false);
    command(indexed("monitor1", 4))->setEnabled(false);
    // The numbers are private to each pop-up and do not carry over. "Exclude Type" is monitor1(7)
    // in the menu above but refresh1(6) here, although "Op&en" happens to be 4 in both.
    QMenu* modified = popup("moni_modified_right", QStringLiteral("monitor_modi_right"));
    for (const auto& [index, caption] : std::initializer_list<std::pair<int, const char*>>{
             {1, "&Migrate..."}, {2, "&Archive..."}, {3, "-"}, {4, "Op&en"}, {5, "-"}, {6, "Exclude Type"}})
        item(modified, indexed("refresh1", index), QString::fromLatin1(caption));
    QMenu* validate = popup("monitor_validate", QStringLiteral("monitor_validate"));
    item(validate, indexed("mnu_validate", 1), QStringLiteral("&Properties..."));
    item(validate, indexed("mnu_validate", 2), QStringLiteral("&Delete..."));

    QMenu* fav = popup("Fav_rt", QStringLiteral("AddFav_Right"));
    item(fav, QStringLiteral("addFav_open"), QStringLiteral("Op&en"));
    item(fav, QStringLiteral("addFav_annotate"), QStringLiteral("&Annotate..."));
    item(fav, QStringLiteral("AddFav_bar1"), QStringLiteral("-"));
    item(fav, QStringLiteral("AddFav_remove"), QStringLiteral("Remo&ve"));

    // Kept in a member because buildTray installs it as the icon's context menu.
    SysTray_Right = popup("SysTray_Right", QStringLiteral("SysTrayRight"));
    QMenu* show = SysTray_Right->addMenu(QStringLiteral("S&how"));
    // This submenu's action and that of Search below only get an object name and are not put in
    // actions_, so command() is not the way to reach them. Register further down goes through
    // addSubmenu and is registered.
    show->menuAction()->setObjectName(QStringLiteral("SysTrayShowCmds"));
    item(show, QStringLiteral("SysTrayTodos"), QStringLiteral("&Todos..."));
    item(show, QStringLiteral("SysTrayReminders"), QStringLiteral("Re&minders..."));
    item(show, QStringLiteral("SysTrayQuicklinks"), QStringLiteral("&Quicklinks..."));
    item(SysTray_Right, QStringLiteral("SysTray_Bar1"), QStringLiteral("-"));
    QMenu* search = SysTray_Right->addMenu(QStringLiteral("&Search"));
    search->menuAction()->setObjectName(QStringLiteral("SysTraySearchC"));
    item(search, QStringLiteral("SysTrayAdvSrch"), QStringLiteral("&Advanced Search..."));
    item(search, QStringLiteral("SysTraySeacrh"), QStringLiteral("&Search..."));
    item(SysTray_Right, QStringLiteral("SysTray_Bar2"), QStringLiteral("-"));
    item(SysTray_Right, QStringLiteral("SysTrayScan"), QStringLiteral("S&can..."));
    QMenu* trayRegister = addSubmenu(SysTray_Right, "SysTrayRegister", QStringLiteral("&Register"));
    const char* const trayRegisterItems[] = {
        "Any...",      "-",        "Electronic Document...", "Interent Link...", "Notes...",
        "Reminder...", "To-Do...", "Paper Document...",      "Misc. Items..."};
    // Same order as the File menu's Register entries, with the separator again at index 1, so an
    // index means the same type of item in both menus.
    for (int i = 0; i < 9; ++i)
        item(trayRegister, indexed("SysTrayRegisterSpecific", i), QString::fromLatin1(trayRegisterItems[i]));
    item(SysTray_Right, QStringLiteral("SsTray_Bar3"), QStringLiteral("-"));
    item(SysTray_Right, QStringLiteral("SysTrayOpenDB"), QStringLiteral("&Open Database..."));
    item(SysTray_Right, QStringLiteral("SysTray_Bar4"), QStringLiteral("-"));
    item(SysTray_Right, QStringLiteral("SysTray_Restore"), QStringLiteral("Restore KLV..."));
    item(SysTray_Right, QStringLiteral("SysTray_Exit"), QStringLiteral("E&xit"));
}

// Creates the four panels under the keys that other code uses to write to them, then starts the
// clock that keeps two of them current.
void FrmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    for (const char* key : {"Reminder", "ToDo", "Date", "Time"}) {
        auto* panel = new QLabel(bar);
        // QLabel otherwise guesses the format and would render text that looks like markup.
        // Reminder and to-do texts are written here, and they should appear exactly as stored.
        panel->setTextFormat(Qt::PlainText);
        panel->setObjectName(QLatin1String(key));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(2);
        const bool text =
            QLatin1String(key) == QLatin1String("Reminder") || QLatin1String(key) == QLatin1String("ToDo");
        if (text) {
            // Both text panels have the same stretch, so they share the spare width evenly and do
            // not shrink below 220 pixels.
            panel->setMinimumWidth(220);
            bar->addWidget(panel, 1);
        } else {
            // Permanent widgets sit at the right end and are not covered by temporary status
            // messages, so date and time stay readable.
            bar->addPermanentWidget(panel);
        }
        // A QLabel has no clicked signal. The filter passes the panel's events to the window's
        // eventFilter first, where the object name tells the panels apart.
        panel->installEventFilter(this);
        panels_.insert(QLatin1String(key), panel);
    }
    clock_ = new QTimer(this);
    auto tick = [this] {
        // Read once for both panels, so that around midnight they cannot show the old date beside
        // the new time. The panels are used without a null check, so this must not run before the
        // loop above has filled panels_.
        const QDateTime now = Clock::now();
        panels_.value(QStringLiteral("Date"))->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
        panels_.value(QStringLiteral("Time"))->setText(QLocale().toString(now.time(), QLocale::ShortFormat));
    };
    connect(clock_, &QTimer::timeout, this, tick);
    // The timer first fires after a full interval; this call fills the panels at once instead of
    // leaving them blank for a second.
    tick();
    clock_->start(1000);
}

// Needs SysTray_Right from buildPopups. The icon does not own its context menu, which stays with
// the window. A QSystemTrayIcon is hidden until it is told to show, and that does not happen here.
void FrmMain::buildTray() {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    tray_->setToolTip(QStringLiteral("Velmora KLV: "));
    tray_->setContextMenu(SysTray_Right);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The signal also reports single clicks and context-menu requests, which must not bring
        // the window back. wireExplorer listens to the same signal and shows the explorer on a
        // double click.
        if (reason != QSystemTrayIcon::DoubleClick) return;
        RestoreFromTray();
    });
}

// Can be called again whenever the recent list changes, since it rewrites the existing slots. The
// loop runs over the slots, so entries beyond their number are not shown.
void FrmMain::fillRecentDatabases() {
    const QStringList& entries = MRUdbs::instance().entries();
    for (int i = 0; i < mnuMRU.size(); ++i) {
        // With two entries, slots 0 and 1 become visible and the rest are hidden.
        mnuMRU.at(i)->setVisible(i < entries.size());
        // Protects entries.at(i) from an index past the end. A hidden slot keeps its former text
        // and data, so its data is only meaningful while it is visible.
        if (i >= entries.size()) continue;
        // The caption is the path; "&" would be read as a mnemonic, so the path itself rides along.
        QString caption = entries.at(i);
        // replace() changes caption itself, which is why the data below is read from the list
        // again. A folder named "R&D" is captioned "R&&D" and displayed as "R&D", while the data
        // keeps the single "&" needed to open the path.
        mnuMRU.at(i)->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        mnuMRU.at(i)->setData(entries.at(i));
    }
    // The recent list decides about the separator, so its visibility is not derived from the slots
    // here.
    mnuMRUsep->setVisible(MRUdbs::instance().separatorVisible());
}

}  // namespace klv
