// The main window's item commands driven on a selection in the explorer: Open from the pop-up
// menu, Add to QuickLinks from the pop-up and the Edit menu, the compress and decompress groups,
// the pop-up's enabled commands over rows and off them, rows whose items went meanwhile, and
// the Properties dialog opened over a row.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../../explorer/ExplorerFixture.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/shell/ItemListCommands.h"
#include "platform/dao/Recordset.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/RecordingLauncher.h"
#include "support/ShownMainWindow.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Clicks rows in a connected main window's explorer list, triggers menu actions by object name and
// checks what they leave in the database, on disk, in the launcher and among the messages. SetUp
// gives every MainItems test a new window on the same catalogue file, showing Home\Letters\. A
// test then selects through click(), which finds its row through at(), and reads stored fields
// through current(). The one test outside the fixture checks the choice of a list by bit mask and
// needs no window.
class MainItems : public explorertest::OpeningFixture {
protected:
    // The fixture's database is closed before the window opens the same file. The explorer is
    // asserted before it is dereferenced; a fatal failure here makes the framework skip the test
    // body.
    void SetUp() override {
        OpeningFixture::SetUp();
        CloseCurrentDatabase();
        window = klvtest::ShownMainWindow(file);
        ASSERT_TRUE(window->explorer(false));
        list = klvtest::Child<QTreeView>(*window->explorer(false), "List1");
        showFolder("Home\\Letters\\");
    }
    // The window goes first, while what the base fixture set up is still there for its destructor.
    void TearDown() override {
        window.reset();
        OpeningFixture::TearDown();
    }
    QAction* action(const char* name) { return klvtest::Child<QAction>(*window, name); }
    ExplorerState& state() { return window->explorer(false)->state(); }
    // Pending events run after the switch, so that updates the list has queued are done before a
    // test measures or clicks its rows.
    void showFolder(const QString& key) {
        state().ShowFolder(key);
        QCoreApplication::processEvents();
    }
    // Compares the text of column 0 and returns the centre of the first matching row in viewport
    // coordinates, which a click on the viewport needs. Without a match it records a failure and
    // returns the null point, so the test carries on.
    QPoint at(const QString& text) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == text)
                return list->visualRect(list->model()->index(r, 0)).center();
        ADD_FAILURE() << "no row " << text.toStdString();
        return {};
    }
    void click(const QString& text, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list->viewport(), button, {}, at(text));
        QCoreApplication::processEvents();
    }
    // A null field comes back as "<null>", which keeps it apart from a field holding empty text.
    QString favourite(qint32 id) {
        const QVariant v = QueryObjectByID(current(), id)->Field("Favourite");
        return v.isNull() ? "<null>" : v.toString();
    }
    // The fixture's connection was closed by the connect: the one open now.
    dao::DatabasePtr current() { return OpenKlvDatabase(file); }
    // Lists the document under whatever suffixes it has at the moment. Comparing the whole list
    // therefore also proves that the file a command replaced is gone.
    QStringList files() const { return QDir(dir.path()).entryList({"report.*"}, QDir::Files, QDir::Name); }

    std::unique_ptr<FrmMain> window;
    QTreeView* list = nullptr;
};

}  // namespace

TEST(ItemListChoice, TheFirstOpenListOfTheCommandsOrderWins) {
    // The first argument is the mask of open lists, the second the order of preference. With 1 | 4
    // | 8 and the order 2, 4, 8, 1, bit 2 is not set and 4 is, so 4 wins; a mask of 0 matches
    // nothing and gives 0.
    EXPECT_EQ(ChooseItemList(1 | 2 | 4 | 8, {2, 4, 8, 1}), 2);
    EXPECT_EQ(ChooseItemList(1 | 4 | 8, {2, 4, 8, 1}), 4);
    EXPECT_EQ(ChooseItemList(1 | 8, {2, 4, 1}), 1) << "the scan window is never the compress commands' list";
    EXPECT_EQ(ChooseItemList(2 | 4, {4, 2, 1}), 4);
    EXPECT_EQ(ChooseItemList(0, {2, 4, 8, 1}), 0);
}

TEST_F(MainItems, ThePopUpOffersOpenOverADocumentAndOpensIt) {
    QMenu* popup = window->popupMenu("right1");
    // Three pixels above the viewport's bottom edge lies below the last row, so the click hits no
    // item. The pop-up must still appear, with its item commands disabled.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(10, list->viewport()->height() - 3));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(action("r1(1)")->isEnabled()) << "nothing selected off the rows";
    EXPECT_FALSE(action("r1(28)")->isEnabled());
    popup->hide();

    click("Report", Qt::RightButton);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(action("r1(1)")->isEnabled());
    EXPECT_TRUE(action("r1(2)")->isEnabled());
    EXPECT_TRUE(action("r1(28)")->isEnabled());
    EXPECT_TRUE(action("r1(22)")->isEnabled()) << "the Properties dialog";
    popup->hide();
    // The spy is attached before the trigger, because it records just the signals emitted after
    // its construction.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    action("r1(1)")->trigger();
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl::fromLocalFile(path("report.DOC"))});
    // The desktop took it: the row's stamp is news the list follows in place, the row still chosen.
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.at(0).at(0).value<QList<qint32>>(), QList<qint32>{10});
    EXPECT_EQ(state().selectedObjectIds(), QList<qint32>{10});
    expectMessages({});

    // Over a folder row Open has nothing to open.
    click("2004", Qt::RightButton);
    EXPECT_FALSE(action("r1(1)")->isEnabled());
    popup->hide();
}

