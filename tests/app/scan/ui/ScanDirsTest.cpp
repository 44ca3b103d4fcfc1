// The scan window driven as a user drives it: scans, the list, its menus, renaming, validation.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "../ScanFixture.h"
#include "app/scan/ui/ScanDirs.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/StalledShare.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Tests write files under the fixture's directory, open the window with open(), point it at a
// folder with scanFolder() and then press its buttons or call its slots. Questions are answered
// from the scripted prompt, so an answer has to be queued before the action that raises the
// question.
class ScanDirsTest : public scantest::ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        // LastScanFolder() hands out a reference to a value that outlives a window, so it is
        // emptied here to keep an earlier test's folder out of this one.
        LastScanFolder().clear();
        // The window is opened on "Cab\\" and the tests register their files there. The id 900
        // stays clear of the small ids they use.
        addObject(db, 900, "Cab", QVariant(), "Cabinet", {{"Type", "Cabinet"}});
        // The main window's menus, as it hands them over; Migrate and Archive wait for their windows.
        for (const char* n : {"monitor1(1)", "monitor1(4)", "monitor1(5)", "monitor1(7)"})
            newMenu.addAction(n)->setObjectName(n);
        for (const char* n : {"refresh1(1)", "refresh1(2)", "refresh1(4)", "refresh1(6)"})
            modifiedMenu.addAction(n)->setObjectName(n);
        // Picks the first two actions by position, refresh1(1) and refresh1(2), so the order of
        // the names above matters. The popup test expects these two to stay disabled even after
        // rows were selected.
        for (int i : {0, 1}) modifiedMenu.actions().at(i)->setProperty("klvUnavailable", true);
        for (const char* n : {"mnu_validate(1)", "mnu_validate(2)"})
            validateMenu.addAction(n)->setObjectName(n);
    }
    void TearDown() override {
        // The window goes before the base class releases the catalogue. A test that deleted its
        // window itself has set w to null, which makes this a no-op.
        delete w;
        ScanFixture::TearDown();
    }
    // The window's press meets stalled, a share that stops answering: the window stays served, its
    // own cancel ends the wait at once with the one message, the window open and idle after it,
    // and the window made no call on the share's files.
    void expectCancelEndsTheWait(QPushButton* cancel, const QString& stalled,
                                 const std::function<void()>& press, const QString& message) {
        // Answer and click are both arranged before press(), because press() returns only once the
        // wait is over. The click arrives 700 ms later from a timer, so it gets through only if
        // the window still handles events while it waits.
        prompt.answer(MsgResult::OK);
        QTimer::singleShot(700, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        klvtest::StalledShare share(stalled);
        press();
        share.expectEndedAtOnceWithTheWindowServed();
        // At least one held call proves that the work really reached the stalled share. Without
        // this check, a run that ended before touching it would pass as well.
        EXPECT_GE(share.disk.held(), 1);
        expectMessages({message});
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isBusy());
        // Lets the held calls go, then checks that the reads have come back, so that none is still
        // under way when the share object and the test's files are taken down.
        share.disk.answer();
        EXPECT_TRUE(klvtest::ReadsReturned());
    }
    // Stores the new window in w without deleting a former one, so a test that wants a second
    // window deletes w first. The menus are passed by address and stay members of the fixture,
    // which is why TearDown() deletes the window before they go.
    ScanDirs& open() {
        w = new ScanDirs("Cab\\");
        w->setPopupMenus(&newMenu, &modifiedMenu, &validateMenu);
        w->show();
        return *w;
    }
    // Only chooses the folder; the test starts the scan itself. The entry is appended even if the
    // box already holds the same text, and count() - 1 selects the one just added.
    void scanFolder(const QString& folder) {
        LastScanFolder() = folder;
        w->cmbDestDir->addItem(folder);
        w->cmbDestDir->setCurrentIndex(w->cmbDestDir->count() - 1);
    }
    // Names come in the model's current row order, so tests that do not care about order sort the
    // result before comparing.
    QStringList names() const {
        QStringList out;
        for (int r = 0; r < w->model().rowCount(); ++r) out.append(w->model().nameAt(r));
        return out;
    }
    // A name that no action carries gives false, just as a disabled action does, so the names
    // asked for must match those set in SetUp().
    bool enabled(QMenu& m, const char* name) {
        for (QAction* a : m.actions())
            if (a->objectName() == name) return a->isEnabled();
        return false;
    }
    ScanDirs* w = nullptr;
    QMenu newMenu, modifiedMenu, validateMenu;
};

