// The Properties dialog's Memo page driven through its controls: the start and end pickers with
// their order check, a memo without dates, the reminder status that follows the dates, and the
// six schedule options with the repeat codes behind them.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <functional>

#include "app/common/CurrentDatabase.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "platform/clock/Clock.h"
#include "support/MemoRows.h"

using namespace klv;
using klvtest::in;
using klvtest::kDay;
using klvtest::kHour;
using klvtest::kNow;

namespace {

// Drives the Memo page through its real widgets: a test stores memo 20 as a row, opens the dialog,
// edits pickers, status or options, and then reads back the widgets or the Object row. Tests that
// loop over cases write the row anew and reset the dialog each round, so one case cannot leak
// edits into the next. The clock is fixed, because the reminder status and the first step of an
// empty picker depend on the current time. Answers to message boxes are queued in prompt before
// the action that raises them, and expectMessages then compares what was really asked.
const char* const kOptions[] = {"ScheduleOnce",    "ScheduleDaily",     "ScheduleWeekly",
                                "ScheduleMonthly", "ScheduleQuarterly", "ScheduleYearly"};

class MemoPage : public propertiestest::PropertiesDialogFixture {
protected:
    // The clock is fixed before a dialog opens, so dates given relative to kNow stay on their side
    // of the current time however long the test runs.
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        Clock::setFixed(kNow);
    }
    // Memo 20 as the case wants it; its dates and code may be Null.
    void addMemo(const QString& type, const QVariant& status, const QVariant& code, const QVariant& start,
                 const QVariant& end) {
        // The loops call this once a round with the same ID, so the row of the round before has to
        // go first.
        execute("DELETE FROM Object WHERE ObjectID = 20");
        // The column names mislead here: FilePath holds the status text such as "Active", while
        // Status holds the numeric repeat code. ObjDate1 is the start and ObjDate2 the end.
        addObject(
            db, 20, "Ring", "Home\\Letters\\", "Memo",
            {{"Type", type}, {"FilePath", status}, {"Status", code}, {"ObjDate1", start}, {"ObjDate2", end}});
    }
    // The dialog for the items, on the Memo page.
    void openMemo(const QList<qint32>& ids) {
        // The tab has to be in front before the checks, since Qt reports widgets on a hidden page
        // as not visible.
        open(ids);
        showTab("Memo");
    }
    // Reads row 20 from the database whatever item the dialog shows, so it tells what was written
    // and not what is merely typed.
    QVariant memoField(const char* column) { return field("Object", column, "ObjectID = 20"); }
    // The stored repeat code as text; empty for Null.
    QString codeText() {
        // Keeps Null apart from a stored 0, which toInt() would merge: Null gives "" and 0 gives
        // "0".
        const QVariant code = memoField("Status");
        return code.isNull() ? QString() : code.toString();
    }
    // The user changes one picker: a date picker takes a QDate, a time picker a QTime.
    void pick(const char* picker, const QVariant& value) {
        // The type held by the variant chooses the widget class, so a QTime must go with a time
        // picker's name. A change of both date and time takes two calls, and the page checks the
        // order after the first one too.
        if (value.typeId() == QMetaType::QDate)
            child<QDateEdit>(picker)->setDate(value.toDate());
        else
            child<QTimeEdit>(picker)->setTime(value.toTime());
    }
    // Pair 1 is the start, any other number the end. A pair without a date does not come back as
    // an invalid value: it holds the pickers' minimum date.
    QDateTime shown(int pair) {
        const QDateEdit* date = child<QDateEdit>(pair == 1 ? "DTPicker1Date" : "DTPicker2Date");
        const QTimeEdit* time = child<QTimeEdit>(pair == 1 ? "DTPicker1Time" : "DTPicker2Time");
        return QDateTime(date->date(), time->time());
    }
    bool applyEnabled() { return child<QPushButton>("Apply")->isEnabled(); }
    // Joins the names of the checked buttons instead of stopping at the first. None checked gives
    // "", and two give a joined name such as "ScheduleOnceScheduleDaily", so both fail a
    // comparison with a single option.
    QString checkedOption() {
        QString out;
        for (const char* name : kOptions)
            if (child<QRadioButton>(name)->isChecked()) out += QLatin1String(name);
        return out;
    }
};

