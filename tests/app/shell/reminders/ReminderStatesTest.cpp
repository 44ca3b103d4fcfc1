// The states of reminders and to-dos as the clock moves: due, overdue, repeating, stopped and
// completed; the status writer; and the check after a connect.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSignalSpy>
#include <chrono>
#include <thread>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Connection.h"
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

// Tests add rows with AddMemo to the fixture's open database, run a refresh or the status writer
// on it, and read the rows back. The clock stands at kNow until a test calls Clock::advance, so
// dates can be compared exactly; in(n) is n seconds from kNow, negative for the past.
class ReminderStates : public klvtest::MemoFixture {
protected:
    // An empty column turns into an invalid QDateTime, which compares equal to a
    // default-constructed one. The row without a completion date relies on this when its end is
    // checked against QDateTime().
    QDateTime date(int id, const char* field) { return ObjectField(db, id, field).toDateTime(); }
};

TEST_F(ReminderStates, EachRowEndsInTheStateItsDatesAndStatusCallFor) {
    struct Case {
        const char* what;
        const char* type;
        // QVariant because Null and the empty string are different statuses: an overdue reminder
        // with an empty status expires, while one with Null keeps it.
        QVariant status;
        int code;
        QDateTime start;
        QDateTime end;
        const char* want;
    };
    const QVariant null;
    // Both comparisons with now are strict: start must lie before now for an item to begin, and
    // end must lie before now for it to be over. So a reminder starting at kNow stays empty, and a
    // to-do ending at kNow is Pending rather than Late.
    const Case cases[] = {
        // Reminders between start and end become active unless stopped; Null never changes.
        {"due empty", "Reminder", "", 0, in(-kHour), in(kHour), "Active"},
        {"due expired", "Reminder", "Expired", 0, in(-kHour), in(kHour), "Active"},
        {"due rescheduled", "Reminder", "Rescheduled", 0, in(-kHour), in(kHour), "Active"},
        {"due stopped", "Reminder", "Stopped", 0, in(-kHour), in(kHour), "Stopped"},
        {"due null", "Reminder", null, 0, in(-kHour), in(kHour), "<null>"},
        {"start equals now", "Reminder", "", 0, kNow, in(kHour), ""},
        {"end equals now", "Reminder", "Active", 0, in(-kHour), kNow, "Active"},
        {"not yet due", "Reminder", "", 0, in(kHour), in(2 * kHour), ""},
        // One-time reminders past their end expire when empty or active.
        {"overdue empty", "Reminder", "", 0, in(-2 * kDay), in(-kDay), "Expired"},
        {"overdue active", "Reminder", "Active", 0, in(-2 * kDay), in(-kDay), "Expired"},
        {"overdue stopped", "Reminder", "Stopped", 0, in(-2 * kDay), in(-kDay), "Stopped"},
        {"overdue null", "Reminder", null, 0, in(-2 * kDay), in(-kDay), "<null>"},
        {"overdue odd code", "Reminder", "Active", 3, in(-2 * kDay), in(-kDay), "Expired"},
        // To-dos that have started are pending until their completion date.
        {"started empty", "ToDo", "", 0, in(-kDay), in(kDay), "Pending"},
        {"started late", "ToDo", "Late", 0, in(-kDay), in(kDay), "Pending"},
        {"started rescheduled", "ToDo", "Rescheduled", 0, in(-kDay), in(kDay), "Pending"},
        {"started in progress", "ToDo", "In Progress", 0, in(-kDay), in(kDay), "In Progress"},
        {"started null", "ToDo", null, 0, in(-kDay), in(kDay), "<null>"},
        {"started without completion date", "ToDo", "", 0, in(-kDay), QDateTime(), "Pending"},
        {"not started", "ToDo", "", 0, in(kHour), in(kDay), ""},
        // A completion date of exactly now has not passed yet.
        {"end equals now", "ToDo", "", 0, in(-kDay), kNow, "Pending"},
        {"end equals now, late", "ToDo", "Late", 0, in(-kDay), kNow, "Pending"},
        // Past the completion date: late, and late it stays.
        {"overdue empty", "ToDo", "", 0, in(-2 * kDay), in(-kDay), "Late"},
        {"overdue pending", "ToDo", "Pending", 0, in(-2 * kDay), in(-kDay), "Late"},
        {"overdue rescheduled", "ToDo", "Rescheduled", 0, in(-2 * kDay), in(-kDay), "Late"},
        {"overdue null", "ToDo", null, 0, in(-2 * kDay), in(-kDay), "Late"},
        {"overdue late", "ToDo", "Late", 0, in(-2 * kDay), in(-kDay), "Late"},
        {"overdue in progress", "ToDo", "In Progress", 0, in(-2 * kDay), in(-kDay), "In Progress"},
        {"overdue suspended", "ToDo", "Suspended", 0, in(-2 * kDay), in(-kDay), "Suspended"},
        {"overdue completed", "ToDo", "Completed", 0, in(-2 * kDay), in(-kDay), "Completed"},
        // Repeating to-dos that are not done keep their dates.
        {"repeating in progress", "ToDo", "In Progress", reschedule::Weekly, in(-9 * kDay), in(-kDay),
         "In Progress"},
        {"repeating pending", "ToDo", "Pending", reschedule::Daily, in(-3 * kDay), in(-2 * kDay), "Late"},
    };
    // IDs begin at 101 because the loop increments before use. Setting id back to 100 below lets
    // the second loop meet the same numbers, case by case.
    int id = 100;
    for (const Case& c : cases) AddMemo(db, MakeMemo(++id, c.type, c.status, c.code, c.start, c.end));
    RefreshReminderStates("Reminder");
    RefreshReminderStates("ToDo");
    id = 100;
    for (const Case& c : cases) {
        ++id;
        EXPECT_EQ(StatusOf(db, id), c.want) << c.type << ": " << c.what;
        // A status can be right while the dates have moved, so both are compared. The daily to-do
        // that ended two days ago would land on tomorrow if it were stepped; as it is Pending, it
        // becomes Late and keeps its dates.
        EXPECT_EQ(date(id, "ObjDate1"), c.start) << c.type << ": " << c.what;
        EXPECT_EQ(date(id, "ObjDate2"), c.end) << c.type << ": " << c.what;
    }
}

