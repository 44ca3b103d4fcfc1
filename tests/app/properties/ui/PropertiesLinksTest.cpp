// The Properties dialog's association and reference pages and its Delete Item button, driven
// as a user drives them on a small catalogue: associations both ways, a document filed twice,
// a read-only database, and the shared delete dialog answered each way.
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/common/AppState.h"
#include "app/database/ObjectRecord.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/itemops/ui/Delete.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "support/Modal.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

const QString kAllDeleted = "All items deleted, exit properties dialog box";
// Looked for inside the messages, which may say more around it.
const QString kReadOnly = "Cannot update. Database or object is read-only.";

// The note editor as a user uses it: the text given is replaced by what was typed.
class TypingNoteEditor : public NoteEditor {
public:
    // Takes the text the user will have "typed"; nothing is shown and nothing waits for input.
    explicit TypingNoteEditor(QString typed) : typed_(std::move(typed)) {}
    void SetContent(const QString& rtf) override { content_ = rtf; }
    // Stands for the whole editing session. Before it Content returns what SetContent gave, after
    // it the typed text, whatever was there before.
    void Run() override { content_ = typed_; }
    QString Content() const override { return content_; }

private:
    QString typed_;
    QString content_;
};

//   Report (10) -> Zebra note (11) "See", Report (10) -> Site (13) "Web", Call (12) -> Report "Due";
//   the report is filed a second time in Home\bills\ (14).
class PropertiesLinks : public propertiestest::PropertiesDialogFixture {
protected:
    // The base fixture comes first, as it provides db and the items these links join. It also
    // leaves two associations of its own, 12-97 and 98-13, which turn up in the expected lists
    // below.
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 11}, {"AType", "See"}});
        addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 13}, {"AType", "Web"}});
        addRow(db, "Associate", {{"PObjID", 12}, {"AObjID", 10}, {"AType", "Due"}});
    }
    // Each row of a list as its visible texts joined by "|", its ObjectID last.
    static QStringList rows(const QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList texts;
            // An empty column still leaves its place between the bars: a link without a
            // description reads "Site|Web||13".
            for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(i)->text(c);
            out << texts.join('|');
        }
        return out;
    }
    static void clickRow(QTreeWidget* list, int row) {
        // The row has to be scrolled into view first, or the centre of its rectangle could lie
        // outside the viewport and the click would miss it.
        list->scrollToItem(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(row)).center());
        QCoreApplication::processEvents();
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The pairs as the table holds them, each as "PObjID-AObjID". The query sorts them, so
    // expected lists can be written in a fixed order. It also sees rows the dialog does not list:
    // item 12 has the pair 12-97, yet its page does not show 97.
    QStringList associations() {
        QStringList out;
        const dao::RecordsetPtr rs = db->OpenRecordset("select * from Associate order by PObjID, AObjID");
        for (; !rs->IsEOF(); rs->MoveNext())
            out << QString("%1-%2").arg(rs->Field("PObjID").toInt()).arg(rs->Field("AObjID").toInt());
        return out;
    }
    bool exists(qint32 id) { return ReadObjectByID(db, id).has_value(); }
    // The database as a user without write access has it: opened again, read-only.
    void makeReadOnly() {
        // The order matters. The handle and the state of the open database are let go first, then
        // the file gets its attribute, and only then is it opened again, so that the opening finds
        // it read-only. The test's db must be taken anew, as the old handle is gone.
        db.reset();
        ResetDbState();
        attributes.setAttributes(file, attr::ReadOnly);
        makeCurrent(file);
        db = dbstate().CurrentDb;
    }
    // Answers the delete dialog when it comes: Yes or No.
    void answerDelete(bool yes) {
        // Cleared at each call, so the flag tells of the dialog awaited now and not of an earlier
        // one.
        deleteShown = false;
        // The answer is arranged before the click that brings the dialog up, because the test gets
        // control back from that click only when the dialog has been dealt with. Command1 is Yes
        // and Command2 is No.
        klvtest::WhenShown<Delete>([this, yes](Delete* d) {
            deleteShown = true;
            QTest::mouseClick(Child<QPushButton>(*d, yes ? "Command1" : "Command2"), Qt::LeftButton);
        });
    }

    bool deleteShown = false;
};

