// The volume information prompt driven headless: what it shows for a medium, and what OK keeps.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/storage/media/ui/frmGetVolInfo.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

// Runs the volume information prompt without a user: open() shows it for a path, then the tests
// type into its fields, found by object name, and click OK or close it. What was entered comes
// back through mediastate(), which outlives the window, so the tests look there and not at the
// dialog alone. A notice can appear while the window opens, so its answer must be queued before
// open().
class GetVolInfo : public MediaTest {
protected:
    // Shows the window for a path and lets its activation run.
    void open(const QString& drivePath) {
        // Set before show(), because the activation that follows fills the fields for this path.
        window.drivePath = drivePath;
        window.show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // findChild gives null when no child has this object name, so renaming a field in the window
    // breaks these lookups.
    QLineEdit* txtVolName() { return window.findChild<QLineEdit*>("txtVolName"); }
    QComboBox* cmbVolLabels() { return window.findChild<QComboBox*>("cmbVolLabels"); }
    QPushButton* cmdOK() { return window.findChild<QPushButton*>("cmdOK"); }

    frmGetVolInfo window;
};

}  // namespace

TEST_F(GetVolInfo, AnUnlabelledStickNeedsBothNamesBeforeOk) {
    mount("stick", DriveType::Removable);
    prompt.answer(MsgResult::OK);  // the notice
    // A leftover from an earlier use; opening the window must clear it, or it could pass for a new
    // entry.
    mediastate().EnteredVolLabel = "from before";
    open(at("stick/Letters"));
    EXPECT_EQ(window.windowTitle(), "Volume Name & Label");
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).caption, "Assign volume name and label");
    EXPECT_EQ(mediastate().EnteredVolLabel, "");
    EXPECT_EQ(txtVolName()->text(), "<Vol. Name>");
    EXPECT_TRUE(txtVolName()->isEnabled());
    EXPECT_EQ(cmbVolLabels()->currentText(), "<Enter Label>");
    // The placeholders are never taken as names.
    EXPECT_FALSE(cmdOK()->isEnabled());
    // A click on the disabled button does nothing, so the window stays open.
    QTest::mouseClick(cmdOK(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());

    txtVolName()->setText("SALES");
    EXPECT_FALSE(cmdOK()->isEnabled());
    cmbVolLabels()->setEditText("Q1");
    EXPECT_TRUE(cmdOK()->isEnabled());
    // OK follows each edit: emptying one field disables it again although the label is still
    // filled.
    txtVolName()->clear();
    EXPECT_FALSE(cmdOK()->isEnabled());
    txtVolName()->setText("SALES");
    QTest::mouseClick(cmdOK(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(mediastate().EnteredVolName, "SALES");
    EXPECT_EQ(mediastate().EnteredVolLabel, "Q1");
}

TEST_F(GetVolInfo, ANamedMediumAsksOnlyForTheLabel) {
    mount("disc", DriveType::CDRom, "PHOTOS");
    prompt.answer(MsgResult::OK);
    open(at("disc"));
    EXPECT_EQ(txtVolName()->text(), "PHOTOS");
    // The medium's own name is shown but cannot be edited, so a label is enough to enable OK.
    EXPECT_FALSE(txtVolName()->isEnabled());
    cmbVolLabels()->setEditText("Holiday 2004");
    ASSERT_TRUE(cmdOK()->isEnabled());
    QTest::mouseClick(cmdOK(), Qt::LeftButton);
    EXPECT_EQ(mediastate().EnteredVolName, "PHOTOS");
    EXPECT_EQ(mediastate().EnteredVolLabel, "Holiday 2004");
}

TEST_F(GetVolInfo, ClosingLeavesNothingEntered) {
    mount("stick", DriveType::Removable, "STICK");
    label("stick", "STICK:Box 1");
    open(at("stick"));
    // Name and label are both known, so there is no notice and the label is locked.
    EXPECT_EQ(prompt.questions().size(), 0);
    EXPECT_EQ(cmbVolLabels()->currentText(), "Box 1");
    EXPECT_FALSE(cmbVolLabels()->isEnabled());
    window.close();
    // The window showed "Box 1", but what it shows counts as entered only after OK.
    EXPECT_EQ(mediastate().EnteredVolName, "");
    EXPECT_EQ(mediastate().EnteredVolLabel, "");
}
