// The window never waits on a disk: during a scripted run of the commands that reach a document, a
// medium or a destination, every file-system call on the medium's files (documents, its label
// file, a new document's folder, a catalogue published there) is recorded with its thread, at the
// C library's door, and none is made on the window's thread.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <thread>

#include "../../registration/RegistrationFixture.h"
#include "app/archive/publish/ui/Export.h"
#include "app/database/DbHost.h"
#include "app/database/dbclass.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/ItemListModel.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/properties/ui/Properties.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/frmNewDocument.h"
#include "app/scan/ui/ScanDirs.h"
#include "app/storage/files/WatchedRead.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/run/SyncRun.h"
#include "app/sync/ui/FrmSync.h"
#include "platform/dao/DBEngine.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/DocumentLooks.h"
#include "support/Modal.h"
#include "support/RecordingHost.h"
#include "support/RecordingLauncher.h"
#include "support/ShownMainWindow.h"
#include "support/StalledShare.h"
#include "support/TurnReadClock.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

class WindowOffTheDisk : public registrationtest::RegistrationFixture {
protected:
    void SetUp() override {
        RegistrationFixture::SetUp();
        // The report lies on medium b, which carries a label file; so do a prototype and a
        // folder to scan. The report was archived and restored: its row shows "R(" once its
        // document is found.
        const QString report = storedOf(put("b/report.DOC", "doc"));
        db->Execute("UPDATE Object SET FilePath = '" + report +
                    "', VolName = 'VOLB', Label = 'Shelf B', Status = 14, Restored = 'Ver2' "
                    "WHERE ObjectID IN (10, 14)");
        addObject(db, 40, "Letter form", "Home\\", "Electronic Files",
                  {{"FilePath", storedOf(put("b/letter.txt", "letter form"))},
                   {"Type", "Text"},
                   {"Arguments", "Yes"}});
        put("b/scan/one.txt");
        db.reset();
        CloseCurrentDatabase();
        launcher = std::make_unique<klvtest::RecordingLauncher>();
        window = klvtest::ShownMainWindow(file);
        db = OpenKlvDatabase(file);
        ASSERT_TRUE(window->explorer(false));
        list = Child<QTreeView>(*window->explorer(false), "List1");
    }
    void TearDown() override {
        window.reset();
        launcher.reset();
        RegistrationFixture::TearDown();
    }
    QAction* action(const char* name) { return Child<QAction>(*window, name); }
    // The "Status" the list shows for the row named text, built now if it was not.
    QString statusOf(const QString& text) {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex i = list->model()->index(r, ItemListModel::Name);
            if (i.data().toString() == text)
                return i.siblingAtColumn(ItemListModel::Status).data().toString();
        }
        ADD_FAILURE() << "no row " << text.toStdString();
        return QString();
    }
    ExplorerState& state() { return window->explorer(false)->state(); }
    void click(const QString& folder, const QString& text) {
        state().ShowFolder(folder);
        QCoreApplication::processEvents();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex i = list->model()->index(r, 0);
            if (i.data().toString() != text) continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
            QCoreApplication::processEvents();
            return;
        }
        ADD_FAILURE() << "no row " << text.toStdString();
    }

    // A new catalogue at path for a synchronization, open, holding the Archive cabinet and its Sync
    // folder as this one does; null when it cannot be opened.
    dao::DatabasePtr newOtherCatalogue(const QString& path) {
        dbclass().createDB(path);
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(path, false, false, DatabaseConnectText());
        if (!other) return other;
        addObject(other, 2, "Archive", QVariant(), "Cabinet");
        addObject(other, 60, "Sync", "Archive\\", "Folder");
        return other;
    }

    std::unique_ptr<FrmMain> window;
    std::unique_ptr<klvtest::RecordingLauncher> launcher;
    QTreeView* list = nullptr;
};

}  // namespace