TEST_F(PropertiesLinks, BothDirectionsAreListedWithTheirKindsIconsAndNoOpenButtonUntilARowIsClicked) {
    open({10, 12});
    // Icons of their own for the kinds, then the report loaded again.
    ImageList* images = ImageList::forWindow("Properties");
    ASSERT_TRUE(images);
    // An icon's cacheKey identifies its content, so it can tell which picture a row got. The keys
    // are read back from the image list, since that is where the dialog takes its icons from.
    QHash<QString, qint64> keys;
    for (const char* key : {"notes", "internet", "reminder"}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(qHash(QByteArray(key)) | 0xff000000u));
        images->add(key, QIcon(pixmap));
        keys[key] = images->icon(key).cacheKey();
    }
    QTreeWidget* list = child<QTreeWidget>("List1");
    // Going to the other item and back loads the report again, and its lists are filled with the
    // icons just added.
    clickRow(list, 1);
    clickRow(list, 0);
    ASSERT_EQ(child<QLineEdit>("ObjectName")->text(), "Report");

    EXPECT_EQ(tabs(), QStringList({"Detail", "Electronic Files", "Keyword", "Annotation", "Associated With",
                                   "Associated To", "References", "Editor"}));
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    QTreeWidget* to = child<QTreeWidget>("AssocToList");
    // The note's rich text appears as plain text in the third column; the link has no description,
    // so that column is empty.
    EXPECT_EQ(rows(with), QStringList({"Zebra note|See|ab  cd|11", "Site|Web||13"}));
    EXPECT_EQ(rows(to), QStringList({"Call|Due||12"}));
    EXPECT_EQ(with->topLevelItem(0)->icon(0).cacheKey(), keys["notes"]);
    EXPECT_EQ(with->topLevelItem(1)->icon(0).cacheKey(), keys["internet"]);
    EXPECT_EQ(to->topLevelItem(0)->icon(0).cacheKey(), keys["reminder"]);
    // The Open buttons wait for a click on a row, as the kind of the row decides what they do. The
    // buttons checked next are on from the start.
    EXPECT_FALSE(child<QPushButton>("AssocOpenWith")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("AssocOpenTo")->isEnabled());
    for (const char* b : {"AssocRemoveWith", "AssocAddWith", "AssocRemoveTo", "AssocAddTo", "RefDelete"})
        EXPECT_TRUE(child<QPushButton>(b)->isEnabled()) << b;
    expectMessages({});
}

TEST_F(PropertiesLinks, TheOpenButtonFollowsTheClickedItemsKindAndTheListsDirection) {
    // Puts the note on the other side as well, so the same item can be clicked in both lists with
    // different results.
    addRow(db, "Associate", {{"PObjID", 11}, {"AObjID", 10}, {"AType", "Back"}});
    addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 15}, {"AType", "Do"}});
    open({10});
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    QTreeWidget* to = child<QTreeWidget>("AssocToList");
    // The row numbers in the cases below rely on this order, hence the ASSERTs.
    ASSERT_EQ(rows(with), QStringList({"Zebra note|See|ab  cd|11", "Site|Web||13", "apple|Do||15"}));
    ASSERT_EQ(rows(to), QStringList({"Call|Due||12", "Zebra note|Back|ab  cd|11"}));
    struct Case {
        const char* list;
        int row;
        bool enabled;
        const char* caption;  // the caption it shows afterwards
    };
    const Case cases[] = {
        {"AssocWithList", 0, true, "Edit"},   // a note is edited
        {"AssocWithList", 1, true, "Open"},   // a link opens
        {"AssocWithList", 2, false, "Open"},  // a to-do is not opened; the caption stays
        {"AssocWithList", 0, true, "Edit"},
        {"AssocToList", 1, false, "Open"},  // a note is not opened from this side
        {"AssocToList", 0, false, "Open"},  // nor a reminder
    };
    // All cases run in one dialog, so each starts from the caption the one before left. That is
    // how the third shows a kept caption: "Open" comes from the link clicked before it, and the
    // fourth then brings "Edit" back.
    for (const Case& c : cases) {
        // Compared as strings, since comparing the two char pointers would compare addresses.
        const bool primary = QLatin1String(c.list) == QLatin1String("AssocWithList");
        showTab(primary ? "Associated With" : "Associated To");
        clickRow(primary ? with : to, c.row);
        QPushButton* button = child<QPushButton>(primary ? "AssocOpenWith" : "AssocOpenTo");
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.list << c.row;
        EXPECT_EQ(button->text(), c.caption) << c.list << c.row;
    }
    // A row whose item went meanwhile opens nothing.
    execute("DELETE FROM Object WHERE ObjectID = 13");
    showTab("Associated With");
    // This row enabled the button earlier, and it is enabled now from the last click on the note.
    // The click must switch it off, though the row itself is still on the screen.
    clickRow(with, 1);
    EXPECT_FALSE(child<QPushButton>("AssocOpenWith")->isEnabled());
    expectMessages({});
}