TEST_F(MainItems, AddToQuickLinksMarksTheMasterFromThePopUpAndTheRowFromTheEditMenu) {
    showFolder("Home\\bills\\");
    click("Report");
    ASSERT_EQ(state().selectedObjectIds(), QList<qint32>{14});
    action("r1(2)")->trigger();
    EXPECT_EQ(favourite(10), "Yes");
    EXPECT_EQ(favourite(14), "<null>");
    action("editfavs")->trigger();
    EXPECT_EQ(favourite(14), "Yes");

    // Folder rows are passed over.
    showFolder("Home\\Letters\\");
    click("2004");
    action("editfavs")->trigger();
    EXPECT_EQ(favourite(5), "<null>");
    expectMessages({});
}

TEST_F(MainItems, TheCompressAndDecompressGroupsWorkOnTheSelectedDocument) {
    click("Report");
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    action("r1(28)")->trigger();
    EXPECT_EQ(files(), QStringList{"report.DOC.klc"});
    // The lists hear of it, so the row follows without F5.
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.at(0).at(0).value<QList<qint32>>(), QList<qint32>({10}));
    EXPECT_EQ(news.at(0).at(1).value<ItemChange>(), ItemChange::Changed);
    // The row is clicked again before the next command, so each step starts from a known selection
    // whatever the refresh did to the last one.
    click("Report");
    action("mnutool_decompress(0)")->trigger();
    EXPECT_EQ(files(), QStringList{"report.DOC"});

    click("Report");
    // The password is queued before trigger(), since the command asks for it before returning.
    // This compress entry leaves both suffixes, .klc.kle, and r1(33) with the same password takes
    // both off again.
    prompt.answerText("password1");
    action("mnutool_compress(2)")->trigger();
    EXPECT_EQ(files(), QStringList{"report.DOC.klc.kle"});
    click("Report");
    prompt.answerText("password1");
    action("r1(33)")->trigger();
    EXPECT_EQ(files(), QStringList{"report.DOC"});
    EXPECT_EQ(readAll(path("report.DOC")), QByteArray("doc"));
    EXPECT_TRUE(QueryObjectByID(current(), 10)->Field("LastAccessed").isValid());
    expectMessages({});
}

TEST_F(MainItems, ARowWhoseItemWentIsNamedAndNothingIsDone) {
    click("Report");
    // The record is deleted by SQL and not by a window command, so the row is still there and
    // selected when the commands run.
    current()->Execute("DELETE * FROM Object WHERE ObjectID = 10");
    for (const char* command : {"r1(1)", "r1(28)", "r1(2)"}) {
        SCOPED_TRACE(command);
        // Clearing drops what the previous command left behind, so the single expected message
        // belongs to the command named in the trace.
        prompt.clear();
        prompt.answer(MsgResult::OK);
        action(command)->trigger();
        expectMessages({"Item: 'Report' does not exist."});
    }
    EXPECT_EQ(files(), QStringList{"report.DOC"});
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(MainItems, PropertiesOpensTheDialogForTheSelectedRowAndTheRowFollowsItsEdits) {
    click("Zebra note");
    ASSERT_TRUE(action("mnutool_properties")->isEnabled());
    QString shownName;
    // The timer is armed before trigger(), which does not return until the dialog closes; it fires
    // inside the dialog's own event loop. The locals captured by reference are still alive then.
    QTimer::singleShot(0, [&] {
        Properties* dialog = Properties::current();
        ASSERT_TRUE(dialog);
        QLineEdit* name = klvtest::Child<QLineEdit>(*dialog, "ObjectName");
        shownName = name->text();
        name->setText("Yak note");
        // Apply stores the new name and Cancel afterwards just closes the dialog, so the database
        // must hold "Yak note" although the dialog ended with Cancel.
        QTest::mouseClick(klvtest::Child<QPushButton>(*dialog, "Apply"), Qt::LeftButton);
        QTest::mouseClick(klvtest::Child<QPushButton>(*dialog, "Cancel"), Qt::LeftButton);
    });
    action("mnutool_properties")->trigger();
    EXPECT_FALSE(Properties::current());
    EXPECT_EQ(shownName, "Zebra note");
    EXPECT_EQ(QueryObjectByID(current(), 11)->Field("ObjectName").toString(), "Yak note");
    QCoreApplication::processEvents();
    EXPECT_NE(at("Yak note"), QPoint()) << "the explorer's row shows the new name";
    expectMessages({});
}

TEST_F(MainItems, ScanOpensTheScanWindowWithEveryMenuEntryWired) {
    action("mnutool_scan")->trigger();
    auto* scan = window->findChild<ScanDirs*>();
    ASSERT_TRUE(scan);
    EXPECT_TRUE(scan->isVisible());
    EXPECT_TRUE(scan->isModal());
    // A property that was never set reads as false, so an action passes unless it carries the mark
    // with a true value.
    for (const char* wired :
         {"monitor1(1)", "monitor1(4)", "monitor1(5)", "monitor1(7)", "refresh1(1)", "refresh1(2)",
          "refresh1(4)", "refresh1(6)", "mnu_validate(1)", "mnu_validate(2)"})
        EXPECT_FALSE(action(wired)->property("klvUnavailable").toBool()) << wired;
    action("monitor1(7)")->trigger();
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::ScanCommand);
    QTest::keyClick(scan, Qt::Key_Escape);
    EXPECT_FALSE(scan->isVisible());
}
