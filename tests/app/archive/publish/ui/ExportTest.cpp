// The publish dialog driven headless: publishing into a new catalogue, Stop and Resume between
// items, a failing item that does not stop the run, the catalogue name's rules, the login of an
// existing catalogue, the space estimate, and nothing selected.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/archive/publish/Publish.h"
#include "app/archive/publish/ui/Export.h"
#include "app/common/AppState.h"
#include "app/database/DbHost.h"
#include "app/database/dbclass.h"
#include "app/database/logins/LoginDigest.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "support/BlockedRead.h"
#include "support/RecordingHost.h"
#include "support/SmallDisk.h"
#include "tests/app/archive/ArchiveSupport.h"
#include "tests/app/archive/ui/RunDialog.h"
#include "tests/app/archive/ui/StalledRun.h"

using namespace klv;
using namespace std::chrono_literals;
using archivetest::ArchiveTest;

namespace {

class PublishDialog : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        mount("pub", DriveType::Removable, "CARRY");
        label("pub", "CARRY:Box 9");
        addRow("Object", {{"ObjectID", 9},
                          {"masterID", 9},
                          {"ObjectName", "A memo"},
                          {"ObjectType", "Memo"},
                          {"ObjectContainer", "Cab\\"}});
    }
    template <typename W>
    static W* child(QWidget& w, const char* name) {
        W* found = w.findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static void press(QWidget& w) { child<QPushButton>(w, "Ok")->click(); }
    // Publishes Plan.doc and report.doc into the catalogue name with the copy of Plan.doc stalled.
    void stalledCopyIsTold(bool atItsMaking, const QString& name);
    // The dialog on the items, aimed at the publish folder with the catalogue name typed.
    void aim(Export& dialog, const QString& name = "Carry") {
        dialog.show();
        dialog.choosePublishDir(at("pub"));
        child<QComboBox>(dialog, "DBList")->setEditText(name);
    }
    // The published catalogue's item names, in ObjectID order.
    QStringList published(const QString& file) const {
        const dao::DatabasePtr other = dao::DBEngine::OpenDatabase(file, false, true, DatabaseConnectText());
        QStringList out;
        for (auto rs = other->OpenRecordset("select * from Object order by ObjectID"); !rs->IsEOF();
             rs->MoveNext())
            out << rs->Field("ObjectName").toString();
        return out;
    }
};

}  // namespace

TEST_F(PublishDialog, PublishesIntoANewCatalogueAndDoneClosesIt) {
    const archivetest::Announced news;
    Export dialog({1, 3, 9}, nullptr);
    aim(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Publish to: " + at("pub"));
    EXPECT_EQ(child<QLineEdit>(dialog, "vol_label")->text(), "CARRY");
    EXPECT_EQ(child<QComboBox>(dialog, "VolLabels")->currentText(), "Box 9");
    ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Done &Publish");
    EXPECT_EQ(dialog.PublishDbPath(), at("pub/Carry.klv"));
    EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "Plan.doc", "report.doc", "A memo"}));
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
    EXPECT_EQ(objectField(1, "Published"), "Yes");
    EXPECT_TRUE(dialog.Failures().isEmpty());
    // The boxes stay locked after the run; the program's catalogue stayed current.
    EXPECT_FALSE(child<QComboBox>(dialog, "DBList")->isEnabled());
    EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
    press(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // What the run changed was announced to the open lists.
    EXPECT_TRUE(news.ids().contains(1));
    EXPECT_EQ(appstate().LastPublishFolder.path, at("pub"));
    EXPECT_EQ(prompt.verify(), "");
}

TEST_F(PublishDialog, ARunOfItemsWithoutDocumentsStopsBetweenItemsAndResumes) {
    for (int id = 10; id < 14; ++id)
        addRow("Object", {{"ObjectID", id},
                          {"masterID", id},
                          {"ObjectName", QString("memo %1").arg(id)},
                          {"ObjectType", "Memo"},
                          {"ObjectContainer", "Cab\\"}});
    Export dialog({10, 11, 12, 13}, nullptr);
    aim(dialog);
    archivetest::StopAfterFirstItem(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Paused);
    EXPECT_EQ(dialog.runPosition(), 1);
    EXPECT_EQ(child<QPushButton>(dialog, "Ok")->text(), "Resume &Publish");
    EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "memo 10"}));
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    // Each item once, none twice.
    EXPECT_EQ(published(at("pub/Carry.klv")),
              (QStringList{"Cab", "memo 10", "memo 11", "memo 12", "memo 13"}));
}

