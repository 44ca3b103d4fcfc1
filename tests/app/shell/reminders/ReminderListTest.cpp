// What the two reminder list windows list and how their rows are modelled; the shared item
// commands they call.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/shell/ItemCommands.h"
#include "app/shell/reminders/ReminderList.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/MemoRows.h"
#include "support/QtPrint.h"

using namespace klv;
using klvtest::AddMemo;
using klvtest::MakeMemo;
using klvtest::Memo;
using klvtest::ObjectField;
using klvtest::StatusOf;

namespace {

using klvtest::in;
using klvtest::kDay;
using klvtest::kHour;
using klvtest::kNow;

// Covers the path of a reminder from the table to the window, and the commands that act on it.
// LoadReminderRows picks and orders the rows for one subtype and may write a new status on the
// way, ReminderListModel shows such rows, and DeleteItem removes the item together with what
// belongs to it. Times are given as seconds from the fixed moment kNow, so what counts as due does
// not depend on the day of the run. Signals of the current database are counted to see which items
// were reported as changed.
class ReminderLists : public klvtest::MemoFixture {
protected:
    // Keeps the order in which the rows were loaded, so comparing the result checks the sorting as
    // well as the choice.
    QList<qint32> ids(const QString& subtype) {
        QList<ReminderRow> rows;
        LoadReminderRows(db, subtype, rows);
        QList<qint32> out;
        for (const ReminderRow& r : rows) out << r.id;
        return out;
    }
    int count(const QString& table) { return int(OpenTable(db, table)->RecordCount()); }
};

TEST(ReminderListConfig, TheTwoWindowsAsTheMainWindowConfiguresThem) {
    const ReminderListConfig r = ReminderListConfigFor(1);
    EXPECT_EQ(r.SubType, "Reminder");
    EXPECT_EQ(r.ColHeader1, "StartDate");
    EXPECT_EQ(r.ColHeader2, "Reminder");
    EXPECT_EQ(r.caption, "Reminders");
    EXPECT_EQ(r.startCaption, "Start Reminding");
    EXPECT_EQ(r.endCaption, "Stop Reminding");
    EXPECT_EQ(r.textCaption, "Reminder");
    EXPECT_EQ(r.iconKey, "remcap");
    // The first entry is empty, so the named states start at index 1.
    EXPECT_EQ(r.Status, QStringList({"", "Active", "Stopped"}));
    const ReminderListConfig t = ReminderListConfigFor(2);
    EXPECT_EQ(t.SubType, "ToDo");
    EXPECT_EQ(t.ColHeader2, "ToDo");
    EXPECT_EQ(t.caption, "To Do List");
    EXPECT_EQ(t.startCaption, "Starting Date");
    EXPECT_EQ(t.endCaption, "Completion Date");
    EXPECT_EQ(t.textCaption, "To Do");
    EXPECT_EQ(t.iconKey, "todocap");
    EXPECT_EQ(t.Status, QStringList({"", "Pending", "In Progress", "Suspended", "Completed", "Late"}));
}

TEST_F(ReminderLists, RemindersListedAreTheDueMastersByEndDateAndTheyBecomeActive) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(3 * kHour)));
    AddMemo(db, MakeMemo(2, "Reminder", "Stopped", 0, in(-kHour), in(kHour)));
    AddMemo(db, MakeMemo(3, "Reminder", QVariant(), 0, in(-kHour), in(2 * kHour)));
    AddMemo(db, MakeMemo(4, "Reminder", "Expired", 0, in(-kDay), in(4 * kHour)));
    AddMemo(db, MakeMemo(5, "Reminder", "Active", 0, in(kHour), in(4 * kHour)));  // not yet
    AddMemo(db, MakeMemo(6, "Reminder", "Active", 0, in(-kDay), in(-kHour)));     // over
    // Its times would put it in the list; having a master is what keeps it out.
    Memo reference = MakeMemo(7, "Reminder", "", 0, in(-kHour), in(kHour));
    reference.master = 1;
    AddMemo(db, reference);
    AddMemo(db, MakeMemo(8, "Reminder", "Active", 0, in(-kHour), in(5 * kHour)));

    // Attached after the rows are in place, so the count below holds just what listing them
    // causes.
    QSignalSpy changed(&currentDatabase(), &CurrentDatabase::objectsChanged);
    // Ordered by end: item 2 ends after one hour, 3 after two, 1 after three, 4 after four and 8
    // after five. Items 5 and 6 fall outside their time and 7 is a reference.
    EXPECT_EQ(ids("Reminder"), QList<qint32>({2, 3, 1, 4, 8}));
    EXPECT_EQ(StatusOf(db, 1), "Active");
    EXPECT_EQ(StatusOf(db, 2), "Stopped");
    // An empty status becomes "Active" but a Null one is left as it is, although both items are
    // listed.
    EXPECT_EQ(StatusOf(db, 3), "<null>");
    EXPECT_EQ(StatusOf(db, 4), "Active");
    // Only the two that changed were written; one already "Active" is left alone.
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ReminderLists, TheToDoListHoldsStartedToDosThatAreNotCompleted) {
    AddMemo(db, MakeMemo(1, "ToDo", "Pending", 0, in(-kDay), in(kDay)));
    AddMemo(db, MakeMemo(2, "ToDo", "Late", 0, in(-3 * kDay), in(-2 * kDay)));
    AddMemo(db, MakeMemo(3, "ToDo", "Completed", 0, in(-kDay), in(kDay)));
    AddMemo(db, MakeMemo(4, "ToDo", QVariant(), 0, in(-kDay), in(kDay)));
    AddMemo(db, MakeMemo(5, "ToDo", "", 0, in(kDay), in(2 * kDay)));
    AddMemo(db, MakeMemo(6, "ToDo", "In Progress", 0, in(-kDay), in(2 * kDay)));
    // Ordered by end again, but an end in the past does not drop a to-do: item 2 ended two days
    // ago and comes first. Item 4 has the same dates as item 1, so its Null status alone keeps it
    // out, and item 5 has not started.
    EXPECT_EQ(ids("ToDo"), QList<qint32>({2, 1, 6}));
    EXPECT_EQ(StatusOf(db, 2), "Late") << "listing writes nothing for to-dos";
}

