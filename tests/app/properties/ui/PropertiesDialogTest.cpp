// The Properties dialog driven as a user drives it: its pages, an edit applied, a clash on
// closing, a read-only database, and several items edited at once.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>

#include "app/database/ObjectRecord.h"
#include "app/database/QueryStrings.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "platform/prompt/Prompt.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// The clash test expects this text twice, and PropertiesLinksTest.cpp spells it out again, so new
// wording in the dialog has to be carried to both places.
const QString kModified = "Some properties have been modified.\r\nPress \"OK\" to apply changes.";

using PropertiesDialog = propertiestest::PropertiesDialogFixture;

TEST_F(PropertiesDialog, EachTabShowsItsPageWithTheItemsFields) {
    open({10});
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Report");
    EXPECT_EQ(child<QPlainTextEdit>("Description")->toPlainText(), "The yearly report");
    EXPECT_EQ(tabs(),
              QStringList({"Detail", "Electronic Files", "Keyword", "Annotation", "References", "Editor"}));
    QTabBar* bar = child<QTabBar>("TabStrip1");
    QStackedWidget* pages = child<QStackedWidget>("pages");
    // Holds the page shown for each tab visited so far. If two tabs led to the same page, the
    // second visit would find its pointer already here. The checks are EXPECTs, so one bad tab
    // does not hide the others.
    QList<QWidget*> seen;
    for (int i = 0; i < bar->count(); ++i) {
        bar->setCurrentIndex(i);
        EXPECT_TRUE(pages->currentWidget()->isVisible()) << i;
        EXPECT_FALSE(seen.contains(pages->currentWidget())) << "a page of its own: " << i;
        seen << pages->currentWidget();
    }
    EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());
    expectMessages({});
}

// Looking is not editing: visiting every tab of any kind of item, in either order, leaves
// Apply off and asks nothing when the dialog goes.
TEST_F(PropertiesDialog, VisitingTabsEditsNothing) {
    // The uneven separators matter: a page that wrote the list back in a tidier form would change
    // the field and turn Apply on.
    db->Execute("UPDATE Object SET Keywords = \"alpha, beta  Gamma\" WHERE ObjectID IN (10, 11, 12)");
    db->Execute("UPDATE Object SET Keywords = \" delta \" WHERE ObjectID IN (13, 15)");
    for (const qint32 id : {10, 11, 12, 13, 15}) {
        open({id});
        // Read anew for each item, because the kind decides the tabs: item 10 has an Electronic
        // Files tab, item 15 a Memo tab.
        const QStringList captions = tabs();
        QStringList order = captions;
        // Appends the captions backwards, so tabs A, B, C are visited as A B C C B A and each page
        // is also entered from its other neighbour.
        for (qsizetype i = captions.size() - 1; i >= 0; --i) order << captions[i];
        for (const QString& caption : order) {
            showTab(caption);
            EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled())
                << "item " << id << " after the " << caption.toStdString() << " tab";
        }
        // Destroys the dialog inside the loop, so the message check after it covers the going of
        // all five.
        dialog.reset();
    }
    expectMessages({});
}

TEST_F(PropertiesDialog, AGoneDocumentIsToldOnceTheDialogIsUp) {
    // The file has to be gone before the dialog opens, and without that there would be nothing to
    // tell, hence the ASSERT.
    ASSERT_TRUE(QFile::remove(path("report.DOC")));
    prompt.answer(MsgResult::OK);
    open({10});
    // Runs the event loop for a moment, giving a message put off until after the dialog is shown
    // the chance to arrive.
    QTest::qWait(20);
    // isHidden asks about the button itself. isVisible would also be false whenever another tab's
    // page is in front.
    EXPECT_FALSE(child<QPushButton>("Browse")->isHidden()) << "on the Electronic Files page";
    expectMessages(
        {path("report.DOC") +
         " has either been moved or deleted. There is no restorable version of this file. You can "
         "register another file with this entry by selecting another file in the 'Electronic files' "
         "Tab."});
}