// The number of periods follows from the end date, and the start moves by the same number. Where
// the moved start falls relative to now decides between Rescheduled and Active or Pending.
TEST_F(ReminderStates, RepeatingItemsMoveOnByWholePeriodsPastNow) {
    struct Case {
        const char* what;
        const char* type;
        QVariant status;
        int code;
        QDateTime start;
        QDateTime end;
        QDateTime wantStart;
        QDateTime wantEnd;
        const char* want;
    };
    // 24.5 days before kNow. Three weeks on would still be 3.5 days short and four weeks end 3.5
    // days ahead, so the expected step count doesn't hang on a boundary.
    const QDateTime lastWeek = in(-24 * kDay - 12 * kHour);
    // Month ends are clamped at each step and the lower day is kept: 31 January goes to 29
    // February, then 29 March, 29 April and 29 May. The quarterly row goes from 30 November to 29
    // February to 29 May. The completed to-do needs one step, which takes its start from 31 March
    // to 30 April, already past, hence Pending.
    const Case cases[] = {
        // Three and a half weeks past: four weeks on, rescheduled; not started again yet.
        {"weekly, start a day before end", "Reminder", "Active", reschedule::Weekly, lastWeek.addDays(-1),
         lastWeek, lastWeek.addDays(27), lastWeek.addDays(28), "Rescheduled"},
        // ... and active again within the same refresh when its new period has begun.
        {"weekly, started again", "Reminder", "", reschedule::Weekly, lastWeek.addDays(-14), lastWeek,
         lastWeek.addDays(14), lastWeek.addDays(28), "Active"},
        {"stopped, repeating", "Reminder", "Stopped", reschedule::Daily, in(-3 * kDay - kHour), in(-3 * kDay),
         in(kDay - kHour), in(kDay), "Rescheduled"},
        {"daily, years ago", "Reminder", "Active", reschedule::Daily,
         QDateTime(QDate(2001, 3, 4), QTime(8, 0)), QDateTime(QDate(2001, 3, 4), QTime(9, 0)),
         QDateTime(QDate(2024, 5, 7), QTime(8, 0)), QDateTime(QDate(2024, 5, 7), QTime(9, 0)), "Rescheduled"},
        {"monthly on the 31st", "Reminder", "Active", reschedule::Monthly,
         QDateTime(QDate(2024, 1, 31), QTime(9, 0)), QDateTime(QDate(2024, 1, 31), QTime(10, 0)),
         QDateTime(QDate(2024, 5, 29), QTime(9, 0)), QDateTime(QDate(2024, 5, 29), QTime(10, 0)),
         "Rescheduled"},
        {"quarterly", "Reminder", "", reschedule::Quarterly, QDateTime(QDate(2023, 11, 30), QTime(9, 0)),
         QDateTime(QDate(2023, 11, 30), QTime(10, 0)), QDateTime(QDate(2024, 5, 29), QTime(9, 0)),
         QDateTime(QDate(2024, 5, 29), QTime(10, 0)), "Rescheduled"},
        {"yearly from a leap day", "Reminder", "", reschedule::Yearly,
         QDateTime(QDate(2020, 2, 29), QTime(9, 0)), QDateTime(QDate(2020, 2, 29), QTime(10, 0)),
         QDateTime(QDate(2025, 2, 28), QTime(9, 0)), QDateTime(QDate(2025, 2, 28), QTime(10, 0)),
         "Rescheduled"},
        // A completed to-do moves on and is pending again once its new period has begun.
        {"completed monthly to-do", "ToDo", "Completed", reschedule::Monthly,
         QDateTime(QDate(2024, 3, 31), QTime(9, 0)), QDateTime(QDate(2024, 4, 30), QTime(17, 0)),
         QDateTime(QDate(2024, 4, 30), QTime(9, 0)), QDateTime(QDate(2024, 5, 30), QTime(17, 0)), "Pending"},
        {"to-do without status", "ToDo", QVariant(), reschedule::Weekly, in(-kDay - kHour), in(-kDay),
         in(6 * kDay - kHour), in(6 * kDay), "Rescheduled"},
    };
    int id = 200;
    for (const Case& c : cases) AddMemo(db, MakeMemo(++id, c.type, c.status, c.code, c.start, c.end));
    QSignalSpy changed(&currentDatabase(), &CurrentDatabase::objectsChanged);
    RefreshReminderStates("Reminder");
    RefreshReminderStates("ToDo");
    id = 200;
    QList<qint32> ids;
    for (const Case& c : cases) {
        ++id;
        ids << id;
        EXPECT_EQ(date(id, "ObjDate1"), c.wantStart) << c.what;
        EXPECT_EQ(date(id, "ObjDate2"), c.wantEnd) << c.what;
        EXPECT_EQ(StatusOf(db, id), c.want) << c.what;
    }
    // One piece of news per refresh, naming every row changed.
    ASSERT_EQ(changed.size(), 2);
    QList<qint32> announced =
        changed.at(0).at(0).value<QList<qint32>>() + changed.at(1).at(0).value<QList<qint32>>();
    // The order in which a refresh names its rows doesn't matter, but repetition does: the weekly
    // reminder that is moved on and then made active must be named once, or the lists would differ
    // in length.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, ids);

    // Up to date now: a second refresh changes and announces nothing.
    changed.clear();
    RefreshReminderStates("Reminder");
    RefreshReminderStates("ToDo");
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ReminderStates, AReferenceRowMovesItsOwnDatesAndItsMasterTakesTheStatus) {
    AddMemo(db, MakeMemo(1, "Reminder", "Active", reschedule::Weekly, in(-10 * kDay), in(-9 * kDay)));
    // Row 2 refers to row 1 but has dates of its own. Its end, two days ago, needs one week to
    // reach five days ahead; row 1 ended nine days ago and needs two weeks to get to the same day.
    Memo reference = MakeMemo(2, "Reminder", "", reschedule::Weekly, in(-3 * kDay), in(-2 * kDay));
    reference.master = 1;
    AddMemo(db, reference);
    RefreshReminderStates("Reminder");
    EXPECT_EQ(date(1, "ObjDate2"), in(5 * kDay));
    EXPECT_EQ(date(2, "ObjDate2"), in(5 * kDay));
    EXPECT_EQ(date(2, "ObjDate1"), in(4 * kDay));
    EXPECT_EQ(StatusOf(db, 1), "Rescheduled");
    EXPECT_EQ(StatusOf(db, 2), "") << "a reference keeps its own status in the first pass";

    // A due reference row is made active, and so is its master.
    AddMemo(db, MakeMemo(3, "Reminder", "Stopped", 0, in(-kHour), in(kHour)));
    // A due reminder that is Stopped stays so by its own dates, as the table in the first test
    // shows. Row 3 can become Active here through its reference row 4 alone.
    Memo dueReference = MakeMemo(4, "Reminder", "", 0, in(-kHour), in(kHour));
    dueReference.master = 3;
    AddMemo(db, dueReference);
    RefreshReminderStates("Reminder");
    EXPECT_EQ(StatusOf(db, 4), "Active");
    EXPECT_EQ(StatusOf(db, 3), "Active");
}