TEST_F(PropertiesLinks, OpeningANoteEditsItAndItsRowShowsTheNewTextAndALinkOpensInTheBrowser) {
    // The factory makes a new editor at each call. The other two services are left empty; the link
    // below is expected at the fixture's launcher.
    InstallOpenServices(OpenServices{
        [] { return std::make_unique<TypingNoteEditor>("{\\rtf1\\ansi new words}"); }, nullptr, {}});
    open({10});
    showTab("Associated With");
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    clickRow(with, 0);
    click("AssocOpenWith");
    EXPECT_EQ(ReadObjectByID(db, 11)->Description, "{\\rtf1\\ansi new words}");
    // The database holds the RTF as typed, while the row shows its plain text.
    EXPECT_EQ(with->topLevelItem(0)->text(2), "new words");
    clickRow(with, 1);
    click("AssocOpenWith");
    // The whole list is compared, so it also proves that opening the note sent nothing to the
    // browser.
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.org")});
    EXPECT_EQ(with->topLevelItem(1)->text(2), "") << "only a note's row is refreshed";
    expectMessages({});
}

// Opening a catalogue makes it the current database: the dialog's items are of the other one, so
// it closes; pending edits are asked about first, and written only when the user says OK.
TEST_F(PropertiesLinks, OpeningACatalogueAsksAboutPendingEditsThenClosesTheDialog) {
    const QString other = path("other.klv");
    dbclass().createDB(other);
    // Creating a database must not have switched to it, or the rows added below would go into the
    // wrong file.
    ASSERT_EQ(dbstate().CurrentDbPath, file);
    db = dbstate().CurrentDb;
    // An ordinary electronic file whose path is the other catalogue; opening it through the
    // association switches databases.
    addObject(db, 16, "other.klv", "Home\\Letters\\", "Electronic Files", {{"FilePath", other}});
    addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 16}, {"AType", "Db"}});
    struct Case {
        MsgResult answer;
        QString keywords;
    };
    // The two answers differ only in what becomes of the edit: Cancel leaves the keywords empty,
    // OK stores "pending". In both cases the other catalogue opens and the dialog closes, so
    // Cancel does not call off the opening.
    for (const Case& c : {Case{MsgResult::Cancel, ""}, Case{MsgResult::OK, "pending"}}) {
        SCOPED_TRACE(c.keywords.toStdString());
        // The first pass ends with the other catalogue current, so the second has to go back. In
        // the first pass the right one is open already.
        if (dbstate().CurrentDbPath != file) OpenKlvDatabase(file);
        // Drops what was asked in the pass before, so the check below sees one question.
        prompt.clear();
        open({10});
        child<QLineEdit>("Keywords")->setText("pending");
        showTab("Associated With");
        QTreeWidget* with = child<QTreeWidget>("AssocWithList");
        ASSERT_EQ(with->topLevelItemCount(), 3);
        clickRow(with, 2);
        prompt.answer(c.answer);
        click("AssocOpenWith");
        expectMessages({"Some properties have been modified.\r\nPress \"OK\" to apply changes."});
        EXPECT_EQ(dbstate().CurrentDbPath, other);
        EXPECT_FALSE(dialog->isVisible());
        // The current database is now the other one, so the first file is opened separately to see
        // what was written to it.
        const dao::DatabasePtr first = rawOpen(file, true);
        EXPECT_EQ(ReadObjectByID(first, 10)->Keywords, c.keywords);
    }
}

