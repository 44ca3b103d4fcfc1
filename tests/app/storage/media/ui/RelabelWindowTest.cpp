// The relabel window driven headless: the recorded labels, the OK rule, and a relabel that
// replaces the label in the list and leaves the window open.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/storage/files/WatchedRead.h"
#include "app/storage/media/ui/frmRelabelMedia.h"
#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/TurnReadClock.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;
using namespace std::chrono_literals;
using mediatest::MediaDbTest;

namespace {

class RelabelWindow : public MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Tax");
        writeFile("usb/a.doc", "a");
        addFile(1, "a", "usb/a.doc", "STICK", "Tax");
        addFile(2, "b", "disc/b.doc", "PHOTOS", "Holiday");
    }
    void open() {
        window.show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    QComboBox* combo(const char* name) { return window.findChild<QComboBox*>(name); }
    QLineEdit* edit(const char* name) { return window.findChild<QLineEdit*>(name); }
    QPushButton* ok() { return window.findChild<QPushButton*>("cmdOK"); }

    frmRelabelMedia window;
};

}  // namespace

TEST_F(RelabelWindow, RelabelsTheFirstLabelAndStaysOpen) {
    open();
    EXPECT_EQ(window.windowTitle(), "Relabel Volumes");
    ASSERT_EQ(combo("cbVolLabel")->count(), 2);
    EXPECT_EQ(combo("cbVolLabel")->currentText(), "Tax");
    EXPECT_EQ(combo("cbVolName")->currentText(), "STICK");
    EXPECT_EQ(edit("txtNewVolName")->text(), "STICK");
    EXPECT_EQ(edit("txtNewLabel")->text(), "Tax");
    EXPECT_FALSE(ok()->isEnabled());
    edit("txtNewLabel")->setText("Tax 2005");
    ASSERT_TRUE(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(combo("cbVolLabel")->itemText(0), "Tax 2005");
    EXPECT_EQ(combo("cbVolLabel")->currentText(), "Tax 2005");
    EXPECT_EQ(objectField(1, "Label"), "Tax 2005");
    EXPECT_EQ(readFile("usb/klv.lbl"), "STICK:Tax 2005");
    EXPECT_FALSE(ok()->isEnabled());
}

TEST_F(RelabelWindow, AMediumThatCannotBeWrittenKeepsItsName) {
    mount("disc", DriveType::CDRom, "PHOTOS");
    attributes.setUnwritable(at("disc"));
    open();
    combo("cbVolLabel")->setCurrentIndex(1);
    emit combo("cbVolLabel")->activated(1);
    EXPECT_EQ(combo("cbVolName")->currentText(), "PHOTOS");
    EXPECT_FALSE(edit("txtNewVolName")->isEnabled());
}

TEST_F(RelabelWindow, NoRecordedLabelsLeaveTheListEmpty) {
    db()->Execute("delete from Object");
    open();
    EXPECT_EQ(combo("cbVolLabel")->count(), 0);
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

// The medium of the first label on a share that does not answer: the look at whether it can be
// written goes through the door, the window is served until the limit gives it up with the one
// message, and the name then stays as it is recorded.
TEST_F(RelabelWindow, AMediumThatDoesNotAnswerIsLookedAtOffTheWindowAndKeepsItsName) {
    const auto limit = 1500ms;
    const ScopedDocumentReadStall stall(limit);
    klvtest::DiskCalls disk(at("usb"));
    const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
    disk.stall();
    prompt.answer(MsgResult::OK);
    open();
    EXPECT_EQ(prompt.messageTexts(), QStringList{at("usb") + ": the disk did not answer"});
    EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
    EXPECT_TRUE(disk.onWindowThread().isEmpty()) << "the window called on the medium's files";
    EXPECT_EQ(combo("cbVolName")->currentText(), "STICK");
    EXPECT_FALSE(edit("txtNewVolName")->isEnabled());
    disk.answer();
    // The probe given up goes once its calls return.
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(QDir(at("usb")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.doc", "klv.lbl"}));
}

// A label whose first row stores its file relative to the catalogue: that file is found by a look
// beside the catalogue, made with the look at whether its folder can be written, off the window's
// thread. A folder there that does not answer is given up at the limit with the one message, the
// window served meanwhile, and the name stays as recorded.
TEST_F(RelabelWindow, AFileStoredBesideTheCatalogueIsLookedForOffTheWindow) {
    db()->Execute("delete from Object");
    writeFile("here/c.doc", "c");
    addRow("Object", {{"ObjectID", 3},
                      {"masterID", 3},
                      {"ObjectName", "c"},
                      {"ObjectType", "Electronic Files"},
                      {"FilePath", "here/c.doc"},
                      {"VolName", "HOME"},
                      {"Label", "Desk"}});
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "does not answer");
        prompt.clear();
        const auto limit = 1500ms;
        const ScopedDocumentReadStall stall(limit);
        klvtest::DiskCalls disk(at("here"));
        const klvtest::TurnReadClock clock([&] { return disk.holding() > 0; });
        if (!answers) {
            disk.stall();
            prompt.answer(MsgResult::OK);
        }
        frmRelabelMedia window;
        window.show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.findChild<QComboBox*>("cbVolLabel")->currentText(), "Desk");
        EXPECT_GT(disk.calls().size(), 0) << "the folder was looked at";
        for (const auto& c : disk.onWindowThread()) ADD_FAILURE() << (c.op + " " + c.path).toStdString();
        EXPECT_EQ(window.findChild<QLineEdit*>("txtNewVolName")->isEnabled(), answers);
        if (answers) {
            EXPECT_EQ(prompt.messageTexts(), QStringList{});
        } else {
            EXPECT_EQ(prompt.messageTexts(), QStringList{at("here") + ": the disk did not answer"});
            EXPECT_GE(clock.turnsWhileHeld(), clock.turnsFor(limit)) << "the window was not served";
        }
        disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
}