TEST_F(PropertiesDialog, AnEditEnablesApplyWhichWritesTheRow) {
    // Item 14 is the report filed a second time. The edits below are expected in row 10, the
    // master, and not in the row that was opened.
    open({14});  // by its reference row
    QPushButton* apply = child<QPushButton>("Apply");
    QPlainTextEdit* description = child<QPlainTextEdit>("Description");
    description->setFocus();
    // Ctrl+End puts the cursor behind the stored text, so the typing appends to it instead of
    // landing in front.
    QTest::keyClick(description, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(description, " 2024");
    // Checked before the keywords are touched, so the typed description alone must have enabled
    // the button.
    EXPECT_TRUE(apply->isEnabled());
    QLineEdit* keywords = child<QLineEdit>("Keywords");
    keywords->setText("tax");
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_FALSE(apply->isEnabled());
    // One Apply writes both pending fields, the typed one and the one set by setText.
    EXPECT_EQ(row(10).Description, "The yearly report 2024");
    EXPECT_EQ(row(10).Keywords, "tax");
    // Nothing pending: Cancel closes without a question.
    QTest::mouseClick(child<QPushButton>("Cancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    expectMessages({});
}

TEST_F(PropertiesDialog, ANoteGoesThroughTheEditorAsRichTextAndOnlyWhenEdited) {
    // The stored text is RTF: a bold "ab", a paragraph break, then "cd". The doubled backslashes
    // are C++ escapes; the database holds single ones.
    execute("UPDATE Object SET Description = '{\\rtf1\\ansi {\\b ab}\\par cd}' WHERE ObjectID = 11");
    open({11});
    QTabBar* bar = child<QTabBar>("TabStrip1");
    QTextEdit* note = child<QTextEdit>("RichTextBox1");
    // HTML and not plain text, so that a visit which lost the bold would show up as a difference
    // too.
    const QString before = note->toHtml();
    // A visit changes nothing.
    bar->setCurrentIndex(tabs().indexOf("Editor"));
    bar->setCurrentIndex(tabs().indexOf("Detail"));
    EXPECT_EQ(note->toHtml(), before);
    EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());

    bar->setCurrentIndex(tabs().indexOf("Editor"));
    // The editor's box is found by being visible while its tab is in front; the note's own
    // RichTextBox1 is on a page not shown then. With no visible box the ASSERT stops the test
    // before the pointer is used.
    QTextEdit* box = nullptr;
    for (QTextEdit* e : dialog->findChildren<QTextEdit*>())
        if (e->isVisible()) box = e;
    ASSERT_TRUE(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, "ef");
    // Leaving the Editor tab is what carries the text back to the note's box, so the comparison
    // has to come after the switch. "cd" plus the typed "ef" gives "cdef", and the paragraph break
    // reads as a newline.
    bar->setCurrentIndex(tabs().indexOf("Detail"));
    EXPECT_EQ(note->toPlainText(), "ab\ncdef");
    QTest::mouseClick(child<QPushButton>("Apply"), Qt::LeftButton);
    const QString stored = row(11).Description;
    EXPECT_TRUE(stored.startsWith("{\\rtf")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\\b")) << "the formatting travels with the text";
    expectMessages({});
}

TEST_F(PropertiesDialog, TheKeywordPageCanTakeAwayTheLastKeyword) {
    execute("UPDATE Object SET Keywords = 'tax' WHERE ObjectID = 10");
    open({10});
    child<QTabBar>("TabStrip1")->setCurrentIndex(tabs().indexOf("Keyword"));
    QListWidget* mine = child<QListWidget>("lstItemKeywords");
    // An ASSERT, since the click below takes the rectangle of item 0, which has to exist.
    ASSERT_EQ(mine->count(), 1);
    // Item rectangles are in viewport coordinates and the viewport receives the mouse, so the
    // click goes there and not to the list widget.
    QTest::mouseClick(mine->viewport(), Qt::LeftButton, {}, mine->visualItemRect(mine->item(0)).center());
    QTest::mouseClick(child<QPushButton>("cmdRemove"), Qt::LeftButton);
    EXPECT_EQ(mine->count(), 0);
    // Removing on the Keyword page empties the Keywords field at once; the row follows at Apply.
    EXPECT_TRUE(child<QLineEdit>("Keywords")->text().isEmpty());
    QTest::mouseClick(child<QPushButton>("Apply"), Qt::LeftButton);
    EXPECT_TRUE(row(10).Keywords.isEmpty());
    expectMessages({});
}

// Enter in the box of new keywords adds them to the item, as "Add to Item list" does; the dialog
// stays, and nothing is applied before Apply.
TEST_F(PropertiesDialog, EnterInTheNewKeywordsBoxAddsThemToTheItem) {
    execute("UPDATE Object SET Keywords = 'tax' WHERE ObjectID = 10");
    open({10});
    child<QTabBar>("TabStrip1")->setCurrentIndex(tabs().indexOf("Keyword"));
    QLineEdit* typed = child<QLineEdit>("txtNewKeywords");
    // Return and the keypad's Enter have different key codes, so each is tried. The first adds one
    // word, the second "van,car", which must come out as two keywords.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        typed->setText(key == Qt::Key_Return ? "boat" : "van,car");
        typed->setFocus();
        QTest::keyClick(typed, Qt::Key(key));
    }
    // In a QDialog an Enter that nobody handles clicks the default button, which could apply or
    // close; the box has to keep the key to itself.
    EXPECT_TRUE(dialog->isVisible());
    QListWidget* mine = child<QListWidget>("lstItemKeywords");
    QStringList listed;
    for (int i = 0; i < mine->count(); ++i) listed << mine->item(i)->text();
    EXPECT_EQ(listed, QStringList({"tax", "boat", "van", "car"}));
    // The list already has four keywords while the row still has the old one.
    EXPECT_EQ(row(10).Keywords, "tax");
    QTest::mouseClick(child<QPushButton>("Apply"), Qt::LeftButton);
    // Written in the order of the list, old keyword first, joined by commas without blanks.
    EXPECT_EQ(row(10).Keywords, "tax,boat,van,car");
    expectMessages({});
}

TEST_F(PropertiesDialog, AClashOnClosingKeepsTheDialogOpen) {
    // Same folder and kind as Report, so that renaming Report to this name is a clash.
    addObject(db, 20, "Draft", "Home\\Letters\\", "Electronic Files");
    open({10});
    QLineEdit* name = child<QLineEdit>("ObjectName");
    // Differs from "Draft" by case alone: names clash without regard to case.
    name->setText("DRAFT");
    // Two answers for one Escape: the first accepts applying the changes, the second acknowledges
    // the rename error that follows.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // The refused name is replaced by the stored one in the box as well.
    EXPECT_EQ(name->text(), "Report");
    EXPECT_EQ(row(10).ObjectName, "Report");
    // Asked again, the user lets the edits go.
    prompt.answer(MsgResult::Cancel);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // The question comes a second time although the name box is back to "Report". The error quotes
    // the name as typed, DRAFT, and not as the other item spells it.
    expectMessages({kModified, "Error Renaming Object - DRAFT exists", kModified});
}

TEST_F(PropertiesDialog, OnAReadOnlyDatabaseNothingCanBeEdited) {
    // Set before opening, so the dialog is built with the flag on.
    dbstate().DbReadOnly = true;
    open({12});
    EXPECT_TRUE(child<QPlainTextEdit>("Description")->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>("ObjectName")->isReadOnly());
    // A check box has no read-only mode as the text boxes do, so it is disabled.
    EXPECT_FALSE(child<QCheckBox>("QuickLink")->isEnabled());
    // setText gets past a read-only line edit, which blocks the user's typing alone. Even a change
    // arriving this way must not enable Apply or cause a question on closing.
    child<QLineEdit>("Keywords")->setText("x");
    EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(row(12).Keywords.isEmpty());
    expectMessages({});
}

TEST_F(PropertiesDialog, SeveralItemsTakeTheEditedFieldsOnApplyToAll) {
    open({10, 13, 12});
    QTreeWidget* list = child<QTreeWidget>("List1");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Ctrl+click adds rows 1 and 2 to row 0, which is already selected when the dialog opens; all
    // three are written below.
    ctrlClick(list, 1);
    ctrlClick(list, 2);
    QPushButton* toAll = child<QPushButton>("ApplyToAll");
    EXPECT_TRUE(toAll->isVisible());
    EXPECT_FALSE(child<QPushButton>("Apply")->isVisible());
    EXPECT_FALSE(child<QLineEdit>("ObjectName")->isEnabled());
    child<QLineEdit>("Keywords")->setText("shared");
    // Editing a field ticks its own box, and the boxes decide which fields Apply to All writes.
    // The description's box stays clear because nobody touched that field.
    EXPECT_TRUE(child<QCheckBox>("chkAppKeywords")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkAppDescription")->isChecked());
    QTest::mouseClick(toAll, Qt::LeftButton);
    for (qint32 id : {10, 12, 13}) EXPECT_EQ(row(id).Keywords, "shared") << id;
    // Report has a description and Site has none, so a field written without its tick would show
    // here.
    EXPECT_EQ(row(13).Description, QString()) << "the description was not edited";
    expectMessages({});
}

TEST_F(PropertiesDialog, GoingBackToOneItemSettlesWhatSeveralWereGiven) {
    open({10, 13});
    QTreeWidget* list = child<QTreeWidget>("List1");
    ctrlClick(list, 1);
    // Both rows are selected at this moment, so the flag is pending for 10 and 13 alike.
    QTest::mouseClick(child<QCheckBox>("QuickLink"), Qt::LeftButton);
    EXPECT_TRUE(child<QPushButton>("ApplyToAll")->isEnabled()) << "the flag is one Apply to All writes";
    // A plain click on one row: the pending edits are written before it loads.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(1)).center());
    // Lets work queued by the change of selection finish before the result is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(child<QPushButton>("Apply")->isVisible());
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Site");
    // Both rows got the flag without a press of Apply to All and, as the last line shows, without
    // a question.
    EXPECT_EQ(row(10).Favourite, "Yes");
    EXPECT_EQ(row(13).Favourite, "Yes");
    // Site was loaded after the write, so its box shows the new value.
    EXPECT_TRUE(child<QCheckBox>("QuickLink")->isChecked());
    expectMessages({});
}

}  // namespace