TEST_F(PropertiesLinks, TheNameColumnShowsALongNameWhole) {
    const QString name = "Zebra note about the figures of the year";
    db->Execute("UPDATE Object SET ObjectName = '" + name + "' WHERE ObjectID = 11");
    open({10});
    showTab("Associated With");
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    ASSERT_EQ(with->topLevelItem(0)->text(0), name);
    // The column needs room for the icon beside the text. Not less is enough, as the style may add
    // margins.
    EXPECT_GE(with->columnWidth(0), with->fontMetrics().horizontalAdvance(name) + with->iconSize().width());
}

TEST_F(PropertiesLinks, DisassociateRemovesThePairOfItsDirectionAndTheTabStaysWhenTheLastGoes) {
    open({10});
    showTab("Associated With");
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    // Row 1 is Site, so the pair to go is 10-13.
    clickRow(with, 1);
    click("AssocRemoveWith");
    EXPECT_EQ(rows(with), QStringList({"Zebra note|See|ab  cd|11"}));
    // The pair 98-13 stays although it ends at the same item: the deletion has to match both ids
    // and not just the associated one.
    EXPECT_EQ(associations(), QStringList({"10-11", "12-10", "12-97", "98-13"}));

    showTab("Associated To");
    QTreeWidget* to = child<QTreeWidget>("AssocToList");
    // In this list the shown item is the second of the pair, so the row for Call stands for 12-10.
    // The pair 12-97 must survive, although it starts at the same item.
    clickRow(to, 0);
    click("AssocRemoveTo");
    EXPECT_EQ(rows(to), QStringList());
    // The page is empty now, but taking its tab away while the user is on it would move him
    // elsewhere.
    EXPECT_TRUE(tabs().contains("Associated To"));
    EXPECT_EQ(associations(), QStringList({"10-11", "12-97", "98-13"}));
    // Without a selected row the button does nothing.
    click("AssocRemoveWith");
    EXPECT_EQ(associations(), QStringList({"10-11", "12-97", "98-13"}));
    expectMessages({});
}

TEST_F(PropertiesLinks, AddToItemListAddsTheMasterOnceAndKeepsTheSelection) {
    // Item 14 is the second filing of the report, so both rows of the list lead to the same
    // master, 10.
    addRow(db, "Associate", {{"PObjID", 12}, {"AObjID", 14}, {"AType", "Copy"}});
    open({12});
    showTab("Associated With");
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    ASSERT_EQ(rows(with), QStringList({"Report|Due|The yearly report|10", "Report|Copy||14"}));
    // The reference's row gives its master, once however often and by whichever row.
    clickRow(with, 1);
    click("AssocAddWith");
    click("AssocAddWith");
    clickRow(with, 0);
    click("AssocAddWith");
    QTreeWidget* list = child<QTreeWidget>("List1");
    // Three presses, two on the reference's row and one on the master's, add a single entry to the
    // one the dialog opened with.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Report");
    // The new entry is not selected and the fields still show Call, so adding does not disturb the
    // item being worked on.
    EXPECT_FALSE(list->topLevelItem(1)->isSelected());
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Call");
    expectMessages({});
}