TEST_F(ReminderStates, ARefreshWhoseTransactionTheEngineEndsWritesNothing) {
    // The master's status write, which a refresh passes over when it fails, meets the engine
    // rolling the refresh's transaction back by itself (as on a full disk). The rows after it must
    // not be written one by one outside it.
    AddMemo(db, MakeMemo(1, "Reminder", "Stopped", 0, in(kHour), in(2 * kHour)));
    // Row 1 hasn't started, so the refresh has no reason of its own to write to it. Its status is
    // written on behalf of this overdue reference row, and that is the write that fires the
    // trigger.
    Memo reference = MakeMemo(2, "Reminder", "", reschedule::Weekly, in(-3 * kDay), in(-2 * kDay));
    reference.master = 1;
    AddMemo(db, reference);
    // Overdue and one-time, so it would turn to Expired if the refresh went on after the rollback.
    AddMemo(db, MakeMemo(3, "Reminder", "", 0, in(-2 * kDay), in(-kDay)));
    // RAISE(ROLLBACK) ends the whole transaction, not just the failing statement, and leaves the
    // connection in autocommit mode, where a following UPDATE would be kept at once. FilePath is
    // the column that holds the status. ASSERT is used because without the trigger the checks
    // below would mean nothing.
    ASSERT_EQ(
        sqlite3_exec(db->connection()->db(),
                     "CREATE TRIGGER engine_ends BEFORE UPDATE OF FilePath ON Object WHEN NEW.ObjectID = 1 "
                     "BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_FALSE(RefreshReminderStates("Reminder"));
    // The connection's own count has to come down with the engine's transaction, or later work
    // would believe itself inside one that no longer exists.
    EXPECT_EQ(db->TransactionLevel(), 0);
    EXPECT_EQ(date(2, "ObjDate2"), in(-2 * kDay));
    EXPECT_EQ(StatusOf(db, 3), "");
}

TEST_F(ReminderStates, RowsThatAreNotRemindersOrLackAStartAreLeftAlone) {
    // A file whose type name reads "Reminder" is no reminder.
    Memo file = MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour));
    file.objectType = "Electronic Files";
    AddMemo(db, file);
    Memo link = MakeMemo(2, "ToDo", "Pending", 0, in(-2 * kDay), in(-kDay));
    link.objectType = "Internet Links";
    AddMemo(db, link);
    // Nothing to step from: skipped, and the refresh goes on with the next row.
    AddMemo(db, MakeMemo(3, "Reminder", "Active", reschedule::Daily, QDateTime(), in(-kDay)));
    AddMemo(db, MakeMemo(4, "Reminder", "Active", 0, in(-2 * kDay), in(-kDay)));
    AddMemo(db, MakeMemo(5, "Notes", "", 0, in(-kHour), in(kHour)));
    RefreshReminderStates("Reminder");
    RefreshReminderStates("ToDo");
    // A type without such states can be asked for too: row 5 lies between its dates and still
    // keeps its empty status.
    RefreshReminderStates("Notes");
    EXPECT_EQ(StatusOf(db, 1), "");
    EXPECT_EQ(StatusOf(db, 2), "Pending");
    EXPECT_EQ(StatusOf(db, 3), "Active");
    EXPECT_EQ(date(3, "ObjDate2"), in(-kDay));
    EXPECT_EQ(StatusOf(db, 4), "Expired");
    EXPECT_EQ(StatusOf(db, 5), "");
}