TEST_F(WindowOffTheDisk, NoCallOnAMediumsFilesIsMadeOnTheWindowsThread) {
    // A note to be published onto the medium it lies on.
    addObject(db, 41, "Note", "Home\\", "Electronic Files",
              {{"FilePath", storedOf(put("b/note.txt", "a note"))}, {"Type", "Text"}});
    ASSERT_TRUE(QDir().mkpath(path("b/pub")));
    klvtest::DiskCalls disk(path("b"));

    // The folder of the restored report listed, its status filled in once the document is found.
    click("Home\\Letters\\", "Report");
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(list->currentIndex().siblingAtColumn(ItemListModel::Status).data().toString(), "AMR(Ver2)P");

    // Open, compress, decompress, encrypt, and open the encrypted document.
    action("r1(1)")->trigger();
    click("Home\\Letters\\", "Report");
    action("r1(28)")->trigger();
    click("Home\\Letters\\", "Report");
    action("mnutool_decompress(0)")->trigger();
    click("Home\\Letters\\", "Report");
    prompt.answerText("password1");
    action("mnutool_compress(1)")->trigger();
    click("Home\\Letters\\", "Report");
    prompt.answerText("password1");
    action("r1(1)")->trigger();
    EXPECT_EQ(launcher->opened.size(), 2);

    // Its properties.
    click("Home\\Letters\\", "Report");
    QTimer::singleShot(0, [] {
        if (Properties* dialog = Properties::current())
            QTest::mouseClick(Child<QPushButton>(*dialog, "Cancel"), Qt::LeftButton);
    });
    action("mnutool_properties")->trigger();

    // A scan of the medium's folder, its list shown with its dates, and a validation.
    state().ShowFolder("Home\\");
    QCoreApplication::processEvents();
    action("mnutool_scan")->trigger();
    auto* scan = window->findChild<ScanDirs*>();
    ASSERT_TRUE(scan);
    scan->cmbDestDir->addItem(path("b/scan"));
    scan->cmbDestDir->setCurrentIndex(scan->cmbDestDir->count() - 1);
    scan->Scan_Click();
    ASSERT_EQ(scan->model().rowCount(), 1);
    // The row's date is read right after it is first asked for, by the view's paint or here:
    // whether the view painted yet is the window system's timing, not the list's.
    const QModelIndex date = scan->model().index(0, 2);
    scan->model().data(date);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scan->model().data(date).toString().isEmpty(); }, 10000));
    scan->TabStrip1->setCurrentIndex(1);
    prompt.answer(MsgResult::OK);
    QTest::mouseClick(scan->cmdStartValidation, Qt::LeftButton);
    QTest::keyClick(scan, Qt::Key_Escape);

    // A new document made from the prototype, its medium's fields filled, and registered.
    bool registered = false;
    klvtest::WhenShown<Register>([&](Register* dialog) {
        klvtest::WhenShown<frmNewDocument>([this](frmNewDocument* chooser) {
            auto* types = Child<QComboBox>(*chooser, "cmbNewDocType");
            types->setCurrentIndex(types->findText("Text"));
            prompt.answerFile(path("b/new.txt"));
            Child<QPushButton>(*chooser, "cmdSelDocDir")->click();
            Child<QPushButton>(*chooser, "cmdOK")->click();
        });
        Child<QPushButton>(*dialog, "cmdENewDocument")->click();
        Child<QLineEdit>(*dialog, "txtELocation")->setText("Home\\");
        Child<QPushButton>(*dialog, "cmdEAdd")->click();
        registered = true;
        dialog->reject();
    });
    action("mnufile_registerspecific(2)")->trigger();
    EXPECT_TRUE(registered);
    EXPECT_EQ(rows("ObjectName = 'new.txt'", "ObjectName"), QStringList{"new.txt"});

    // The note published into a new catalogue on the medium: its document looked for and copied,
    // its copy placed, and the published catalogue's rows written and committed there with its
    // journal.
    click("Home\\", "Note");
    bool published = false;
    klvtest::WhenShown<Export>([&](Export* dialog) {
        dialog->choosePublishDir(path("b/pub"));
        Child<QComboBox>(*dialog, "DBList")->setEditText("Carry");
        Child<QPushButton>(*dialog, "Ok")->click();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && dialog->state() == LongOperationState::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        published = dialog->state() == LongOperationState::Done;
        dialog->close();
    });
    action("mnutool_export")->trigger();
    EXPECT_TRUE(published);

    // The report deleted with its document and its reference.
    click("Home\\Letters\\", "Report");
    klvtest::WhenShown<Delete>([](Delete* d) {
        Child<QCheckBox>(*d, "Check1")->setChecked(true);
        Child<QCheckBox>(*d, "Check2")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(*d, "Command1"), Qt::LeftButton);
    });
    action("mnuedit_delete")->trigger();

    const auto calls = disk.calls();
    EXPECT_GT(calls.size(), 50) << "the run reached the medium";
    for (const klvtest::DiskCalls::Call& c : disk.onWindowThread())
        ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    // What the run did, looked at once it is over.
    EXPECT_FALSE(QFile::exists(path("b/report.DOC")));
    EXPECT_EQ(readAll(path("b/new.txt")), "letter form");
    EXPECT_EQ(readAll(path("b/pub/note.txt")), "a note");
    {
        const dao::DatabasePtr other =
            dao::DBEngine::OpenDatabase(path("b/pub/Carry.klv"), false, true, DatabaseConnectText());
        EXPECT_EQ(column(other->OpenRecordset("SELECT * FROM Object WHERE ObjectType = 'Electronic Files'"),
                         "ObjectName"),
                  QStringList{"Note"});
    }
    expectMessages({"All files are accessible or are restorable from an archived/migrated version."});
}

