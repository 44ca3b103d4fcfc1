// The main window: its menus, toolbar and pop-ups, the command mask applied to them, the news
// it shows, and its shut-down.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/common/AppState.h"
#include "app/common/ChosenPrinter.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/shell/CommandState.h"
#include "app/shell/ui/PrinterSetup.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/QtPrint.h"
#include "support/RaisedError.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Checks the main window by finding its actions and child widgets by object name, triggering them,
// and then looking at the widgets, the shared application and database state, the saved settings
// and the messages recorded by the fixture. Each test gets a newly built window, which SetUp does
// not show. The application state, the desktop launcher and the printer source live outside the
// window, so whatever a test changes there has to be put back. Answers to messages and actions on
// modal windows are queued before the command that needs them, because triggering it returns only
// when it is done.
class MainWindow : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        window = std::make_unique<FrmMain>();
    }
    void TearDown() override {
        // While this flag is set the window refuses to close. It is cleared here too, so that a
        // test that stops halfway does not leave it set for the next one.
        appstate().StartingUp = false;
        window.reset();
        DbFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    // Returns the names whose action exists and is enabled, in the order given. A name without an
    // action is dropped just like a disabled one, so an empty result proves little alone; the mask
    // test therefore also counts the same names when they are on.
    QStringList enabledOf(const QStringList& names) {
        QStringList on;
        for (const QString& n : names)
            if (window->findChild<QAction*>(n) && window->findChild<QAction*>(n)->isEnabled()) on << n;
        return on;
    }
    std::unique_ptr<FrmMain> window;
};

TEST_F(MainWindow, MenuItemsHaveTheirCaptionsAndShortcuts) {
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // Captions are compared character by character, with their ampersands and dots, so a changed
    // caption has to be changed here as well. A number in brackets is simply part of the object
    // name.
    const Item items[] = {
        {"mnufile_create", "&New Cabinet/Folder/Database...", "Ctrl+N"},
        {"mnufile_connect", "&Open Database", ""},
        {"mnulogin", "Se&curity", ""},
        {"mnufile_register", "&Register", ""},
        {"mnufile_registerspecific(2)", "Electronic Document...", ""},
        {"mnufile_registerspecific(8)", "Misc. Items...", ""},
        {"mnufile_printsetup", "Printer Setup", ""},
        {"mnufile_exit", "E&xit", ""},
        {"mnuedit_move", "Cu&t", "Ctrl+X"},
        {"mnuedit_link", "&Copy", "Ctrl+C"},
        {"mnuedit_paste", "&Paste", "Ctrl+V"},
        {"mnuedit_delete", "&Delete...", "Ctrl+D"},
        {"mnuedit_rename", "Rename", ""},
        {"mnufile_search", "&Search...", "F3"},
        {"mnuedit_annotate", "Annotate...", ""},
        {"mnutool_properties", "Properties...", "F4"},
        {"editfavs", "Add to QuickLinks", ""},
        {"mnurefresh", "Refresh", "F5"},
        {"mnuexplore", "Ledgerly", "Ctrl+E"},
        {"mnuviewfilter", "&Show Items", ""},
        {"mnuviewfitems(7)", "&Misc. Items", ""},
        {"mnufavorites", "Show &QuickLinks...", ""},
        {"mnuReminder(1)", "Show Reminders...", ""},
        {"mnuReminder(2)", "Show ToDo List...", ""},
        {"mnuViewTips", "Show KLV Tips...", ""},
        {"mnutool_migrate", "&Migrate...", "Ctrl+M"},
        {"mnutool_archive", "&Archive...", "Ctrl+A"},
        {"mnutool_restore", "&Restore...", "Ctrl+R"},
        {"mnuTool_RelocateTo(0)", "Relative To...", ""},
        {"mnutool_compress(2)", "Compress-Encrypt", ""},
        {"mnutool_decompress(1)", "Decr&ypt", ""},
        {"mnutool_export", "Pu&blish...", ""},
        {"mnutool_synchronize", "Sy&nchronize...", ""},
        {"mnutool_scan", "&Scan...", ""},
        {"mnutool_adSearch", "Advance Search...", "Ctrl+F"},
        {"mnutool_backupDB", "Backup Database...", "Ctrl+K"},
        {"mnutool_RepairDB", "Repair Database...", ""},
        {"mnutool_Relabel", "Relabel media...", ""},
        {"mnufileprint", "On Selected Items...", ""},
        {"mnufile_printByVolNameAndLabel", "By Volume Name and Label...", ""},
        {"mnuOptionsAutoStart", "Auto Start", ""},
        {"Help", "&Help...", "F1"},
        {"About", "&About Ledgerly...", ""},
        {"mnuhelp_link(1)", "Feedback", ""},
        {"r1(1)", "Op&en", ""},
        {"r1(35)", "Rename", ""},
        {"r1_registerspecific(5)", "Reminder...", ""},
        {"monitor1(7)", "Exclude Type", ""},
        {"refresh1(2)", "&Archive...", ""},
        {"mnu_validate(2)", "&Delete...", ""},
        {"AddFav_remove", "Remo&ve", ""},
        {"SysTrayRegisterSpecific(3)", "Interent Link...", ""},
        {"SysTray_Restore", "Restore KLV...", ""},
    };
    for (const Item& i : items) {
        QAction* a = action(i.name);
        // A missing action ends the test here, since the lines below dereference it.
        ASSERT_TRUE(a) << i.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(i.caption)) << i.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.shortcut))) << i.name;
    }
    QStringList bar;
    for (QAction* a : window->menuBar()->actions()) bar << a->text();
    // Comparing the whole list also catches a menu that is missing, added or out of order.
    EXPECT_EQ(bar, QStringList({"&File", "&Edit", "&View", "&Tools", "&Print Report", "&Options", "&Help"}));
}

