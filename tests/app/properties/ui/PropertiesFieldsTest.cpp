// Every editable field of the Properties dialog, changed as a user changes it: the change makes
// Apply available and Apply writes it to its own column; the Memo page as each memo subtype
// shows it; the description given to several items of both kinds at once.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <functional>

#include "app/explorer/ExplorerState.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "platform/clock/Clock.h"
#include "support/MemoRows.h"

using namespace klv;

namespace {

// Adds to the shared fixture what the field tests need: a clock that stands still, two paper
// documents with different places, and a reader of raw column values. The tests open a dialog,
// change fields through its widgets, press Apply or Apply to All and then compare the database,
// the widgets or the explorer's rows.
class DialogFields : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        // With the clock fixed, the time written to Modified can be compared exactly.
        Clock::setFixed(klvtest::kNow);
        addObject(db, 20, "Box of receipts", "Home\\Letters\\", "Memo",
                  {{"Type", "PaperDocs"}, {"FilePath", "Attic"}, {"Arguments", "No"}});
        // The place "Cellar" belongs to an item in another folder. Item 20's list of places must
        // still offer it, which shows that the list is not limited to the folder.
        addObject(db, 21, "Old receipts", "Archive\\", "Memo",
                  {{"Type", "PaperDocs"}, {"FilePath", "Cellar"}});
    }
    // Reads one column straight from the table. Null becomes "<null>", because QVariant would turn
    // both null and empty text into an empty string and the two could not be told apart.
    QString stored(qint32 id, const char* column) {
        const QVariant v = field("Object", column, QStringLiteral("ObjectID = %1").arg(id));
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    void click(const char* box) { clickBox(child<QCheckBox>(box)); }
};

TEST_F(DialogFields, AfterARenameThePageThatNamesTheItemShowsTheNewName) {
    struct Case {
        qint32 id;
        const char* tab;
        const char* page;
        QString prefix;
    };
    // The Memo page puts the item's type in front of the name, taken here from the row itself; the
    // Electronic Files page shows the bare name.
    for (const Case& c : {Case{15, "Memo", "Miscellaneous", row(15).Type + ": "},
                          Case{10, "Electronic Files", "EFiles", ""}}) {
        SCOPED_TRACE(c.id);
        open({c.id});
        showTab(c.tab);
        QLineEdit* name = child<QLineEdit>("ObjectName");
        // typeInto adds to the text already there, so the old name is cleared first.
        name->clear();
        const QString renamed = QStringLiteral("Renamed %1").arg(c.id);
        typeInto(name, renamed);
        QTest::mouseClick(child<QPushButton>("Apply"), Qt::LeftButton);
        // An ASSERT: if the rename was not written, the title would be compared with a name the
        // item never had.
        ASSERT_EQ(row(c.id).ObjectName, renamed);
        EXPECT_EQ(child<QGroupBox>(c.page)->title(), c.prefix + renamed);
    }
    expectMessages({});
}