TEST_F(PublishDialog, AFailingItemIsSaidAndRecordedAndTheRunGoesOn) {
    QFile::remove(at("docs/Mail/report.doc"));
    prompt.answer(MsgResult::OK);
    Export dialog({3, 1}, nullptr);
    aim(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"report.doc - File not Accessible."});
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Critical);
    ASSERT_EQ(dialog.Failures().size(), 1);
    EXPECT_EQ(dialog.Failures().first().first, 3);
    EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "Plan.doc"}));
    EXPECT_NE(objectField(3, "Published"), "Yes");
    EXPECT_EQ(prompt.verify(), "");
}

TEST_F(PublishDialog, TheCatalogueNameGetsItsExtensionOrIsPointedOut) {
    struct Case {
        QString typed;
        QString file;  // empty: refused, nothing made
    };
    for (const Case& c : {Case{"Notes", "Notes.klv"}, Case{"old.copy.klv", "old.copy.klv"},
                          Case{"Notes.KLV", "Notes.KLV"}, Case{"Notes.txt", ""}, Case{"x.klvz", ""}}) {
        SCOPED_TRACE(c.typed.toStdString());
        Export dialog({9}, nullptr);
        aim(dialog, c.typed);
        press(dialog);
        archivetest::Settle(dialog);
        if (c.file.isEmpty()) {
            EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
            EXPECT_EQ(child<QComboBox>(dialog, "DBList")->lineEdit()->selectedText(),
                      c.typed.section('.', 1));
            EXPECT_FALSE(QFile::exists(at("pub/" + c.typed)));
        } else {
            EXPECT_EQ(dialog.state(), LongOperationState::Done);
            EXPECT_TRUE(QFile::exists(at("pub/" + c.file)));
        }
    }
    EXPECT_EQ(prompt.verify(), "");
}

TEST_F(PublishDialog, TheOpenCatalogueIsRefusedBeforeAnythingIsCopied) {
    QFile::link(dbPath, at("pub/same.klv"));
    prompt.answer(MsgResult::OK);
    Export dialog({1}, nullptr);
    aim(dialog, "same.klv");
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts().first(),
              at("pub/same.klv") + " currently open, cannot publish to same database.");
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
    EXPECT_NE(objectField(1, "Published"), "Yes");
}

