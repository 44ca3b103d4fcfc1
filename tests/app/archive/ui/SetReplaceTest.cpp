// The archive and migrate dialog driven headless: what it lists and offers per action, choosing
// a version to replace, and the one button through Begin, Stop, Resume and Done.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "app/archive/ui/SetReplace.h"
#include "app/common/AppState.h"
#include "app/common/Temporaries.h"
#include "support/BlockedRead.h"
#include "support/FileOpens.h"
#include "support/SmallDisk.h"
#include "support/StalledLook.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/app/archive/ui/RunDialog.h"
#include "tests/app/archive/ui/StalledRun.h"

using namespace klv;
using namespace std::chrono_literals;
using archivetest::ArchiveTest;
using archivetest::kKey;

namespace {

class ArchiveDialog : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        addDocument(4, "notes.txt", "docs/notes.txt", Text("notes"));
        addRow("Object",
               {{"ObjectID", 9}, {"masterID", 9}, {"ObjectName", "A memo"}, {"ObjectType", "Memo"}});
        // The destination carries its identity: no notice, the fields filled from its label file.
        label("disk", "BACKUP:Shelf 2");
        // Chosen in an earlier showing: the folder with its medium.
        appstate().LastArchiveFolder = {at("disk"), NoteMedium(at("disk"))};
    }
    template <typename W>
    static W* child(QWidget& w, const char* name) {
        W* found = w.findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList column(QWidget& w, int c) {
        QStringList out;
        auto* list = child<QTreeWidget>(w, "ObjectList");
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
        return out;
    }
    static void press(QWidget& w) { child<QPushButton>(w, "Ok")->click(); }
    // No version recorded, no mark, and the medium as it was but for its label.
    void forgetRuns() {
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No', Archived = 'No'");
        for (const QFileInfo& e : QDir(at("disk")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (e.fileName() != "klv.lbl")
                e.isDir() ? QDir(e.filePath()).removeRecursively() : QFile::remove(e.filePath());
    }
};

}  // namespace

TEST_F(ArchiveDialog, EachActionListsTheItemsWithItsOwnDefaults) {
    struct Case {
        QString action;
        bool log, logEnabled, toDirEnabled;
        QString comment;
    };
    addRow("Object", {{"ObjectID", 8},
                      {"masterID", 8},
                      {"ObjectName", "A link"},
                      {"ObjectType", "Internet Links"},
                      {"FilePath", "https://example.org/"}});
    for (const Case& c : {Case{"Archive", true, true, true, "Archived on "},
                          Case{"Migrate", false, false, false, "Migrated on "}}) {
        SCOPED_TRACE(c.action.toStdString());
        SetReplace dialog(c.action, {1, 9, 3, 8}, nullptr);
        EXPECT_EQ(column(dialog, 0), (QStringList{"Plan.doc", "A memo", "report.doc", "A link"}));
        // A memo or a link has no document to version.
        EXPECT_EQ(column(dialog, 1), (QStringList{"New Version", "None", "New Version", "None"}));
        EXPECT_TRUE(child<QCheckBox>(dialog, "Compress")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(dialog, "Encrypt")->isChecked());
        EXPECT_EQ(child<QCheckBox>(dialog, "LogNewVersions")->isChecked(), c.log);
        EXPECT_EQ(child<QCheckBox>(dialog, "LogNewVersions")->isEnabled(), c.logEnabled);
        EXPECT_FALSE(child<QCheckBox>(dialog, "RemoveOrigFile")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(dialog, "RemoveOrigFile")->isEnabled());
        EXPECT_EQ(child<QCheckBox>(dialog, "ArchiveToDir")->isEnabled(), c.toDirEnabled);
        EXPECT_TRUE(child<QTextEdit>(dialog, "Comments")->toPlainText().startsWith(c.comment));
        EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Begin &" + c.action);
        EXPECT_EQ(dialog.windowTitle(), c.action + " to: " + at("disk"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Volume")->text(), "BACKUP");
        EXPECT_EQ(child<QComboBox>(dialog, "VolLabels")->currentText(), "Shelf 2");
    }
    // Unticking "Log New Vers." takes "Remove Orig." with it.
    SetReplace dialog("Archive", {1}, nullptr);
    child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
    child<QCheckBox>(dialog, "LogNewVersions")->setChecked(false);
    EXPECT_FALSE(child<QCheckBox>(dialog, "RemoveOrigFile")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "RemoveOrigFile")->isEnabled());
}

TEST_F(ArchiveDialog, ARunStopsBetweenJobsAndResumesWhereItStopped) {
    const archivetest::Announced news;
    SetReplace dialog("Archive", {1, 9, 3, 4}, nullptr);
    dialog.show();
    auto* bar = child<QProgressBar>(dialog, "ProgressBar");
    // Stop pressed while the first job shows its result.
    archivetest::StopAfterFirstItem(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Paused);
    EXPECT_EQ(dialog.runPosition(), 1);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Resume &Archive");
    EXPECT_EQ(bar->maximum(), 3);  // the memo gets no job
    // The memo, which gets no job, says so at once.
    EXPECT_EQ(column(dialog, 4), (QStringList{"Succeeded", "Not archived", "", ""}));
    // Locked: a click on a row no longer offers its versions.
    auto* list = child<QTreeWidget>(dialog, "ObjectList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(2)).center());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(child<QPushButton>(dialog, "NewVer")->isEnabled());
    EXPECT_EQ(child<QTreeWidget>(dialog, "ObjectVerList")->topLevelItemCount(), 0);
    // The list follows the run: with room for one row, the last one ended is the one in sight.
    list->setFixedHeight(list->header()->height() + list->visualItemRect(list->topLevelItem(0)).height() + 4);

    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(column(dialog, 4), (QStringList{"Succeeded", "Not archived", "Succeeded", "Succeeded"}));
    EXPECT_EQ(column(dialog, 3), (QStringList{"Ver1", "", "Ver1", "Ver1"}));
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Done &Archive");
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->topLevelItem(3))));
    EXPECT_FALSE(list->viewport()->rect().intersects(list->visualItemRect(list->topLevelItem(0))));
    for (int id : {1, 3, 4}) {
        const QList<Version> v = versions(id);
        ASSERT_EQ(v.size(), 1) << id;
        EXPECT_EQ(v[0].volName, "BACKUP");
        EXPECT_EQ(v[0].label, "Shelf 2");
        EXPECT_EQ(v[0].storeType, "Fixed");
    }
    press(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // What the run changed was announced to the open lists.
    EXPECT_TRUE(news.ids().contains(1));
    expectNothingLost();
}

TEST_F(ArchiveDialog, TheKeyIsAskedOnceARunAndHeldOverAPause) {
    SetReplace dialog("Migrate", {1, 3}, nullptr);
    dialog.show();
    child<QCheckBox>(dialog, "Encrypt")->setChecked(true);
    // Too short first: told, and asked again.
    prompt.answerText("short").answer(MsgResult::OK).answerText(kKey);
    archivetest::StopAfterFirstItem(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    ASSERT_EQ(dialog.state(), LongOperationState::Paused);
    press(dialog);  // resumed without a question
    archivetest::Settle(dialog);
    ASSERT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Encryption key should be atleast 8 characters."});
    for (int id : {1, 3}) {
        const Version v = versions(id).value(0);
        EXPECT_TRUE(FindStoredFile(v.path).endsWith(".kle")) << id;
        EXPECT_EQ(plainOf(v.path), contents[id]);
    }
}

TEST_F(ArchiveDialog, AVersionChosenForReplacingIsReplaced) {
    ArchMigItem first = job(1, "disk", "BACKUP", "Shelf 2", "Fixed");
    ASSERT_EQ(run(first, options("Migrate")), 1);
    contents[1] = Text("a newer plan");
    writeFile("docs/Work/Plan.doc", contents[1]);

    SetReplace dialog("Migrate", {1, 3}, nullptr);
    dialog.show();
    EXPECT_EQ(column(dialog, 2), (QStringList{"Migrate", ""}));
    auto* items = child<QTreeWidget>(dialog, "ObjectList");
    auto* versionsList = child<QTreeWidget>(dialog, "ObjectVerList");
    items->setCurrentItem(items->topLevelItem(0));
    ASSERT_EQ(versionsList->topLevelItemCount(), 1);
    EXPECT_EQ(versionsList->topLevelItem(0)->text(0), "Ver1");
    EXPECT_EQ(versionsList->topLevelItem(0)->text(1), at("disk"));
    EXPECT_FALSE(child<QPushButton>(dialog, "Replace")->isEnabled());
    versionsList->setCurrentItem(versionsList->topLevelItem(0));
    ASSERT_TRUE(child<QPushButton>(dialog, "Replace")->isEnabled());
    child<QPushButton>(dialog, "Replace")->click();
    EXPECT_EQ(column(dialog, 1), (QStringList{"Replace", "New Version"}));
    EXPECT_EQ(column(dialog, 3), (QStringList{"Ver1", ""}));
    EXPECT_TRUE(child<QPushButton>(dialog, "NewVer")->isEnabled());

    press(dialog);
    archivetest::Settle(dialog);
    ASSERT_EQ(dialog.state(), LongOperationState::Done);
    ASSERT_EQ(versions(1).size(), 1);
    EXPECT_EQ(plainOf(versions(1)[0].path), contents[1]);
    EXPECT_EQ(versions(3).size(), 1);
}

TEST_F(ArchiveDialog, NothingToRunSaysSo) {
    // Nothing selected: the dialog does not open.
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(ShowArchMigDialog("Archive", {}, nullptr));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.questions()[0].text, "No Items to Archive");
    EXPECT_EQ(prompt.questions()[0].icon, MsgIcon::Exclamation);

    // Only a memo: the run is done at once and the next press closes.
    prompt.clear();
    prompt.answer(MsgResult::OK);
    SetReplace dialog("Migrate", {9}, nullptr);
    dialog.show();
    press(dialog);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No Items to Migrate"});
    EXPECT_EQ(column(dialog, 4), QStringList{"Not migrated"});
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Done &Migrate");
    press(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ArchiveDialog, AnUnlabelledMediumNeedsItsNameAndLabelBeforeARun) {
    appstate().LastArchiveFolder = {};
    SetReplace dialog("Archive", {1}, nullptr);
    dialog.show();
    auto* ok = child<QPushButton>(dialog, "Ok");
    EXPECT_FALSE(ok->isEnabled());
    // A medium without a label file: the notice, then the placeholders, and no run.
    mount("blank", DriveType::Removable, "");
    prompt.answerFolder(at("blank")).answer(MsgResult::OK);
    child<QPushButton>(dialog, "cmdSelectFolder")->click();
    EXPECT_EQ(child<QLineEdit>(dialog, "txtDestDir")->text(), at("blank"));
    EXPECT_EQ(child<QComboBox>(dialog, "VolLabels")->currentText(), "<Enter Label>");
    EXPECT_FALSE(ok->isEnabled());
    // Typed: the run records that identity and the label file carries it.
    child<QLineEdit>(dialog, "Volume")->setText("BLANK1");
    child<QComboBox>(dialog, "VolLabels")->setEditText("Box 9");
    ASSERT_TRUE(ok->isEnabled());
    prompt.answer(MsgResult::OK);  // the medium itself is not renamed: the label file names it
    press(dialog);
    archivetest::Settle(dialog);
    ASSERT_EQ(dialog.state(), LongOperationState::Done);
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_TRUE(prompt.messageTexts().last().contains("has no volume name of its own"));
    EXPECT_EQ(versions(1).value(0).volName, "BLANK1");
    EXPECT_EQ(versions(1).value(0).label, "Box 9");
    EXPECT_EQ(readFile("blank/klv.lbl"), "BLANK1:Box 9");
}

TEST_F(ArchiveDialog, TheDestinationPickerIsTitledWithWhatIsChosen) {
    for (const QString action : {"Archive", "Migrate"}) {
        SCOPED_TRACE(action.toStdString());
        prompt.clear();
        SetReplace dialog(action, {1}, nullptr);
        dialog.show();
        prompt.answerFolder(at("usb"));
        child<QPushButton>(dialog, "cmdSelectFolder")->click();
        ASSERT_FALSE(prompt.questions().isEmpty());
        const QString title = prompt.questions().last().folder.title;
        EXPECT_EQ(title, "Destination Folder for " + QString(action == "Archive" ? "Archived" : "Migrated") +
                             " Documents");
        EXPECT_EQ(child<QLineEdit>(dialog, "txtDestDir")->text(), at("usb"));
    }
}

// A document whose read does not return holds neither the dialog nor the run: its job fails after
// the time without progress, naming the document, or at once when Stop is pressed; the next job
// is made, and what the stalled read left (the copy's temporary) goes once the read returns.
TEST_F(ArchiveDialog, ADocumentThatDoesNotReadFailsItsJobAfterItsTimeOrAtStop) {
    using At = archivetest::HeldRead::At;
    const QString plan = at("docs/Work/Plan.doc");
    struct Case {
        QString action;
        bool stop;
        At at;
    };
    for (const Case& c : {Case{"Archive", false, At::TheDocument}, Case{"Migrate", true, At::TheDocument},
                          Case{"Archive", false, At::TheCopyReadBack}}) {
        SCOPED_TRACE(c.action.toStdString() + (c.stop ? " stopped" : "") +
                     (c.at == At::TheDocument ? "" : " read back"));
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ScopedDocumentReadStall limit(c.stop ? 60s : 1500ms);
        archivetest::HeldRead stuck(plan, c.at);
        SetReplace dialog(c.action, {1, 3}, nullptr);
        dialog.show();
        // A plain copy is read back from its temporary itself.
        child<QCheckBox>(dialog, "Compress")->setChecked(c.at == At::TheDocument);
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), stuck.blocked(), c.stop);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Cannot " + c.action + " Plan.doc :" + plan +
                              (c.stop ? ": reading it was stopped."
                                      : ": reading it made no progress for 1.5 seconds.")});
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(versions(3).size(), 1);
        stuck.releaseAndExpectNothingLeftIn(at("disk"));
        forgetRuns();
    }
}