TEST_F(DialogFields, EachFieldMakesApplyAvailableAndIsWrittenToItsColumn) {
    struct Case {
        qint32 id;
        const char* tab;
        // A function and not a value, because child looks into the dialog that is open, and that
        // one is opened later, inside the loop.
        std::function<void()> edit;
        const char* column;
        QString stored;
    };
    // One column can serve several fields. Arguments holds the template flag of item 10 and the
    // sticky flag of item 12; FilePath holds the URL of 13, the status of 15 and the place of 20.
    // The cases share one database, so item 20 goes from Attic to Cellar and then to Garage, which
    // is in no list and is entered as free text. A new case has to differ from what the earlier
    // ones left, or its edit changes nothing.
    const QList<Case> cases = {
        {10, "Electronic Files", [&] { typeInto(child<QLineEdit>("Label"), "Box 3"); }, "Label", "Box 3"},
        {10, "Electronic Files", [&] { child<QLineEdit>("Type")->setText("Letter"); }, "Type", "Letter"},
        {10, "Detail", [&] { click("QuickLink"); }, "Favourite", "Yes"},
        {10, "Detail", [&] { click("AsTemplate"); }, "Arguments", "Yes"},
        {10, "Detail", [&] { typeInto(child<QLineEdit>("Keywords"), "tax"); }, "Keywords", "tax"},
        {3, "Detail", [&] { typeInto(child<QPlainTextEdit>("Description"), "mail"); }, "Description", "mail"},
        {13, "Internet Links", [&] { child<QLineEdit>("ILinkURL")->setText("https://example.org/b"); },
         "FilePath", "https://example.org/b"},
        {15, "Memo", [&] { typeInto(child<QPlainTextEdit>("AddressedBy"), "Ann"); }, "AddressedBy", "Ann"},
        {15, "Memo", [&] { typeInto(child<QPlainTextEdit>("AddressTo"), "Bob"); }, "AddressTo", "Bob"},
        {15, "Memo", [&] { choose("cbPlacedAt", "Completed"); }, "FilePath", "Completed"},
        {12, "Memo", [&] { click("chkStickyNote"); }, "Arguments", "Yes"},
        {20, "Memo", [&] { choose("cbPlacedAt", "Cellar"); }, "FilePath", "Cellar"},
        {20, "Memo", [&] { child<QComboBox>("cbPlacedAt")->setEditText("Garage"); }, "FilePath", "Garage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.id).arg(c.column).toStdString());
        open({c.id});
        showTab(c.tab);
        QPushButton* apply = child<QPushButton>("Apply");
        // Off before the edit and on after it, so the enabling is due to this field and not to
        // opening the item or showing its tab.
        EXPECT_FALSE(apply->isEnabled());
        c.edit();
        EXPECT_TRUE(apply->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_EQ(stored(c.id, c.column), c.stored);
        // Apply stamps both times with the same moment. The comparison of the raw texts would also
        // pass with both null, so the next line pins Modified to the fixed clock.
        EXPECT_EQ(stored(c.id, "Modified"), stored(c.id, "LastAccessed"));
        EXPECT_EQ(row(c.id).Modified, klvtest::kNow);
        dialog.reset();
    }
    // A paper document's flag stays a prototype flag, the box being hidden.
    EXPECT_EQ(stored(20, "Arguments"), "No");
    expectMessages({});
}

TEST_F(DialogFields, TheMemoPageShowsEachSubtypeAnewAtEverySwitch) {
    addObject(db, 22, "Lamp", "Home\\Letters\\", "Memo", {{"Type", "MiscItems"}, {"FilePath", "Hall"}});
    // "Other" is a subtype the page has no captions for.
    addObject(db, 23, "Odd", "Home\\Letters\\", "Memo", {{"Type", "Other"}, {"ObjDate1", day(1)}});
    // Upper case on purpose of the check: the dialog itself writes "Yes", and the box must be
    // ticked for "YES" as well.
    execute("UPDATE Object SET Arguments = 'YES', Status = 3 WHERE ObjectID = 12");
    // A lone blank must not count as a ticked flag; item 15 expects the box shown but clear.
    execute("UPDATE Object SET Arguments = ' ' WHERE ObjectID = 15");
    // The entries below are filled by position, so the order of the fields matters, above all for
    // the three flags in a row: true, true, false for item 15 means a Reschedule frame and a
    // sticky box that is not ticked.
    struct Case {
        qint32 id;
        QString storedAt, date1, date2;
        QStringList places;
        QString placedAt;
        bool reschedule, sticky, stickyTicked;
        QString frame, tip;
    };
    const QString placeTip = "External location that a paper document/item is stored at.";
    // The order is part of the test, as one dialog shows them one after the other. Item 20 has to
    // undo the frame title and tip set for the note 11, item 22 has to hide what 12 showed, and
    // item 23 is expected to keep the captions of 15 just before it.
    const QList<Case> cases = {
        {11,
         "Status:",
         "Creation Date",
         "Modification Date",
         {"Drawer 2"},
         "Drawer 2",
         false,
         false,
         false,
         "Note",
         "Status for the note."},
        {20,
         "Status/Stored At:",
         "Document dated",
         "Receiving Date",
         {"Attic", "Cellar"},
         "Attic",
         false,
         false,
         false,
         "Description",
         placeTip},
        {12,
         "Status:",
         "Start Reminding",
         "Stop Reminding",
         {"", "Active", "Stopped"},
         "Active",
         true,
         true,
         true,
         "Description",
         placeTip},
        {22,
         "Status/Stored At:",
         "Purchase Date",
         "Disposal Date",
         {"Hall"},
         "Hall",
         false,
         false,
         false,
         "Description",
         placeTip},
        {15,
         "Status:",
         "Starting Date",
         "Completion Date",
         {"", "Pending", "In Progress", "Suspended", "Completed"},
         "Pending",
         true,
         true,
         false,
         "Description",
         placeTip},
        // A subtype the page does not know keeps the captions of the memo before.
        {23,
         "Status:",
         "Starting Date",
         "Completion Date",
         {},
         "",
         false,
         false,
         false,
         "Description",
         placeTip},
    };
    // Opened in the order of the table, so row i of List1 is the item of cases[i].
    QList<qint32> ids;
    for (const Case& c : cases) ids << c.id;
    open(ids);
    QTreeWidget* list = child<QTreeWidget>("List1");
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        clickRow(list, i);
        // The Memo page must be in front before the checks, since isVisible is false for widgets
        // on a page that is not shown.
        showTab("Memo");
        QComboBox* placedAt = child<QComboBox>("cbPlacedAt");
        QStringList places;
        for (int p = 0; p < placedAt->count(); ++p) places << placedAt->itemText(p);
        EXPECT_EQ(child<QLabel>("lbStoredAT")->text(), c.storedAt);
        EXPECT_EQ(child<QLabel>("lbObjDate1")->text(), c.date1);
        EXPECT_EQ(child<QLabel>("lbObjDate2")->text(), c.date2);
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(placedAt->currentText(), c.placedAt);
        EXPECT_TRUE(placedAt->isEnabled());
        EXPECT_EQ(child<QGroupBox>("Reschedule")->isVisible(), c.reschedule);
        EXPECT_EQ(child<QCheckBox>("chkStickyNote")->isVisible(), c.sticky);
        EXPECT_EQ(child<QCheckBox>("chkStickyNote")->isChecked(), c.stickyTicked);
        EXPECT_EQ(child<QGroupBox>("Miscellaneous")->title(), row(c.id).Type + ": " + row(c.id).ObjectName);
        EXPECT_EQ(child<QGroupBox>("Frame3")->title(), c.frame);
        // The tip is not pinned for the unknown subtype; the value in its entry just fills the
        // place.
        if (c.id != 23) {
            EXPECT_EQ(placedAt->toolTip(), c.tip);
        }
        EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled()) << "loading is no edit";
    }
    expectMessages({});
}