// The dialog opens on the publish folder remembered from the last choice: it publishes there only
// while the medium it was chosen on is there, as for a folder just chosen. Its label file, written
// by a run, is that medium's from then on.
TEST_F(PublishDialog, ARememberedPublishFolderIsWrittenToOnlyWhileItsMediumIsThere) {
    const QString pub = at("pub");
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool runs;
    };
    const auto remount = [&](const QString& uuid) {
        fake.add(pub, DriveType::Removable, "CARRY").uuid = uuid;
    };
    // Shown as each dialog opens on the folder: its medium is not labelled.
    const auto opened = [&](Export& dialog) {
        dialog.show();
        EXPECT_EQ(child<QLineEdit>(dialog, "txtPublishDir")->text(), pub);
        child<QComboBox>(dialog, "DBList")->setEditText("Carry");
        child<QComboBox>(dialog, "VolLabels")->setEditText("Box 9");
    };
    for (const Case& c : {Case{"another disk at its mount point", [&] { remount("2222-BBBB"); }, false},
                          Case{"unmounted since: its bare folder stays", [&] { fake.remove(pub); }, false},
                          Case{"the same medium, mounted again", [&] { remount("1111-AAAA"); }, true}}) {
        SCOPED_TRACE(c.what);
        remount("1111-AAAA");
        QFile::remove(at("pub/klv.lbl"));
        prompt.clear();
        prompt.answer(MsgResult::OK).answer(MsgResult::OK);
        // Chosen in one showing, which then closed without a run.
        {
            Export chosen({1}, nullptr);
            chosen.show();
            chosen.choosePublishDir(pub);
        }
        c.change();
        prompt.clear();
        // As it opens: the notice of its unlabelled medium; or, that medium gone, that the drive is
        // not ready, and no label asked for whatever lies at the mount point now.
        prompt.answer(c.runs ? MsgResult::OK : MsgResult::Cancel).answer(MsgResult::OK);
        Export dialog({1}, nullptr);
        opened(dialog);
        if (!c.runs) {
            EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive is not ready.\r\nThe medium that held " +
                                                         pub + " is not there: it was removed or replaced."});
            EXPECT_EQ(prompt.question(0).buttons, MsgButtons::RetryCancel);
            // The medium it was chosen on, not whatever lies there now.
            EXPECT_EQ(child<QLineEdit>(dialog, "vol_label")->text(), "CARRY");
            EXPECT_FALSE(child<QLineEdit>(dialog, "vol_label")->isEnabled());
        }
        ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        press(dialog);
        archivetest::Settle(dialog);
        if (c.runs) {
            EXPECT_EQ(dialog.state(), LongOperationState::Done)
                << prompt.messageTexts().join("|").toStdString();
            EXPECT_EQ(readFile("pub/Work/Plan.doc"), contents[1]);
            EXPECT_EQ(readFile("pub/klv.lbl"), "CARRY:Box 9");
            // The label file it wrote is its medium's: the next showing publishes there too.
            prompt.clear();
            Export again({3}, nullptr);
            again.show();
            child<QComboBox>(again, "DBList")->setEditText("Carry");
            ASSERT_TRUE(child<QPushButton>(again, "Ok")->isEnabled());
            press(again);
            archivetest::Settle(again);
            EXPECT_EQ(again.state(), LongOperationState::Done)
                << prompt.messageTexts().join("|").toStdString();
            EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
        } else {
            EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
            EXPECT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
            EXPECT_FALSE(QFile::exists(at("pub/Carry.klv")));
            EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
            EXPECT_FALSE(QFile::exists(at("pub/klv.lbl")));
            EXPECT_NE(objectField(1, "Published"), "Yes");
        }
    }
}

TEST_F(PublishDialog, AMediumNoLongerTheOneChosenOrAFolderNotWritableEndsThePressWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void()> make, undo;
        QString said;
    };
    const QString pub = at("pub");
    // The test's folder is a disk of its own: whatever a run wrote beside the medium lands there.
    fake.add(t, DriveType::Fixed, "HOME");
    const auto remount = [&] { mount("pub", DriveType::Removable, "CARRY"); };
    for (const Case& c :
         {Case{"not ready", [&] { fake.setReady(pub, false); }, [&] { fake.setReady(pub, true); },
               "Drive Not Ready"},
          // Its mount point stays behind as a folder of the disk below, the label file in it.
          Case{"unmounted after it was chosen", [&] { fake.remove(pub); }, remount, "Drive Not Ready"},
          Case{"another medium at its mount point", [&] { fake.add(pub, DriveType::Removable, "OTHER"); },
               remount, "Drive Not Ready"},
          // Mounted in its place: another medium only ever comes so.
          Case{"one of the same make with another label file",
               [&] {
                   remount();
                   label("pub", "CARRY:Box 1");
               },
               [&] { label("pub", "CARRY:Box 9"); }, "Drive Not Ready"},
          Case{"read-only folder", [&] { attributes.setUnwritable(pub); },
               [&] { attributes.setUnwritable(pub, false); }, at("pub/Carry.klv") + " cannot be written."}}) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        Export dialog({1}, nullptr);
        aim(dialog);
        c.make();
        prompt.answer(MsgResult::OK);
        press(dialog);
        archivetest::Settle(dialog);
        c.undo();
        EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.said});
        EXPECT_FALSE(QFile::exists(at("pub/Carry.klv")));
        EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
        EXPECT_FALSE(QFile::exists(at("klv.lbl")));
    }
    EXPECT_NE(objectField(1, "Published"), "Yes");
}

