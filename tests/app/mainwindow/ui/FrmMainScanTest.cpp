// The scan window's pop-up commands that open other windows, driven from the main window:
// Register on the new files found, Properties and Delete on the rows validation lists.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../../registration/RegistrationFixture.h"
#include "app/common/AppState.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/Register.h"
#include "app/scan/ui/ScanDirs.h"
#include "support/Modal.h"
#include "support/ShownMainWindow.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

// Drives the scan window that the main window opens over one explorer folder, and the commands of
// its pop-up menu. SetUp adds the folder with id 30, shows the main window on that database file
// and reopens the file as db, so that the tests can add and read rows beside the window. A test
// opens the scan window, fills its list by a scan or a validation, selects rows by name and picks
// a menu entry. Anything that handles a dialog or answers a message has to be queued before that
// pick, because the command runs to its end inside it.
class MainScan : public registrationtest::RegistrationFixture {
protected:
    void SetUp() override {
        RegistrationFixture::SetUp();
        addObject(db, 30, "Scanned", "Home\\", "Folder");
        // The test's own handle goes before the close, so it does not keep the old connection in
        // use when the main window opens the same file.
        db.reset();
        CloseCurrentDatabase();
        window = klvtest::ShownMainWindow(file);
        db = OpenKlvDatabase(file);
        // state() dereferences the explorer without a check, so a window without one ends the
        // set-up here.
        ASSERT_TRUE(window->explorer(false));
    }
    void TearDown() override {
        // The window, and the scan window it owns, go while everything the base fixture set up
        // still exists.
        window.reset();
        RegistrationFixture::TearDown();
    }
    QAction* action(const char* name) { return Child<QAction>(*window, name); }
    ExplorerState& state() { return window->explorer(false)->state(); }
    // The scan window over the explorer's folder key.
    ScanDirs& openScan(const QString& key) {
        // The folder is shown and the pending events are run first, because the scan window opens
        // on the folder the explorer has at that moment.
        state().ShowFolder(key);
        QCoreApplication::processEvents();
        action("mnutool_scan")->trigger();
        auto* scan = window->findChild<ScanDirs*>();
        EXPECT_TRUE(scan);
        return *scan;
    }
    // Selects the list's rows whose names are given, the last one focused.
    static void select(ScanDirs& scan, const QStringList& names) {
        QItemSelectionModel* s = scan.list()->selectionModel();
        s->clear();
        for (int r = 0; r < scan.model().rowCount(); ++r) {
            // Select without Clear adds each match to the rows already selected and makes it
            // current. With one.txt and three.txt both stay selected, and the one further down the
            // list ends up current, whatever the order of the names.
            if (names.contains(scan.model().row(r).name))
                s->setCurrentIndex(scan.model().index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Right-clicks the list and chooses the shown menu's item of that name, as the user would.
    static void choose(ScanDirs& scan, const char* item) {
        QMenu* shown = nullptr;
        const auto watch = QObject::connect(&scan, &ScanDirs::popupShown, [&](QMenu* m) { shown = m; });
        // The click lands on the first row whichever rows are selected. The menu is looked at
        // after the emit returns, so it must be shown without waiting for a choice.
        emit scan.list()->customContextMenuRequested(
            scan.list()->visualRect(scan.model().index(0, 0)).center());
        // The lambda refers to a local variable, so the connection must not outlive this call.
        QObject::disconnect(watch);
        ASSERT_TRUE(shown);
        // An open pop-up grabs mouse and keyboard, so it is closed before the command brings up a
        // dialog.
        shown->hide();
        QAction* chosen = shown->findChild<QAction*>(QLatin1String(item));
        // Finding the action by name does not prove that this menu offers it, hence the second
        // condition. The enabled check matters as well, since triggering a disabled action does
        // nothing.
        ASSERT_TRUE(chosen && shown->actions().contains(chosen)) << item;
        ASSERT_TRUE(chosen->isEnabled()) << item;
        chosen->trigger();
    }
    // Validates the explorer's folder in the scan window: the files that are gone are listed.
    void validate(ScanDirs& scan) {
        scan.TabStrip1->setCurrentIndex(1);
        ASSERT_TRUE(scan.Folders->currentIndex().isValid());
        // Validation reports the missing files in a message during the click, so the answer has to
        // be waiting.
        prompt.answer(MsgResult::OK);
        QTest::mouseClick(scan.cmdStartValidation, Qt::LeftButton);
        // The list is shared by scanning and validation; its owner tells that the rows now come
        // from validation.
        ASSERT_EQ(scan.listOwner(), ListOwner::ValidateDb);
    }
    void addGoneFiles() {
        // No file is ever put at b/v/gone.txt or b/v/lost.txt, so validation finds both rows
        // without their files.
        for (const auto& [id, name] : {std::pair{31, "gone.txt"}, std::pair{32, "lost.txt"}})
            addObject(db, id, name, "Home\\Scanned\\", "Electronic Files",
                      {{"FilePath", storedOf(path(QStringLiteral("b/v/") + name))},
                       {"Type", "Document"},
                       {"Migrated", "No"},
                       {"Archived", "No"}});
    }
    // Gives the explorer a selection other than the scan list's, which exposes a command that
    // reads the wrong list.
    void selectInExplorer(qint32 id) {
        QItemSelectionModel& s = state().listSelection();
        s.clear();
        s.setCurrentIndex(state().list().index(state().list().rowOfId(id), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList listedNames(ScanDirs& scan) {
        QStringList out;
        for (int r = 0; r < scan.model().rowCount(); ++r) out << scan.model().row(r).name;
        return out;
    }

    std::unique_ptr<FrmMain> window;
};

}  // namespace

TEST_F(MainScan, RegisterTakesTheSelectedNewFilesAndScansAgain) {
    for (const char* f : {"b/scan/one.txt", "b/scan/two.txt", "b/scan/three.txt"}) put(f);
    ScanDirs& scan = openScan("Home\\Scanned\\");
    scan.cmbDestDir->addItem(path("b/scan"));
    // The combo box may hold folders already, so the added one is picked as the last.
    scan.cmbDestDir->setCurrentIndex(scan.cmbDestDir->count() - 1);
    scan.Scan_Click();
    ASSERT_EQ(scan.model().rowCount(), 3);
    select(scan, {"one.txt", "three.txt"});

    bool seen = false;
    QStringList offered;
    // Set up before choose, which returns only after the dialog has closed.
    klvtest::WhenShown<Register>([&](Register* dialog) {
        seen = true;
        // Only the selected files are offered.
        for (const FileDetails& f : FilesToRegister()) offered << QFileInfo(f.Name).fileName();
        QLineEdit* location = Child<QLineEdit>(*dialog, "txtELocation");
        location->setText("Home\\Scanned\\");
        QTest::mouseClick(Child<QPushButton>(*dialog, "cmdEAdd"), Qt::LeftButton);
        // Rejecting only closes the dialog; the files were registered by the Add click and stay
        // so.
        dialog->reject();
    });
    choose(scan, "monitor1(1)");
    ASSERT_TRUE(seen);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"one.txt", "three.txt"}));
    QStringList registered = rows("ObjectContainer = 'Home\\Scanned\\' AND ObjectType = 'Electronic Files'");
    registered.sort();
    EXPECT_EQ(registered, (QStringList{"one.txt", "three.txt"}));
    // The scan ran again: only the file left unregistered is listed.
    EXPECT_EQ(listedNames(scan), QStringList{"two.txt"});
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::ScanCommand);
    expectMessages({});
}

TEST_F(MainScan, RegisterOfFilesRegisteredMeanwhileOpensNoDialogAndDoesNotScanAgain) {
    put("b/scan/one.txt");
    ScanDirs& scan = openScan("Home\\Scanned\\");
    scan.cmbDestDir->addItem(path("b/scan"));
    scan.cmbDestDir->setCurrentIndex(scan.cmbDestDir->count() - 1);
    scan.Scan_Click();
    ASSERT_EQ(scan.model().rowCount(), 1);
    // Registered after the scan listed it, so the list is now out of date and the command has to
    // look at the database again.
    addObject(db, 40, "one.txt", "Home\\Scanned\\", "Electronic Files",
              {{"FilePath", storedOf(path("b/scan/one.txt"))}, {"Type", "Document"}});
    select(scan, {"one.txt"});
    // The dialog should not come up, so this watch is still waiting after choose and is deleted by
    // hand. The QPointer turns null if the timer has gone by itself, and deleting null does
    // nothing.
    QPointer<QTimer> watch = klvtest::WhenShown<Register>([](Register* dialog) {
        ADD_FAILURE() << "the Register dialog came up";
        dialog->reject();
    });
    prompt.answer(MsgResult::OK);
    choose(scan, "monitor1(1)");
    delete watch.data();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.question(0).text.contains("one.txt")) << prompt.question(0).text.toStdString();
    // The row stays: no scan ran after the refusal.
    EXPECT_EQ(listedNames(scan), QStringList{"one.txt"});
}