TEST_F(ReminderLists, StillCurrentMeansStartedAndNotEnded) {
    EXPECT_TRUE(StillCurrent(in(-kHour), in(kHour), kNow));
    // Both ends belong to the span, so an item that starts and ends at this very second is
    // current. One second beyond either end is enough to fail, as the next two lines show.
    EXPECT_TRUE(StillCurrent(kNow, kNow, kNow));
    EXPECT_FALSE(StillCurrent(in(1), in(kHour), kNow));
    EXPECT_FALSE(StillCurrent(in(-kHour), in(-1), kNow));
    // A missing start date counts as not started.
    EXPECT_FALSE(StillCurrent(QDateTime(), in(kHour), kNow));
}

TEST_F(ReminderLists, TheModelShowsTheStartTheNameAndTheID) {
    // Locale and date format are fixed so that the text of the date cells does not depend on the
    // machine.
    SetUserLocale(QLocale(QStringLiteral("en_US")));
    SetDateFormats("dd.MM.yyyy", "dddd, d MMMM yyyy");
    ReminderListModel model;
    // Attached while the model is still empty, so that every later change is checked. In Fatal
    // mode a breach of the model rules ends the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setHeaders("StartDate", "Reminder");
    model.setRows({{4, QDateTime(QDate(2024, 5, 6), QTime(0, 0)), "Dentist"},
                   {9, QDateTime(QDate(2024, 5, 7), QTime(0, 0)), "Garage"},
                   {2, QDateTime(QDate(2024, 5, 8), QTime(0, 0)), "Taxes"}});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "StartDate");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Reminder");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(model.index(0, 0).data().toString(), "06.05.2024");
    EXPECT_EQ(model.index(1, 1).data().toString(), "Garage");
    EXPECT_EQ(model.index(2, 2).data().toString(), "2");
    EXPECT_EQ(model.rowOf(9), 1);
    model.removeRowAt(1);
    EXPECT_EQ(model.rowCount(), 2);
    // An ID that is gone gives -1, while ID 2 has moved up from row 2 to row 1: callers have to
    // ask for the row again after a removal.
    EXPECT_EQ(model.rowOf(9), -1);
    EXPECT_EQ(model.rowOf(2), 1);
    model.setStart(1, QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    EXPECT_EQ(model.index(1, 0).data().toString(), "01.06.2024");
    // Row 5 does not exist among two rows, and the call changes nothing.
    model.removeRowAt(5);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(ReminderLists, TheBuiltInDeletionTakesWhatHangsOnTheItem) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour)));
    AddMemo(db, MakeMemo(2, "Reminder", "", 0, in(-kHour), in(kHour)));
    db->AppendTable(schema::AssociateTable());
    addRow(db, "Annotation", {{"ObjectID", 1}, {"AnnoID", 1}, {"Annotation", "mine"}});
    addRow(db, "Annotation", {{"ObjectID", 2}, {"AnnoID", 2}, {"Annotation", "other"}});
    // Item 1 stands once on each side of an association; the third row joins two other items and
    // has to survive.
    addRow(db, "Associate", {{"PObjID", 1}, {"AObjID", 2}, {"AType", "None"}});
    addRow(db, "Associate", {{"PObjID", 2}, {"AObjID", 1}, {"AType", "None"}});
    addRow(db, "Associate", {{"PObjID", 2}, {"AObjID", 3}, {"AType", "None"}});
    QSignalSpy changed(&currentDatabase(), &CurrentDatabase::objectsChanged);
    // The two flags are for deleting files and for deleting references, in that order.
    DeleteItem(1, false, false);
    EXPECT_EQ(ObjectField(db, 1, "ObjectID").toString(), "<gone>");
    EXPECT_EQ(ObjectField(db, 2, "ObjectID").toInt(), 2);
    EXPECT_EQ(column(OpenTable(db, "Annotation"), "Annotation"), QStringList({"other"}));
    EXPECT_EQ(column(OpenTable(db, "Associate"), "AObjID"), QStringList({"3"}));
    ASSERT_EQ(changed.size(), 2);
    // The deleted item is reported first and its partner second, in a signal of its own.
    EXPECT_EQ(changed.at(0).at(0).value<QList<qint32>>(), QList<qint32>({1}));
    // Its partner hears of it: its association mark follows.
    EXPECT_EQ(changed.at(1).at(0).value<QList<qint32>>(), QList<qint32>({2}));
    EXPECT_EQ(changed.at(1).at(1).value<ItemChange>(), ItemChange::Changed);
}

