// The restore dialog driven headless: one row per master with the highest version proposed,
// choosing another version and the target, the run with Stop and Resume, and the path picker.
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/archive/restore/ui/frmRestore.h"
#include "app/storage/runs/RunMedia.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/Modal.h"
#include "support/TurnReadClock.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/app/archive/ui/RunDialog.h"
#include "tests/app/archive/ui/StalledRun.h"

using namespace klv;
using namespace std::chrono_literals;
using archivetest::ArchiveTest;

namespace {

class RestoreDialog : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        addRow("Object",
               {{"ObjectID", 9}, {"masterID", 9}, {"ObjectName", "A memo"}, {"ObjectType", "Memo"}});
    }
    void version(const QString& operation, int id = 1) {
        ArchMigItem item = job(id);
        ASSERT_EQ(run(item, options(operation)), 1);
    }
    template <typename W>
    static W* child(QWidget& w, const char* name) {
        W* found = w.findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList row(QWidget& w, int r) {
        auto* list = child<QTreeWidget>(w, "ObjectList");
        QStringList out;
        if (QTreeWidgetItem* item = list->topLevelItem(r))
            for (int c = 0; c < 4; ++c) out << item->text(c);
        return out;
    }
    static void press(QWidget& w) { child<QPushButton>(w, "Ok")->click(); }
    // Items 1 and 3 restored, one question answered OK, with the files below folder not answering:
    // the run ends, the window took its turns for the whole stall limit and its thread made no
    // call there; its one message is told. The folder answers again afterwards.
    void restoreWhileFolderDoesNotAnswer(const QString& folder, const QString& told) {
        prompt.answer(MsgResult::OK);
        const auto limit = 1500ms;
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(folder);
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        frmRestore dialog({1, 3}, nullptr);
        dialog.show();
        disk.stall();
        press(dialog);
        archivetest::Settle(dialog);
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        for (const auto& c : disk.onWindowThread()) ADD_FAILURE() << (c.op + " " + c.path).toStdString();
        EXPECT_GT(disk.held(), 0);
        EXPECT_EQ(prompt.messageTexts(), QStringList{told});
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    // Every file below docs, hidden ones too.
    QStringList documentFiles() const {
        QStringList files;
        for (QDirIterator it(at("docs"), QDir::Files | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        files.sort();
        return files;
    }
};

}  // namespace

TEST_F(RestoreDialog, OneRowPerMasterWithTheHighestVersionOfItsKind) {
    // Ten archived versions, recorded highest first: Ver10 is the highest, though it sorts before
    // Ver2 as text.
    for (int i = 10; i >= 1; --i) {
        QString folder = at(QString("usb/v%1").arg(i));
        addRow("Migration", {{"ObjectID", 1},
                             {"Source", at("docs/Work/Plan.doc")},
                             {"Version", QString("Ver%1").arg(i)},
                             {"Destination", MakeStoredPath(dbPath, folder, false) + "/"},
                             {"Type", "A"},
                             {"Status", 4},
                             {"Comment", QString("copy %1").arg(i)}});
    }
    db()->Execute("update Object set Status = Status | 4 where ObjectID in (1, 2)");
    version("Migrate", 3);
    // The plan, its reference, a memo, the report and a document without versions.
    addDocument(4, "loose.txt", "docs/loose.txt", Text("loose"));
    frmRestore dialog({1, 2, 9, 3, 4}, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Restore");
    EXPECT_EQ(child<QTreeWidget>(dialog, "ObjectList")->topLevelItemCount(), 3);
    EXPECT_EQ(row(dialog, 0), (QStringList{"Plan.doc", "Archive", "Ver10", "Orig"}));
    EXPECT_EQ(row(dialog, 1), (QStringList{"report.doc", "Migrate", "Ver1", "Orig"}));
    EXPECT_EQ(row(dialog, 2), (QStringList{"loose.txt", "Not Restorable", "", "Orig"}));
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Begin Restore");

    // The versions of the selected item, in number order; a click picks one, the option the target.
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    list->setCurrentItem(list->topLevelItem(0));
    auto* versions = child<QTreeWidget>(dialog, "ObjectVerList");
    ASSERT_EQ(versions->topLevelItemCount(), 10);
    EXPECT_EQ(versions->topLevelItem(9)->text(1), "Ver10");
    EXPECT_EQ(versions->topLevelItem(1)->text(2), at("usb/v2/Plan.doc"));
    EXPECT_EQ(versions->topLevelItem(1)->text(3), "copy 2");
    versions->setCurrentItem(versions->topLevelItem(1));
    emit versions->itemClicked(versions->topLevelItem(1), 0);
    child<QRadioButton>(dialog, "OptNewFile")->click();
    EXPECT_EQ(row(dialog, 0), (QStringList{"Plan.doc", "Archive", "Ver2", "New"}));
}

// At the size it opens with, every column is in sight and each holds its longest text whole.
TEST_F(RestoreDialog, EveryColumnFitsTheListAtTheDialogsOwnSize) {
    frmRestore dialog({1}, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    const QHeaderView* header = list->header();
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const struct {
        int column;
        QString text;
    } texts[] = {{1, "Not Restorable"}, {2, "Ver999"}, {3, "Orig"}, {4, "Not restored"}, {4, "Result"}};
    for (const auto& t : texts)
        EXPECT_GT(header->sectionSize(t.column), list->fontMetrics().horizontalAdvance(t.text))
            << t.text.toStdString();
    EXPECT_GT(header->sectionSize(0), 200);
}

TEST_F(RestoreDialog, ARunStopsBetweenRequestsAndResumesWhereItStopped) {
    const archivetest::Announced news;
    version("Archive");
    version("Migrate", 3);
    QFile::remove(at("docs/Work/Plan.doc"));
    QFile::remove(at("docs/Mail/report.doc"));
    const QStringList before = documentFiles();
    const auto withRestored = [&](const QStringList& restored) {
        QStringList files = before;
        for (const QString& file : restored) files << at(file);
        files.sort();
        return files;
    };
    frmRestore dialog({1, 3}, nullptr);
    dialog.show();
    archivetest::StopAfterFirstItem(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Paused);
    EXPECT_EQ(dialog.runPosition(), 1);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Resume Restore");
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("docs/Mail/report.doc"), "<none>");
    // While it waits, nothing of the run (a lock file under any name) lies beside the documents.
    EXPECT_EQ(documentFiles(), withRestored({"docs/Work/Plan.doc"}));
    // Locked for the run, yet it still scrolls: a row clicked now is not chosen.
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    EXPECT_TRUE(list->isEnabled());
    // The row of the request done says so; the next one's is still blank.
    EXPECT_EQ(list->topLevelItem(0)->text(4), "Restored");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_FALSE(list->topLevelItem(1)->isSelected());

    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Done Restore");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "Restored");
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_EQ(objectField(3, "Restored"), "M-1");
    EXPECT_EQ(documentFiles(), withRestored({"docs/Work/Plan.doc", "docs/Mail/report.doc"}));
    press(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // What the run changed was announced to the open lists.
    EXPECT_TRUE(news.ids().contains(3));
}

// A run whose medium went shows in each row what became of its request, already when the stop
// is said: failed for those it ran, not restored for those it never came to; the bar counts them.
TEST_F(RestoreDialog, ARunThatStoppedShowsEveryRowsResult) {
    addDocument(11, "Sheet.doc", "docs/Sheet.doc", Text("a sheet"));
    for (const int id : {1, 3, 11}) version("Archive", id);
    for (const char* file : {"docs/Work/Plan.doc", "docs/Mail/report.doc", "docs/Sheet.doc"})
        QFile::remove(at(file));
    frmRestore dialog({1, 3, 11}, nullptr);
    dialog.show();
    // Another disk takes the documents' place once the first request is under way.
    auto* bar = child<QProgressBar>(dialog, "ProgressBar");
    QObject::connect(bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (value == 1) fake.add(at("docs"), DriveType::Fixed, "DATA").device = "/dev/sdz9";
    });
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    const auto results = [&] {
        QStringList out;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            out << list->topLevelItem(r)->text(0) + ": " + list->topLevelItem(r)->text(4);
        return out;
    };
    QStringList whenTold;
    prompt.whileAsked = [&](const MessageRequest&) { whenTold = results(); };
    prompt.answer(MsgResult::OK);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    const QStringList shown{"Plan.doc: Failed", "report.doc: Failed", "Sheet.doc: Not restored"};
    EXPECT_EQ(whenTold, shown);
    EXPECT_EQ(results(), shown);
    EXPECT_EQ(bar->text(), "0 restored, 0 skipped, 3 not restored");
}

TEST_F(RestoreDialog, NothingSelectedSaysSoAndNothingListableIsDoneAtOnce) {
    prompt.answer(MsgResult::OK);
    ShowRestoreDialog({}, nullptr);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No Items to Restore."});

    frmRestore dialog({9}, nullptr);
    dialog.show();
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Done Restore");
}

TEST_F(RestoreDialog, ThePickerGivesTheTypedOrPickedPathAndNothingOnCancel) {
    struct Case {
        QString typed;
        bool ok;
        QString expected;
    };
    for (const Case& c : {Case{"", true, "/a/Plan.doc"}, Case{"/b/typed.doc", true, "/b/typed.doc"},
                          Case{"/b/typed.doc", false, ""}}) {
        FrmPopupCombo picker({"/a/Plan.doc", "/c/Plan.doc"}, nullptr);
        EXPECT_EQ(picker.windowTitle(), "Select Path for Restore");
        auto* combo = child<QComboBox>(picker, "Combo1");
        EXPECT_EQ(combo->currentText(), "/a/Plan.doc");
        EXPECT_EQ(combo->count(), 2);
        if (!c.typed.isEmpty()) combo->setEditText(c.typed);
        QTimer::singleShot(0, &picker, [&] { child<QPushButton>(picker, c.ok ? "ok" : "Cancel")->click(); });
        picker.exec();
        EXPECT_EQ(picker.SelectedRestorePath, c.expected);
    }
}

TEST_F(RestoreDialog, ADeclinedRequestShowsItWasSkippedNotRestored) {
    version("Archive");
    version("Migrate", 3);
    // Plan.doc is still there, newer than its version: kept, with No as the default answer.
    writeFile("docs/Work/Plan.doc", "newer work");
    QFile::remove(at("docs/Mail/report.doc"));
    prompt.answer(MsgResult::No);
    frmRestore dialog({1, 3}, nullptr);
    dialog.show();
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(ButtonsOf(prompt.questions()[0].buttons).value(prompt.questions()[0].defaultButton),
              MsgResult::No);
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), "newer work");
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    EXPECT_EQ(list->headerItem()->text(4), "Result");
    EXPECT_EQ(list->topLevelItem(0)->text(4), "Skipped");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "Restored");
    EXPECT_EQ(child<QProgressBar>(dialog, "ProgressBar")->text(), "1 restored, 1 skipped, 0 not restored");
}