TEST_F(PublishDialog, AnExistingCatalogueWithALoginAsksForItAndACancelEndsThePress) {
    ScopedLoginDigestIterations fast(1000);
    klvtest::RecordingHost host;
    ScopedDbHost hosted(host);
    const QString other = at("pub/Carry.klv");
    dbclass().createDB(other);
    {
        const dao::DatabasePtr raw = dao::DBEngine::OpenDatabase(other, false, false, DatabaseConnectText());
        raw->Execute("insert into UserTab (LoginName, LoginPassword) values ('anna', '" +
                     HashLoginPassword("secret") + "')");
    }
    dbstate().CurrentLoginName = "me";
    host.logins << LoginEntry{QString(), QString(), true};
    Export dialog({1}, nullptr);
    aim(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
    EXPECT_EQ(published(other), QStringList{});
    EXPECT_EQ(host.events.filter("LoginWindow:").size(), 1);

    host.logins << LoginEntry{"anna", "secret", false};
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(published(other), (QStringList{"Cab", "Plan.doc"}));
    // The other catalogue's login says nothing about who uses this one.
    EXPECT_EQ(dbstate().CurrentLoginName, "me");
    EXPECT_EQ(dbstate().CurrentDbPath, dbPath);
}

// An existing file under the catalogue's name that is no catalogue at all is said as such and
// another name can be typed; a catalogue that refuses this catalogue's password ends the publish.
// Neither file is changed.
TEST_F(PublishDialog, AnExistingFileThatIsNoCatalogueIsSaidAndOneRefusingThePasswordEndsThePublish) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        QString said;
        MsgIcon icon;
        bool closes;
    };
    const QString other = at("pub/Carry.klv");
    for (const Case& c :
         {Case{"no catalogue",
               [&](const QString&) { writeFile("pub/Carry.klv", "a letter, not a catalogue"); },
               other + " cannot be opened as a catalogue.", MsgIcon::Critical, false},
          Case{"a catalogue with another password",
               [](const QString& file) {
                   dbclass().createDB(file);
                   const dao::DatabasePtr raw =
                       dao::DBEngine::OpenDatabase(file, true, false, DatabaseConnectText());
                   raw->NewPassword(DatabasePassword(), "Other1");
               },
               "Invalid Login Name or Password.", MsgIcon::Information, true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(other);
        c.make(other);
        const QByteArray before = readFile("pub/Carry.klv");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        Export dialog({1}, nullptr);
        aim(dialog);
        press(dialog);
        archivetest::Settle(dialog);
        ASSERT_EQ(prompt.messageTexts(), QStringList{c.said});
        EXPECT_EQ(prompt.lastQuestion().icon, c.icon);
        EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(readFile("pub/Carry.klv"), before);
        EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
    }
    EXPECT_NE(objectField(1, "Published"), "Yes");
}

TEST_F(PublishDialog, TheSpaceEstimateCountsPlainSizesAndMissingDocuments) {
    // Plan.doc plain, report.doc kept only encrypted, a memo, and a document whose file is gone.
    layer("docs/Mail/report.doc", ".kle");
    addDocument(20, "gone.doc", "docs/gone.doc", Text("gone"));
    QFile::remove(at("docs/gone.doc"));
    Export dialog({1, 3, 9, 20}, nullptr);
    EXPECT_EQ(dialog.SpaceEstimate(), 81920 + 4 * 256 + contents[1].size() + contents[3].size() + 20480);
    // A compressed-only document counts what it expands to, not its stored size.
    const QString compressed = layer("docs/Work/Plan.doc", ".klc");
    EXPECT_EQ(PublishSpaceEstimate({1}), 81920 + 256 + contents[1].size());
    // One whose read does not return counts four times its stored size once the read is given up.
    klvtest::BlockedRead stuck(compressed, true);
    ScopedDocumentReadStall limit(300ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(PublishSpaceEstimate({1}), 81920 + 256 + 4 * QFileInfo(compressed).size());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(stuck.blocked(), 1);
}

TEST_F(PublishDialog, NothingSelectedSaysSo) {
    prompt.answer(MsgResult::OK);
    ShowPublishDialog({}, nullptr);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No Items to Publish."});
    EXPECT_EQ(prompt.lastQuestion().icon, MsgIcon::Information);

    Export dialog({}, nullptr);
    aim(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
}

// A document whose read does not return holds neither the dialog nor the run: its item fails
// after the time without progress, or when Stop is pressed, with a message naming the document;
// the next item is published, and what the stalled read left goes once the read returns. A
// document with layers is made plain on the reading thread too.
TEST_F(PublishDialog, ADocumentThatDoesNotReadFailsItsItemAfterItsTimeOrAtStop) {
    using At = archivetest::HeldRead::At;
    struct Case {
        bool stop;
        At at;  // a document kept compressed is held where its plain form is read
    };
    for (const Case& c : {Case{false, At::TheDocument}, Case{true, At::ItsPlainForm}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "no progress");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        const QString plan =
            c.at == At::ItsPlainForm ? layer("docs/Work/Plan.doc", ".klc") : at("docs/Work/Plan.doc");
        archivetest::HeldRead stuck(plan, c.at);
        ScopedDocumentReadStall limit(c.stop ? 60s : 1500ms);
        Export dialog({1, 3}, nullptr);
        aim(dialog);
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), stuck.blocked(), c.stop);
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{"Plan.doc - Cannot Publish: " + plan +
                              (c.stop ? ": reading it was stopped."
                                      : ": reading it made no progress for 1.5 seconds.")});
        EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "report.doc"}));
        EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
        EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
        stuck.releaseAndExpectNothingLeftIn(at("pub"));
        // The publish folder as it was, but for its label.
        for (const QFileInfo& e : QDir(at("pub")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (e.fileName() != "klv.lbl")
                e.isDir() ? QDir(e.filePath()).removeRecursively() : QFile::remove(e.filePath());
    }
}

