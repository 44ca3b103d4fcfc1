// The Properties dialog's Annotation page driven as a user drives it: choosing, editing, adding
// and deleting annotations of several items, on a writable and on a read-only database.
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/Annotations.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Each test opens the dialog on chosen items, sends clicks and keys to its widgets, then compares
// what the page shows with what the Annotation table holds. Answers to message boxes are queued on
// prompt before the step that raises them, and the texts asked are checked afterwards against
// these strings, word for word. The tests that loop over cases destroy the dialog and refill the
// table after each pass, so every pass starts from the same seven rows.
const QString kSaveQuestion = "Annotation has been modified.\r\nPress \"OK\" to save changes.";
const QString kDeleteQuestion = "Do you wish to delete the annotation?";
const QString kSavedAsNew =
    "The annotation was deleted by another user while you were editing it. Your text has been saved as a new "
    "annotation.";

// Item 10 has five annotations, 12 one, 13 the one with the largest number, 15 none.
class AnnotationPage : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        addAnnotations();
    }
    // Empties the table first, so a test can call it again to undo its changes. The largest
    // number, 41, belongs to item 13: a new annotation on another item that gets 42 shows that
    // numbering follows the whole table, not the item's own rows or the row count of 7.
    void addAnnotations() {
        execute("DELETE FROM Annotation");
        const char* texts[] = {"first", "second", "third", "fourth", "fifth"};
        for (int i = 0; i < 5; ++i) addAnnotation(i + 1, 10, texts[i]);
        addAnnotation(7, 12, "call back");
        addAnnotation(41, 13, "site note");
    }
    // The dialog on the Annotation page of these items.
    Properties& open(const QList<qint32>& ids) {
        // This open hides the fixture's, so the call has to be qualified; without that it would
        // call itself without end.
        PropertiesDialogFixture::open(ids);
        showTab("Annotation");
        return *dialog;
    }
    QTreeWidget* list() { return child<QTreeWidget>("AnnotationList"); }
    QTextEdit* text() { return child<QTextEdit>("txtAnnotation"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(0);
        return out;
    }
    // Gives -1 when no row is selected, as while a new annotation is being written.
    int selectedRow() {
        const QList<QTreeWidgetItem*> s = list()->selectedItems();
        return s.isEmpty() ? -1 : list()->indexOfTopLevelItem(s.first());
    }
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. Nothing scrolls here: the row must already be in view. The events are processed
    // so that work the dialog puts off until after the click is done before a test looks.
    void clickRow(int row) {
        const QRect rect = list()->visualItemRect(list()->topLevelItem(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }
    void click(const char* name) {
        QTest::mouseClick(button(name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void type(const QString& words) {
        text()->setFocus();
        // Ctrl+End puts the cursor after the existing text, so the words are appended: " edited"
        // typed on "first" gives "first edited".
        QTest::keyClick(text(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text(), words);
    }
    // The stored text of an annotation as plain text; empty when it is gone.
    QString stored(qint32 annoId) {
        // Reads the table and not the page, so a test can tell saved text from text that is only
        // shown.
        const std::optional<AnnotationText> a = ReadAnnotation(dbstate().CurrentDb, annoId);
        return a ? AnnotationSummary(a->text) : QString();
    }
    // Counts the annotations of all items together: 7 after addAnnotations.
    int count() {
        return dbstate().CurrentDb->OpenRecordset("select count(*) as n from Annotation")->Field("n").toInt();
    }
    // The file is closed before it is marked read-only and opened again afterwards, because the
    // state is taken up on opening. The ASSERT only leaves this helper when it fails; the calling
    // test goes on.
    void openReadOnly() {
        CloseCurrentDatabase();
        attributes.setAttributes(file, attr::ReadOnly);
        db = OpenKlvDatabase(file);
        ASSERT_TRUE(dbstate().DbReadOnly);
    }
};

TEST_F(AnnotationPage, ListsTheItemsAnnotationsAndShowsTheFirst) {
    open({10});
    EXPECT_EQ(list()->headerItem()->text(0), "Annotation List");
    EXPECT_EQ(rows(), QStringList({"first", "second", "third", "fourth", "fifth"}));
    // No row has been clicked yet: opening the page selects the first one by itself.
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(text()->toPlainText(), "first");
    EXPECT_TRUE(text()->isEnabled());
    EXPECT_EQ(child<QLineEdit>("AnnoCreation")->text(), FormatGeneralDate(day(1)));
    EXPECT_EQ(child<QLineEdit>("AnnoModification")->text(), FormatGeneralDate(day(2)));
    EXPECT_TRUE(button("AnnotationNew")->isEnabled());
    EXPECT_TRUE(button("AnnotationDelete")->isEnabled());
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    // isHidden asks about the button itself; isVisible would also be false merely because a parent
    // is not shown.
    EXPECT_TRUE(button("AnnotationEdit")->isHidden());
    EXPECT_TRUE(button("cmdEditor")->isHidden());
    EXPECT_FALSE(button("cmdEditor")->isEnabled());

    // An item without annotations.
    dialog.reset();
    // The old dialog is destroyed first because open builds the new one before its assignment
    // would release the old, and two would exist for a moment.
    open({15});
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(list()->columnCount(), 2);
    EXPECT_FALSE(text()->isEnabled());
    EXPECT_TRUE(text()->toPlainText().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("AnnoCreation")->text().isEmpty());
    EXPECT_FALSE(button("AnnotationDelete")->isEnabled());
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    expectMessages({});
}

TEST_F(AnnotationPage, AClickSavesTheEditToTheAnnotationItWasTypedForOrDropsItOnCancel) {
    open({10});
    type(" edited");
    EXPECT_TRUE(button("AnnotationUpdate")->isEnabled());
    // Queued before the click, since the question is asked while the click is still being handled.
    prompt.answer(MsgResult::OK);
    clickRow(2);
    // Item 10's annotations are numbered one above their row: row 0 is annotation 1 and the
    // clicked row 2 is annotation 3.
    EXPECT_EQ(stored(1), "first edited");
    EXPECT_EQ(stored(3), "third") << "never into the clicked annotation";
    EXPECT_EQ(rows().at(0), "first edited");
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(text()->toPlainText(), "third");
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    EXPECT_TRUE(button("AnnotationDelete")->isEnabled());

    type(" dropped");
    prompt.answer(MsgResult::Cancel);
    clickRow(4);
    // Cancel drops the text but not the click: neither annotation takes " dropped", and the page
    // still moves on to row 4.
    EXPECT_EQ(stored(3), "third");
    EXPECT_EQ(stored(5), "fifth");
    EXPECT_EQ(text()->toPlainText(), "fifth");
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    // A row clicked with nothing pending asks nothing.
    clickRow(1);
    EXPECT_EQ(text()->toPlainText(), "second");
    expectMessages({kSaveQuestion, kSaveQuestion});
}

TEST_F(AnnotationPage, NewAddsAnAnnotationNumberedAfterTheLargestAndSelectsIt) {
    const QDateTime now(QDate(2024, 6, 1), QTime(9, 30, 15));
    // Holds the clock still, so the dates shown and the creation date stored can be compared
    // exactly.
    const ScopedClock clock(now);
    open({12});
    click("AnnotationNew");
    // The new annotation has no row until it is saved, so nothing in the list is selected
    // meanwhile.
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_TRUE(text()->isEnabled());
    EXPECT_TRUE(text()->hasFocus());
    EXPECT_TRUE(text()->toPlainText().isEmpty());
    EXPECT_EQ(child<QLineEdit>("AnnoCreation")->text(), FormatGeneralDate(now));
    EXPECT_EQ(child<QLineEdit>("AnnoModification")->text(), FormatGeneralDate(now));
    EXPECT_FALSE(button("AnnotationDelete")->isEnabled());
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled()) << "nothing typed, nothing to store";

    type("ring at nine");
    click("AnnotationUpdate");
    // 41 is the largest number in the table, though it belongs to item 13, so this one becomes 42
    // and not 8, the number after item 12's own 7.
    EXPECT_EQ(stored(42), "ring at nine");
    EXPECT_EQ(ReadAnnotation(dbstate().CurrentDb, 42)->created, now);
    EXPECT_EQ(rows(), QStringList({"call back", "ring at nine"}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    EXPECT_TRUE(button("AnnotationDelete")->isEnabled());

    // A second new one, left by a click on another row: saved as one more, and the clicked
    // row is the one shown.
    click("AnnotationNew");
    type("bring the list");
    prompt.answer(MsgResult::OK);
    clickRow(0);
    // The save adds a third row at the end, but the selection goes to the clicked row 0 and not to
    // the new one.
    EXPECT_EQ(stored(43), "bring the list");
    EXPECT_EQ(stored(7), "call back");
    EXPECT_EQ(rows(), QStringList({"call back", "ring at nine", "bring the list"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(text()->toPlainText(), "call back");
    expectMessages({kSaveQuestion});
}

TEST_F(AnnotationPage, DeletingAsksThenShowsTheRowBeforeTheDeletedOne) {
    struct Case {
        int row;           // clicked and deleted
        QStringList left;  // the rows after it
        int shown;         // the row selected and shown then
    };
    // The row before the deleted one is shown, or the new first row when there is none before:
    // deleting 2 shows 1, deleting 4 shows 3, and deleting 0 shows 0, now "second".
    const Case cases[] = {
        {2, {"first", "second", "fourth", "fifth"}, 1},
        {0, {"second", "third", "fourth", "fifth"}, 0},
        {4, {"first", "second", "third", "fourth"}, 3},
    };
    for (const Case& c : cases) {
        open({10});
        clickRow(c.row);
        prompt.answer(MsgResult::OK);
        click("AnnotationDelete");
        EXPECT_EQ(rows(), c.left) << c.row;
        EXPECT_EQ(selectedRow(), c.shown) << c.row;
        EXPECT_EQ(text()->toPlainText(), c.left.at(c.shown)) << c.row;
        EXPECT_EQ(count(), 6) << c.row;
        EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
        // Put back for the next case.
        dialog.reset();
        // Runs after the dialog is gone, so no open page holds rows that are being replaced.
        addAnnotations();
    }
    ASSERT_EQ(prompt.questions().size(), 3);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Question);
    expectMessages({kDeleteQuestion, kDeleteQuestion, kDeleteQuestion});
}

TEST_F(AnnotationPage, TheLastOneDeletedLeavesAnEmptyPageAndAnEditOfItIsNotSaved) {
    open({12});
    type(" soon");
    // Cancel keeps it; OK deletes it without asking about the edit.
    prompt.answer(MsgResult::Cancel).answer(MsgResult::OK);
    click("AnnotationDelete");
    // Still without " soon": asking about the delete does not save the pending edit on the way.
    EXPECT_EQ(stored(7), "call back");
    click("AnnotationDelete");
    EXPECT_TRUE(stored(7).isEmpty());
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(text()->isEnabled());
    EXPECT_TRUE(text()->toPlainText().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("AnnoCreation")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("AnnoModification")->text().isEmpty());
    EXPECT_FALSE(button("AnnotationDelete")->isEnabled());
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    // Closing has nothing left to ask.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    expectMessages({kDeleteQuestion, kDeleteQuestion});
}

TEST_F(AnnotationPage, AnEditOfAnAnnotationDeletedMeanwhileIsSavedAsANewOne) {
    // Three ways to save the same pending text. Update and Apply raise only the notice that it was
    // saved as new; clicking another row asks the save question first, so that case queues two
    // answers.
    enum class Save { Update, ClickAnotherRow, Apply };
    for (const Save how : {Save::Update, Save::ClickAnotherRow, Save::Apply}) {
        SCOPED_TRACE(int(how));
        open({10});
        clickRow(2);
        type(" mine");
        // Another user deletes annotation 3 meanwhile.
        dao::DatabasePtr other = rawOpen(file);
        // Made over a connection of its own, so the open page still lists annotation 3 when the
        // save begins.
        EXPECT_EQ(other->Execute("DELETE FROM Annotation WHERE AnnoID = 3"), 1);
        other->Close();
        switch (how) {
            case Save::Update:
                prompt.answer(MsgResult::OK);
                click("AnnotationUpdate");
                break;
            case Save::ClickAnotherRow:
                prompt.answer(MsgResult::OK).answer(MsgResult::OK);
                clickRow(0);
                break;
            case Save::Apply:
                // apply() insists that the Apply button is enabled, so a keyword is changed too;
                // the pending annotation text has to be saved along with it.
                child<QLineEdit>("Keywords")->setText("urgent");
                prompt.answer(MsgResult::OK);
                apply();
                // Unlike click(), apply() does not process events itself.
                QCoreApplication::processEvents();
                break;
        }
        EXPECT_EQ(stored(42), "third mine") << "numbered after the largest of the table";
        // Seven rows, less the one the other user deleted, plus the one saved as new.
        EXPECT_EQ(count(), 7);
        EXPECT_EQ(rows(), QStringList({"first", "second", "fourth", "fifth", "third mine"}));
        EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
        if (how == Save::ClickAnotherRow) {
            EXPECT_EQ(selectedRow(), 0);
            EXPECT_EQ(text()->toPlainText(), "first");
            expectMessages({kSaveQuestion, kSavedAsNew});
            // Empties the record of messages, so the next check or pass counts only its own.
            prompt.clear();
        } else {
            EXPECT_EQ(selectedRow(), 4);
            EXPECT_EQ(text()->toPlainText(), "third mine");
            expectMessages({kSavedAsNew});
            prompt.clear();
            // Saved again, it stays that one annotation.
            type(" again");
            click("AnnotationUpdate");
            // The page now holds number 42, so a second save rewrites that row; an insert would
            // have made 43 and a count of 8.
            EXPECT_EQ(stored(42), "third mine again");
            EXPECT_EQ(count(), 7);
            expectMessages({});
        }
        dialog.reset();
        addAnnotations();
    }
}

TEST_F(AnnotationPage, OnAReadOnlyDatabaseAnnotationsAreShownButNeitherChangedNorDeleted) {
    openReadOnly();
    open({10});
    EXPECT_TRUE(text()->isReadOnly());
    for (const char* name : {"AnnotationNew", "AnnotationUpdate", "AnnotationDelete"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    // Read-only stops the user's typing but not setPlainText, so this gets a changed text onto the
    // page. Update must stay off even then, and leaving the row must ask nothing.
    text()->setPlainText("changed");
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
    clickRow(3);
    EXPECT_EQ(text()->toPlainText(), "fourth");
    EXPECT_FALSE(button("AnnotationDelete")->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored(1), "first");
    EXPECT_EQ(count(), 7);
    expectMessages({});
}

TEST_F(AnnotationPage, ALockedDatabaseKeepsThePendingTextWithItsAnnotation) {
    open({10});
    type(" kept");
    // Another process holds the write lock; the wait for it is cut short.
    dao::DBEngine::SetBusyTimeout(50);
    ReleaseConnection();
    dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans(true);
    // One answer for the save question and one for the message that follows when the write fails.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    clickRow(1);
    EXPECT_EQ(selectedRow(), 0) << "back on the annotation the text belongs to";
    EXPECT_EQ(text()->toPlainText(), "first kept");
    EXPECT_TRUE(button("AnnotationUpdate")->isEnabled());
    // Asserted, not expected, because the next line reads the first entry and may not do so on an
    // empty list.
    ASSERT_EQ(prompt.messageTexts().size(), 2);
    EXPECT_EQ(prompt.messageTexts().at(0), kSaveQuestion);

    // Deleting fails as well and leaves the row.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click("AnnotationDelete");
    EXPECT_EQ(rows().size(), 5);
    // The texts add up over the test: two from the failed save and two more from the failed
    // delete.
    EXPECT_EQ(prompt.messageTexts().size(), 4);
    // The lock has to be given up before the next Update, or that save would fail like the first.
    other->Rollback();
    other->Close();

    // Once the lock is gone the text goes where it belongs.
    click("AnnotationUpdate");
    EXPECT_EQ(stored(1), "first kept");
    EXPECT_EQ(stored(2), "second");
    EXPECT_FALSE(button("AnnotationUpdate")->isEnabled());
}

TEST_F(AnnotationPage, SeveralItemsSelectedLeaveTheButtonsOff) {
    open({10, 13});
    QTreeWidget* items = child<QTreeWidget>("List1");
    const QRect rect = items->visualItemRect(items->topLevelItem(1));
    // With Control the click adds item 13 to the selection instead of replacing it, leaving two
    // items selected.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QCoreApplication::processEvents();
    for (const char* name : {"AnnotationNew", "AnnotationUpdate", "AnnotationDelete"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    // Back to one item: its own annotations.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, rect.center());
    QCoreApplication::processEvents();
    // The plain click leaves item 13 alone selected, so only its annotation 41 is listed.
    EXPECT_EQ(rows(), QStringList({"site note"}));
    EXPECT_TRUE(button("AnnotationNew")->isEnabled());
    expectMessages({});
}

}  // namespace
