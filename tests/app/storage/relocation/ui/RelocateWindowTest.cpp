// The relocate window driven headless: the list and title, Remove, the media fields, and the
// one button through Begin, Stop, Resume and Done.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/relocation/RelocationFiles.h"
#include "app/storage/relocation/ui/frmRelocate.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/SmallDisk.h"
#include "support/StalledShare.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;
using mediatest::MediaDbTest;

namespace {

class RelocateWindow : public MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("src", DriveType::Fixed, "DATA");
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        for (int i = 1; i <= 4; ++i) {
            writeFile(QString("src/Tax/d%1.doc").arg(i), "doc " + QByteArray::number(i));
            addFile(i, QString("Doc %1").arg(i), QString("src/Tax/d%1.doc").arg(i));
        }
        addRow("Object",
               {{"ObjectID", 9}, {"masterID", 9}, {"ObjectName", "A note"}, {"ObjectType", "Memo"}});
        appstate().SelectedObjectIds = {1, 2, 9, 3, 4};
    }
    QTreeWidget* list() { return window.findChild<QTreeWidget*>("ObjList"); }
    QPushButton* ok() { return window.findChild<QPushButton*>("cmdOK"); }
    QPushButton* removeButton() { return window.findChild<QPushButton*>("cmdRemove"); }
    QString text(const char* name) { return window.findChild<QLineEdit*>(name)->text(); }
    void waitDone() { QTRY_COMPARE_WITH_TIMEOUT(window.state(), LongOperationState::Done, 10000); }

    // Does act while the files under folder do not answer and the user cancels the wait: the
    // window was served all along, the wait ended at Cancel with the one message naming named,
    // and the window's own thread made no call there. The disk answers again afterwards.
    void expectCancelledWait(const QString& folder, const QString& named, const std::function<void()>& act) {
        prompt.answer(MsgResult::OK);  // the message
        klvtest::StalledShare share(folder, prompt);
        act();
        share.expectEndedAtOnceWithTheWindowServed();
        EXPECT_GE(share.disk.held(), 1) << "nothing waited for the disk";
        EXPECT_EQ(prompt.waits().size(), 1);
        EXPECT_EQ(prompt.messageTexts(), QStringList{named + ": the disk did not answer"});
        share.disk.answer();
        // What the call given up asks once it returns is asked of the window, which takes it.
        QTRY_COMPARE_WITH_TIMEOUT(ReadsUnderWay(), 0, 5000);
        prompt.clear();
    }

    frmRelocate window;
};

}  // namespace