// A copy whose destination takes none of its bytes (a share that stopped answering writes once
// the copy was begun there) fails its job at Stop saying that the writing of the copy was stopped,
// not the reading of the document; once the share answers nothing of it is left, and the run
// resumed makes the next job. The same for a compressed copy, which the compression control writes
// while it reads the document itself.
TEST_F(ArchiveDialog, ACopyWhoseWritesDoNotReturnSaysItsWritingWasStopped) {
    struct Case {
        bool atItsMaking;  // the copy's bytes, or already the making of its file there
        QString action;
        bool compressed;
    };
    for (const Case& c :
         {Case{true, "Archive", false}, Case{true, "Migrate", false}, Case{false, "Archive", false},
          Case{false, "Migrate", false}, Case{true, "Migrate", true}, Case{false, "Migrate", true},
          Case{false, "Archive", true}}) {
        SCOPED_TRACE(c.action.toStdString() + (c.compressed ? " compressed" : "") +
                     (c.atItsMaking ? " at its making" : " at its bytes"));
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ScopedDocumentReadStall limit(60s);
        SetReplace dialog(c.action, {1, 3}, nullptr);
        dialog.show();
        child<QCheckBox>(dialog, "Compress")->setChecked(c.compressed);
        {
            klvtest::DiskCalls disk(at("disk"));
            if (c.atItsMaking)
                disk.stallCreates(".tmp");
            else
                disk.stallWrites(".tmp");
            QTimer stop;
            QObject::connect(&stop, &QTimer::timeout, &dialog, [&] {
                if (disk.holding() == 0) return;
                stop.stop();
                press(dialog);
            });
            stop.start(10);
            press(dialog);
            archivetest::Settle(dialog);
            EXPECT_GE(disk.held(), 1);
            EXPECT_NE(dialog.state(), LongOperationState::Running);
            disk.answer();
            ASSERT_TRUE(klvtest::ReadsReturned());
        }
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        // A migrated copy takes a generated name: the copy is named, whatever its name.
        const QString told = prompt.messageTexts().first();
        EXPECT_TRUE(told.startsWith("Cannot " + c.action + " Plan.doc :" + at("disk/")) &&
                    told.endsWith(": writing it was stopped."))
            << told.toStdString();
        if (dialog.state() == LongOperationState::Paused) {
            press(dialog);
            archivetest::Settle(dialog);
        }
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        EXPECT_EQ(column(dialog, 4), (QStringList{"Failed", "Succeeded"}));
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(versions(3).size(), 1);
        QStringList left;
        for (QDirIterator it(at("disk"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            if (const QString f = it.next(); IsProgramFileName(QFileInfo(f).fileName())) left << f;
        EXPECT_EQ(left, QStringList{});
        forgetRuns();
    }
}

// One document is read by one thread at a time: while its read does not return, neither the
// read-ahead nor a later job naming the same file (a reference to it) opens it again, so no
// thread is left waiting in the kernel behind the stalled one. That job fails at once, naming it.
TEST_F(ArchiveDialog, ADocumentWhoseReadStalledIsNotOpenedAgainByTheRun) {
    const QString plan = at("docs/Work/Plan.doc");
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    ScopedDocumentReadStall limit(1500ms);
    klvtest::FileOpens opens(plan);
    archivetest::HeldRead stuck(plan, archivetest::HeldRead::At::TheDocument);
    SetReplace dialog("Archive", {1, 3, 2}, nullptr);
    dialog.show();
    archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), stuck.blocked(), false);
    const QStringList told = prompt.messageTexts();
    ASSERT_EQ(told.size(), 2);
    // The first job's read stalled, or it waited behind the read-ahead's read of the same file,
    // which stalled (or had stalled already, on a machine slow enough).
    EXPECT_TRUE(told[0] ==
                    "Cannot Archive Plan.doc :" + plan + ": reading it made no progress for 1.5 seconds." ||
                told[0] == "Cannot Archive Plan.doc :" + plan + ": an earlier read of it has not returned.")
        << told[0].toStdString();
    EXPECT_EQ(told[1],
              "Cannot Archive Plan.doc (ref) :" + plan + ": an earlier read of it has not returned.");
    EXPECT_EQ(column(dialog, 4), (QStringList{"Failed", "Succeeded", "Failed"}));
    EXPECT_EQ(versions(3).size(), 1);
    stuck.releaseAndExpectNothingLeftIn(at("disk"));
    EXPECT_EQ(opens.opened(), 1);
    EXPECT_EQ(stuck.blocked().blocked(), 1);
}

// A source whose look does not answer (its attributes, asked before an original may go, on a
// share that stopped) holds neither the dialog nor the run: the look is made under the run's
// watch, so its job fails after the time without progress or at once at Stop, the original and
// its row stay as they were, and the next job is made.
TEST_F(ArchiveDialog, ASourceWhoseLookDoesNotAnswerFailsItsJobAfterItsTimeOrAtStop) {
    const QString plan = at("docs/Work/Plan.doc");
    struct Case {
        bool stop;
        int next;  // the job after it, whose original goes
        QString nextDocument;
    };
    for (const Case& c : {Case{false, 3, "docs/Mail/report.doc"}, Case{true, 4, "docs/notes.txt"}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "at the limit");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ScopedDocumentReadStall limit(c.stop ? 60s : 1500ms);
        klvtest::StalledAttributes stalled(plan);
        stalled.gate.shut();
        SetReplace dialog("Migrate", {1, c.next}, nullptr);
        dialog.show();
        child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), stalled.gate, c.stop);
        // The one look was left waiting; nothing else came to the source after it.
        EXPECT_EQ(stalled.gate.held(), 1);
        EXPECT_EQ(stalled.gate.holding(), 1);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Cannot Migrate Plan.doc :" + plan +
                              (c.stop ? ": reading it was stopped."
                                      : ": reading it made no progress for 1.5 seconds.")});
        EXPECT_EQ(column(dialog, 4), (QStringList{"Failed", "Succeeded"}));
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(versions(c.next).size(), 1);
        EXPECT_FALSE(QFile::exists(at(c.nextDocument)));
        stalled.gate.letGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
        forgetRuns();
    }
}

