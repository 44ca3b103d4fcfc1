// The queries behind the refresh and the ticker: each runs with its values bound and returns the
// rows its callers may act on.
#include <gtest/gtest.h>

#include <functional>

#include "app/common/CurrentDatabase.h"
#include "app/shell/reminders/ReminderQueries.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "support/DbFixture.h"
#include "support/MemoRows.h"
#include "support/QtPrint.h"

using namespace klv;
using klvtest::AddMemo;
using klvtest::MakeMemo;
using klvtest::Memo;

namespace {

// Runs the reminder queries against one set of twelve memos and compares which rows each returns,
// and in part in which order. All dates are offsets from this fixed noon, which is also handed to
// the queries as their present time, so the results do not depend on the clock. The memos differ
// in subtype, status, start and end, so that a query with one condition too few or too many picks
// up a wrong row or loses a right one.
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0));
constexpr qint64 kDay = 24 * 3600;

QDateTime in(qint64 seconds) { return kNow.addSecs(seconds); }

class ReminderQueries : public klvtest::DbFixture {};

TEST_F(ReminderQueries, EachQueryReturnsTheRowsItsCallerMayActOn) {
    makeDb("q.klv");
    const dao::DatabasePtr db = dbstate().CurrentDb;
    ASSERT_TRUE(db);
    AddMemo(db, MakeMemo(1, "Reminder", "Active", 0, in(-2 * kDay), in(-kDay)));   // expires
    AddMemo(db, MakeMemo(2, "Reminder", "Expired", 0, in(-2 * kDay), in(-kDay)));  // done
    // Stopped, but it repeats weekly and ended eight days ago, so it counts as overdue like item
    // 1. Item 2 ended as well but is already "Expired" and is left out.
    AddMemo(db,
            MakeMemo(3, "Reminder", "Stopped", reschedule::Weekly, in(-9 * kDay), in(-8 * kDay)));  // moves
    AddMemo(db, MakeMemo(4, "Reminder", "", 0, in(-kDay), in(kDay)));              // activates
    AddMemo(db, MakeMemo(5, "Reminder", "Active", 0, in(-kDay), in(2 * kDay)));    // due as it is
    AddMemo(db, MakeMemo(6, "Reminder", "Stopped", 0, in(-kDay), in(3 * kDay)));   // due, stopped
    AddMemo(db, MakeMemo(7, "Reminder", "", 0, in(kDay), in(4 * kDay)));           // ahead
    AddMemo(db, MakeMemo(8, "ToDo", "Pending", 0, in(-3 * kDay), in(-kDay)));      // late
    AddMemo(db, MakeMemo(9, "ToDo", "Completed", 0, in(-3 * kDay), in(-kDay)));    // done
    AddMemo(db, MakeMemo(10, "ToDo", "Late", 0, in(-kDay), in(kDay)));             // pending again
    AddMemo(db, MakeMemo(11, "ToDo", "In Progress", 0, in(-kDay), in(2 * kDay)));  // ticker only
    // Another object type, to show that the queries do not look at memos alone. Its end lies 60
    // seconds after that of item 4, which settles the order of the two as 4, 12.
    Memo file = MakeMemo(12, "Reminder", "", 0, in(-kDay), in(kDay + 60));
    file.objectType = "Electronic Files";
    AddMemo(db, file);

    // `run` holds the query back until its case is reached, so a failure is reported under that
    // case's name. A case that does not name a field compares the IDs.
    struct Case {
        const char* what;
        std::function<dao::RecordsetPtr()> run;
        QStringList ids;
        const char* field = "ObjectID";
    };
    // Item 10 is "Late" although it ends tomorrow, so it is to be pending again. The ticker leaves
    // out the stopped item 6 but shows the overdue to-do 8. The last case returns end dates and
    // takes each reminder that ends after now, the stopped item 6 and the unstarted item 7
    // included: one day on is 2024-05-07 12:00:00, and item 12 follows a minute later.
    const QList<Case> cases = {
        {"overdue reminders", [&] { return QueryOverdueRemindersToDos(db, "Reminder", kNow); }, {"1", "3"}},
        {"overdue to-dos", [&] { return QueryOverdueRemindersToDos(db, "ToDo", kNow); }, {"8"}},
        {"reminders to activate",
         [&] { return QueryRemindersToDosToActivate(db, "Reminder", kNow); },
         {"4", "12"}},
        {"to-dos to make pending", [&] { return QueryRemindersToDosToActivate(db, "ToDo", kNow); }, {"10"}},
        {"reminder texts", [&] { return QueryTickerRemindersToDos(db, "Reminder", kNow); }, {"4", "12", "5"}},
        {"to-do texts", [&] { return QueryTickerRemindersToDos(db, "ToDo", kNow); }, {"8", "10", "11"}},
        {"reminders ahead",
         [&] { return QueryRemindersToDosAhead(db, "Reminder", kNow); },
         {"2024-05-07 12:00:00", "2024-05-07 12:01:00", "2024-05-08 12:00:00", "2024-05-09 12:00:00",
          "2024-05-10 12:00:00"},
         "ObjDate2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList got;
        const dao::RecordsetPtr rs = c.run();
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QVariant v = rs->Field(QLatin1String(c.field));
            // Dates are written out down to the second, so that ends lying a minute apart stay
            // distinct.
            got << (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss")
                                                       : v.toString());
        }
        // Order is compared for the activation and ticker queries, and sorted away for the overdue
        // ones and the dates ahead. The sort is by text, which suits dates written year first but
        // would put "12" before "4", so the IDs expected of an overdue case have to be listed in
        // text order.
        if (QString(c.field) != "ObjectID" || QString(c.what).startsWith("overdue")) got.sort();
        EXPECT_EQ(got, c.ids);
    }
}

}  // namespace