// A moment in March 2024; at(12, 17, 45, 30) is 12 March, 17:45:30.
QDateTime at(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

// Changes one picker per case and reads the verdict from the Apply button, which is enabled for a
// pending change in good order and disabled for one in bad order.
TEST_F(MemoPage, EachPickerChecksTheOrderOfStartAndEnd) {
    struct Case {
        QDateTime start, end;
        const char* picker;
        QVariant value;
        bool applyEnabled;
    };
    // The first two cases reach an equal pair by different ways. Moving the end date from the 12th
    // to the 10th leaves 10 March 10:00 on both sides and is accepted; moving the end time from
    // 11:00 to 10:00 gives the same pair and is refused. The verdict thus depends on which picker
    // changed last.
    const QList<Case> cases = {
        // A date picker lets start and end be equal, a time picker does not.
        {at(10, 10), at(12, 10), "DTPicker2Date", QDate(2024, 3, 10), true},
        {at(10, 10), at(10, 11), "DTPicker2Time", QTime(10, 0), false},
        // An end before the start, from any of the four.
        {at(10, 10), at(12, 10), "DTPicker1Date", QDate(2024, 3, 13), false},
        {at(10, 10), at(12, 10), "DTPicker2Date", QDate(2024, 3, 9), false},
        {at(10, 10), at(10, 11), "DTPicker1Time", QTime(12, 0), false},
        {at(10, 10), at(10, 11), "DTPicker2Time", QTime(9, 0), false},
        {at(10, 10), at(12, 10), "DTPicker2Time", QTime(9, 0), true},
        {at(10, 10), at(12, 10), "DTPicker1Date", QDate(2024, 3, 11), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picker) + " " + c.value.toString().toStdString());
        addMemo("ToDo", "Pending", 0, c.start, c.end);
        openMemo({20});
        EXPECT_EQ(shown(1), c.start);
        EXPECT_EQ(shown(2), c.end);
        // Loading must not count as an edit; otherwise the check after pick would pass without the
        // pick having done anything.
        EXPECT_FALSE(applyEnabled());
        pick(c.picker, c.value);
        EXPECT_EQ(applyEnabled(), c.applyEnabled);
        dialog.reset();
    }
    // A bad order takes back what an earlier edit made pending.
    addMemo("ToDo", "Pending", 0, at(10, 10), at(12, 10));
    openMemo({20});
    // This edit alone is valid and enables Apply. The end then moves to 1 March, before the start
    // on the 10th, and that has to disable Apply for the text as well.
    typeInto(child<QPlainTextEdit>("AddressedBy"), "x");
    EXPECT_TRUE(applyEnabled());
    pick("DTPicker2Date", QDate(2024, 3, 1));
    EXPECT_FALSE(applyEnabled());
    expectMessages({});
}

// The start is edited in two steps and passes through 2 March 10:00 on the way to 08:15, while the
// end is never touched. The end carries 30 seconds so that a rewrite from rounded picker values
// would show up.
TEST_F(MemoPage, APairOfPickersIsWrittenAsOneMomentAndAnUntouchedOneAsStored) {
    addMemo("ToDo", "Pending", 0, at(10, 10), at(12, 17, 45, 30));
    openMemo({20});
    pick("DTPicker1Date", QDate(2024, 3, 2));
    pick("DTPicker1Time", QTime(8, 15));
    apply();
    EXPECT_EQ(memoField("ObjDate1").toDateTime(), at(2, 8, 15));
    EXPECT_EQ(memoField("ObjDate2").toDateTime(), at(12, 17, 45, 30)) << "to the second";
    EXPECT_EQ(shown(1), at(2, 8, 15));
    EXPECT_FALSE(applyEnabled());
    expectMessages({});
}