// With kNow as hour 0, the reminder runs from hour 1 to hour 3. The refreshes happen at hours 0, 2
// and 4, which gives empty, Active and Expired.
TEST_F(ReminderStates, ARunningClockMovesAReminderThroughItsLife) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(kHour), in(3 * kHour)));
    RefreshReminderStates("Reminder");
    EXPECT_EQ(StatusOf(db, 1), "");
    // Clock::advance takes milliseconds and kHour is in seconds, hence the factor of 1000.
    Clock::advance(2 * kHour * 1000);
    RefreshReminderStates("Reminder");
    EXPECT_EQ(StatusOf(db, 1), "Active");
    Clock::advance(2 * kHour * 1000);
    RefreshReminderStates("Reminder");
    EXPECT_EQ(StatusOf(db, 1), "Expired");
}

TEST_F(ReminderStates, NothingIsWrittenOnAReadOnlyDatabaseOrWithoutOne) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour)));
    // The row is due, so a refresh that ignored this flag would make it Active, and the writer
    // would make it Stopped. An empty status rules out both.
    dbstate().DbReadOnly = true;
    RefreshReminderStates("Reminder");
    SetObjectFilePath(1, "Stopped", true, true);
    EXPECT_EQ(StatusOf(db, 1), "");
    dbstate().DbReadOnly = false;

    CloseCurrentDatabase();
    RefreshReminderStates("Reminder");
    SetObjectFilePath(1, "Stopped", true, true);
    CheckRemindersAndTodos();
    makeCurrent(file);
    EXPECT_EQ(StatusOf(dbstate().CurrentDb, 1), "");
    expectMessages({});
}