TEST_F(ArchiveDialog, AMediumGoneOrSwappedAfterItsFolderWasChosenIsNotWrittenTo) {
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> change;
    };
    const std::vector<Case> cases{
        {"unmounted: its bare folder stays", [&](const QString& f) { fake.remove(at(f)); }},
        {"another medium at its mount point",
         [&](const QString& f) { fake.add(at(f), DriveType::Removable, "OTHER"); }},
        // Mounted in its place: another medium only ever comes so.
        {"one of the same make with a label file",
         [&](const QString& f) {
             mount(f, DriveType::Removable, "STICK");
             label(f, "STICK:Another box");
         }},
        {"not ready", [&](const QString& f) { fake.setReady(at(f), false); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A medium of its own name and no label file: the label typed would be written at Begin.
        const QString folder = QString("stick%1").arg(++round);
        mount(folder, DriveType::Removable, "STICK");
        prompt.clear();
        SetReplace dialog("Migrate", {1, 3}, nullptr);
        dialog.show();
        prompt.answerFolder(at(folder)).answer(MsgResult::OK);
        child<QPushButton>(dialog, "cmdSelectFolder")->click();
        child<QComboBox>(dialog, "VolLabels")->setEditText("Box 4");
        child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
        ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
        c.change(folder);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        press(dialog);
        archivetest::Settle(dialog);
        EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
        EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Critical);
        EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
        // Nothing written, labelled, recorded or removed.
        EXPECT_EQ(files(folder), QStringList{});
        EXPECT_NE(readFile(folder + "/klv.lbl"), "STICK:Box 4");
        EXPECT_FALSE(QFile::exists(at("klv.lbl")));
        EXPECT_TRUE(versions(1).isEmpty());
        EXPECT_TRUE(versions(3).isEmpty());
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    }
}