// A letter that two entries of one menu share reaches neither at once: Qt cycles between them.
TEST_F(MainWindow, NoTwoEntriesOfAMenuShareAnAccessKey) {
    // The search goes through all descendants, so submenus and pop-up menus owned by the window
    // are checked along with those of the menu bar.
    QList<QMenu*> menus = window->findChildren<QMenu*>();
    // With no menus found the loop would pass without having checked anything.
    ASSERT_FALSE(menus.isEmpty());
    for (QMenu* menu : menus) {
        // Starts empty for each menu, because the same letter may be used again in another menu.
        QHash<QKeyCombination, QString> taken;
        for (QAction* a : menu->actions()) {
            // Gives Alt with the letter after the ampersand: "Cu&t" yields Alt+T, and a second
            // entry with an underlined T in the same menu would yield the same key and fail.
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            // Separators and captions without an access key give an empty sequence, which has no
            // first key to look up.
            if (key.isEmpty()) continue;
            EXPECT_FALSE(taken.contains(key[0]))
                << menu->title().toStdString() << ": " << a->text().toStdString() << " and "
                << taken.value(key[0]).toStdString();
            taken.insert(key[0], a->text());
        }
    }
}

TEST_F(MainWindow, ToolbarButtonsInOrderEachWithATipAndAPicture) {
    auto* toolbar = klvtest::Child<QToolBar>(*window, "Toolbar2");
    QStringList keys;
    for (QAction* a : toolbar->actions()) {
        // Cuts the nine characters of the prefix, so "Toolbar2.Cut" becomes "Cut". Separators
        // would be among these actions too and would fail the checks for a tip and a picture.
        keys << a->objectName().mid(QStringLiteral("Toolbar2.").size());
        EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
    EXPECT_EQ(keys, QStringList({"Create",    "Connect",         "Register", "Cut",          "Copy",
                                 "Paste",     "Delete",          "Search",   "Migrate",      "Archive",
                                 "Restore",   "Publish",         "Relocate", "Properties",   "Monitor",
                                 "Favorites", "Advanced Search", "Explorer", "Print Report", "Help"}));
    // Only the beginning of this tip is fixed; text after it is not checked.
    EXPECT_TRUE(
        action("Toolbar2.Register")->toolTip().startsWith("Register document, files, web links, notes, ..."));
    EXPECT_EQ(action("Toolbar2.Connect")->toolTip(), "Open database.");
    // This action is not in the list of buttons above, so it does not sit directly on the toolbar,
    // but it is still found by its name.
    EXPECT_EQ(action("Toolbar2.Register.ILink")->text(), "Interent Link");
}

TEST_F(MainWindow, TheMaskEnablesWhatItNamesAndWhatThisVersionHas) {
    // With no bit set, every command that depends on the mask must be off.
    window->ApplyCommandState(0);
    EXPECT_TRUE(enabledOf({"mnufile_connect", "Toolbar2.Connect", "mnulogin", "mnutool_backupDB"}).isEmpty());
    // Never touched by the mask.
    EXPECT_EQ(
        enabledOf({"mnufile_exit", "mnutool_RepairDB", "mnuOptionsAutoStart", "About", "mnuViewTips"}).size(),
        5);

    // With all 32 bits set the same four names must all be on, which also proves that they exist
    // and that the empty result above was not due to a wrong name.
    window->ApplyCommandState(0xFFFFFFFF);
    EXPECT_EQ(enabledOf({"mnufile_connect", "Toolbar2.Connect", "mnulogin", "mnutool_backupDB"}).size(), 4);
    // Every command of the main window has its window in this version: none is left off saying why.
    for (QAction* a : window->findChildren<QAction*>()) {
        // An action that never had this property gives an invalid value, which reads as false and
        // passes.
        EXPECT_FALSE(a->property("klvUnavailable").toBool()) << a->objectName().toStdString();
        EXPECT_FALSE(a->toolTip().endsWith("Not available in this version of Klv."))
            << a->objectName().toStdString();
    }
    // The item commands on a list's selection, New and Register are this version's.
    for (const char* name : {"mnutool_synchronize",
                             "r1(1)",
                             "r1(2)",
                             "r1(6)",
                             "mnutool_restore",
                             "editfavs",
                             "r1(28)",
                             "r1(22)",
                             "mnutool_properties",
                             "r1(26)",
                             "mnuedit_annotate",
                             "r1(33)",
                             "mnutool_compress(2)",
                             "mnutool_decompress(0)",
                             "mnufavorites",
                             "mnufile_create",
                             "Toolbar2.Register",
                             "r1(20)",
                             "r1(18)",
                             "mnutool_migrate",
                             "mnutool_archive",
                             "r1(4)",
                             "r1(5)",
                             "Toolbar2.Migrate",
                             "Toolbar2.Archive",
                             "r1(8)",
                             "mnutool_export",
                             "Toolbar2.Publish"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
}

TEST_F(MainWindow, ACommandNameWithoutAControlIsAnError) {
    // Every name the command mask applies to has its control: building the window checks it.
    for (const CommandTarget& t : CommandTargets()) {
        // Zero means that nothing was raised, so the lookup found a control for the name.
        for (const QString& name : t.controls)
            EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { window->command(name); }), 0)
                << name.toStdString();
    }
    QString description;
    EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { window->command("mnuedit_moove"); }, &description),
              kUnknownCommand);
    EXPECT_EQ(description, "The main window has no command named \"mnuedit_moove\".");
    // The pop-up has an entry r1(35), so this is a number just past an existing one: the number
    // must match as well as the name.
    EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { window->command("r1(36)"); }), kUnknownCommand);
}