TEST_F(ScanDirsTest, OpensWithoutTheListAndTheFirstScanShowsItOnEveryTab) {
    writeFile("docs/a.txt");
    writeFile("docs/b.doc");
    ScanDirs& s = open();
    EXPECT_EQ(s.windowTitle(), "Find new/modified files ...");
    EXPECT_FALSE(s.list()->isVisible());
    // The height without the list is taken before the scan. Afterwards the window must have grown
    // by more than 200 pixels, and that expanded height must survive both a change of tab and a
    // resize.
    const int collapsed = s.height();
    scanFolder(at("docs"));
    QTest::mouseClick(s.Scan, Qt::LeftButton);
    EXPECT_EQ(s.listOwner(), ListOwner::Look);
    EXPECT_TRUE(s.list()->isVisible());
    EXPECT_GT(s.height(), collapsed + 200);
    const int expanded = s.height();
    s.TabStrip1->setCurrentIndex(2);
    EXPECT_EQ(s.height(), expanded);
    s.resize(s.width(), expanded + 100);  // the lower edge snaps back
    EXPECT_EQ(s.height(), expanded);
    QStringList n = names();
    n.sort();
    EXPECT_EQ(n, QStringList({"a.txt", "b.doc"}));
    EXPECT_EQ(s.model().headerData(1, Qt::Horizontal).toString(), "Path");
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(ScanDirsTest, AnEmptyScanSaysSoAndTheFolderIsRememberedForTheNextWindow) {
    QDir().mkpath(at("empty"));
    ScanDirs& s = open();
    scanFolder(at("empty"));
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(s.Scan, Qt::LeftButton);
    expectMessages({"There are no file(s) in " + at("empty") + "."});
    // open() overwrites w, so the first window is deleted here. The second one is built from
    // scratch and can know the folder only from what was remembered outside the window.
    delete w;
    w = nullptr;
    ScanDirs& again = open();
    EXPECT_EQ(again.cmbDestDir->currentText(), at("empty"));
    // Index 0 together with a count of 1 shows that the folder is listed a single time, although
    // it was both scanned and remembered.
    EXPECT_EQ(again.cmbDestDir->findText(at("empty")), 0);  // once, from table ScanDirs
    EXPECT_EQ(again.cmbDestDir->count(), 1);
}

// A folder typed into the box is scanned, joins the list and is remembered; an empty box or a
// text that names no folder is told, and nothing is scanned or recorded.
TEST_F(ScanDirsTest, ATypedFolderIsScannedAndNoneOrAWrongOneIsTold) {
    writeFile("typed/a.txt");
    // The remembered folder holds a file of its own, so a scan that wrongly fell back to it would
    // show b.txt in the list.
    writeFile("other/b.txt");
    struct Case {
        QString typed;
        QStringList messages;
        QStringList listed;
    };
    // Only the first case is scanned, and its trailing slash must be gone from the remembered and
    // shown path. Blank text counts as empty, a file does not count as a folder, and the bare
    // relative name "typed" is refused.
    const Case cases[] = {
        {at("typed") + "/", {}, {"a.txt"}},
        {"", {"Select directory to search in."}, {}},
        {"   ", {"Select directory to search in."}, {}},
        {at("nowhere"), {"Directory: " + at("nowhere") + " was not found."}, {}},
        {at("typed/a.txt"), {"Directory: " + at("typed/a.txt") + " was not found."}, {}},
        {"typed", {"Directory: typed was not found."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        LastScanFolder() = at("other");
        ScanDirs& s = open();
        const int entries = s.cmbDestDir->count();
        s.cmbDestDir->setEditText(c.typed);
        prompt.clear();
        // One OK is queued for each expected message, so the cases without a message leave the
        // prompt with no answer.
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        QTest::mouseClick(s.Scan, Qt::LeftButton);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        EXPECT_EQ(names(), c.listed);
        if (c.listed.isEmpty()) {
            EXPECT_EQ(s.listOwner(), ListOwner::None);
            EXPECT_EQ(LastScanFolder(), at("other"));
            EXPECT_EQ(s.cmbDestDir->count(), entries);
        } else {
            EXPECT_EQ(LastScanFolder(), at("typed"));
            EXPECT_EQ(s.cmbDestDir->currentText(), at("typed"));
            // The new folder must be appended at the end: with one entry before the click, at
            // index 0, the typed folder is found at index 1.
            EXPECT_EQ(s.cmbDestDir->findText(at("typed")), entries);
        }
        delete w;
        w = nullptr;
    }
    // The typed folder was recorded: the next window lists it.
    ScanDirs& again = open();
    EXPECT_GE(again.cmbDestDir->findText(at("typed")), 0);
    // findText() gives -1 for a text that is not in the box, so a negative result means the
    // refused folder was not recorded.
    EXPECT_LT(again.cmbDestDir->findText(at("nowhere")), 0);
}

TEST_F(ScanDirsTest, PopupItemsFollowTheSelectionAndAbsentCommandsStayOff) {
    writeFile("docs/a.txt");
    ScanDirs& s = open();
    scanFolder(at("docs"));
    s.Scan_Click();
    QMenu* shown = nullptr;
    QObject::connect(&s, &ScanDirs::popupShown, [&](QMenu* m) { shown = m; });
    const QPoint inList = s.list()->visualRect(s.model().index(0, 0)).center();
    // The signal is emitted directly, with no mouse press that would select the row. With nothing
    // selected, the three commands checked below must be off while monitor1(7) stays on.
    emit s.list()->customContextMenuRequested(inList);
    ASSERT_EQ(shown, &newMenu);
    newMenu.hide();
    EXPECT_TRUE(enabled(newMenu, "monitor1(7)"));
    for (const char* n : {"monitor1(1)", "monitor1(4)", "monitor1(5)"})
        EXPECT_FALSE(enabled(newMenu, n)) << n;
    s.list()->selectAll();
    emit s.list()->customContextMenuRequested(inList);
    newMenu.hide();
    for (const char* n : {"monitor1(1)", "monitor1(4)", "monitor1(5)"}) EXPECT_TRUE(enabled(newMenu, n)) << n;
    // The radio button decides which menu pops up: the same request now has to bring modifiedMenu
    // instead of newMenu.
    s.Modified->setChecked(true);
    emit s.list()->customContextMenuRequested(inList);
    ASSERT_EQ(shown, &modifiedMenu);
    modifiedMenu.hide();
    for (const char* n : {"refresh1(1)", "refresh1(2)"}) EXPECT_FALSE(enabled(modifiedMenu, n)) << n;
    for (const char* n : {"refresh1(4)", "refresh1(6)"}) EXPECT_TRUE(enabled(modifiedMenu, n)) << n;
}

TEST_F(ScanDirsTest, ExcludeTypeTakesEveryCaseAndFiltersTheNextScan) {
    for (const char* f : {"docs/a.doc", "docs/b.DOC", "docs/c.txt", "docs/d"}) writeFile(f);
    ScanDirs& s = open();
    scanFolder(at("docs"));
    s.Scan_Click();
    // Only the row of a.doc is selected, yet b.DOC must leave the list too. The file without an
    // extension must stay.
    const int row = int(names().indexOf("a.doc"));
    s.list()->selectionModel()->select(s.model().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    s.ScanDirsExcludeFiles();
    QStringList n = names();
    n.sort();
    EXPECT_EQ(n, QStringList({"c.txt", "d"}));
    // A third spelling, created after the exclusion, shows that the next scan applies the excluded
    // type itself and does not merely keep the old rows hidden.
    writeFile("docs/e.Doc");
    s.Scan_Click();
    n = names();
    n.sort();
    EXPECT_EQ(n, QStringList({"c.txt", "d"}));
}

TEST_F(ScanDirsTest, RenamingInPlaceRenamesTheFileInItsSubFolderRefusesSilentlyAndTellsAFailure) {
    writeFile("docs/sub/a.txt");
    writeFile("docs/sub/taken.txt");
    ScanDirs& s = open();
    s.SubFolders->setChecked(true);
    scanFolder(at("docs"));
    s.Scan_Click();
    const int row = int(names().indexOf("a.txt"));
    ASSERT_GE(row, 0);
    // The name belongs to a file in the same folder, so the row must keep its old name. The next
    // attempt contains a path and would move the file out of its folder; it is refused as well,
    // both without a message.
    s.model().setData(s.model().index(row, 0), "taken.txt");
    EXPECT_EQ(s.model().row(row).name, "a.txt");
    s.model().setData(s.model().index(row, 0), "../up.txt");
    EXPECT_TRUE(QFile::exists(at("docs/sub/a.txt")));
    s.model().setData(s.model().index(row, 0), "b.txt");
    EXPECT_EQ(s.model().row(row).name, "b.txt");
    EXPECT_EQ(s.model().row(row).path, at("docs/sub/b.txt"));
    EXPECT_TRUE(QFile::exists(at("docs/sub/b.txt")));
    EXPECT_EQ(readAll(at("docs/sub/taken.txt")), "content");
    EXPECT_TRUE(prompt.questions().isEmpty());

    // A rename the system refuses is told, and the file stays as it was.
    prompt.answer(MsgResult::OK);
    // Common Linux file systems limit a name to 255 bytes, so 300 letters pass as a plain name but
    // fail in the rename itself. Only the start of the message is compared, because the error
    // number and text depend on the system.
    s.model().setData(s.model().index(row, 0), QString(300, QLatin1Char('n')));
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith("b.txt could not be renamed: Error #"))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(s.model().row(row).name, "b.txt");
    EXPECT_EQ(readAll(at("docs/sub/b.txt")), "content");
}

TEST_F(ScanDirsTest, CancelStopsAScanAndClosingDuringOneClosesOnceItStopped) {
    for (int i = 0; i < 50; ++i) writeFile(QString("docs/d%1/f.txt").arg(i));
    ScanDirs& s = open();
    s.SubFolders->setChecked(true);
    scanFolder(at("docs"));
    // A timer of zero fires when events are next handled, which happens inside Scan_Click(), so
    // the click lands while the scan runs. Fewer than 50 rows then shows that it stopped early.
    QTimer::singleShot(0, s.Cancel, [&] { QTest::mouseClick(s.Cancel, Qt::LeftButton); });
    s.Scan_Click();
    EXPECT_TRUE(s.isVisible());
    EXPECT_FALSE(s.isBusy());
    EXPECT_LT(s.model().rowCount(), 50);
    EXPECT_TRUE(prompt.questions().isEmpty());  // a stopped scan does not say it found nothing

    // The close request also arrives in mid-scan. The window must be hidden by the time
    // Scan_Click() returns, but the object must still exist, since it is read here and deleted in
    // TearDown().
    QTimer::singleShot(0, &s, [&] { s.close(); });
    s.Scan_Click();
    EXPECT_FALSE(s.isVisible());
}

TEST_F(ScanDirsTest, ValidationListsMissingFilesAndADoubleClickOpensNothing) {
    registerFile(1, stored(at("v/missing.txt")), {}, "Cab\\");
    registerFile(2, stored(writeFile("v/here.txt")), {}, "Cab\\");
    // Kept beside the catalogue and gone: missing there, on no other medium to load.
    registerFile(3, "v/gone-beside.txt", {}, "Cab\\");
    ScanDirs& s = open();
    s.TabStrip1->setCurrentIndex(1);
    ASSERT_TRUE(s.Folders->currentIndex().isValid());
    prompt.answer(MsgResult::OK);
    QStringList onWindow;
    {
        // The watch covers just the click, so the test's own file access stays out of it. Calls
        // are kept as text, so a failure prints the operation and the path.
        klvtest::DiskCalls disk(at("v"));
        QTest::mouseClick(s.cmdStartValidation, Qt::LeftButton);
        for (const klvtest::DiskCalls::Call& c : disk.onWindowThread()) onWindow << c.op + " " + c.path;
    }
    EXPECT_EQ(onWindow, QStringList{});
    expectMessages(
        {"Files listed are not present and cannot be restored\r\nProperties Dialog can be used to "
         "re-associate another file."});
    EXPECT_EQ(s.listOwner(), ListOwner::ValidateDb);
    ASSERT_EQ(s.model().rowCount(), 2);
    // The key is "O:" followed by the object's id. Item 2 has its file on disk and gets no row, so
    // the second row belongs to item 3.
    EXPECT_EQ(s.model().row(0).key, "O:1");
    EXPECT_EQ(s.model().row(0).third, at("v/missing.txt"));
    EXPECT_EQ(s.model().row(1).key, "O:3");
    // The item was registered with the relative path "v/gone-beside.txt"; the list shows it
    // resolved against the catalogue's folder.
    EXPECT_EQ(s.model().row(1).third, at("v/gone-beside.txt"));
    EXPECT_EQ(s.model().headerData(1, Qt::Horizontal).toString(), "Location");
    EXPECT_EQ(s.list()->toolTip(),
              "List of items with invalid file paths.  Files have either moved or have been deleted.");
    s.list()->selectAll();
    emit s.list()->doubleClicked(s.model().index(0, 0));  // nothing opens, nothing is asked
    s.menuCommandFinished();
    EXPECT_EQ(s.TabStrip1->currentIndex(), 0);
    EXPECT_EQ(s.model().rowCount(), 2);
}

TEST_F(ScanDirsTest, AValidationListDropsADeletedItemsRowAtOnce) {
    for (int id = 1; id <= 4; ++id) registerFile(id, stored(at(QString("v/m%1.txt").arg(id))), {}, "Cab\\");
    ScanDirs& s = open();
    s.TabStrip1->setCurrentIndex(1);
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(s.cmdStartValidation, Qt::LeftButton);
    ASSERT_EQ(names(), QStringList({"m1.txt", "m2.txt", "m3.txt", "m4.txt"}));
    // Row 3 is m4.txt. It stays selected through the cases below, to show that the selection
    // follows the item when rows above it are removed.
    s.list()->selectionModel()->select(s.model().index(3, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString shown = dbstate().CurrentDbPath;
    // The cases run in order on one list, so each result builds on the one before. The first three
    // must change nothing: a change that is no removal, an id not listed, and a removal in another
    // catalogue. Then {3, 2} leaves m1.txt and m4.txt, and {1, 4} empties the list.
    const struct {
        QList<qint32> ids;
        ItemChange what;
        bool otherDatabase;
        QStringList left;
    } news[] = {
        {{1}, ItemChange::Changed, false, {"m1.txt", "m2.txt", "m3.txt", "m4.txt"}},
        {{99}, ItemChange::Removed, false, {"m1.txt", "m2.txt", "m3.txt", "m4.txt"}},
        {{1}, ItemChange::Removed, true, {"m1.txt", "m2.txt", "m3.txt", "m4.txt"}},
        {{3, 2}, ItemChange::Removed, false, {"m1.txt", "m4.txt"}},
        {{1, 4}, ItemChange::Removed, false, {}},
    };
    for (const auto& n : news) {
        // The other path is in place only during the announcement and is put back at once, so the
        // next case again speaks for the catalogue the window shows.
        if (n.otherDatabase) dbstate().CurrentDbPath = at("other.klv");
        AnnounceObjects(n.ids, n.what);
        dbstate().CurrentDbPath = shown;
        EXPECT_EQ(names(), n.left) << n.ids.first();
        // Two rows are left only after items 2 and 3 went. m4.txt has then moved from row 3 to row
        // 1, and the selection must have moved with it.
        if (n.left.size() == 2) {
            ASSERT_EQ(s.list()->selectionModel()->selectedRows().size(), 1);
            EXPECT_EQ(s.list()->selectionModel()->selectedRows().first().row(), 1);  // m4.txt, still chosen
        }
    }

    // A scan's rows name files, which a deleted item leaves where they are.
    const QDateTime old = scantest::Past();
    // The file is written now but recorded with a time three days back, so the scan for modified
    // files lists it.
    registerFile(5, stored(writeFile("docs/changed.txt")), old, "Cab\\");
    s.Modified->setChecked(true);
    scanFolder(at("docs"));
    s.Scan_Click();
    ASSERT_EQ(names(), QStringList({"changed.txt"}));
    AnnounceObjects({5}, ItemChange::Removed);
    EXPECT_EQ(names(), QStringList({"changed.txt"}));
}

TEST_F(ScanDirsTest, ColumnClicksSortAsTextAndFlip) {
    for (const char* f : {"docs/b.txt", "docs/a.txt", "docs/c.txt"}) writeFile(f);
    ScanDirs& s = open();
    scanFolder(at("docs"));
    s.Scan_Click();
    // A point five pixels inside the first column's header. The first click sorts upwards, the
    // second on the same spot reverses the order.
    const int x = s.list()->header()->sectionViewportPosition(0) + 5;
    QTest::mouseClick(s.list()->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt"}));
    QTest::mouseClick(s.list()->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(names(), QStringList({"c.txt", "b.txt", "a.txt"}));
}

}  // namespace

// A scan reaches a folder on a share that stops answering: the window stays served while the walk
// waits, and its own Cancel ends the wait at once with the one message; the window made no call
// on the share's files.
TEST_F(ScanDirsTest, TheWindowsCancelEndsAScanWaitingForAShareThatStopsAnswering) {
    writeFile("docs/deep/a.txt");
    ScanDirs& s = open();
    // The stalled folder lies one level below the scanned one, so the walk reaches it only with
    // sub folders switched on. The message still names the scanned folder, docs.
    s.SubFolders->setChecked(true);
    scanFolder(at("docs"));
    expectCancelEndsTheWait(
        s.Cancel, at("docs/deep"), [&] { s.Scan_Click(); }, at("docs") + ": the disk did not answer");
}

// Validation reaches a document on a share that stops answering: the window stays served, and its
// own Cancel ends the wait at once with the one message naming the document.
TEST_F(ScanDirsTest, TheWindowsCancelEndsAValidationWaitingForAShareThatStopsAnswering) {
    // The document does exist, so what the test meets is the share's silence and not a missing
    // file.
    registerFile(1, stored(writeFile("share/x.txt")), {}, "Cab\\");
    ScanDirs& s = open();
    s.TabStrip1->setCurrentIndex(1);
    expectCancelEndsTheWait(
        s.cmdCancel, at("share"), [&] { QTest::mouseClick(s.cmdStartValidation, Qt::LeftButton); },
        at("share/x.txt") + ": the disk did not answer");
}