TEST_F(MemoPage, AReminderWithoutDatesShowsNoneAndKeepsThemNull) {
    addMemo("Reminder", "", QVariant(), QVariant(), QVariant());
    // Item 12 has dates and is shown first, so the switch to memo 20 would reveal pickers that
    // keep the values of the item before.
    openMemo({12, 20});
    QTreeWidget* list = child<QTreeWidget>("List1");
    EXPECT_EQ(shown(1), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
    clickRow(list, 1);
    ASSERT_EQ(child<QLineEdit>("ObjectName")->text(), "Ring");
    // Nothing of the reminder shown before.
    for (const char* picker : {"DTPicker1Date", "DTPicker2Date"})
        EXPECT_TRUE(child<QDateEdit>(picker)->text().trimmed().isEmpty()) << picker;
    // An edit elsewhere on the page makes Apply write the memo. The empty pickers still hold a
    // minimum date inside, and that must reach the row as Null and not as a date.
    typeInto(child<QPlainTextEdit>("AddressedBy"), "Ann");
    apply();
    EXPECT_EQ(memoField("AddressedBy").toString(), "Ann");
    EXPECT_TRUE(memoField("ObjDate1").isNull());
    EXPECT_TRUE(memoField("ObjDate2").isNull());

    // A start given, the end still left empty: no order to break, and the end stays Null.
    pick("DTPicker1Date", QDate(2024, 5, 10));
    // The date goes in before the time because a time alone does not give the pair a date. The
    // empty end is left out of the order check, although its inner value lies long before 10 May
    // 2024.
    pick("DTPicker1Time", QTime(9, 0));
    apply();
    EXPECT_EQ(memoField("ObjDate1").toDateTime(), QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    EXPECT_TRUE(memoField("ObjDate2").isNull());

    // Back to the reminder with dates: its own dates again.
    clickRow(list, 0);
    // Item 12 must come back from its own row, untouched by the start that was just given to memo
    // 20.
    EXPECT_EQ(shown(1), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
    EXPECT_EQ(shown(2), QDateTime(QDate(2024, 3, 8), QTime(0, 0)));
    expectMessages({});
}

TEST_F(MemoPage, AnEmptyPickerStartsFromNowOnceTheUserTouchesIt) {
    // Replaces the fixed time of SetUp with one that is neither midnight nor a whole minute. The
    // time picker is expected to start at 14:23:00, so the 41 seconds are dropped.
    const QDateTime now(QDate(2024, 5, 6), QTime(14, 23, 41));
    Clock::setFixed(now);
    struct Case {
        const char* picker;
        std::function<void(QAbstractSpinBox*)> touch;
        QDateTime pair1;  // the first pair of pickers shown afterwards
    };
    // Qt's default minimum for a date edit. The page uses this value for "no date", which is why
    // an empty pair can be compared with it.
    const QDateTime empty(QDate(1752, 9, 14), QTime(0, 0));
    // A step down is tested as well as a step up: at the minimum date an ordinary step down has
    // nowhere to go, yet here it has to bring today's date.
    const auto up = [](QAbstractSpinBox* box) { box->stepBy(1); };
    const auto down = [](QAbstractSpinBox* box) { box->stepBy(-1); };
    const auto upKey = [](QAbstractSpinBox* box) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Up);
    };
    const auto downKey = [](QAbstractSpinBox* box) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    };
    const Case cases[] = {
        {"DTPicker1Date", up, QDateTime(now.date(), QTime(0, 0))},
        {"DTPicker1Date", down, QDateTime(now.date(), QTime(0, 0))},
        {"DTPicker1Date", upKey, QDateTime(now.date(), QTime(0, 0))},
        {"DTPicker1Date", downKey, QDateTime(now.date(), QTime(0, 0))},
        // The time of an empty date: the value stays "no date" until the date is given.
        {"DTPicker1Time", up, QDateTime(empty.date(), QTime(14, 23))},
        {"DTPicker1Time", downKey, QDateTime(empty.date(), QTime(14, 23))},
    };
    // Each round needs a newly loaded memo, since the jump to the current date or time happens on
    // the first touch of an empty picker.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        addMemo("Reminder", "", QVariant(), QVariant(), QVariant());
        openMemo({20});
        ASSERT_EQ(shown(1), empty);
        c.touch(child<QAbstractSpinBox>(c.picker));
        EXPECT_EQ(shown(1), c.pair1);
        EXPECT_EQ(shown(2), empty) << "the other pair is left alone";
        dialog.reset();
    }

    // Steps after the first go on from there.
    addMemo("Reminder", "", QVariant(), QVariant(), QVariant());
    openMemo({20});
    auto* date = child<QDateEdit>("DTPicker2Date");
    auto* time = child<QTimeEdit>("DTPicker2Time");
    date->stepBy(1);
    date->stepBy(1);
    // The first step lands on 6 May and the second moves past it. The check asks for a later date
    // without naming it, so it holds whether the day, month or year section is stepped.
    EXPECT_GT(date->date(), now.date());
    // The end pair has a date by now, so its time of 00:00 is a real value and not an empty one.
    // One step gives 01:00 in the hour section or 00:01 in the minute section, both within the
    // checks below; a start from the current time would give 14:23.
    time->stepBy(1);
    // The start pair is still empty, so its first step jumps to 14:23 and the second goes on from
    // there.
    auto* emptyTime = child<QTimeEdit>("DTPicker1Time");
    emptyTime->stepBy(1);
    emptyTime->stepBy(1);
    EXPECT_GT(emptyTime->time(), QTime(14, 23));
    // A time beside a date steps from its own value.
    EXPECT_GT(time->time(), QTime(0, 0));
    EXPECT_LE(time->time(), QTime(1, 0));
    dialog.reset();

    // The calendar opens on today; closed without a pick, the memo keeps no date.
    addMemo("Reminder", "", QVariant(), QVariant(), QVariant());
    openMemo({20});
    date = child<QDateEdit>("DTPicker1Date");
    const auto openCalendar = [&] {
        // Clicks four pixels inside the right edge at half height, where the drop-down arrow of
        // the date edit lies.
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 4, date->height() / 2));
    };
    openCalendar();
    QCalendarWidget* calendar = date->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->yearShown(), 2024);
    EXPECT_EQ(calendar->monthShown(), 5);
    EXPECT_EQ(calendar->selectedDate(), now.date());
    // Escape goes to the calendar and closes that popup alone; the dialog stays open, and the
    // highlighted day must not have become an edit.
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(shown(1), empty);
    EXPECT_FALSE(applyEnabled());
    // Enter picks the day marked.
    openCalendar();
    ASSERT_TRUE(calendar->isVisible());
    // The key goes to the table inside the calendar widget, which is the part that turns Return
    // into a chosen day.
    QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(shown(1), QDateTime(now.date(), QTime(0, 0)));
    EXPECT_TRUE(applyEnabled());
    // Going back to the minimum date empties the picker again, but the page still counts as
    // edited. Escape therefore raises the question, and the queued Cancel throws the edits away
    // and closes the dialog.
    date->setDate(date->minimumDate());
    prompt.answer(MsgResult::Cancel);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(memoField("ObjDate1").isNull());
    EXPECT_TRUE(memoField("ObjDate2").isNull());
    expectMessages({"Some properties have been modified.\r\nPress \"OK\" to apply changes."});
}