TEST_F(MainWindow, ConnectingShowsTheDatabaseInCaptionAndSecurityMenu) {
    const QString db = makeDatabase("MyCab.KLV", {}, 1);
    // The caption takes the file name without its extension, and the upper-case ".KLV" is dropped
    // like the lower-case one below.
    window->Connect(db);
    EXPECT_EQ(window->windowTitle(), "MyCab - Ledgerly");
    EXPECT_EQ(action("mnupassword")->text(), "Add Login/Password");
    EXPECT_TRUE(action("mnulogin")->isEnabled());
    EXPECT_TRUE(action("mnuviewfilter")->isEnabled());
    EXPECT_EQ(MRUdbs::instance().entries().value(0), db);
    EXPECT_TRUE(action("mnuMRU(0)")->isVisible());
    EXPECT_EQ(action("mnuMRU(0)")->data().toString(), db);

    const QString other = makeDatabase("R&D.klv", {}, 1);
    // Marked before connecting, because the caption shows what Connect found at that time.
    attributes.setAttributes(other, attr::ReadOnly);
    window->Connect(other);
    EXPECT_EQ(window->windowTitle(), "R&D (Read Only) - Ledgerly");
    // In a menu text a single ampersand marks an access key, so the path's own is doubled to be
    // shown. The window title needs no doubling.
    EXPECT_EQ(action("mnuMRU(0)")->text(), QString(other).replace("&", "&&"));
    // The recent-database entry connects its own path.
    action("mnuMRU(1)")->trigger();
    // The second connection moved to the front of the list and pushed the first to position 1, so
    // that entry leads back to the first database.
    EXPECT_EQ(dbstate().CurrentDbPath, db);
    expectMessages({});
}