TEST_F(WindowOffTheDisk, AFolderOfARestoredItemWhoseDocumentDoesNotAnswerIsListedAtOnce) {
    klvtest::StalledShare share(path("b"));
    state().ShowFolder("Home\\Letters\\");
    // The look goes off on its own thread; the window goes on meanwhile.
    static_cast<void>(QTest::qWaitFor([&] { return share.disk.holding() == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(statusOf("Report"), "AMP") << "listed without the mark while its document is looked for";
    EXPECT_EQ(share.disk.holding(), 1) << "the look waits on the share, off the window's thread";
    // Listed again, and its reference's folder too: the look that has not returned is not sent again.
    state().ShowFolder("Home\\bills\\");
    EXPECT_EQ(statusOf("Report"), "AMP");
    state().ShowFolder("Home\\Letters\\");
    EXPECT_EQ(statusOf("Report"), "AMP");
    QTest::qWait(100);
    EXPECT_EQ(share.disk.holding(), 1);
    share.expectEndedAtOnceWithTheWindowServed();

    // The share answers: the status gains the mark.
    share.disk.answer();
    ASSERT_TRUE(klvtest::LooksAnswered());
    EXPECT_EQ(statusOf("Report"), "AMR(Ver2)P");
    EXPECT_EQ(share.disk.held(), 1);
}

// Tools > Backup Database to a share that stops answering: the look at the target and the copy go
// through the door, the window is served until the limit gives them up with the one message, and
// once the share answers a copy given up takes no file's place and leaves no temporary.
TEST_F(WindowOffTheDisk, ABackupToAShareThatDoesNotAnswerIsGivenUpAndLeavesNothingThere) {
    ASSERT_TRUE(QDir().mkpath(path("share")));
    const QString target = path("share/backup.klv");
    struct Case {
        const char* label;
        bool opensOnly;  // the look at the target answers, the copy's file is not made
    };
    for (const Case c : {Case{"every call held", false}, Case{"the copy's file held", true}}) {
        SCOPED_TRACE(c.label);
        prompt.clear();
        const auto limit = std::chrono::milliseconds(1500);
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(path("share"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        c.opensOnly ? disk.stallOpens() : disk.stall();
        prompt.answerFile(target).answer(MsgResult::OK);
        action("mnutool_backupDB")->trigger();
        EXPECT_EQ(prompt.messageTexts(), QStringList{target + ": the disk did not answer"});
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        EXPECT_TRUE(disk.onWindowThread().isEmpty()) << "the window called on the share's files";
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // Answering again, the backup is made there.
    prompt.clear();
    prompt.answerFile(target);
    action("mnutool_backupDB")->trigger();
    EXPECT_EQ(prompt.messageTexts(), QStringList());
    EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.klv"});
}

// A synchronization to another catalogue whose folder for documents is recorded: the document
// changed here replaces its older copy there, a new item's document is placed there in a folder
// made for it, and the window's thread makes no call on that folder's files (the looks at the
// places, the folders made, the locks, the renames, the folders' flushes), nor on the other
// catalogue's files as the comparison reads it and the run opens and closes it.
TEST_F(WindowOffTheDisk, ASynchronizationPlacesItsDocumentsOffTheWindowsThread) {
    const QDateTime older(QDate(2024, 5, 1), QTime(10, 0));
    const QDateTime newer(QDate(2024, 6, 1), QTime(10, 0));
    const auto dated = [](const QString& p, const QDateTime& when) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    volumes.add(path("s"), DriveType::Fixed, "SVOL");
    volumes.add(path("o"), DriveType::Fixed, "OVOL");
    ASSERT_TRUE(QDir().mkpath(path("s")) && QDir().mkpath(path("o")));
    addObject(db, 60, "Sync", "Archive\\", "Folder");
    const QString plan = put("a/Sync/Plan.doc", "the plan");
    dated(plan, newer);
    addObject(db, 61, "Plan.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(plan)}, {"Modified", newer}});
    addObject(db, 62, "Memo.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(put("a/Sync/New/Memo.doc", "the memo"))}, {"Modified", newer}});
    // A reference among the selected items whose master is filed elsewhere, the same on both sides:
    // the comparison reads that folder of the other catalogue as well.
    addObject(db, 63, "Else", "Archive\\", "Folder");
    addObject(db, 64, "Minutes", "Archive\\Else\\", "Memo", {{"Modified", older}});
    addObject(db, 65, "Minutes", "Archive\\Sync\\", "Memo", {{"MasterID", 64}, {"Modified", older}});
    // The other catalogue, its documents below s.
    const QString otherPath = path("o/other.klv");
    {
        const dao::DatabasePtr other = newOtherCatalogue(otherPath);
        ASSERT_TRUE(other);
        QString theirs = put("s/Sync/Plan.doc", "their plan");
        dated(theirs, older);
        addObject(other, 61, "Plan.doc", "Archive\\Sync\\", "Electronic Files",
                  {{"FilePath", MakeStoredPath(otherPath, theirs, false)}, {"Modified", older}});
        addObject(other, 63, "Else", "Archive\\", "Folder");
        addObject(other, 64, "Minutes", "Archive\\Else\\", "Memo", {{"Modified", older}});
        // Enough rows elsewhere that the selection's part is not read as all of it.
        addObject(other, 70, "Shelf", QVariant(), "Cabinet");
        for (int id = 71; id < 90; ++id) addObject(other, id, QString("Box %1").arg(id), "Shelf\\", "Folder");
        other->Close();
    }
    const auto expectOffTheWindow = [](const klvtest::DiskCalls& disk, int atLeast) {
        EXPECT_GE(disk.calls().size(), atLeast) << "the run did not reach the folder";
        for (const klvtest::DiskCalls::Call& c : disk.onWindowThread())
            ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    };
    // The comparison looks at the other catalogue, opens it, reads it (all of it, or the
    // selection's part and then a folder beyond it) and closes it off the window's thread, and
    // looks at the documents of either side there too.
    SyncComparison compared;
    for (const char* folder : {"o", "s", "a"}) {
        for (const bool all : {true, false}) {
            SCOPED_TRACE(
                QString("%1, %2").arg(folder, all ? "synchronize all" : "the selection").toStdString());
            CompareOptions options;
            options.synchronizeAll = all;
            klvtest::DiskCalls disk(path(folder));
            compared = CompareWithCatalogue(otherPath, {60}, options);
            ASSERT_TRUE(compared.opened) << compared.refusal.toStdString();
            expectOffTheWindow(disk, 2);
        }
    }
    DifferenceModel model;
    model.append(compared.result.entries);
    SyncSides sides;
    sides.source = {file, path("a"), "", "", false, false};
    sides.target = {otherPath, path("s"), "SVOL", "", false, true};
    SyncRun run(sides, model);
    {
        // The other catalogue looked at (not the open one, writable, its folder's real path) and
        // opened.
        klvtest::DiskCalls other(path("o"));
        ASSERT_EQ(run.open(), "");
        expectOffTheWindow(other, 3);
    }
    {
        klvtest::DiskCalls disk(path("s"));
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        expectOffTheWindow(disk, 6);
    }
    {
        klvtest::DiskCalls other(path("o"));
        run.close();
        expectOffTheWindow(other, 0);
    }
    EXPECT_EQ(run.summary().text(), "Synchronized: 2 done, 0 skipped, 0 failed.");
    EXPECT_EQ(readAll(path("s/Sync/Plan.doc")), "the plan");
    EXPECT_EQ(readAll(path("s/Sync/New/Memo.doc")), "the memo");
}

// A synchronization whose other catalogue is recorded, its documents in its own folder: records go
// each way, so do annotations, a new item each way (one with its annotation and a document placed
// there, one in a folder only that side has, with a document read from there), and a changed
// document replaces its older copy there. During the rows the window's thread makes no call on
// that folder: neither the reads and writes of the other catalogue's rows (its connection's reads
// and writes of its file and journal included), nor the looks at its documents and their places.
TEST_F(WindowOffTheDisk, ASynchronizationReadsAndWritesTheOtherCataloguesRowsOffTheWindowsThread) {
    const QDateTime older(QDate(2024, 5, 1), QTime(10, 0));
    const QDateTime newer(QDate(2024, 6, 1), QTime(10, 0));
    const auto dated = [](const QString& p, const QDateTime& when) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const auto note = [](const dao::DatabasePtr& side, int id, const QDateTime& changed,
                         const QString& text) {
        addRow(side, "Annotation",
               {{"ObjectID", id},
                {"AnnoID", 1},
                {"AnnoCreation", QDateTime(QDate(2024, 1, 1), QTime(9, 0))},
                {"AnnoModification", changed},
                {"Annotation", text}});
    };
    volumes.add(path("o"), DriveType::Fixed, "OVOL");
    ASSERT_TRUE(QDir().mkpath(path("o")));
    addObject(db, 60, "Sync", "Archive\\", "Folder");
    const QString plan = put("a/Sync/Plan.doc", "the plan");
    dated(plan, newer);
    addObject(db, 61, "Plan.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(plan)}, {"Modified", newer}});
    addObject(db, 62, "Memo.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(put("a/Sync/New/Memo.doc", "the memo"))}, {"Modified", newer}});
    note(db, 62, newer, "read it");
    addObject(db, 63, "Call", "Archive\\Sync\\", "Memo", {{"Type", "Notes"}, {"Modified", older}});
    note(db, 63, older, "ring twice");
    addObject(db, 64, "Todo", "Archive\\Sync\\", "Memo", {{"Type", "Notes"}, {"Modified", newer}});
    note(db, 64, newer, "buy milk");
    const QString otherPath = path("o/other.klv");
    {
        const dao::DatabasePtr other = newOtherCatalogue(otherPath);
        ASSERT_TRUE(other);
        QString theirs = put("o/Sync/Plan.doc", "their plan");
        dated(theirs, older);
        addObject(other, 61, "Plan.doc", "Archive\\Sync\\", "Electronic Files",
                  {{"FilePath", MakeStoredPath(otherPath, theirs, false)}, {"Modified", older}});
        addObject(other, 63, "Call", "Archive\\Sync\\", "Memo", {{"Type", "Notes"}, {"Modified", newer}});
        note(other, 63, newer, "ring once");
        addObject(other, 64, "Todo", "Archive\\Sync\\", "Memo", {{"Type", "Notes"}, {"Modified", older}});
        note(other, 64, older, "buy bread");
        addObject(other, 70, "Money", "Archive\\Sync\\", "Folder");
        // Named relative to its catalogue's folder.
        put("o/Finance/Budget.xls", "the budget");
        addObject(other, 71, "Budget.xls", "Archive\\Sync\\Money\\", "Electronic Files",
                  {{"FilePath", "Finance/Budget.xls"}, {"Modified", newer}});
        other->Close();
    }
    CompareOptions options;
    options.synchronizeAll = false;
    const SyncComparison compared = CompareWithCatalogue(otherPath, {60}, options);
    ASSERT_TRUE(compared.opened) << compared.refusal.toStdString();
    DifferenceModel model;
    model.append(compared.result.entries);
    SyncSides sides;
    sides.source = {file, path("a"), "", "", false, true};
    sides.target = {otherPath, path("o"), "OVOL", "", false, true};
    SyncRun run(sides, model);
    {
        // Opened while its folder is watched: its connection's reads and writes are seen.
        klvtest::DiskCalls other(path("o"));
        ASSERT_EQ(run.open(), "");
    }
    {
        klvtest::DiskCalls other(path("o"));
        other.seeReadsAndWrites();
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_GE(other.calls().size(), 10) << "the run did not reach the folder";
        for (const klvtest::DiskCalls::Call& c : other.onWindowThread())
            ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    }
    run.close();
    EXPECT_EQ(run.summary().text(), "Synchronized: 5 done, 0 skipped, 0 failed.");
    EXPECT_EQ(readAll(path("o/Sync/Plan.doc")), "the plan");
    EXPECT_EQ(readAll(path("o/Sync/New/Memo.doc")), "the memo");
    EXPECT_EQ(readAll(path("a/Finance/Budget.xls")), "the budget");
    const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(otherPath, false, true, DatabaseConnectText());
    ASSERT_TRUE(other);
    EXPECT_EQ(column(other->OpenRecordset("select a.Annotation from Annotation a join Object o on "
                                          "o.ObjectID = a.ObjectID order by o.ObjectName"),
                     "Annotation"),
              (QStringList{"ring once", "read it", "buy milk"}));
    EXPECT_EQ(column(other->OpenRecordset("select Published from Object where ObjectID = 71"), "Published"),
              QStringList{"Yes"});
    const dao::DatabasePtr here = rawOpen(file, true);
    EXPECT_EQ(
        column(here->OpenRecordset("select Annotation from Annotation where ObjectID = 63"), "Annotation"),
        QStringList{"ring once"});
    EXPECT_EQ(
        column(here->OpenRecordset("select ObjectContainer from Object where ObjectName = 'Budget.xls'"),
               "ObjectContainer"),
        QStringList{"Archive\\Sync\\Money\\"});
}

namespace {

// A scripted prompt that lets the test act while a message is up (the user puts a medium in and
// presses Retry), and notes whether each was asked on the window's thread.
class MountingPrompt : public ScriptedPrompt {
public:
    std::function<void(const MessageRequest&)> whileAsked;
    QStringList offTheWindow;
    MsgResult message(const MessageRequest& r) override {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offTheWindow << r.text;
        if (whileAsked) whileAsked(r);
        return ScriptedPrompt::message(r);
    }
};

// Writes files as the system would on a medium put in: not on the window's thread, so the calls seen
// there stay the program's own.
void PutOffTheWindow(const QList<std::pair<QString, QByteArray>>& files) {
    std::thread([&] {
        for (const auto& [p, data] : files) {
            QDir().mkpath(QFileInfo(p).absolutePath());
            QFile f(p);
            if (f.open(QIODevice::WriteOnly)) f.write(data);
        }
    }).join();
}

}  // namespace

// A synchronization whose new items' documents are on removable media that are not the recorded
// ones: one here on a medium that holds another disk until the user puts in the right one, one of
// the other catalogue's named relative to it (on its own medium), whose recorded medium turns up at
// another mount point. Each is asked for on the window's thread and the user presses Retry; each
// is found and copied. The window's thread makes no call on the media's files meanwhile: not the
// look beside the other catalogue, nor those at the media's labels and for the medium elsewhere.
TEST_F(WindowOffTheDisk, ASynchronizationAsksForANewItemsMediumAndLooksAtItOffTheWindowsThread) {
    const QDateTime newer(QDate(2024, 6, 1), QTime(10, 0));
    // Media without volume names of their own: their label files name them.
    for (const char* medium : {"r/o", "r/m", "r/p"}) {
        ASSERT_TRUE(QDir().mkpath(path(medium)));
        volumes.add(path(medium), DriveType::Removable);
    }
    put("r/o/klv.lbl", "OVOL:Shelf O");
    put("r/m/klv.lbl", "XVOL:Another");
    put("r/p/klv.lbl", "PVOL:Shelf P");
    addObject(db, 60, "Sync", "Archive\\", "Folder");
    addObject(db, 62, "Memo.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(path("r/m/Letters/Memo.doc"))},
               {"VolName", "MVOL"},
               {"Label", "Shelf M"},
               {"Modified", newer}});
    const QString otherPath = path("r/o/other.klv");
    {
        const dao::DatabasePtr other = newOtherCatalogue(otherPath);
        ASSERT_TRUE(other);
        addObject(other, 71, "Budget.xls", "Archive\\Sync\\", "Electronic Files",
                  {{"FilePath", "Finance/Budget.xls"},
                   {"VolName", "PVOL"},
                   {"Label", "Shelf P"},
                   {"Modified", newer}});
        other->Close();
    }
    CompareOptions options;
    options.synchronizeAll = false;
    const SyncComparison compared = CompareWithCatalogue(otherPath, {60}, options);
    ASSERT_TRUE(compared.opened) << compared.refusal.toStdString();
    DifferenceModel model;
    model.append(compared.result.entries);
    SyncSides sides;
    sides.source = {file, path("a"), "", "", false, true};
    sides.target = {otherPath, path("r/o"), "OVOL", "Shelf O", false, true};
    SyncRun run(sides, model);
    ASSERT_EQ(run.open(), "");
    MountingPrompt asked;
    const ScopedPrompt scoped(asked);
    asked.whileAsked = [&](const MessageRequest& r) {
        if (r.text.contains("MVOL"))
            PutOffTheWindow(
                {{path("r/m/klv.lbl"), "MVOL:Shelf M"}, {path("r/m/Letters/Memo.doc"), "the memo"}});
        else if (r.text.contains("PVOL"))
            PutOffTheWindow({{path("r/p/Finance/Budget.xls"), "the budget"}});
    };
    asked.answer(MsgResult::Retry).answer(MsgResult::Retry);
    {
        klvtest::DiskCalls media(path("r"));
        media.seeReadsAndWrites();
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        EXPECT_GE(media.calls().size(), 10) << "the run did not reach the media";
        for (const klvtest::DiskCalls::Call& c : media.onWindowThread())
            ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    }
    run.close();
    QStringList mounts = asked.messageTexts();
    mounts.sort();
    EXPECT_EQ(mounts, (QStringList{"Please mount media on Drive: " + path("r/m") +
                                       "\r\nLabel Name: Shelf M and Volume Name: MVOL",
                                   "Please mount media on Drive: " + path("r/o") +
                                       "\r\nLabel Name: Shelf P and Volume Name: PVOL"}));
    EXPECT_EQ(asked.offTheWindow, QStringList()) << "asked off the window's thread";
    EXPECT_EQ(asked.verify(), QString());
    EXPECT_EQ(run.summary().text(), "Synchronized: 2 done, 0 skipped, 0 failed.");
    EXPECT_EQ(readAll(path("r/o/Letters/Memo.doc")), "the memo");
    EXPECT_EQ(readAll(path("a/Finance/Budget.xls")), "the budget");
}

// A new item's medium put in on the run's question, which stops answering at once: the run's
// looks at it wait with the window served, and end as the run's reads do, at the stall limit (the
// run stops, naming the document's folder) or at Stop; nothing is asked or said of it beside.
TEST_F(WindowOffTheDisk, ANewItemsMediumThatStopsAnsweringAfterItWasAskedForEndsAsTheRunsReadsDo) {
    const QDateTime newer(QDate(2024, 6, 1), QTime(10, 0));
    volumes.add(path("o"), DriveType::Fixed, "OVOL");
    ASSERT_TRUE(QDir().mkpath(path("o")) && QDir().mkpath(path("m")));
    volumes.add(path("m"), DriveType::Removable);
    addObject(db, 60, "Sync", "Archive\\", "Folder");
    addObject(db, 62, "Memo.doc", "Archive\\Sync\\", "Electronic Files",
              {{"FilePath", storedOf(path("m/Letters/Memo.doc"))},
               {"VolName", "MVOL"},
               {"Label", "Shelf M"},
               {"Modified", newer}});
    const QString otherPath = path("o/other.klv");
    {
        const dao::DatabasePtr other = newOtherCatalogue(otherPath);
        ASSERT_TRUE(other);
        other->Close();
    }
    const auto limit = std::chrono::milliseconds(1500);
    const struct {
        const char* name;
        bool stop;  // Stop is pressed once a look waits
        QString why;
    } cases[] = {{"the stall limit", false, path("m/Letters") + ": the disk did not answer. The run stops."},
                 {"Stop", true, path("m/Letters/Memo.doc") + ": reading it was stopped."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another disk in the drive until the user puts the medium in.
        put("m/klv.lbl", "XVOL:Another");
        QFile::remove(path("m/Letters/Memo.doc"));
        CompareOptions options;
        options.synchronizeAll = false;
        const SyncComparison compared = CompareWithCatalogue(otherPath, {60}, options);
        ASSERT_TRUE(compared.opened) << compared.refusal.toStdString();
        DifferenceModel model;
        model.append(compared.result.entries);
        SyncSides sides;
        sides.source = {file, path("a"), "", "", false, true};
        sides.target = {otherPath, path("o"), "OVOL", "", false, true};
        SyncRun run(sides, model);
        ASSERT_EQ(run.open(), "");
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(path("m"));
        MountingPrompt asked;
        const ScopedPrompt scoped(asked);
        asked.whileAsked = [&](const MessageRequest&) {
            PutOffTheWindow({{path("m/klv.lbl"), "MVOL:Shelf M"}, {path("m/Letters/Memo.doc"), "the memo"}});
            disk.stall();
        };
        asked.answer(MsgResult::Retry);
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        bool stopped = false;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] { stopped = stopped || disk.holding() > 0; });
        if (c.stop) press.start(10);
        run.stopWanted = [&] { return stopped; };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
        disk.answer();
        run.close();
        EXPECT_GT(disk.held(), 0);
        EXPECT_GT(clock.turnsWhileHeld(), 0) << "the window was not served";
        if (c.stop) {
            EXPECT_LT(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "Stop did not end the wait";
        } else {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        for (const auto& call : onWindow) ADD_FAILURE() << (call.op + " " + call.path).toStdString();
        EXPECT_EQ(asked.messageTexts(), QStringList{"Please mount media on Drive: " + path("m") +
                                                    "\r\nLabel Name: Shelf M and Volume Name: MVOL"});
        EXPECT_EQ(asked.verify(), QString());
        EXPECT_EQ(run.summary().text(),
                  "Synchronized: 0 done, 0 skipped, 1 failed.\r\nArchive\\Sync\\Memo.doc - " + c.why);
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_FALSE(QFile::exists(path("o/Letters/Memo.doc")));
    }
}

// Synchronize, the other catalogue chosen on a removable medium, a new one made there and then an
// existing one: the wizard looks at it (whether it is this one, whether it can be written, its
// drive), writes the new one, opens the other to ask for its login and checks the login there,
// compares with it, shows its folder as the documents' folder with that medium's
// fields, and looks for it again on the confirmation; the window's thread makes no call on that
// folder's files all the while.
TEST_F(WindowOffTheDisk, ChoosingTheOtherCatalogueOfASynchronizationLooksAtItOffTheWindowsThread) {
    ScopedLoginDigestIterations fast(1000);
    klvtest::RecordingHost host;
    ScopedDbHost hosted(host);
    volumes.add(path("o"), DriveType::Removable, "OVOL");
    put("o/klv.lbl", "OVOL:Shelf O");
    const QString otherPath = path("o/other.klv");
    dbclass().createDB(otherPath);
    {
        const dao::DatabasePtr other =
            dao::DBEngine::OpenDatabase(otherPath, false, false, DatabaseConnectText());
        ASSERT_TRUE(other);
        addObject(other, 1, "Home", QVariant(), "Cabinet");
        addObject(other, 3, "Letters", "Home\\", "Folder");
        other->Execute("insert into UserTab (LoginName, LoginPassword) values ('anna', '" +
                       HashLoginPassword("secret") + "')");
        other->Close();
    }
    host.logins << LoginEntry{"anna", "secret", false};
    klvtest::DiskCalls disk(path("o"));
    // A memo: nothing to copy but its row.
    click("Home\\Letters\\", "Zebra note");
    bool confirmed = false;
    klvtest::WhenShown<FrmSync>([&](FrmSync* wizard) {
        const auto choose = [&](const QString& chosen) {
            prompt.answerFile(chosen);
            QTest::mouseClick(Child<QPushButton>(*wizard, "cmdSelectTarget"), Qt::LeftButton);
            for (int i = 0; i < 2000 && wizard->comparing(); ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        // A new one made there first, then the one with a login.
        Child<QCheckBox>(*wizard, "chkNewDatabase")->setChecked(true);
        choose(path("o/fresh.klv"));
        EXPECT_EQ(Child<QLineEdit>(*wizard, "txtSyncDB")->text(), path("o/fresh.klv"));
        Child<QCheckBox>(*wizard, "chkNewDatabase")->setChecked(false);
        choose(otherPath);
        EXPECT_EQ(Child<QLineEdit>(*wizard, "txtSyncDB")->text(), otherPath);
        EXPECT_GT(wizard->differences().rowCount(), 0);
        const SyncSide target = wizard->sides().target;
        EXPECT_EQ(target.rootDirectory, path("o")) << "a removable medium's own folder";
        EXPECT_EQ(target.volumeName + ":" + target.label, "OVOL:Shelf O");
        QTest::mouseClick(Child<QPushButton>(*wizard, "CmdNext"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(*wizard, "CmdNext"), Qt::LeftButton);
        confirmed = wizard->CurrentPage() == 3 && Child<QPushButton>(*wizard, "CmdNext")->isEnabled();
        wizard->close();
    });
    action("mnutool_synchronize")->trigger();
    EXPECT_TRUE(confirmed) << "on to the confirmation, Synchronize pressable";
    EXPECT_EQ(host.events.filter("LoginWindow:").size(), 1);
    EXPECT_EQ(prompt.messageTexts(), QStringList());
    EXPECT_GE(disk.calls().size(), 10) << "the wizard did not reach the folder";
    for (const klvtest::DiskCalls::Call& c : disk.onWindowThread())
        ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
    EXPECT_TRUE(QFile::exists(path("o/fresh.klv")));
}