TEST_F(ReminderLists, AReferencedMasterIsRefusedAndAReferenceGoesAlone) {
    Memo master = MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour));
    master.name = "Dentist";
    AddMemo(db, master);
    Memo reference = MakeMemo(2, "Reminder", "", 0, in(-kHour), in(kHour));
    reference.master = 1;
    AddMemo(db, reference);
    addRow(db, "Annotation", {{"ObjectID", 1}, {"AnnoID", 1}, {"Annotation", "kept"}});

    prompt.answer(MsgResult::OK);
    // Refused because item 2 names this one as its master. The user gets one message, and both
    // rows stay.
    DeleteItem(1, false, false);
    expectMessages({"MyCabinet\\Reminders\\Dentist is referenced and cannot be deleted."});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);
    EXPECT_EQ(count("Object"), 2);

    // A reference can go without its master, which stays with its annotation.
    DeleteItem(2, false, false);
    EXPECT_EQ(count("Object"), 1);
    EXPECT_EQ(count("Annotation"), 1) << "the master's annotations stay with it";

    AddMemo(db, reference);
    // Called on the reference and not on the master: with the last flag set, the deletion reaches
    // the master from there.
    DeleteItem(2, false, true);
    EXPECT_EQ(count("Object"), 0) << "removing references takes the master and every reference";
    EXPECT_EQ(count("Annotation"), 0);
}

TEST_F(ReminderLists, AnInstalledDeletionAndPropertiesDialogAreTheOnesCalled) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour)));
    QList<qint32> deleted;
    InstallItemDeletion([&](qint32 id, bool files, bool references) {
        EXPECT_FALSE(files);
        EXPECT_TRUE(references);
        deleted << id;
    });
    DeleteItem(1, false, true);
    EXPECT_EQ(deleted, QList<qint32>({1}));
    // The installed function takes the place of the built-in deletion. This one just notes the ID,
    // so the row is still there.
    EXPECT_EQ(count("Object"), 1);

    EXPECT_FALSE(HasPropertiesDialog());
    // Without an installed dialog the call does nothing. It is not made up for later either, since
    // the count ends at 1.
    ShowPropertiesDialog();
    int shown = 0;
    InstallPropertiesDialog([&] { ++shown; });
    EXPECT_TRUE(HasPropertiesDialog());
    ShowPropertiesDialog();
    EXPECT_EQ(shown, 1);
}

}  // namespace