TEST_F(DialogFields, ADescriptionGivenToSeveralItemsReachesOnlyThoseOfItsKind) {
    // Kept to prove later that the first Apply to All left the note's text as it was, and that the
    // second changed it.
    const QString note = row(11).Description;
    open({10, 11, 13});
    QTreeWidget* list = child<QTreeWidget>("List1");
    ctrlClick(list, 1);
    ctrlClick(list, 2);
    // Report is the item shown, so the typing extends its text. Item 13, which had no description,
    // receives the whole "The yearly report for all" and not just the added words.
    typeInto(child<QPlainTextEdit>("Description"), " for all");
    EXPECT_TRUE(child<QCheckBox>("chkAppDescription")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkAppKeywords")->isChecked());
    QTest::mouseClick(child<QPushButton>("ApplyToAll"), Qt::LeftButton);
    EXPECT_EQ(row(10).Description, "The yearly report for all");
    EXPECT_EQ(row(13).Description, "The yearly report for all");
    EXPECT_EQ(row(11).Description, note) << "a note keeps its own text";
    EXPECT_EQ(row(10).Modified, klvtest::kNow);
    EXPECT_EQ(row(13).Modified, klvtest::kNow);
    // The note was selected too but has no field to take, so it does not even get a new Modified
    // time.
    EXPECT_FALSE(row(11).Modified.isValid()) << "nothing was written to the note";
    // Applying clears the tick, so the next edit starts with nothing pending.
    EXPECT_FALSE(child<QCheckBox>("chkAppDescription")->isChecked());

    // The note shown: its text goes to notes alone.
    clickRow(list, 1);
    // The order of the clicks decides which item is shown: the note is clicked first and stays in
    // the boxes, Report just joins the selection.
    ctrlClick(list, 0);
    QTextEdit* noteBox = child<QTextEdit>("RichTextBox1");
    typeInto(noteBox, "ef");
    QTest::mouseClick(child<QPushButton>("ApplyToAll"), Qt::LeftButton);
    EXPECT_TRUE(row(11).Description.startsWith("{\\rtf")) << row(11).Description.toStdString();
    EXPECT_NE(row(11).Description, note);
    // Plain items keep the text of the first round, as rich text must not reach them.
    EXPECT_EQ(row(10).Description, "The yearly report for all");
    expectMessages({});
}

TEST_F(DialogFields, TheExplorersRowsFollowApplyAndApplyToAll) {
    ExplorerState state;
    state.InitDisplay();
    state.NodeClick("Home\\Letters\\");
    // Reads each row once and drops the result. If the list keeps rows it has read, it now holds
    // the old ones, and the checks below fail unless Apply makes it renew them.
    for (int r = 0; r < state.list().rowCount(); ++r) state.list().row(r);
    // Looks the row up by its id at each call, so a row that moved in the list is still found.
    const auto rowOf = [&](qint32 id) { return state.list().row(state.list().rowOfId(id)); };

    open({12});
    typeInto(child<QPlainTextEdit>("Description"), "call Ann");
    // The description is edited on one tab and the status on another; a single Apply has to write
    // both.
    showTab("Memo");
    choose("cbPlacedAt", "Stopped");
    QTest::mouseClick(child<QPushButton>("Apply"), Qt::LeftButton);
    EXPECT_EQ(rowOf(12).description, "call Ann");
    EXPECT_EQ(rowOf(12).status, "Stopped");

    open({10, 13});
    ctrlClick(child<QTreeWidget>("List1"), 1);
    // setPlainText replaces the text, unlike typeInto, so both items end up with just "shared".
    child<QPlainTextEdit>("Description")->setPlainText("shared");
    QTest::mouseClick(child<QPushButton>("ApplyToAll"), Qt::LeftButton);
    EXPECT_EQ(rowOf(10).description, "shared");
    EXPECT_EQ(rowOf(13).description, "shared");
    expectMessages({});
}

}  // namespace