// A version whose read does not return holds neither the dialog nor the run: its request fails
// after the time without progress, or when Stop is pressed, with a message naming the version's
// file; the next request is restored, and what the stalled read left goes once the read returns.
// A compressed version is made plain on the reading thread too.
TEST_F(RestoreDialog, AVersionThatDoesNotReadFailsItsRequestAfterItsTimeOrAtStop) {
    using At = archivetest::HeldRead::At;
    struct Case {
        bool stop;
        At at;  // a version kept compressed is held where its plain form is read
    };
    for (const Case& c : {Case{false, At::TheDocument}, Case{true, At::ItsPlainForm}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "no progress");
        db()->Execute("delete from Migration");
        QDir(at("usb/Work")).removeRecursively();
        writeFile("docs/Work/Plan.doc", contents[1]);
        ArchMigItem plan = job(1);
        ASSERT_EQ(run(plan, options("Archive", c.at == At::ItsPlainForm)), 1);
        version("Migrate", 3);
        QFile::remove(at("docs/Work/Plan.doc"));
        QFile::remove(at("docs/Mail/report.doc"));
        const QString stored = FindStoredFile(versions(1).value(0).path);
        ASSERT_FALSE(stored.isEmpty());
        archivetest::HeldRead stuck(stored, c.at);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ScopedDocumentReadStall limit(c.stop ? 60s : 1500ms);
        frmRestore dialog({1, 3}, nullptr);
        dialog.show();
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), stuck.blocked(), c.stop);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Restore of Plan.doc failed: " + stored +
                              (c.stop ? ": reading it was stopped."
                                      : ": reading it made no progress for 1.5 seconds.")});
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        EXPECT_FALSE(QFile::exists(at("docs/Work/Plan.doc")));
        stuck.releaseAndExpectNothingLeftIn(at("docs"));
    }
}