// Loads a status with dates, changes the dates, and reads the status box before anything is
// applied, so the status has to follow the pickers and not the stored row.
TEST_F(MemoPage, AReminderStatusFollowsTheDatesBeingEdited) {
    struct Case {
        const char* what;
        QString type;
        QString status;
        QVariant code;
        QDateTime start, end;
        // Applied in the order given; a change of both date and time is two entries.
        QList<std::pair<const char*, QVariant>> picks;
        QString shown;
    };
    const QDate today = kNow.date();
    // An end in the past expires a one-time reminder (code 0), while a weekly code or Null leaves
    // it Active. A start tomorrow turns Active into Rescheduled, but neither Stopped nor a to-do's
    // Pending is changed by it. The match on Stopped minds the case: the typed text "stopped" does
    // not hold, and the new end two days ahead makes it Active.
    const QList<Case> cases = {
        {"current again",
         "Reminder",
         "Expired",
         0,
         in(-kDay),
         in(-kDay + kHour),
         {{"DTPicker2Date", today.addDays(1)}},
         "Active"},
        {"one time, ended an hour ago",
         "Reminder",
         "Active",
         0,
         in(-kDay),
         in(kDay),
         {{"DTPicker2Date", today}, {"DTPicker2Time", QTime(11, 0)}},
         "Expired"},
        {"weekly, ended an hour ago",
         "Reminder",
         "Active",
         1,
         in(-kDay),
         in(kDay),
         {{"DTPicker2Date", today}, {"DTPicker2Time", QTime(11, 0)}},
         "Active"},
        {"no code, ended an hour ago",
         "Reminder",
         "Active",
         QVariant(),
         in(-kDay),
         in(kDay),
         {{"DTPicker2Date", today}, {"DTPicker2Time", QTime(11, 0)}},
         "Active"},
        {"starts tomorrow",
         "Reminder",
         "Active",
         0,
         in(-kDay),
         in(2 * kDay),
         {{"DTPicker1Date", today.addDays(1)}},
         "Rescheduled"},
        {"stopped",
         "Reminder",
         "Stopped",
         0,
         in(-kDay),
         in(2 * kDay),
         {{"DTPicker1Date", today.addDays(1)}},
         "Stopped"},
        {"typed as stopped",
         "Reminder",
         "stopped",
         0,
         in(-3 * kDay),
         in(-2 * kDay),
         {{"DTPicker2Date", today.addDays(2)}},
         "Active"},
        {"a to-do",
         "ToDo",
         "Pending",
         0,
         in(-kDay),
         in(2 * kDay),
         {{"DTPicker1Date", today.addDays(1)}},
         "Pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addMemo(c.type, c.status, c.code, c.start, c.end);
        openMemo({20});
        QComboBox* status = child<QComboBox>("cbPlacedAt");
        // Opening shows the status as stored, even where the dates would suggest another; it is
        // recomputed when a date changes.
        EXPECT_EQ(status->currentText(), c.status);
        for (const auto& [picker, value] : c.picks) pick(picker, value);
        EXPECT_EQ(status->currentText(), c.shown);
        // The changed dates are pending even in the cases where the status text stays the same.
        EXPECT_TRUE(applyEnabled());
        dialog.reset();
    }
    expectMessages({});
}

TEST_F(MemoPage, EachScheduleOptionStandsForItsRepeatCode) {
    // The codes do not rise with the order of the buttons: Daily is 16 and Quarterly 8, so a
    // button's position cannot serve as its code.
    const QList<std::pair<const char*, int>> codes = {{"ScheduleOnce", 0},      {"ScheduleDaily", 16},
                                                      {"ScheduleWeekly", 1},    {"ScheduleMonthly", 2},
                                                      {"ScheduleQuarterly", 8}, {"ScheduleYearly", 4}};
    // Each case loads one code and picks the next option.
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const auto& [option, code] = codes[i];
        // The remainder wraps the last case round: Yearly (4) is followed by Once (0). The picked
        // code always differs from the loaded one, so an Apply that wrote nothing would fail the
        // check.
        const auto& [next, nextCode] = codes[(i + 1) % codes.size()];
        SCOPED_TRACE(option);
        addMemo("Reminder", "Active", code, in(-kDay), in(kDay));
        openMemo({20});
        EXPECT_TRUE(child<QGroupBox>("Reschedule")->isVisible());
        EXPECT_EQ(checkedOption(), option);
        EXPECT_FALSE(applyEnabled());
        clickBox(child<QRadioButton>(next));
        apply();
        EXPECT_EQ(memoField("Status").toInt(), nextCode);
        dialog.reset();
    }
    expectMessages({});
}