// A read-only catalogue takes no new rows: Register is off wherever it is offered (the tray too),
// while New stays on, since it leads to a new catalogue.
TEST_F(MainWindow, OnAReadOnlyCatalogueRegisterIsOffAndNewStaysOn) {
    const QStringList registerCommands{"mnufile_register", "Toolbar2.Register", "r1(20)", "SysTrayRegister"};
    const QStringList newCommands{"mnufile_create", "Toolbar2.Create", "r1(18)"};
    // The writable round comes first as a control: all four Register commands are on there, so the
    // count of 0 in the read-only round cannot come from a misspelt name.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        const QString db = makeDatabase(readOnly ? "ro.klv" : "rw.klv", {}, 1);
        if (readOnly) attributes.setAttributes(db, attr::ReadOnly);
        window->Connect(db);
        ASSERT_EQ(dbstate().DbReadOnly, readOnly);
        EXPECT_EQ(enabledOf(registerCommands).size(), readOnly ? 0 : 4);
        EXPECT_EQ(enabledOf(newCommands).size(), 3);
    }
    expectMessages({});
}

TEST_F(MainWindow, ShowItemsKeepsAllOrTheChosenKinds) {
    // An empty filter stands for all kinds, not for none.
    EXPECT_TRUE(window->ItemFilter().isEmpty());
    action("mnuviewfitems(3)")->trigger();
    action("mnuviewfitems(5)")->trigger();
    // The two kinds add up, and choosing the first of them has taken the check mark off All.
    EXPECT_EQ(window->ItemFilter(), QList<int>({3, 5}));
    EXPECT_FALSE(action("mnuviewfall")->isChecked());
    // Triggering a kind again takes it out of the filter.
    action("mnuviewfitems(3)")->trigger();
    action("mnuviewfitems(5)")->trigger();
    EXPECT_TRUE(action("mnuviewfall")->isChecked()) << "the last kind off checks All again";
    // Triggering a checkable action that is on would turn it off, so the window has to check All
    // again; otherwise neither All nor a kind would be checked.
    action("mnuviewfall")->trigger();
    EXPECT_TRUE(action("mnuviewfall")->isChecked()) << "All stays checked";
    action("mnuviewfitems(1)")->trigger();
    // Choosing All also takes the check marks off the single kinds, so the menu and the filter
    // agree.
    action("mnuviewfall")->trigger();
    EXPECT_TRUE(window->ItemFilter().isEmpty());
    EXPECT_FALSE(action("mnuviewfitems(1)")->isChecked());
}