TEST_F(RelocateWindow, ShowsTheDocumentsAndTheDestination) {
    window.Open(1, at("usb/Arch"));
    EXPECT_EQ(window.windowTitle(), "Relocate electronic files to: " + at("usb/Arch"));
    ASSERT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_EQ(list()->headerItem()->text(1), "Description");
    EXPECT_EQ(list()->topLevelItem(0)->data(0, Qt::UserRole).toString(), "O:1");
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d1.doc"));
    EXPECT_EQ(text("txtDestDir"), at("usb/Arch/d1.doc"));
    EXPECT_EQ(text("txtVolName"), "STICK");
    EXPECT_EQ(window.findChild<QComboBox*>("cmbVolLabels")->currentText(), "Box 1");
    EXPECT_EQ(ok()->text(), "Begin &Relocate");
    EXPECT_TRUE(ok()->isEnabled());

    // Remove takes the selected row and selects the one now in its place.
    list()->setCurrentItem(list()->topLevelItem(1));
    QTest::mouseClick(removeButton(), Qt::LeftButton);
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(list()->currentItem()->text(0), "Doc 3");
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d3.doc"));

    // A second command rebuilds the list and names the destination once.
    window.Open(0, at("usb"));
    EXPECT_EQ(window.windowTitle(), "Relocate electronic files relative to: " + at("usb"));
    EXPECT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(RelocateWindow, NothingToListDisablesTheButtons) {
    appstate().SelectedObjectIds = {9};
    window.Open(1, at("usb"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_FALSE(removeButton()->isEnabled());
    EXPECT_EQ(window.windowTitle(), "Relocate electronic files to: " + at("usb"));
}

TEST_F(RelocateWindow, StopResumeAndDone) {
    window.Open(1, at("usb"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(ok()->text(), "Stop &Relocate");
    EXPECT_FALSE(removeButton()->isEnabled());
    // Stopped before the first row ran: nothing moved yet.
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(ok()->text(), "Resume &Relocate");
    QTest::qWait(50);
    EXPECT_EQ(objectField(1, "FilePath"), stored("src/Tax/d1.doc"));
    // A new relocate command meanwhile keeps the paused run.
    window.Open(0, at("elsewhere"));
    EXPECT_EQ(window.windowTitle(), "Relocate electronic files to: " + at("usb"));

    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    EXPECT_EQ(ok()->text(), "Done &Relocate");
    EXPECT_EQ(window.findChild<QProgressBar*>("ProgressBar")->value(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(objectField(i, "FilePath"), stored(QString("usb/d%1.doc").arg(i)));
        EXPECT_EQ(objectField(i, "Label"), "Box 1");
    }
    // The lists learn of every row moved.
    QSet<qint32> announced;
    for (const QList<QVariant>& n : news) {
        for (qint32 id : n.at(0).value<QList<qint32>>()) announced.insert(id);
    }
    EXPECT_EQ(announced, (QSet<qint32>{1, 2, 3, 4}));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RelocateWindow, ClearedOverwriteLeavesAFileThere) {
    writeFile("usb/d2.doc", "stray");
    window.Open(1, at("usb"));
    window.findChild<QCheckBox*>("chkReplaceAll")->setChecked(false);
    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    EXPECT_EQ(readFile("usb/d2.doc"), "stray");
    EXPECT_EQ(objectField(2, "FilePath"), stored("src/Tax/d2.doc"));
    EXPECT_EQ(objectField(3, "FilePath"), stored("usb/d3.doc"));
    EXPECT_EQ(window.findChild<QProgressBar*>("ProgressBar")->value(), 4);
}

// Once the run is done the window says how many documents were moved, each row says what became
// of it (why, for one not moved), and the selected row's fields show where its document is now.
TEST_F(RelocateWindow, TheEndSaysWhatWasMovedWhatWasNotAndWhyAndShowsTheNewPlace) {
    writeFile("usb/d2.doc", "stray");
    window.Open(1, at("usb"));
    window.findChild<QCheckBox*>("chkReplaceAll")->setChecked(false);
    QLabel* result = window.findChild<QLabel*>("lblResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), "");
    EXPECT_TRUE(list()->isColumnHidden(2));
    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    EXPECT_EQ(result->text(), "Documents moved: 3 of 4; not moved: 1 (the list says why).");
    EXPECT_EQ(result->textFormat(), Qt::PlainText);
    EXPECT_FALSE(list()->isColumnHidden(2));
    EXPECT_EQ(list()->headerItem()->text(2), "Result");
    const QStringList results = {list()->topLevelItem(0)->text(2), list()->topLevelItem(1)->text(2),
                                 list()->topLevelItem(2)->text(2), list()->topLevelItem(3)->text(2)};
    EXPECT_EQ(
        results,
        (QStringList{"Moved", "Not moved: a file is there already, and \"Overwrite destination file\" is off",
                     "Moved", "Moved"}));
    // The reasons show from their start, in the first half of the list: short names and no
    // descriptions leave them the room.
    EXPECT_LE(list()->header()->sectionViewportPosition(2), list()->viewport()->width() / 2);
    EXPECT_GE(list()->columnWidth(0), list()->fontMetrics().horizontalAdvance("Doc 1")) << "names not cut";
    // Where each row's document is now and where it was to go: a moved one is there.
    const auto expectPlaces = [&](int row) {
        SCOPED_TRACE(row);
        const QString destination = at(QString("usb/d%1.doc").arg(row + 1));
        EXPECT_EQ(text("txtSrcDir"), row == 1 ? at("src/Tax/d2.doc") : destination);
        EXPECT_EQ(text("txtDestDir"), destination);
    };
    // The row selected when the run ended (the one its last batch began with, which a busy machine
    // moves) shows it; so does each row selected afterwards.
    const int current = list()->indexOfTopLevelItem(list()->currentItem());
    ASSERT_GE(current, 0);
    expectPlaces(current);
    for (int row : {1, 0, 2, 3}) {
        if (row == current) continue;
        list()->setCurrentItem(list()->topLevelItem(row));
        expectPlaces(row);
    }
    // A new relocate command starts afresh.
    QTest::mouseClick(ok(), Qt::LeftButton);
    window.Open(1, at("usb"));
    EXPECT_EQ(result->text(), "");
    EXPECT_TRUE(list()->isColumnHidden(2));
}

TEST_F(RelocateWindow, AnUnlabelledDestinationNeedsALabel) {
    mount("bare", DriveType::Removable, "BARE");
    prompt.answer(MsgResult::OK);  // "Assign volume name and label"
    window.Open(1, at("bare"));
    QComboBox* labels = window.findChild<QComboBox*>("cmbVolLabels");
    EXPECT_EQ(labels->currentText(), "<Enter Label>");
    EXPECT_FALSE(ok()->isEnabled());
    labels->setEditText("Box 2");
    EXPECT_TRUE(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    EXPECT_EQ(readFile("bare/klv.lbl"), "BARE:Box 2");
    EXPECT_EQ(objectField(1, "VolName") + ":" + objectField(1, "Label"), "BARE:Box 2");
}

// A label is proposed only for the medium it was read from: documents on a share without a volume
// name propose its label to no other unnamed medium. The disk the system runs from takes no label
// file and is known by its file system's identity, without a question.
TEST_F(RelocateWindow, ADestinationIsOfferedOnlyItsOwnLabelAndTheSystemDiskNone) {
    fake.addShare(at("share"), "smb", "srv", "/Docs");
    label("share", ":Share one");
    writeFile("share/s.doc", "on the share");
    addFile(20, "Shared", "share/s.doc", "", "Share one");
    appstate().SelectedObjectIds = {20};
    struct Case {
        const char* name;
        bool system;
        bool notice;
        QString shown;
        bool labelEnabled;
    };
    const QList<Case> cases = {
        {"an unnamed fixed disk", false, true, "<Enter Label>", true},
        {"the disk the system runs from", true, false, "uuid:0f1e2d3c-aaaa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString disk = c.system ? "sys" : "plain";
        QDir().mkpath(at(disk + "/home/ann"));
        Volume& v = fake.add(at(disk), DriveType::Fixed);
        v.system = c.system;
        v.uuid = "0F1E2D3C-AAAA";
        prompt.clear();
        if (c.notice) prompt.answer(MsgResult::OK);  // "Assign volume name and label"
        frmRelocate dialog;
        dialog.Open(1, at(disk + "/home/ann"));
        EXPECT_EQ(prompt.questions().size(), c.notice ? 1 : 0);
        QComboBox* labels = dialog.findChild<QComboBox*>("cmbVolLabels");
        EXPECT_EQ(labels->currentText(), c.shown);
        EXPECT_EQ(labels->isEnabled(), c.labelEnabled);
        if (!c.system) continue;
        QPushButton* begin = dialog.findChild<QPushButton*>("cmdOK");
        ASSERT_TRUE(begin->isEnabled());
        QTest::mouseClick(begin, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.state(), LongOperationState::Done, 10000);
        EXPECT_EQ(readFile(disk + "/home/ann/s.doc"), "on the share");
        EXPECT_FALSE(QFile::exists(at(disk + "/klv.lbl")));
        EXPECT_EQ(objectField(20, "VolName") + ":" + objectField(20, "Label"), ":uuid:0f1e2d3c-aaaa");
    }
}

// A document whose read does not return holds neither the window nor the run: Stop, pressed while
// the window waits for it, ends the wait at once, and its row fails saying so.
TEST_F(RelocateWindow, StopEndsTheWaitForADocumentThatDoesNotRead) {
    klvtest::SmallDisk disk(8 << 20);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(disk.path(), DriveType::Removable, "OTHER");
    const ScopedDocumentReadStall stall(std::chrono::seconds(60));
    klvtest::BlockedRead blocked(at("src/Tax/d1.doc"));
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);  // not labelled; "… reading it was stopped."
    appstate().SelectedObjectIds = {1};
    window.Open(1, disk.path());
    window.findChild<QComboBox*>("cmbVolLabels")->setEditText("Box 3");
    // Stop is pressed as a user presses it: while the window waits for the read.
    QTimer pressStop;
    QElapsedTimer sinceStop;
    QObject::connect(&pressStop, &QTimer::timeout, [&] {
        if (blocked.holding() != 1) return;
        pressStop.stop();
        sinceStop.start();
        QTest::mouseClick(ok(), Qt::LeftButton);
    });
    pressStop.start(20);
    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    ASSERT_TRUE(sinceStop.isValid()) << "the read was held and Stop pressed";
    EXPECT_LT(sinceStop.elapsed(), 4000);
    ASSERT_EQ(prompt.messageTexts().size(), 2) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts()[1].contains(at("src/Tax/d1.doc") + ": reading it was stopped."))
        << prompt.messageTexts()[1].toStdString();
    EXPECT_EQ(objectField(1, "FilePath"), stored("src/Tax/d1.doc"));
    blocked.release();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
}

// The destination's medium does not answer when the window opens: the wait ends at Cancel with
// the window served; the documents are listed but nothing begins, and no row's document is looked
// for until one is clicked. Opened again once the medium answers, Begin may be pressed.
TEST_F(RelocateWindow, OpeningOnADestinationThatDoesNotAnswerEndsAtCancel) {
    expectCancelledWait(at("usb"), at("usb/Arch"), [&] { window.Open(1, at("usb/Arch")); });
    EXPECT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_EQ(list()->currentItem(), nullptr);
    EXPECT_EQ(text("txtSrcDir"), "");
    EXPECT_FALSE(ok()->isEnabled());
    window.findChild<QLineEdit*>("txtVolName")->setText("STICK");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_TRUE(removeButton()->isEnabled());
    list()->setCurrentItem(list()->topLevelItem(1));
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d2.doc"));

    window.Open(1, at("usb/Arch"));
    EXPECT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d1.doc"));
    EXPECT_TRUE(ok()->isEnabled());
}

// A row's document lies on a disk that stops answering: the click's look for it ends at Cancel,
// the fields show no pair (not the row's before), and the next click once it answers shows it.
TEST_F(RelocateWindow, ARowWhoseDocumentDoesNotAnswerEndsAtCancel) {
    window.Open(1, at("usb"));
    ASSERT_EQ(text("txtSrcDir"), at("src/Tax/d1.doc"));
    expectCancelledWait(at("src"), at("src/Tax/d2.doc"),
                        [&] { list()->setCurrentItem(list()->topLevelItem(1)); });
    EXPECT_EQ(text("txtSrcDir"), "");
    EXPECT_EQ(text("txtDestDir"), "");

    list()->setCurrentItem(list()->topLevelItem(2));
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d3.doc"));
    list()->setCurrentItem(list()->topLevelItem(1));
    EXPECT_EQ(text("txtSrcDir"), at("src/Tax/d2.doc"));
    EXPECT_EQ(text("txtDestDir"), at("usb/d2.doc"));
}

// Begin writes the destination's label file: on a medium that stopped answering since the window
// opened, the wait ends at Cancel and nothing starts, nothing is left on either side, and Begin
// once it answers relocates every row.
TEST_F(RelocateWindow, BeginOnADestinationThatStoppedAnsweringEndsAtCancel) {
    window.Open(1, at("usb"));
    expectCancelledWait(at("usb"), at("usb"), [&] { QTest::mouseClick(ok(), Qt::LeftButton); });
    EXPECT_EQ(window.state(), LongOperationState::NotStarted);
    EXPECT_EQ(ok()->text(), "Begin &Relocate");
    EXPECT_TRUE(removeButton()->isEnabled());
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(objectField(i, "FilePath"), stored(QString("src/Tax/d%1.doc").arg(i)));
    EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
    EXPECT_EQ(QDir(at("src/Tax")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"d1.doc", "d2.doc", "d3.doc", "d4.doc"}));

    QTest::mouseClick(ok(), Qt::LeftButton);
    waitDone();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(objectField(i, "FilePath"), stored(QString("usb/d%1.doc").arg(i)));
        EXPECT_EQ(objectField(i, "Label"), "Box 1");
    }
}
// Every file-system call on the documents' disks while a user opens the window, clicks a row,
// begins, stops and resumes to the end is made off the window's thread.
TEST_F(RelocateWindow, NoCallOnTheDocumentsDisksIsTheWindowsThreads) {
    mount("disk/a", DriveType::Fixed, "A");
    mount("disk/b", DriveType::Removable, "B");
    label("disk/b", "B:Box 9");
    for (int i = 11; i <= 14; ++i) {
        writeFile(QString("disk/a/Tax/e%1.doc").arg(i), "doc " + QByteArray::number(i));
        addFile(i, QString("Doc %1").arg(i), QString("disk/a/Tax/e%1.doc").arg(i));
    }
    // One more on the same file system as its destination, moved by a second name; one whose row
    // names it beside the catalogue, where it is looked for.
    writeFile("disk/b/In/e15.doc", "doc 15");
    addFile(15, "Doc 15", "disk/b/In/e15.doc");
    writeFile("disk/a/Tax/e16.doc", "doc 16");
    addFile(16, "Doc 16", "disk/a/Tax/e16.doc", "", "", 0, {{"FilePath", "disk/a/Tax/e16.doc"}});
    // The old file a killed run left behind, noted beside the catalogue as its stored path.
    writeFile("disk/a/Old/left.doc", "left");
    addRow("Custom", {{"ParamName", "RelocationLeaves:disk/a/Old/left.doc"},
                      {"ParamValue", relocation::FileStamp(at("disk/a/Old/left.doc"))}});
    appstate().SelectedObjectIds = {11, 12, 13, 14, 15, 16};
    klvtest::DiskCalls disk(at("disk"));

    window.Open(0, at("disk/b/Arch"));
    ASSERT_EQ(list()->topLevelItemCount(), 6);
    list()->setCurrentItem(list()->topLevelItem(2));
    EXPECT_EQ(text("txtSrcDir"), at("disk/a/Tax/e13.doc"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    QTest::mouseClick(ok(), Qt::LeftButton);  // Stop
    EXPECT_EQ(window.state(), LongOperationState::Paused);
    QTest::mouseClick(ok(), Qt::LeftButton);  // Resume
    waitDone();
    window.close();
    const QList<klvtest::DiskCalls::Call> calls = disk.calls();
    const QList<klvtest::DiskCalls::Call> onWindow = disk.onWindowThread();
    for (int i = 11; i <= 14; ++i)
        EXPECT_EQ(readFile(QString("disk/b/Arch/Tax/e%1.doc").arg(i)), "doc " + QByteArray::number(i));
    EXPECT_EQ(readFile("disk/b/Arch/In/e15.doc"), "doc 15");
    EXPECT_EQ(objectField(15, "FilePath"), stored("disk/b/Arch/In/e15.doc"));
    EXPECT_EQ(readFile("disk/b/Arch/Tax/e16.doc"), "doc 16");
    EXPECT_FALSE(QFile::exists(at("disk/a/Old/left.doc")));
    EXPECT_EQ(db()->OpenRecordset("select count(*) from Custom where ParamName like 'RelocationLeaves:%'")
                  ->Field(0)
                  .toInt(),
              0);

    EXPECT_GT(calls.size(), 20) << "the calls were not seen";
    for (const klvtest::DiskCalls::Call& c : onWindow)
        ADD_FAILURE() << "on the window's thread: " << c.op.toStdString() << " " << c.path.toStdString();
}