// The dialog opens on the folder remembered from the last choice: it writes there only while the
// medium it was chosen on is there, as for a folder just chosen. Its label file, written by a run,
// is that medium's from then on.
TEST_F(ArchiveDialog, ARememberedDestinationIsWrittenToOnlyWhileItsMediumIsThere) {
    fake.add(t, DriveType::Fixed, "HOME");
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> change;
        bool runs;
    };
    const auto remount = [&](const QString& f, const QString& uuid) {
        fake.add(at(f), DriveType::Removable, "STICK").uuid = uuid;
    };
    const std::vector<Case> cases{
        {"the same medium, still there", [](const QString&) {}, true},
        {"the same medium, mounted again", [&](const QString& f) { remount(f, "1111-AAAA"); }, true},
        {"unmounted since: its bare folder stays", [&](const QString& f) { fake.remove(at(f)); }, false},
        {"another disk at its mount point, all else the same",
         [&](const QString& f) { remount(f, "2222-BBBB"); }, false},
        {"one of the same make with a label file",
         [&](const QString& f) {
             remount(f, "1111-AAAA");
             label(f, "STICK:Another box");
         },
         false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QString("stick%1").arg(++round);
        mount(folder, DriveType::Removable, "STICK");
        remount(folder, "1111-AAAA");
        prompt.clear();
        // Chosen in one showing of the dialog, which then closed without a run.
        {
            SetReplace chosen("Migrate", {1, 3}, nullptr);
            chosen.show();
            prompt.answerFolder(at(folder)).answer(MsgResult::OK);
            child<QPushButton>(chosen, "cmdSelectFolder")->click();
        }
        c.change(folder);
        prompt.clear();
        // As it opens: the notice of its unlabelled medium; or, that medium gone, that the drive is
        // not ready, and no label asked for whatever lies at the mount point now.
        prompt.answer(c.runs ? MsgResult::OK : MsgResult::Cancel);
        SetReplace dialog("Migrate", {1, 3}, nullptr);
        dialog.show();
        EXPECT_EQ(child<QLineEdit>(dialog, "txtDestDir")->text(), at(folder));
        if (!c.runs) {
            EXPECT_EQ(prompt.messageTexts(),
                      QStringList{"Drive is not ready.\r\nThe medium that held " + at(folder) +
                                  " is not there: it was removed or replaced."});
            EXPECT_EQ(prompt.question(0).buttons, MsgButtons::RetryCancel);
            // The fields show the medium it was chosen on, not whatever lies there now.
            EXPECT_EQ(child<QLineEdit>(dialog, "Volume")->text(), "STICK");
            EXPECT_FALSE(child<QLineEdit>(dialog, "Volume")->isEnabled());
            EXPECT_EQ(child<QComboBox>(dialog, "VolLabels")->currentText(), "<Enter Label>");
        }
        child<QComboBox>(dialog, "VolLabels")->setEditText("Box 4");
        child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
        ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
        prompt.clear();
        for (int i = 0; i < 3; ++i) prompt.answer(MsgResult::OK);
        press(dialog);
        archivetest::Settle(dialog);
        if (c.runs) {
            EXPECT_EQ(dialog.state(), LongOperationState::Done)
                << prompt.messageTexts().join("|").toStdString();
            EXPECT_EQ(readFile(folder + "/klv.lbl"), "STICK:Box 4");
            ASSERT_EQ(versions(1).size(), 1);
            // The label file it wrote is its medium's: the next showing runs there too.
            writeFile("docs/Work/Plan.doc", contents[1]);
            prompt.clear();
            SetReplace again("Archive", {1}, nullptr);
            again.show();
            EXPECT_EQ(child<QComboBox>(again, "VolLabels")->currentText(), "Box 4");
            ASSERT_TRUE(child<QPushButton>(again, "Ok")->isEnabled());
            press(again);
            archivetest::Settle(again);
            EXPECT_EQ(again.state(), LongOperationState::Done)
                << prompt.messageTexts().join("|").toStdString();
            EXPECT_EQ(versions(1).size(), 2);
        } else {
            EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
            EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
            // Nothing written, labelled, recorded or removed.
            EXPECT_EQ(files(folder), QStringList{});
            EXPECT_NE(readFile(folder + "/klv.lbl"), "STICK:Box 4");
            EXPECT_TRUE(versions(1).isEmpty());
            EXPECT_TRUE(versions(3).isEmpty());
            EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
            EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        }
        // The next case starts with the documents back and no version.
        db()->Execute("delete from Migration");
        db()->Execute("update Object set Status = 0, Migrated = 'No', Archived = 'No'");
        writeFile("docs/Work/Plan.doc", contents[1]);
        writeFile("docs/Mail/report.doc", contents[3]);
    }
}