TEST_F(MemoPage, ACodeTheOptionsDoNotNameIsKeptUntilAnOptionIsPicked) {
    // 3 and 77 are not among the six codes, and Null is no code at all. The page falls back to
    // showing "ScheduleOnce" for them, so the button shown does not prove what is stored.
    for (const QVariant& code : {QVariant(3), QVariant(77), QVariant()}) {
        SCOPED_TRACE(code.toString().toStdString());
        addMemo("ToDo", "Pending", code, in(-kDay), in(kDay));
        openMemo({20});
        EXPECT_EQ(checkedOption(), "ScheduleOnce");
        typeInto(child<QPlainTextEdit>("AddressedBy"), "a");
        apply();
        // An edit of another field must not write the fallback button's 0 over the code. For Null
        // both sides are the empty string.
        EXPECT_EQ(codeText(), code.toString());
        // Kept after an Apply too.
        typeInto(child<QPlainTextEdit>("AddressedBy"), "b");
        apply();
        EXPECT_EQ(codeText(), code.toString());
        // "One Time" picked, though it was shown already: now the code is one time.
        clickBox(child<QRadioButton>("ScheduleOnce"));
        apply();
        EXPECT_EQ(codeText(), "0");
        dialog.reset();
    }
    expectMessages({});
}

// Goes through four ways of leaving, each tried twice with the same held-back edits: first with
// OK, which must keep the user on the memo, then with Cancel, which must let him go.
TEST_F(MemoPage, EditsHeldBackByTheDateOrderAreNeitherWrittenNorDroppedUnasked) {
    const QString question = "Some properties have been modified.\r\nPress \"OK\" to apply changes.";
    const QString why =
        "The changes cannot be applied: \"Starting Date\" must come before \"Completion Date\".\r\n"
        "Correct the dates, or answer \"Cancel\" to discard the changes.";
    // The ways a user closes the dialog, and a click on another item of the Select Item list.
    enum class Leave { CancelButton, Escape, CloseBox, OtherItem };
    const auto leave = [&](Leave how) {
        switch (how) {
            case Leave::CancelButton:
                QTest::mouseClick(child<QPushButton>("Cancel"), Qt::LeftButton);
                break;
            case Leave::Escape:
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
                break;
            case Leave::CloseBox:
                // close() sends the same close event as the title bar's button.
                dialog->close();
                break;
            case Leave::OtherItem:
                // Row 1 is item 12, "Call", because the dialog is opened with memo 20 first.
                clickRow(child<QTreeWidget>("List1"), 1);
                break;
        }
        // Lets queued events run, so the checks see the state after the leaving is finished.
        QCoreApplication::processEvents();
    };
    for (const Leave how : {Leave::CancelButton, Leave::Escape, Leave::CloseBox, Leave::OtherItem}) {
        SCOPED_TRACE(int(how));
        addMemo("ToDo", "Pending", 0, at(10, 10), at(12, 10));
        openMemo({20, 12});
        typeInto(child<QPlainTextEdit>("AddressedBy"), "Ann");
        pick("DTPicker2Date", QDate(2024, 3, 1));
        ASSERT_FALSE(applyEnabled());

        // OK to the question: told why, and everything stays as typed.
        prompt.answer(MsgResult::OK).answer(MsgResult::OK);
        // The first queued OK answers the question whether to apply, the second closes the
        // explanation that the dates prevent it.
        leave(how);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Ring");
        EXPECT_EQ(child<QPlainTextEdit>("AddressedBy")->toPlainText(), "Ann");
        EXPECT_EQ(shown(2), at(1, 10));
        // The text itself is valid, but it is not written on its own: the memo is saved as a whole
        // or not at all.
        EXPECT_TRUE(memoField("AddressedBy").toString().isEmpty());
        EXPECT_EQ(memoField("ObjDate2").toDateTime(), at(12, 10));
        ASSERT_EQ(prompt.messageTexts(), QStringList({question, why}));
        // The index counts from zero, so this is the explanation and not the question before it.
        EXPECT_EQ(prompt.question(1).icon, MsgIcon::Exclamation);

        // Cancel to the question lets the edits go, as for any edits.
        prompt.answer(MsgResult::Cancel);
        leave(how);
        if (how == Leave::OtherItem)
            EXPECT_EQ(child<QLineEdit>("ObjectName")->text(), "Call");
        else
            EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(memoField("AddressedBy").toString().isEmpty());
        EXPECT_EQ(memoField("ObjDate2").toDateTime(), at(12, 10));
        expectMessages({question, why, question});
        // Messages add up over both attempts, which is why three are expected; clearing them lets
        // the next round count from none.
        prompt.clear();
        dialog.reset();
    }

    // Put right, the same edits are written on closing. While the dates are out of order the
    // reason shows beside them and on Apply at once, not only on leaving.
    addMemo("ToDo", "Pending", 0, at(10, 10), at(12, 10));
    openMemo({20});
    typeInto(child<QPlainTextEdit>("AddressedBy"), "Ann");
    // Taken before the dates go wrong, so the check further down can tell that the button's own
    // tip is put back.
    const QString applyTip = child<QPushButton>("Apply")->toolTip();
    EXPECT_FALSE(child<QLabel>("lbDateOrder")->isVisible());
    pick("DTPicker2Date", QDate(2024, 3, 1));
    const QString reason = "\"Starting Date\" must come before \"Completion Date\".";
    EXPECT_TRUE(child<QLabel>("lbDateOrder")->isVisible());
    EXPECT_EQ(child<QLabel>("lbDateOrder")->text(), reason);
    EXPECT_EQ(child<QPushButton>("Apply")->toolTip(), reason);
    pick("DTPicker2Date", QDate(2024, 3, 15));
    EXPECT_TRUE(applyEnabled());
    EXPECT_FALSE(child<QLabel>("lbDateOrder")->isVisible());
    EXPECT_EQ(child<QPushButton>("Apply")->toolTip(), applyTip);
    prompt.answer(MsgResult::OK);
    // The end is now 15 March, after the start, so OK writes both edits and closes without the
    // explanation.
    leave(Leave::Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(memoField("AddressedBy").toString(), "Ann");
    EXPECT_EQ(memoField("ObjDate2").toDateTime(), at(15, 10));
    expectMessages({question});
}

TEST_F(MemoPage, AtItsSmallestTheDialogShowsTheDatesWhole) {
    addMemo("Reminder", "Active", 1, at(10, 10), at(12, 10));
    // Set before the dialog opens, because the Detail page shows what was loaded. Two digits in
    // day, hour, minute and second make the texts long, which is what the width check needs.
    execute(
        "UPDATE Object SET RegisteredOn = '2024-12-28 23:58:58', Modified = '2024-12-28 23:58:58', "
        "LastAccessed = '2024-12-28 23:58:58' WHERE ObjectID = 20");
    openMemo({20});
    dialog->resize(dialog->minimumSizeHint());
    // Asks for next to nothing if no minimum is set; Qt does not let resize() go below a widget's
    // minimum size, so the dialog ends as small as it can be.
    dialog->resize(dialog->minimumSize().expandedTo(QSize(1, 1)));
    QCoreApplication::processEvents();
    for (const char* name : {"DTPicker1Date", "DTPicker1Time", "DTPicker2Date", "DTPicker2Time"}) {
        QWidget* picker = child<QWidget>(name);
        EXPECT_GE(picker->width(), picker->sizeHint().width()) << name;
        EXPECT_TRUE(picker->isVisible()) << name;
        // Inside the page, not cut by its edge.
        const QRect inPage(picker->mapTo(child<QWidget>("Miscellaneous"), QPoint()), picker->size());
        EXPECT_TRUE(child<QWidget>("Miscellaneous")->rect().contains(inPage)) << name;
    }
    showTab("Detail");
    for (const char* name : {"RegisteredOn", "Modified", "LastAccessed"}) {
        // The value called "Modified" is shown in a box named "ModifiedOn"; the other two boxes
        // carry the name of their column.
        const QLineEdit* box = child<QLineEdit>(name == QLatin1String("Modified") ? "ModifiedOn" : name);
        ASSERT_FALSE(box->text().isEmpty()) << name;
        // The text is measured in the box's own font, with 8 pixels added so that the frame and
        // margins do not cover its ends.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8) << name;
    }
}

TEST_F(MemoPage, OnAReadOnlyDatabaseThePageIsShownButNotEdited) {
    // Set before the dialog opens, so the page is loaded as read-only.
    dbstate().DbReadOnly = true;
    addMemo("Reminder", "Active", 1, in(-kDay), in(kDay));
    openMemo({20});
    EXPECT_EQ(checkedOption(), "ScheduleWeekly");
    for (const char* name : {"DTPicker1Date", "DTPicker1Time", "DTPicker2Date", "DTPicker2Time", "cbPlacedAt",
                             "chkStickyNote", "ScheduleDaily"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    // setDate() works on a disabled widget too. The change must not arm Apply, and Escape has to
    // close without the question about modified properties.
    pick("DTPicker2Date", kNow.date().addDays(3));
    EXPECT_FALSE(applyEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(memoField("ObjDate2").toDateTime(), in(kDay));
    expectMessages({});
}

}  // namespace