TEST_F(PropertiesLinks, DeleteReferenceAsksThenDeletesOnlyTheReferenceRow) {
    addRow(db, "Associate", {{"PObjID", 12}, {"AObjID", 14}, {"AType", "Copy"}});
    open({10});
    showTab("References");
    QTreeWidget* master = child<QTreeWidget>("RefListM");
    QTreeWidget* refs = child<QTreeWidget>("RefList");
    EXPECT_EQ(rows(master), QStringList({"Home\\Letters\\Report|10"}));
    ASSERT_EQ(rows(refs), QStringList({"Home\\bills\\Report|14"}));
    QComboBox* location = child<QComboBox>("Location");
    const QStringList places{"*Home\\Letters\\", "Home\\bills\\"};
    ASSERT_EQ(location->count(), 2);

    // Nothing without a selected row; Cancel keeps it.
    click("RefDelete");
    clickRow(refs, 0);
    // The first answer refuses and the second agrees; each goes to one of the two presses that
    // follow.
    prompt.answer(MsgResult::Cancel).answer(MsgResult::OK);
    click("RefDelete");
    EXPECT_TRUE(exists(14));
    EXPECT_EQ(location->count(), 2);
    // Set up after the refused attempt, so the one signal counted below belongs to the deletion.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    click("RefDelete");
    EXPECT_FALSE(exists(14));
    // An ASSERT, as the next lines read the arguments of the first signal: the ids and the kind of
    // change.
    ASSERT_EQ(news.size(), 1) << "the explorer's row of the reference goes by the news";
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>{14});
    EXPECT_EQ(news[0][1].value<ItemChange>(), ItemChange::Removed);
    EXPECT_TRUE(exists(10));
    EXPECT_EQ(rows(refs), QStringList());
    EXPECT_EQ(rows(master), QStringList({"Home\\Letters\\Report|10"}));
    // The folder of the reference leaves the Location box too, and the master's entry remains.
    EXPECT_EQ(location->count(), 1);
    EXPECT_EQ(location->itemText(0), places[0]);
    EXPECT_TRUE(tabs().contains("References"));
    // Even 12-14 remains, though row 14 is gone.
    EXPECT_EQ(associations(), QStringList({"10-11", "10-13", "12-10", "12-14", "12-97", "98-13"}))
        << "the item's other rows stay";
    const QString question = "Do you wish to delete the reference Home\\bills\\Report?";
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Question);
    expectMessages({question, question});
}

TEST_F(PropertiesLinks, OnAReadOnlyDatabaseTheWritingCommandsAreDisabled) {
    // Done before the dialog opens, so its buttons are set up from the read-only state.
    makeReadOnly();
    open({10});
    for (const char* b : {"AssocRemoveWith", "AssocRemoveTo", "RefDelete", "cmdDelete"})
        EXPECT_FALSE(child<QPushButton>(b)->isEnabled()) << b;
    // Adding to the item list changes the dialog and not the database, so these stay on.
    for (const char* b : {"AssocAddWith", "AssocAddTo"}) EXPECT_TRUE(child<QPushButton>(b)->isEnabled()) << b;
    expectMessages({});
}

// The database turns read-only while the dialog is up: the commands fail, say so, and the
// screen keeps what the database still holds.
TEST_F(PropertiesLinks, ARefusedWriteIsToldAndTheListsKeepTheirRows) {
    open({10});
    // The other way round from the test above: the dialog opened on a writable database, so its
    // buttons are still on and the writes are really tried.
    makeReadOnly();
    showTab("References");
    QTreeWidget* refs = child<QTreeWidget>("RefList");
    clickRow(refs, 0);
    // Two answers, one for the question whether to delete and one for the message that it failed.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click("RefDelete");
    EXPECT_EQ(rows(refs), QStringList({"Home\\bills\\Report|14"}));
    EXPECT_EQ(child<QComboBox>("Location")->count(), 2);
    EXPECT_TRUE(exists(14));

    showTab("Associated With");
    QTreeWidget* with = child<QTreeWidget>("AssocWithList");
    clickRow(with, 0);
    // One answer is enough, as Disassociate asks nothing first and just reports the failure.
    prompt.answer(MsgResult::OK);
    click("AssocRemoveWith");
    EXPECT_EQ(rows(with).size(), 2);
    // Three associations from SetUp and two from the base fixture: nothing was removed.
    EXPECT_EQ(associations().size(), 5);
    const QStringList told = prompt.messageTexts();
    // The first text is the question about the reference; the second and third are the two
    // failures.
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[1].contains(kReadOnly)) << told[1].toStdString();
    EXPECT_TRUE(told[2].contains(kReadOnly)) << told[2].toStdString();
}