TEST_F(MainWindow, ClosingIsRefusedWhileStartingUp) {
    window->show();
    appstate().StartingUp = true;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The same call succeeds once the flag is cleared, which shows that the refusal came from the
    // flag and not from something else.
    appstate().StartingUp = false;
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindow, ShutDownSavesThePlacementAndDeletesTheWorkingCopy) {
    const QString folder = path("ro");
    QDir().mkpath(folder);
    const QString db = path("ro/cat.klv");
    // The file is put in place before the folder and the file are marked read-only. Connecting to
    // it then works on a copy, which the next assertion makes sure of.
    QFile::copy(makeDatabase("cat.klv", {}, 1), db);
    attributes.setAttributes(folder, attr::ReadOnly);
    attributes.setAttributes(db, attr::ReadOnly);
    window->Connect(db);
    ASSERT_TRUE(IsWorkingCopy(dbstate().WorkingDbPath));
    // Kept in a variable, because the file is looked for after the close, when the database state
    // may no longer hold its path.
    const QString copy = dbstate().WorkingDbPath;
    ASSERT_TRUE(QFile::exists(copy));

    // The window is put in its normal state before it gets its geometry, so that the saved
    // placement is that of a window neither maximized nor minimized.
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(100, 120, 640, 480);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(HasOpenConnection());
    EXPECT_EQ(ReadWndState(), 0);
    // The position may be absent, and the next line dereferences it.
    ASSERT_TRUE(ReadWndPos());
    // The saved rectangle includes the window frame, so it can differ from the 100, 120, 640, 480
    // set above, which exclude it.
    EXPECT_EQ(*ReadWndPos(), window->frameGeometry());
    // The recent files list holds the path the user opened, not that of the deleted working copy.
    EXPECT_EQ(GetUserSetting("MRUFiles", "0"), db);
    expectMessages({});
}

TEST_F(MainWindow, StatusBarPanelsAndTheirDoubleClicks) {
    for (const char* key : {"Date", "Time", "Reminder", "ToDo"})
        EXPECT_TRUE(klvtest::Child<QLabel>(*window, key));
    EXPECT_FALSE(klvtest::Child<QLabel>(*window, "Date")->text().isEmpty());
    // A double-click on the "Reminder" panel opens the Reminders window; on the clock, nothing.
    QTest::mouseDClick(klvtest::Child<QLabel>(*window, "Time"), Qt::LeftButton);
    // The action is disabled while the Reminders window is open, so its state tells whether a
    // double-click opened it: still on after the clock, off after the Reminder panel.
    EXPECT_TRUE(action("mnuReminder(1)")->isEnabled());
    QTest::mouseDClick(klvtest::Child<QLabel>(*window, "Reminder"), Qt::LeftButton);
    EXPECT_FALSE(action("mnuReminder(1)")->isEnabled());
    // The Reminders window is not modal and stays open, so the test deletes it. The list is a
    // copy, so deleting a window does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "frmReminder") delete w;
    }
    expectMessages({});
}

// A desktop that starts nothing.
class NoBrowser : public DesktopLauncher {
public:
    // Records the address and reports failure, which makes the caller show its message without
    // starting a browser.
    bool open(const QUrl& url) override {
        asked << url.toString();
        return false;
    }
    QStringList asked;
};

TEST_F(MainWindow, AHelpLinkWithoutABrowserNamesTheAddress) {
    NoBrowser desktop;
    // The launcher is a local object, so the pointer to it is taken back below before the object
    // goes out of scope.
    installDesktopLauncher(&desktop);
    // Each of the three links shows one message, and each message uses up one answer.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK).answer(MsgResult::OK);
    for (int i = 0; i < 3; ++i)
        action(QStringLiteral("mnuhelp_link(%1)").arg(i).toLatin1().constData())->trigger();
    installDesktopLauncher(nullptr);
    ASSERT_EQ(desktop.asked.size(), 3);
    QStringList expected;
    // The expected messages are built from the addresses the launcher was asked to open, so the
    // test does not repeat the addresses themselves.
    for (const QString& address : desktop.asked) {
        EXPECT_TRUE(address.startsWith("https://")) << address.toStdString();
        expected << "No web browser could be started to open " + address + ".";
    }
    expectMessages(expected);
}