TEST_F(ArchiveDialog, AMediumUnmountedBeforeBeginLeavesItsBareFolderAndTheOriginalsAlone) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    // Mounted where no usual removable mount point is, labelled, chosen for a migration that
    // removes its originals.
    fake.add(disk.path(), DriveType::Removable, "STICK");
    {
        QFile lbl(disk.path("klv.lbl"));
        ASSERT_TRUE(lbl.open(QIODevice::WriteOnly));
        lbl.write("STICK:Box 7");
    }
    SetReplace dialog("Migrate", {1, 3}, nullptr);
    dialog.show();
    prompt.answerFolder(disk.path());
    child<QPushButton>(dialog, "cmdSelectFolder")->click();
    EXPECT_EQ(child<QComboBox>(dialog, "VolLabels")->currentText(), "Box 7");
    child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
    ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
    // As "umount" leaves it: the mount point is an ordinary folder of the disk below.
    ASSERT_EQ(::umount2(QFile::encodeName(disk.path()).constData(), MNT_DETACH), 0);
    prompt.answer(MsgResult::OK);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
    EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
    EXPECT_TRUE(
        QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_TRUE(versions(3).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
}

// A run that stops (its medium gone) leaves no row blank: each row the run did not come to says
// so, as a row without a job does, already while the message about the stop is read.
TEST_F(ArchiveDialog, RowsTheRunDidNotComeToSaySoAfterAStop) {
    // The Completion column as the user sees it behind each message.
    struct Watching : ScriptedPrompt {
        std::function<QStringList()> rows;
        QList<QStringList> seen;
        MsgResult message(const MessageRequest& request) override {
            if (rows) seen << rows();
            return ScriptedPrompt::message(request);
        }
    } watching;
    const ScopedPrompt usePrompt(watching);
    for (const QString action : {"Archive", "Migrate"}) {
        SCOPED_TRACE(action.toStdString());
        const QString notDone = action == "Archive" ? "Not archived" : "Not migrated";
        fake.setReady(at("disk"), true);
        SetReplace dialog(action, {1, 9, 3, 4}, nullptr);
        dialog.show();
        // The first job's version is committed before its original goes, so it stays done.
        child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
        // The medium goes once the first job is done.
        auto* bar = child<QProgressBar>(dialog, "ProgressBar");
        QObject::connect(bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
            if (value == 1) fake.setReady(at("disk"), false);
        });
        watching.clear();
        watching.seen.clear();
        watching.rows = [&] { return column(dialog, 4); };
        watching.answer(MsgResult::OK);
        press(dialog);
        archivetest::Settle(dialog);
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        const QStringList done{"Succeeded", notDone, "Failed", notDone};
        EXPECT_EQ(column(dialog, 4), done);
        ASSERT_EQ(watching.messageTexts().size(), 1);
        EXPECT_TRUE(watching.messageTexts()[0].endsWith("The run stopped: 2 items were not done."))
            << watching.messageTexts()[0].toStdString();
        EXPECT_EQ(watching.seen, QList<QStringList>{done});
        watching.rows = {};
        EXPECT_EQ(versions(1).size(), 1);
        for (int id : {3, 4}) EXPECT_TRUE(versions(id).isEmpty()) << id;
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
        // As it was before the run.
        writeFile("docs/Work/Plan.doc", contents[1]);
        forgetRuns();
    }
}