// A copy whose destination takes none of its bytes (a share that stopped answering writes once
// the copy was begun there) fails its item at Stop saying that the writing of the copy was
// stopped, not the reading of the document; the next item is published, and nothing of the
// stalled copy is left once the share answers.
// The same when already the making of the copy's file there does not return.
TEST_F(PublishDialog, ACopyWhoseWritesDoNotReturnSaysItsWritingWasStopped) {
    for (const bool atItsMaking : {false, true}) {
        SCOPED_TRACE(atItsMaking ? "at its making" : "at its bytes");
        stalledCopyIsTold(atItsMaking, atItsMaking ? "Carry2" : "Carry");
        if (HasFailure()) return;
    }
}

void PublishDialog::stalledCopyIsTold(bool atItsMaking, const QString& name) {
    prompt.clear();
    prompt.answer(MsgResult::OK);
    ScopedDocumentReadStall limit(60s);
    Export dialog({1, 3}, nullptr);
    aim(dialog, name);
    {
        klvtest::DiskCalls work(at("pub/Work"));
        if (atItsMaking)
            work.stallCreates(".tmp");
        else
            work.stallWrites(".tmp");
        archivetest::RunPastAStall(dialog, child<QPushButton>(dialog, "Ok"), work, true);
        EXPECT_GE(work.held(), 1);
        work.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Plan.doc - Cannot Publish: " + at("pub/Work/Plan.doc") +
                                                 ": writing it was stopped."});
    EXPECT_EQ(published(at("pub/" + name + ".klv")), (QStringList{"Cab", "report.doc"}));
    EXPECT_EQ(readFile("pub/Mail/report.doc"), contents[3]);
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
    EXPECT_EQ(QDir(at("pub/Work")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A full medium: one message for the run, not one box for each item that found no room.
TEST_F(PublishDialog, AFullMediumStopsTheRunWithOneMessage) {
    klvtest::SmallDisk disk(1 << 20);
    fake.add(disk.path(), DriveType::Removable, "SMALL");
    {
        QFile lbl(disk.path("klv.lbl"));
        ASSERT_TRUE(lbl.open(QIODevice::WriteOnly));
        lbl.write("SMALL:Box 2");
    }
    for (int id : {4, 5, 6})
        addDocument(id, QString("d%1.doc").arg(id), QString("docs/Big/d%1.doc").arg(id), Text("small"));
    Export dialog({4, 5, 6}, nullptr);
    dialog.show();
    dialog.choosePublishDir(disk.path());
    child<QComboBox>(dialog, "DBList")->setEditText("Carry");
    ASSERT_TRUE(child<QPushButton>(dialog, "Ok")->isEnabled());
    // Grown since the room was measured: not one of them fits now.
    for (int id : {4, 5, 6})
        writeFile(QString("docs/Big/d%1.doc").arg(id), klvtest::IncompressibleBytes(1536 * 1024, id));
    prompt.answer(MsgResult::OK);
    disk.beginFull(1 << 20);
    press(dialog);
    archivetest::Settle(dialog);
    disk.endLimit();
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    // Whichever met the full medium first, a copy or the published catalogue's rows.
    ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 3 items were not done."))
        << prompt.messageTexts()[0].toStdString();
    EXPECT_EQ(dialog.Failures().size(), 3);
    for (int id : {4, 5, 6}) EXPECT_NE(objectField(id, "Published"), "Yes");
}

// A new published catalogue takes shape under a temporary name: a publish killed at any point
// of its making leaves none half-made under the catalogue's name, and the next publish works.
TEST_F(PublishDialog, ANewCatalogueIsNeverHalfMadeUnderItsOwnName) {
    QList<bool> whileMade;  // at each turn of the making: is a file there under the name?
    dbclass::setYieldHook([&] { whileMade << QFile::exists(at("pub/Carry.klv")); });
    Export dialog({1}, nullptr);
    aim(dialog);
    press(dialog);
    archivetest::Settle(dialog);
    dbclass::setYieldHook({});
    ASSERT_FALSE(whileMade.isEmpty());
    EXPECT_FALSE(whileMade.contains(true));
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "Plan.doc"}));
    // Nothing is left beside it but the label and what was published.
    QStringList there = QDir(at("pub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    there.sort();
    EXPECT_EQ(there, (QStringList{"Carry.klv", "Work", "klv.lbl"}));
}

// A file that takes the catalogue's name while the new catalogue is made is never replaced: the
// press ends saying so, and nothing of the new catalogue is left beside it.
TEST_F(PublishDialog, AFileThatTakesTheNameWhileTheCatalogueIsMadeIsKeptAndSaid) {
    Export dialog({1}, nullptr);
    aim(dialog);
    dbclass::setYieldHook([&] {
        if (!QFile::exists(at("pub/Carry.klv"))) writeFile("pub/Carry.klv", "someone else's");
    });
    prompt.answer(MsgResult::OK);
    press(dialog);
    dbclass::setYieldHook({});
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
    EXPECT_EQ(prompt.messageTexts(), QStringList{"The new database could not take the place of " +
                                                 at("pub/Carry.klv") + ": File already exists"});
    EXPECT_EQ(readFile("pub/Carry.klv"), "someone else's");
    EXPECT_EQ(QDir(at("pub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Carry.klv", "klv.lbl"}));
    EXPECT_FALSE(QFile::exists(at("pub/Work/Plan.doc")));
}

// A document published beside another item's document, under a free name, is said when the run
// is done.
TEST_F(PublishDialog, ADocumentPublishedUnderAnotherNameIsSaid) {
    const QString other = at("pub/Carry.klv");
    dbclass().createDB(other);
    {
        const dao::DatabasePtr raw = dao::DBEngine::OpenDatabase(other, false, false, DatabaseConnectText());
        raw->Execute(
            "insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, FilePath) "
            "values (1, 1, 'letter.doc', 'Electronic Files', 'Cab\\', 'Work/Plan.doc')");
    }
    writeFile("pub/Work/Plan.doc", "the letter");
    Export dialog({1}, nullptr);
    aim(dialog);
    prompt.answer(MsgResult::OK);
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    ASSERT_EQ(prompt.questions().size(), 1) << prompt.messageTexts().join("|").toStdString();
    EXPECT_EQ(prompt.lastQuestion().text, "Some documents were published under another name:");
    EXPECT_EQ(prompt.lastQuestion().list,
              QStringList{"Plan.doc - its document was published as " + at("pub/Work/Plan (2).doc") + ": " +
                          at("pub/Work/Plan.doc") + " is the document of letter.doc."});
    EXPECT_EQ(readFile("pub/Work/Plan.doc"), "the letter");
}

// Begin on a publish folder whose medium stops answering: Cancel ends the press with the one
// message, no catalogue made; once the medium answers, Begin publishes.
TEST_F(PublishDialog, BeginOnAMediumThatStopsAnsweringEndsAtCancelWithTheWindowServed) {
    Export dialog({1}, nullptr);
    aim(dialog);
    archivetest::BeginOnAMediumThatStopsAnswering(dialog, child<QPushButton>(dialog, "Ok"), prompt, at("pub"),
                                                  at("pub/Carry.klv"));
    prompt.clear();
    press(dialog);
    archivetest::Settle(dialog);
    EXPECT_EQ(dialog.state(), LongOperationState::Done);
    EXPECT_EQ(published(at("pub/Carry.klv")), (QStringList{"Cab", "Plan.doc"}));
    EXPECT_EQ(prompt.verify(), "");
}

// Begin's own steps on the publish folder's medium, after its look at the medium: the login of a
// catalogue that is there, opened on the medium, and the making of a new one. Each medium stops
// answering at that step: Cancel ends the press with the one message, the window served, no login
// asked and nothing left on the medium; once it answers, Begin publishes.
TEST_F(PublishDialog, BeginsStepsOnTheCatalogueOfAMediumThatStopsAnsweringEndAtCancelWithTheWindowServed) {
    ScopedLoginDigestIterations fast(1000);
    const QString file = at("pub/Carry.klv");
    struct Case {
        const char* what;
        bool there;  // a catalogue with a login lies there already
    };
    for (const Case& c :
         {Case{"the login of the catalogue there", true}, Case{"the making of a new one", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        klvtest::RecordingHost host;
        ScopedDbHost hosted(host);
        if (c.there) {
            dbclass().createDB(file);
            const dao::DatabasePtr raw =
                dao::DBEngine::OpenDatabase(file, false, false, DatabaseConnectText());
            raw->Execute("insert into UserTab (LoginName, LoginPassword) values ('anna', '" +
                         HashLoginPassword("secret") + "')");
            raw->Close();
        }
        Export dialog({1}, nullptr);
        aim(dialog);
        const auto entries = [&] {
            return QDir(at("pub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList before = entries();
        prompt.clear();
        prompt.answer(MsgResult::OK);
        {
            // The catalogue there stops answering at its opening; the medium, at the making of
            // the new one, once the catalogue takes shape on this machine.
            klvtest::StalledShare share(c.there ? file : at("pub"), prompt,
                                        klvtest::StalledShare::AnswersForNow{});
            if (c.there)
                share.stallOpens();
            else
                dbclass::setYieldHook([&] { share.stall(); });
            press(dialog);
            dbclass::setYieldHook({});
            share.expectEndedAtOnceWithTheWindowServed();
            EXPECT_EQ(prompt.waits().size(), 1);
            EXPECT_EQ(prompt.messageTexts(), QStringList{file + ": the disk did not answer"});
            EXPECT_EQ(dialog.state(), LongOperationState::NotStarted);
            EXPECT_GT(share.disk.held(), 0);
            EXPECT_EQ(host.events.filter("LoginWindow:"), QStringList{});
            share.disk.answer();
            EXPECT_TRUE(klvtest::ReadsReturned());
            EXPECT_EQ(entries(), before) << "the step given up went on";
            EXPECT_EQ(QFile::exists(file), c.there);
        }
        prompt.clear();
        host.logins << LoginEntry{"anna", "secret", false};
        press(dialog);
        archivetest::Settle(dialog);
        EXPECT_EQ(dialog.state(), LongOperationState::Done);
        EXPECT_EQ(published(file), (QStringList{"Cab", "Plan.doc"}));
        EXPECT_EQ(host.events.filter("LoginWindow:").size(), c.there ? 1 : 0);
        EXPECT_EQ(prompt.verify(), "");
        dialog.close();
    }
}