TEST_F(PropertiesLinks, DeleteItemShowsTheNextItemAndLeavesTheExplorersClipboardAlone) {
    addRow(db, "Annotation", {{"ObjectID", 12}, {"AnnoID", 1}, {"Annotation", "call back"}});
    // Gives the explorer's clipboard an item of its own, so that a deletion which borrowed this
    // state and did not put it back would be noticed.
    appstate().SelectedItems = {SelectedItem{15, "Memo", "Home\\Letters\\", "apple"}};
    appstate().ClipboardFull = true;
    open({10, 12, 13});
    QTreeWidget* list = child<QTreeWidget>("List1");
    clickRow(list, 1);
    ASSERT_EQ(child<QLineEdit>("ObjectName")->text(), "Call");

    answerDelete(true);
    click("cmdDelete");
    EXPECT_TRUE(deleteShown);
    EXPECT_FALSE(exists(12));
    // Associations go in both roles of the item: of the five pairs, 12-10 and 12-97 are gone.
    EXPECT_EQ(associations(), QStringList({"10-11", "10-13", "98-13"})) << "its associations went with it";
    EXPECT_TRUE(db->OpenRecordset("select * from Annotation where ObjectID = 12")->IsEOF());
    // The list held 10, 12, 13. With 12 gone, Site moves up to row 1, and that same row is
    // selected and shown.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Site") << "the item that was third";
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    // The last row gone: the new last one is shown.
    answerDelete(true);
    click("cmdDelete");
    EXPECT_FALSE(exists(13));
    // Site was the last row, so nothing moves up and the selection falls back to row 0.
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Report");
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_EQ(appstate().SelectedItems.size(), 1);
    EXPECT_EQ(appstate().SelectedItems[0].ObjectID, 15);
    EXPECT_TRUE(appstate().ClipboardFull);
    expectMessages({});
}

TEST_F(PropertiesLinks, AnItemTheDeleteDialogKeptStaysInTheList) {
    open({10, 12});
    QTreeWidget* list = child<QTreeWidget>("List1");
    // No.
    answerDelete(false);
    click("cmdDelete");
    EXPECT_TRUE(deleteShown);
    EXPECT_TRUE(exists(10));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Report");
    // Yes, but a master that still has a reference is kept.
    prompt.answer(MsgResult::OK);
    // Yes is pressed this time, but row 14 still refers to item 10. The prompt answer above is for
    // the message that says so.
    answerDelete(true);
    click("cmdDelete");
    EXPECT_TRUE(exists(10));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(dialog->isVisible());
    expectMessages({"Home\\Letters\\Report is referenced and cannot be deleted."});
}

TEST_F(PropertiesLinks, TheLastItemGoneClosesTheDialogAndAnItemGoneElsewhereLeavesWithoutADialog) {
    open({13, 12});
    QTreeWidget* list = child<QTreeWidget>("List1");
    // Removed behind the dialog's back; its list still has the row and shows it.
    execute("DELETE FROM Object WHERE ObjectID = 13");
    // The watch waits for the dialog of the second click.
    answerDelete(true);
    click("cmdDelete");
    // The stale row is dropped and the next item shown, although no delete dialog came.
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Call");
    EXPECT_FALSE(deleteShown) << "no dialog for an item that is gone";

    // For the closing notice. The delete dialog gets its Yes from the watch set before the first
    // click, which is still waiting.
    prompt.answer(MsgResult::OK);
    click("cmdDelete");
    EXPECT_TRUE(deleteShown);
    EXPECT_FALSE(exists(12));
    // With no item left to show the dialog closes by itself, after the notice.
    EXPECT_FALSE(dialog->isVisible());
    expectMessages({kAllDeleted});
}

}  // namespace