// Originals that "Remove Orig. document." could not remove are told once, when the run is done,
// each with what became of its item and why: a read-only one refused its job before anything was
// copied, one that another item names was kept beside its new version, and its row says so.
TEST_F(ArchiveDialog, OriginalsNotRemovedAreListedOnceAtTheEnd) {
    const QString plan = at("docs/Work/Plan.doc");
    const QString report = at("docs/Mail/report.doc");
    attributes.setAttributes(plan, attr::ReadOnly);
    addFile(5, "report (another item)", "docs/Mail/report.doc");
    SetReplace dialog("Migrate", {1, 3, 4}, nullptr);
    dialog.show();
    child<QCheckBox>(dialog, "RemoveOrigFile")->setChecked(true);
    prompt.answer(MsgResult::OK);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    // A row whose version was made and whose original stayed says so.
    EXPECT_EQ(column(dialog, 4), (QStringList{"Failed", "Succeeded; original kept", "Succeeded"}));
    ASSERT_EQ(prompt.messageTexts(), QStringList{"These originals were not removed:"});
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.lastQuestion().list,
              (QStringList{"Plan.doc: not migrated; the original " + plan + " is read-only.",
                           "report.doc: Ver1 made; " + report + " was kept: item 5 still names it."}));
    EXPECT_TRUE(versions(1).isEmpty());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_EQ(versions(4).size(), 1);
    EXPECT_FALSE(QFile::exists(at("docs/notes.txt")));
    // Pressed once more, the dialog closes without saying it again.
    press(dialog);
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

// Begin on a destination whose medium stops answering: Cancel ends the press with the one
// message, nothing written; once the medium answers, Begin runs.
TEST_F(ArchiveDialog, BeginOnAMediumThatStopsAnsweringEndsAtCancelWithTheWindowServed) {
    SetReplace dialog("Archive", {1}, nullptr);
    dialog.show();
    archivetest::BeginOnAMediumThatStopsAnswering(dialog, child<QPushButton>(dialog, "Ok"), prompt,
                                                  at("disk"), at("disk"));
    prompt.clear();
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(column(dialog, 4), QStringList{"Succeeded"});
    EXPECT_EQ(prompt.verify(), "");
}