// Restored as new entries into a picked place on a medium of its own, each request reads that
// medium's label file for its entry's row under the run's watch: a label file that stops answering
// fails its request after the time without progress, or at Stop, with the window served. The
// request before it is restored; nothing is left of the failed one once the read returns. When a
// mount elsewhere meanwhile makes the run compare its medium afresh, label file included, the run
// stops instead, saying its medium did not answer, and writes neither request there.
TEST_F(RestoreDialog, APickedPlacesLabelFileThatDoesNotAnswerFailsItsRequestAfterItsTimeOrAtStop) {
    // Only the mounts this test makes count, not another test's on the machine.
    fake.ignoreKernelMounts();
    version("Archive");
    version("Archive", 3);
    QFile::remove(at("docs/Work/Plan.doc"));
    QFile::remove(at("docs/Mail/report.doc"));
    // The documents' places no longer resolve: each goes where the user picks.
    db()->Execute("update Object set FilePath = 'gone/' || ObjectName where ObjectID in (1, 2, 3)");
    mount("put", DriveType::Fixed, "OTHER");
    struct Case {
        bool stop;
        bool mountElsewhere;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.stop ? "stopped" : "no progress") + (c.mountElsewhere ? ", a mount" : ""));
        fake.remove(at("card"));
        QDir(at("put")).removeRecursively();
        label("put", "OTHER:Shelf 9");
        db()->Execute("delete from Object where ObjectName in ('Plan_A_Ver1.doc', 'report_A_Ver1.doc')");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        klvtest::DiskCalls disk(at("put/klv.lbl"));
        // The first request notes the medium and reads its label file; the second one's read stalls.
        int picked = 0;
        std::function<void(FrmPopupCombo*)> pick = [&](FrmPopupCombo* picker) {
            if (++picked == 2) {
                disk.stall();
                if (c.mountElsewhere) mount("card", DriveType::Removable, "CARD");
            }
            auto* combo = child<QComboBox>(*picker, "Combo1");
            combo->setEditText(at("put/") + QFileInfo(combo->currentText()).fileName());
            child<QPushButton>(*picker, "ok")->click();
            if (picked == 1) klvtest::WhenShown<FrmPopupCombo>(pick);
        };
        klvtest::WhenShown<FrmPopupCombo>(pick);
        const auto limit = c.stop ? 60s : 1500ms;
        const ScopedDocumentReadStall stall(limit);
        // A read's time passes only with the window's turns while the label file is held: a read
        // given up for its time proves the window was served while it was held.
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        frmRestore dialog({1, 3}, nullptr);
        dialog.show();
        auto* list = child<QTreeWidget>(dialog, "ObjectList");
        for (int r = 0; r < 2; ++r) {
            list->setCurrentItem(list->topLevelItem(r));
            child<QRadioButton>(dialog, "OptNewFile")->click();
        }
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), disk, c.stop);
        EXPECT_EQ(picked, 2);
        EXPECT_GE(disk.held(), 1);
        EXPECT_TRUE(disk.onWindowThread().isEmpty());
        if (!c.stop) {
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        const QString said = prompt.messageTexts().join("|");
        if (c.mountElsewhere) {
            // Neither request is written to a medium that did not answer.
            EXPECT_EQ(said,
                      at("put") + ": the disk did not answer\r\nThe run stopped: 2 items were not done.");
        } else {
            EXPECT_EQ(said, "Restore of report.doc failed: " + at("put/report_A_Ver1.doc") +
                                (c.stop ? ": reading it was stopped."
                                        : ": reading it made no progress for 1.5 seconds."));
        }
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_FALSE(QFile::exists(at("put/report_A_Ver1.doc")));
        EXPECT_EQ(readFile("put/Plan_A_Ver1.doc"), c.mountElsewhere ? "<none>" : contents[1]);
        EXPECT_EQ(db()->OpenRecordset("select count(*) as n from Object where ObjectName in "
                                      "('Plan_A_Ver1.doc', 'report_A_Ver1.doc')")
                      ->Field("n")
                      .toInt(),
                  c.mountElsewhere ? 0 : 1);
    }
}

