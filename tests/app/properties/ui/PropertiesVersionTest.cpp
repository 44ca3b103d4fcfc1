// The label and comment of an archived or migrated version, edited on the Properties dialog's
// Status page and written back to that version's row alone.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/properties/ui/PropertiesDialogFixture.h"
#include "platform/prompt/Prompt.h"

using namespace klv;

namespace {

// The question expected when a version with pending edits is left for another. It is compared
// character by character, so the line break has to stay \r\n.
const QString kModified = "Some properties have been modified.\r\nPress \"OK\" to apply changes.";

// Gives item 10 three versions, drives the dialog through its widgets and then reads the Migration
// rows back, so the checks rest on what was stored. A version is identified by ObjectID, Type and
// Version together: Ver1 exists as both "A" and "M", and a write that left out Type would change
// two rows.
class VersionPage : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        execute("UPDATE Object SET Archived = 'Yes', Migrated = 'Yes' WHERE ObjectID = 10");
        // The same version name as an archived and as a migrated version.
        addVersion("A", "Ver1", "Shelf", "first archived");
        addVersion("A", "Ver2", "Shelf", "second archived");
        addVersion("M", "Ver1", "Tape", "migrated");
    }
    // Adds the row alone and puts no copy on disk, since these tests deal with the row's fields.
    void addVersion(const char* type, const char* version, const char* label, const char* comment) {
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Source", "s"},
                {"Destination", path("store")},
                {"Storetype", "Fixed"},
                {"Attributes", "0"},
                {"Type", type},
                {"Version", version},
                {"Label", label},
                {"Comment", comment}});
    }
    // Label and comment of a version as stored.
    QStringList version(const char* type, const char* name) {
        // With "A" and "Ver1" this gives "ObjectID = 10 AND Type = 'A' AND Version = 'Ver1'",
        // which matches one of the three rows.
        const QString where =
            QStringLiteral("ObjectID = 10 AND Type = '%1' AND Version = '%2'").arg(type, name);
        return {field("Migration", "Label", where).toString(),
                field("Migration", "Comment", where).toString()};
    }
    QPushButton* applyButton() { return child<QPushButton>("Apply"); }
};

TEST_F(VersionPage, ApplyWritesTheLabelAndCommentOfTheVersionShown) {
    open({14});  // by its reference row: the versions are its master's
    ASSERT_TRUE(tabs().contains("Status"));
    showTab("Status");
    QLineEdit* label = child<QLineEdit>("MA_Label");
    QPlainTextEdit* comment = child<QPlainTextEdit>("MA_Description");
    // The migrated version is shown first.
    EXPECT_EQ(label->text(), "Tape");
    EXPECT_EQ(comment->toPlainText(), "migrated");
    // The text is added to what is there: "Tape" and " 7" must be stored as "Tape 7".
    typeInto(child<QWidget>("MA_Label"), " 7");
    EXPECT_TRUE(applyButton()->isEnabled());
    typeInto(child<QWidget>("MA_Description"), ", checked");
    QTest::mouseClick(applyButton(), Qt::LeftButton);
    // A disabled button shows that nothing is pending, which is why picking Ver2 further down
    // raises no question.
    EXPECT_FALSE(applyButton()->isEnabled());
    EXPECT_EQ(version("M", "Ver1"), QStringList({"Tape 7", "migrated, checked"}));
    EXPECT_EQ(version("A", "Ver1"), QStringList({"Shelf", "first archived"})) << "same name, other kind";
    EXPECT_EQ(version("A", "Ver2"), QStringList({"Shelf", "second archived"}));

    // Another version picked: its fields, and only its row written.
    choose("MA_ArchVer", "Ver2");
    EXPECT_EQ(comment->toPlainText(), "second archived");
    EXPECT_FALSE(applyButton()->isEnabled());
    comment->setFocus();
    // Ctrl+A selects the old comment so that the typed text replaces it instead of being added to
    // its end.
    QTest::keyClick(comment, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(comment, "kept offsite");
    QTest::mouseClick(applyButton(), Qt::LeftButton);
    EXPECT_EQ(version("A", "Ver2"), QStringList({"Shelf", "kept offsite"}));
    EXPECT_EQ(version("A", "Ver1"), QStringList({"Shelf", "first archived"}));
    // The second Apply must not touch the version written by the first.
    EXPECT_EQ(version("M", "Ver1"), QStringList({"Tape 7", "migrated, checked"}));
    EXPECT_EQ(row(10).Description, "The yearly report") << "the item's own fields as they were";
    expectMessages({});
}

TEST_F(VersionPage, EditsOfAVersionAreSettledBeforeAnotherIsShown) {
    open({10});
    showTab("Status");
    typeInto(child<QWidget>("MA_Label"), "!");
    // The answer is queued before the choice because the question comes up while the choice is
    // being handled.
    prompt.answer(MsgResult::OK);
    choose("MA_ArchVer", "Ver1");
    // OK writes the edit to the version being left, not to the one just picked.
    EXPECT_EQ(version("M", "Ver1"), QStringList({"Tape!", "migrated"}));
    EXPECT_EQ(child<QPlainTextEdit>("MA_Description")->toPlainText(), "first archived");

    // Let go: nothing written, the other version shown as stored.
    typeInto(child<QWidget>("MA_Label"), "?");
    prompt.answer(MsgResult::Cancel);
    choose("MA_ArchVer", "Ver2");
    EXPECT_EQ(version("A", "Ver1"), QStringList({"Shelf", "first archived"}));
    EXPECT_EQ(child<QPlainTextEdit>("MA_Description")->toPlainText(), "second archived");
    EXPECT_FALSE(applyButton()->isEnabled());
    expectMessages({kModified, kModified});
}

TEST_F(VersionPage, AVersionGoneMeanwhileLeavesTheOneShownBeforeAlone) {
    open({10});
    showTab("Status");
    // The row goes behind the dialog's back, so its list still offers Ver2.
    execute("DELETE FROM Migration WHERE Type = 'A' AND Version = 'Ver2'");
    choose("MA_ArchVer", "Ver2");
    EXPECT_TRUE(child<QLineEdit>("MA_Label")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>("MA_Label")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>("MA_Description")->isEnabled());
    // An edit of the item itself makes Apply write. If the emptied version fields were written
    // along with it, the "Tape" of the version shown before would be lost.
    child<QLineEdit>("Keywords")->setText("tax");
    QTest::mouseClick(applyButton(), Qt::LeftButton);
    EXPECT_EQ(row(10).Keywords, "tax");
    EXPECT_EQ(version("M", "Ver1"), QStringList({"Tape", "migrated"}));
    EXPECT_EQ(version("A", "Ver1"), QStringList({"Shelf", "first archived"}));
    expectMessages({});
}

}  // namespace