TEST_F(MainScan, PropertiesShowsTheValidatedRowNotTheExplorersSelection) {
    addGoneFiles();
    ScanDirs& scan = openScan("Home\\Scanned\\");
    selectInExplorer(31);
    validate(scan);
    select(scan, {"lost.txt"});
    QString shownName;
    // The zero timer fires in the dialog's own event loop, while choose is still waiting for the
    // dialog to close.
    QTimer::singleShot(0, [&] {
        Properties* dialog = Properties::current();
        ASSERT_TRUE(dialog);
        shownName = Child<QLineEdit>(*dialog, "ObjectName")->text();
        QTest::mouseClick(Child<QPushButton>(*dialog, "Cancel"), Qt::LeftButton);
    });
    // The dialog says the file is gone, as it does for any missing file it shows.
    prompt.answer(MsgResult::OK);
    choose(scan, "mnu_validate(1)");
    EXPECT_EQ(shownName, "lost.txt");
    // The first message comes from the validation, the second from the Properties dialog, and its
    // path again shows which row was taken.
    expectMessages(
        {"Files listed are not present and cannot be restored\r\nProperties Dialog can be used to "
         "re-associate another file.",
         path("b/v/lost.txt") +
             " has either been moved or deleted. There is no restorable version of this file. You "
             "can register another file with this entry by selecting another file in the "
             "'Electronic files' Tab."});
    EXPECT_FALSE(Properties::current());
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::ScanCommand);
    // The command is over: the window is back on its first tab.
    EXPECT_EQ(scan.TabStrip1->currentIndex(), 0);
}

TEST_F(MainScan, DeleteRemovesTheValidatedRowNotTheExplorersAndEmptiesTheClipboard) {
    addGoneFiles();
    ScanDirs& scan = openScan("Home\\Scanned\\");
    // The explorer is on lost.txt and the scan list on gone.txt, so the name that survives shows
    // which selection was used.
    selectInExplorer(32);
    validate(scan);
    select(scan, {"gone.txt"});
    // Set beforehand, so that finding it false afterwards proves that the deletion cleared it.
    appstate().ClipboardFull = true;
    bool seen = false;
    klvtest::WhenShown<Delete>([&](Delete* d) {
        seen = true;
        QTest::mouseClick(Child<QPushButton>(*d, "Command1"), Qt::LeftButton);
    });
    choose(scan, "mnu_validate(2)");
    EXPECT_TRUE(seen);
    EXPECT_EQ(rows("ObjectContainer = 'Home\\Scanned\\'"), QStringList{"lost.txt"});
    EXPECT_EQ(listedNames(scan), QStringList{"lost.txt"});  // the deleted item's row is gone at once
    EXPECT_FALSE(appstate().ClipboardFull);
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::ScanCommand);
}