// A request whose document's place stops answering: the looks at that place (the file there, the
// document's lock beside it) wait on a reading thread, the window served, until the stall limit
// gives them up; the request fails saying so, the one before it is restored, and the window's
// thread made no call there.
TEST_F(RestoreDialog, ARequestWhosePlaceStopsAnsweringFailsWithTheWindowServed) {
    version("Archive");
    version("Migrate", 3);
    QFile::remove(at("docs/Work/Plan.doc"));
    QFile::remove(at("docs/Mail/report.doc"));
    restoreWhileFolderDoesNotAnswer(at("docs/Mail"),
                                    "Restore of report.doc failed: " + at("docs/Mail/report.doc") +
                                        ": reading it made no progress for 1.5 seconds.");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_FALSE(QFile::exists(at("docs/Mail/report.doc")));
}

// Runs of each kind over places that answer: every look at a document's place, at a version's copy
// and at the files a run keeps beside the documents (the lock files it reuses, let go as it ends)
// is made off the window's thread, also for a document and its version kept beside the catalogue,
// whose places are found by looking there.
TEST_F(RestoreDialog, RestoreRunsMakeNoCallOnTheDocumentsOrTheVersionsOnTheWindowsThread) {
    // Only the mounts this test makes count, not another test's on the machine.
    fake.ignoreKernelMounts();
    struct Case {
        const char* what;
        bool asNew;
        bool besideTheCatalogue;  // the plan and its version stored relative to the catalogue
    };
    for (const Case& c : {Case{"over the originals", false, false}, Case{"as new entries", true, false},
                          Case{"beside the catalogue, over the original", false, true},
                          Case{"beside the catalogue, as a new entry", true, true}}) {
        SCOPED_TRACE(c.what);
        db()->Execute("delete from Migration");
        db()->Execute("delete from Object where ObjectName like '%\\_A\\_Ver%' escape '\\'");
        for (const char* folder : {"usb/Work", "usb/Mail", "shelf", "here"})
            QDir(at(folder)).removeRecursively();
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
        db()->Execute("update Object set FilePath = '" + stored("docs/Work/Plan.doc") +
                      "' where ObjectID in (1, 2)");
        // The plan kept beside the catalogue stays there, to be replaced; the others are gone. The
        // report's medium is mounted inside the catalogue's: both are the run's.
        const QList<qint32> ids{1, 3};
        if (c.besideTheCatalogue) {
            writeFile("here/Plan.doc", contents[1]);
            db()->Execute("update Object set FilePath = 'here/Plan.doc' where ObjectID in (1, 2)");
            QDir().mkpath(at("shelf"));
            ArchMigItem plan = job(1, "shelf", "", "", "Fixed");
            ASSERT_EQ(run(plan, options("Archive")), 1);
            // Its row names its folder relative to the catalogue's.
            const QString destination = versions(1).value(0).destination;
            ASSERT_TRUE(destination.contains("/shelf/")) << destination.toStdString();
            db()->Execute("update Migration set Destination = '" +
                          destination.mid(destination.indexOf("shelf/")) + "' where ObjectID = 1");
            ASSERT_EQ(readFile(versions(1).value(0).path.mid(t.size() + 1)), contents[1]);
        } else {
            version("Archive");
        }
        version("Archive", 3);
        QFile::remove(at("docs/Work/Plan.doc"));
        QFile::remove(at("docs/Mail/report.doc"));
        prompt.clear();
        prompt.answer(MsgResult::Yes);
        const QString planVersion = versions(1).value(0).path;
        QStringList onWindow;
        // From the dialog's opening on, the versions it lists included.
        std::optional<klvtest::DiskCalls> disk(std::in_place, t);
        frmRestore dialog(ids, nullptr);
        dialog.show();
        auto* list = child<QTreeWidget>(dialog, "ObjectList");
        auto* versionList = child<QTreeWidget>(dialog, "ObjectVerList");
        list->setCurrentItem(list->topLevelItem(0));
        ASSERT_GE(versionList->topLevelItemCount(), 1);
        EXPECT_EQ(versionList->topLevelItem(0)->text(2), planVersion) << "where the version is read from";
        if (c.asNew)
            for (int r = 0; r < ids.size(); ++r) {
                list->setCurrentItem(list->topLevelItem(r));
                child<QRadioButton>(dialog, "OptNewFile")->click();
            }
        press(dialog);
        archivetest::Settle(dialog);
        ASSERT_TRUE(klvtest::ReadsReturned());
        EXPECT_GT(disk->calls().size(), 4) << "the run reached the documents";
        // But for the open catalogue's own files, and its folder, which its commits flush.
        for (const auto& call : disk->onWindowThread())
            if (!call.path.startsWith(dbPath) && call.path != t) onWindow << call.op + " " + call.path;
        disk.reset();
        EXPECT_EQ(onWindow, QStringList{});
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        // Only the question whether the plan there is replaced.
        const bool replaces = c.besideTheCatalogue && !c.asNew;
        ASSERT_EQ(prompt.messageTexts().size(), replaces ? 1 : 0)
            << prompt.messageTexts().join("|").toStdString();
        if (replaces) {
            EXPECT_TRUE(prompt.messageTexts()[0].startsWith(at("here/Plan.doc") + " exists"));
        }
        for (int r = 0; r < ids.size(); ++r) EXPECT_EQ(list->topLevelItem(r)->text(4), "Restored");
        const QString plan = c.besideTheCatalogue ? "here/Plan.doc" : "docs/Work/Plan.doc";
        EXPECT_EQ(readFile(c.asNew ? QFileInfo(plan).path() + "/Plan_A_Ver1.doc" : plan), contents[1]);
        EXPECT_EQ(readFile(c.asNew ? "docs/Mail/report_A_Ver1.doc" : "docs/Mail/report.doc"), contents[3]);
    }
}

// A request whose document is stored beside the catalogue, whose folder stops answering: the look
// for its place waits on a reading thread, the window served, until the stall limit gives it up;
// the request fails saying so, the next one is restored, and nothing is written beside the
// catalogue.
TEST_F(RestoreDialog, ARequestWhosePlaceBesideTheCatalogueStopsAnsweringFailsWithTheWindowServed) {
    // Only the mounts this test makes count, not another test's on the machine.
    fake.ignoreKernelMounts();
    writeFile("here/Plan.doc", contents[1]);
    db()->Execute("update Object set FilePath = 'here/Plan.doc' where ObjectID in (1, 2)");
    ArchMigItem plan = job(1);
    ASSERT_EQ(run(plan, options("Archive")), 1);
    version("Archive", 3);
    QFile::remove(at("here/Plan.doc"));
    QFile::remove(at("docs/Mail/report.doc"));
    restoreWhileFolderDoesNotAnswer(at("here"), "Restore of Plan.doc failed: " + at("here/Plan.doc") +
                                                    ": reading it made no progress for 1.5 seconds.");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_FALSE(QFile::exists(at("here/Plan.doc")));
    EXPECT_EQ(QDir(at("here")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}