// Runs what the Printer Setup window that comes up next should do.
void inNextPrinterSetup(std::function<void(PrinterSetup&)> act) {
    // Must be called before the command that opens the window: the timer fires in the modal
    // window's event loop, while the trigger is still waiting. The action is copied into the
    // timer, but the locals it refers to must live until then.
    QTimer::singleShot(0, [act] {
        // The cast gives null both when no modal window is up and when it is one of another type.
        auto* w = qobject_cast<PrinterSetup*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no Printer Setup window";
            return;
        }
        act(*w);
    });
}

TEST_F(MainWindow, PrinterSetupChoosesThePrinterPrintingUses) {
    // A fixed list takes the place of the machine's printers, so the result does not depend on
    // where the test runs. The second value names the default, which the window selects at first.
    PrinterSetup::SetPrinterSource([] { return PrinterList{{"Hall laser", "Office inkjet"}, "Hall laser"}; });
    QStringList offered;
    inNextPrinterSetup([&](PrinterSetup& w) {
        QComboBox* box = klvtest::Child<QComboBox>(w, "cboPrinter");
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        offered << "selected:" + box->currentText();
        // Index 1 is "Office inkjet". It becomes the chosen printer only through the OK button.
        box->setCurrentIndex(1);
        QTest::mouseClick(klvtest::Child<QPushButton>(w, "cmdOK"), Qt::LeftButton);
    });
    action("mnufile_printsetup")->trigger();
    EXPECT_EQ(offered, QStringList({"Hall laser", "Office inkjet", "selected:Hall laser"}));
    EXPECT_EQ(chosenPrinter().name, "Office inkjet");

    // Shown again, it starts at the choice; Escape keeps the choice as it was.
    offered.clear();
    inNextPrinterSetup([&](PrinterSetup& w) {
        QComboBox* box = klvtest::Child<QComboBox>(w, "cboPrinter");
        offered << box->currentText();
        // Moves to the other printer before Escape, so the unchanged choice below proves that the
        // move was discarded.
        box->setCurrentIndex(0);
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    action("mnufile_printsetup")->trigger();
    EXPECT_EQ(offered, QStringList{"Office inkjet"});
    EXPECT_EQ(chosenPrinter().name, "Office inkjet");

    // No printer at all: nothing to choose.
    PrinterSetup::SetPrinterSource([] { return PrinterList{}; });
    // With an empty list a message is all that is expected, so only an answer is queued and no
    // action on a window.
    prompt.answer(MsgResult::OK);
    action("mnufile_printsetup")->trigger();
    // The source is set on the class and outlives this window, so the replacement is removed
    // before the test ends.
    PrinterSetup::SetPrinterSource({});
    expectMessages({"No printers attached, need a default printer."});
    EXPECT_EQ(chosenPrinter().name, "Office inkjet");
}

TEST_F(MainWindow, PublishWithNothingSelectedSaysSoFromEachEntry) {
    // The database is made current without the window's Connect, so the commands are enabled by
    // hand on the next line. Triggering a disabled action would do nothing and no message would
    // come.
    makeCurrent(makeDb("cat.klv"));
    window->ApplyCommandState(0xFFFFFFFF);
    for (const char* name : {"mnutool_export", "Toolbar2.Publish", "r1(8)"}) {
        // One answer for each entry, as each shows its own message; the three equal messages below
        // prove that none of the entries stayed silent.
        prompt.answer(MsgResult::OK);
        action(name)->trigger();
    }
    expectMessages({"No Items to Publish.", "No Items to Publish.", "No Items to Publish."});
}

}  // namespace