TEST_F(ReminderStates, ARefreshWaitsItsTurnWhileAnotherProcessWrites) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour)));
    // Another process holds the write lock for a moment, well within the wait for it.
    dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans(true);
    // The lambda captures other by reference, so the thread has to be joined before other is
    // closed. The release needs a thread of its own because the refresh below blocks this one
    // while it waits.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->CommitTrans();
    });
    // The result is kept and checked after the join, because a std::thread destroyed while still
    // joinable ends the program.
    const bool complete = RefreshReminderStates("Reminder");
    release.join();
    other->Close();
    EXPECT_TRUE(complete);
    EXPECT_EQ(StatusOf(db, 1), "Active");
    expectMessages({});
}

// The two flags ask for a Modified and a LastAccessed stamp, in that order. The first three calls
// each use a different pair, so a swapped or ignored flag shows up.
TEST_F(ReminderStates, SetObjectFilePathWritesTheStatusAndStampsOnlyWhenAsked) {
    AddMemo(db, MakeMemo(1, "ToDo", "Pending", 0, in(-kDay), in(kDay)));
    QSignalSpy changed(&currentDatabase(), &CurrentDatabase::objectsChanged);
    SetObjectFilePath(1, "In Progress", false, false);
    EXPECT_EQ(StatusOf(db, 1), "In Progress");
    EXPECT_FALSE(ObjectField(db, 1, "Modified").isValid());
    EXPECT_FALSE(ObjectField(db, 1, "LastAccessed").isValid());
    SetObjectFilePath(1, "Completed", true, false);
    EXPECT_EQ(date(1, "Modified"), kNow);
    EXPECT_FALSE(ObjectField(db, 1, "LastAccessed").isValid());
    // A minute passes so that the two stamps differ: LastAccessed gets the new time while
    // Modified, still at kNow, proves that the third call left it alone.
    Clock::advance(60 * 1000);
    SetObjectFilePath(1, "Suspended", false, true);
    EXPECT_EQ(date(1, "Modified"), kNow);
    EXPECT_EQ(date(1, "LastAccessed"), kNow.addSecs(60));
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed.at(0).at(0).value<QList<qint32>>(), QList<qint32>{1});

    // ID 0 and a missing row: nothing, and no news.
    SetObjectFilePath(0, "Late", true, true);
    SetObjectFilePath(99, "Late", true, true);
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(ReminderStates, TheCheckRefreshesBothAndWakesTheListsAndTheTicker) {
    AddMemo(db, MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour)));
    AddMemo(db, MakeMemo(2, "ToDo", "", 0, in(-kHour), in(kHour)));
    QSignalSpy reload(&reminderNews(), &ReminderNews::reloadList);
    QSignalSpy wake(&reminderNews(), &ReminderNews::wakeUp);
    CheckRemindersAndTodos();
    EXPECT_EQ(StatusOf(db, 1), "Active");
    EXPECT_EQ(StatusOf(db, 2), "Pending");
    // One reload for each type, reminders first, but a single wake-up for the two together.
    ASSERT_EQ(reload.size(), 2);
    EXPECT_EQ(reload.at(0).at(0).toString(), "Reminder");
    EXPECT_EQ(reload.at(1).at(0).toString(), "ToDo");
    EXPECT_EQ(wake.size(), 1);

    CloseCurrentDatabase();
    CheckRemindersAndTodos();
    EXPECT_EQ(wake.size(), 1) << "no database, no check";
}

}  // namespace
