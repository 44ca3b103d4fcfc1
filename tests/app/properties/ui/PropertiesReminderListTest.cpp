// An open Reminders window follows what Apply in the Properties dialog writes: the changed name,
// dates and text show in its list and boxes at once, the dialog still open.
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeView>

#include "app/database/settings/LocaleObj.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "app/shell/reminders/ReminderList.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "app/shell/reminders/ui/frmReminder.h"
#include "platform/clock/Clock.h"
#include "support/MemoRows.h"

using namespace klv;
using klvtest::Child;
using klvtest::in;
using klvtest::kDay;
using klvtest::kHour;
using klvtest::kNow;

namespace {

// Keeps a Reminders window and the Properties dialog open side by side and checks that what Apply
// writes in the one appears in the other. SetUp writes two current reminders before building the
// window, because the window takes its first rows from the database. The tests then edit through
// the dialog, apply, and read the window's list with rows() and its boxes with box(). The clock is
// fixed, since which reminders are current, and where a repeating one moves on to, depend on it.
class ReminderListFollows : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        Clock::setFixed(kNow);
        // "Call" (12) is current and ends first; "Ring" (20) repeats weekly.
        execute(
            QStringLiteral("UPDATE Object SET ObjDate1 = '%1', ObjDate2 = '%2', Description = 'ring Ann', "
                           "Status = 0 WHERE ObjectID = 12")
                .arg(sql(in(-kDay)), sql(in(kDay))));
        addObject(db, 20, "Ring", "Home\\Letters\\", "Memo",
                  {{"Type", "Reminder"},
                   {"FilePath", "Active"},
                   {"Status", reschedule::Weekly},
                   {"ObjDate1", in(-kDay)},
                   {"ObjDate2", in(2 * kDay)}});
        list = std::make_unique<frmReminder>(ReminderListConfigFor(1));
        list->show();
        ASSERT_EQ(rows(1), QStringList({"Call", "Ring"}));
    }
    // The window goes before the base fixture is taken down; left to the member's destructor, it
    // would outlive TearDown.
    void TearDown() override {
        list.reset();
        PropertiesDialogFixture::TearDown();
    }
    static QString sql(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    // Reads the model row by row in list order; column 0 holds the start date and column 1 the
    // name.
    QStringList rows(int column) {
        QStringList out;
        const QAbstractItemModel* m = Child<QTreeView>(*list, "ReminderList")->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
        return out;
    }
    QString box(const char* name) {
        // "Reminder" is a multi-line box, the others are line edits. QByteArray compares the
        // characters, where == on two char pointers would compare addresses.
        if (QByteArray(name) == "Reminder") return Child<QPlainTextEdit>(*list, name)->toPlainText();
        return Child<QLineEdit>(*list, name)->text();
    }
    void setPair(int pair, const QDateTime& when) {
        child<QDateEdit>(pair == 1 ? "DTPicker1Date" : "DTPicker2Date")->setDate(when.date());
        child<QTimeEdit>(pair == 1 ? "DTPicker1Time" : "DTPicker2Time")->setTime(when.time());
    }
    std::unique_ptr<frmReminder> list;
};

TEST_F(ReminderListFollows, TheSelectedMemosNameDatesAndTextShowAfterApply) {
    open({12});
    typeInto(child<QPlainTextEdit>("Description"), " back");
    showTab("Memo");
    setPair(1, in(-3 * kHour));
    setPair(2, in(3 * kDay));
    apply();
    EXPECT_TRUE(dialog->isVisible());
    // "Call" now ends in three days and "Ring" in two, yet "Call" is still expected in the first
    // row.
    EXPECT_EQ(rows(0).at(0), FormatGeneralDate(in(-3 * kHour)));
    EXPECT_EQ(box("txtStartDate"), FormatGeneralDate(in(-3 * kHour)));
    EXPECT_EQ(box("txtEndDate"), FormatGeneralDate(in(3 * kDay)));
    EXPECT_EQ(box("Reminder"), "ring Ann back");

    showTab("Detail");
    // A second Apply in the same open dialog: the window has to follow again, not just the first
    // time.
    child<QLineEdit>("ObjectName")->setText("Call Ann");
    apply();
    EXPECT_EQ(rows(1), QStringList({"Call Ann", "Ring"}));
    expectMessages({});
}

// The end is set to the start's own moment, a day ago; the order check lets that pass because the
// change is made through the date picker. Writing the weekly reminder then moves its start from
// one day ago to six days ahead.
TEST_F(ReminderListFollows, ARepeatingMemoShowsTheDatesItMovedOnTo) {
    open({20});
    showTab("Memo");
    // Ended a day ago: a weekly reminder moves on by a week when it is written.
    setPair(2, in(-kDay));
    apply();
    const QDateTime start = in(-kDay).addDays(7);
    EXPECT_EQ(row(20).ObjDate1, start);
    EXPECT_EQ(child<QDateEdit>("DTPicker1Date")->date(), start.date()) << "the dialog shows it as stored";
    // The row is found by its name, so the check does not depend on where the moved reminder
    // stands in the list.
    EXPECT_EQ(rows(0).at(rows(1).indexOf("Ring")), FormatGeneralDate(start));
    // The row not selected in the list changed; the one selected still shows its own memo.
    EXPECT_EQ(box("Reminder"), "ring Ann");
    expectMessages({});
}

}  // namespace
