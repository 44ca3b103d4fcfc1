// The main window's ticker of due reminders and to-dos, the two reminder list windows and the
// sticky notes, driven through their controls with the clock set.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/shell/ItemCommands.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "app/shell/reminders/StickyNotes.h"
#include "app/shell/reminders/ui/ReminderIcons.h"
#include "app/shell/reminders/ui/StickyNote.h"
#include "app/shell/reminders/ui/frmReminder.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/MemoRows.h"
#include "support/QtPrint.h"
#include "support/ToolTipText.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::AddMemo;
using klvtest::Child;
using klvtest::MakeMemo;
using klvtest::Memo;
using klvtest::ObjectField;
using klvtest::StatusOf;

namespace {

using klvtest::in;
using klvtest::kDay;
using klvtest::kHour;
using klvtest::kNow;

// Sends the activation event straight to the widget, so its handler runs at once and the tests do
// not depend on a desktop that really hands out focus.
void activate(QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &e);
}

// A widget that deletes itself on close goes through a queued DeferredDelete event. No event loop
// runs between the lines of a test, so this delivers those events for all objects at once; after
// it, a closed window is really gone.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test gets a fixed clock, a main window with no database connected, and an empty database
// file. Tests call connectDb() before add(), since add() writes through the connection kept in db.
// Times are given as in(seconds), counted from kNow, which the checks further down place at noon
// on 6 May 2024.
class Reminders : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Clock::setFixed(kNow);
        // The rows' dates are checked as text, in Latin digits.
        SetUserLocale(QLocale(QStringLiteral("en_US")));
        SetDateFormats("dd.MM.yyyy", "dddd, d MMMM yyyy");
        // The main window starts without a database. makeDatabase() creates the file and leaves it
        // unconnected, which the tests of the unconnected state rely on.
        window = std::make_unique<FrmMain>();
        file = makeDatabase("cat.klv");
    }
    void TearDown() override {
        // The list windows and notes are top-level widgets, so they are looked up through the
        // application. topLevelWidgets() returns a list of its own, which deleting a widget does
        // not change during the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmReminder*>(w) || qobject_cast<StickyNote*>(w)) delete w;
        }
        // The main window goes before the base fixture takes down what it set up.
        window.reset();
        DbFixture::TearDown();
    }
    // Connects through the main window, as a user would, then takes over the shared connection.
    // After a second call db points at the new database, so later add() and StatusOf() calls work
    // on that one. The ASSERT leaves this helper only, not the test that called it.
    void connectDb(const QString& p) {
        window->Connect(p);
        db = dbstate().CurrentDb;
        ASSERT_TRUE(db);
    }
    void add(const Memo& m) { AddMemo(db, m); }
    // Writes a memo that does not repeat. Without a description it gets one made from its ID, so
    // memo 3 reads "About 3". The test is for null and not for empty, so a description given as ""
    // stays empty.
    void add(int id, const char* type, const QVariant& status, const QDateTime& start, const QDateTime& end,
             const QString& description = QString(), const QString& arguments = QString()) {
        Memo m = MakeMemo(id, type, status, 0, start, end);
        m.description = description.isNull() ? QStringLiteral("About %1").arg(id) : description;
        m.arguments = arguments;
        AddMemo(db, m);
    }
    QTimer* timer() { return Child<QTimer>(*window, "WakeupTimer"); }
    // Fires the timer's signal directly, so whatever is connected to it runs before this returns
    // and no test waits for seconds to pass. The call itself neither starts nor stops the timer,
    // so isActive() and interval() afterwards show what the handler did.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }
    QString panel(const char* key) { return Child<QLabel>(*window, key)->text(); }
    // The tip as the user reads it.
    QString tip(const char* key) { return klvtest::ToolTipText(Child<QLabel>(*window, key)->toolTip()); }
    QAction* action(const char* name) { return Child<QAction>(*window, name); }

    // Finds the open list window by its caption, or returns null. Hidden windows are passed over,
    // so one that was closed but not yet deleted does not count. Two visible windows with the same
    // caption fail the test here, which is how the tests notice a window opened twice.
    static frmReminder* listWindow(const char* caption) {
        frmReminder* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* r = qobject_cast<frmReminder*>(w);
            if (r && r->isVisible() && r->windowTitle() == QLatin1String(caption)) {
                EXPECT_FALSE(found) << "two windows captioned " << caption;
                found = r;
            }
        }
        return found;
    }
    // Opens a list window from its menu entry and activates it as showing does.
    frmReminder* open(int index) {
        // A disabled action ignores trigger(), so with the entry switched off this opens nothing
        // and the lookup below returns whatever window is already there, or null.
        action(index == 1 ? "mnuReminder(1)" : "mnuReminder(2)")->trigger();
        frmReminder* w = listWindow(index == 1 ? "Reminders" : "To Do List");
        if (w) activate(w);
        return w;
    }
    // Reads the list from the model, so rows scrolled out of sight count too. Column 0 is the
    // start date, column 1 the name and column 2 the object ID.
    static QStringList rows(frmReminder* w, int column = 1) {
        QStringList out;
        const QAbstractItemModel* m = Child<QTreeView>(*w, "ReminderList")->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
        return out;
    }
    // Gives -1 when no row is current.
    static int selected(frmReminder* w) { return Child<QTreeView>(*w, "ReminderList")->currentIndex().row(); }
    // Clicks the middle of the row's name cell on the viewport, so the selection changes the way
    // it does for a user. The row has to be within the visible part of the list.
    static void clickRow(frmReminder* w, int row) {
        QTreeView* list = Child<QTreeView>(*w, "ReminderList");
        const QRect rect = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void click(frmReminder* w, const char* button) {
        QTest::mouseClick(Child<QPushButton>(*w, button), Qt::LeftButton);
    }
    static QStringList comboItems(frmReminder* w) {
        QComboBox* cb = Child<QComboBox>(*w, "cbStatus");
        QStringList out;
        for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
        return out;
    }
    // The memo text is a multi-line box and the others are line edits, so the widget type depends
    // on the name. The main window has a label that is also called "Reminder"; panel() reads that
    // one.
    static QString text(frmReminder* w, const char* box) {
        if (QString(box) == "Reminder") return Child<QPlainTextEdit>(*w, box)->toPlainText();
        return Child<QLineEdit>(*w, box)->text();
    }
    // The user picks an entry of the status combo.
    static void choose(frmReminder* w, const QString& status) {
        QComboBox* cb = Child<QComboBox>(*w, "cbStatus");
        const int at = cb->findText(status, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(at, 0) << status.toStdString();
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user. It is therefore emitted by hand, after the index is in place so that a
        // handler reading the combo sees the new entry.
        cb->setCurrentIndex(at);
        emit cb->activated(at);
    }

    std::unique_ptr<FrmMain> window;
    QString file;
    // Null until connectDb() has run.
    dao::DatabasePtr db;
};

TEST_F(Reminders, TheWakeUpTimerWaitsFifteenSecondsThenTicksEveryFiveWhileConnected) {
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 15000);
    // A tick before any database is connected stops the timer.
    tick();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(panel("Reminder"), "");

    // Connecting starts the stopped timer again, now with the short interval.
    connectDb(file);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 5000);
    tick();
    EXPECT_TRUE(timer()->isActive());
    // With nothing due the panel still gets its caption, unlike before the first connected tick,
    // when it was blank. The tip holds the text alone and so stays empty.
    EXPECT_EQ(panel("Reminder"), "Reminder: ");
    EXPECT_EQ(tip("Reminder"), "");
    EXPECT_EQ(panel("ToDo"), "ToDo: ");

    // A tick while a connect is under way stops it until the next check.
    dbstate().DbConnected = false;
    tick();
    EXPECT_FALSE(timer()->isActive());
    dbstate().DbConnected = true;
    // Runs the check directly, without a tick, since the stopped timer would not bring one.
    CheckRemindersAndTodos();
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 5000);
}

TEST_F(Reminders, ThePanelsScrollTheDueTextsOneAtATime) {
    connectDb(file);
    // Both reminders are due and come up in order of their end: memo 1 ends in one hour, memo 2 in
    // two. The to-do is stored with an empty status, yet its panel text names it Pending.
    add(1, "Reminder", "", in(-kHour), in(kHour), "Call the bank");
    add(2, "Reminder", "", in(-kHour), in(2 * kHour), "Water the plants");
    add(3, "ToDo", "", in(-kDay), in(kDay), "Pay the rent");
    tick();
    EXPECT_EQ(panel("Reminder"), "Reminder: Call the bank");
    EXPECT_EQ(tip("Reminder"), "Call the bank");
    EXPECT_EQ(panel("ToDo"), "ToDo: Pending:- Pay the rent");
    EXPECT_EQ(tip("ToDo"), "Pending:- Pay the rent");
    // The second tick moves on to the next reminder. The to-do list has a single entry, so its
    // panel shows the same text again.
    tick();
    EXPECT_EQ(panel("Reminder"), "Reminder: Water the plants");
    EXPECT_EQ(panel("ToDo"), "ToDo: Pending:- Pay the rent");
    // The clock moves on past both reminders: the next refill finds none.
    Clock::advance(3 * kHour * 1000);
    tick();
    EXPECT_EQ(panel("Reminder"), "Reminder: ");
    EXPECT_EQ(tip("Reminder"), "");
    // The third tick used up the list and read the database again at 15:00. Memo 1 had ended at
    // 13:00, and its new state was stored, not merely left out of the panel.
    EXPECT_EQ(StatusOf(db, 1), "Expired");
}

TEST_F(Reminders, TextsOfTheDatabaseBeforeAreDroppedWhenAnotherIsConnected) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour), "old one");
    add(2, "Reminder", "", in(-kHour), in(2 * kHour), "old two");
    // One tick shows the first text and leaves "old two" waiting. If the waiting texts outlived
    // the connect, the next tick would show that one in place of the new database's reminder.
    tick();
    EXPECT_EQ(panel("Reminder"), "Reminder: old one");

    const QString other = makeDatabase("other.klv");
    connectDb(other);
    add(7, "Reminder", "", in(-kHour), in(kHour), "new one");
    tick();
    EXPECT_EQ(panel("Reminder"), "Reminder: new one");
}

TEST_F(Reminders, AnOpenListWindowShowsTheDatabaseConnectedSince) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    ASSERT_EQ(rows(w), QStringList({"Memo 1"}));
    const QString other = makeDatabase("other.klv");
    {
        // The row is written over a connection of its own before the main window connects, so it
        // is already there when the open list window loads the new database. The connection is
        // closed again first.
        const dao::DatabasePtr raw = rawOpen(other);
        Memo m = MakeMemo(5, "Reminder", "", 0, in(-kHour), in(kHour));
        m.name = "Elsewhere";
        AddMemo(raw, m);
        raw->Close();
    }
    connectDb(other);
    // The window was not clicked or activated after the connect; it reloaded by itself.
    EXPECT_EQ(rows(w), QStringList({"Elsewhere"}));
    // db now belongs to the second file. The memo was stored with an empty status, and the connect
    // made it active.
    EXPECT_EQ(StatusOf(db, 5), "Active");
}

TEST_F(Reminders, ADueMemoThatAsksForANoteGetsOneOncePerRun) {
    connectDb(file);
    // The last argument asks for the note, and its case does not matter: "Yes" and "yes" both
    // work. Memo 3 leaves it out and gets none.
    add(1, "Reminder", "", in(-kHour), in(kHour), "Remember the milk", "Yes");
    add(2, "ToDo", "", in(-kDay), in(kDay), "Take out the bins", "yes");
    add(3, "Reminder", "", in(-kHour), in(2 * kHour), "No note wanted");
    tick();
    // A single tick opens the notes of all due items, while the panel goes through their texts one
    // tick at a time. The reminder's note comes before the to-do's.
    QList<QPointer<StickyNote>> notes = StickyNoteForms();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0)->windowTitle(), "Memo 1");
    EXPECT_EQ(Child<QLabel>(*notes.at(0), "Label1")->text(), "Remember the milk");
    // Copies of one icon share their cache key, so equal keys mean the note uses the very icon
    // that ReminderIcon() hands out.
    EXPECT_EQ(notes.at(0)->windowIcon().cacheKey(), ReminderIcon("Reminder").cacheKey());
    EXPECT_EQ(notes.at(1)->windowIcon().cacheKey(), ReminderIcon("Todo").cacheKey());
    EXPECT_TRUE(notes.at(1)->isVisible());

    // Closed by the user, a note does not come back while its item stays due.
    notes.at(0)->close();
    settle();
    // Two reminders are due and one is shown per tick, so four more ticks take the ticker past the
    // end of its list and through a refill. The refill finds memo 1 due again and must not open
    // its note anew.
    for (int i = 0; i < 4; ++i) tick();
    // The one left is the to-do's note, which nobody closed.
    EXPECT_EQ(StickyNoteForms().size(), 1);

    // Shut-down stops the ticker and closes notes and list windows.
    open(1);
    EXPECT_TRUE(window->close());
    settle();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(StickyNoteForms().isEmpty());
    EXPECT_FALSE(listWindow("Reminders"));
    // The record also held the note closed earlier by hand; shut-down empties it entirely.
    EXPECT_TRUE(OpenStickyNotes().IsEmpty());
}

TEST_F(Reminders, EachListWindowOpensOnceFromItsEntriesAndPanels) {
    connectDb(file);
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // The entry stays off while its window is open, and closing the window turns it on again
    // further down.
    EXPECT_FALSE(action("mnuReminder(1)")->isEnabled());
    // Chosen again while open: nothing happens.
    action("mnuReminder(1)")->trigger();
    // The tray entry is a second way to the same window. listWindow() below fails if it opened
    // another one.
    action("SysTrayReminders")->trigger();
    EXPECT_TRUE(listWindow("Reminders"));

    // The panels of the main window open the lists on a double click.
    QTest::mouseDClick(Child<QLabel>(*window, "ToDo"), Qt::LeftButton);
    frmReminder* todo = listWindow("To Do List");
    ASSERT_TRUE(todo);
    EXPECT_EQ(Child<QLabel>(*todo, "lbStartDate")->text(), "Starting Date");
    EXPECT_EQ(Child<QLabel>(*todo, "lbEndDate")->text(), "Completion Date");
    EXPECT_EQ(Child<QLabel>(*todo, "LbReminder")->text(), "To Do");
    EXPECT_EQ(Child<QLabel>(*todo, "lbStatus")->text(), "Status");
    EXPECT_EQ(todo->windowIcon().cacheKey(), ReminderIcon("todocap").cacheKey());
    const QAbstractItemModel* m = Child<QTreeView>(*todo, "ReminderList")->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "StartDate");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "ToDo");

    click(todo, "cmdCancel");
    settle();
    EXPECT_FALSE(listWindow("To Do List"));
    // The entry comes back on for the to-do list alone; the reminders window is still open at this
    // point.
    EXPECT_TRUE(action("mnuReminder(2)")->isEnabled());
    action("SysTrayTodos")->trigger();
    EXPECT_TRUE(listWindow("To Do List"));

    w->close();
    settle();
    EXPECT_TRUE(action("mnuReminder(1)")->isEnabled());
    expectMessages({});
}

TEST_F(Reminders, ThePanelsOpenTheListsWithoutADatabaseAsTheNotificationMenuDoes) {
    ASSERT_TRUE(dbstate().CurrentDbPath.isEmpty());
    // Puts the menus in their state without a database, so the entries are off and what opens
    // below can only have come from the panels and the tray entries.
    window->ApplyCommandState(0);
    ASSERT_FALSE(action("mnuReminder(1)")->isEnabled()) << "the menu entries wait for a database";
    QTest::mouseDClick(Child<QLabel>(*window, "Reminder"), Qt::LeftButton);
    frmReminder* reminders = listWindow("Reminders");
    ASSERT_TRUE(reminders);
    // With no connection the window opens with an empty list and, as the last check shows, without
    // an error message.
    EXPECT_TRUE(rows(reminders).isEmpty());
    action("SysTrayTodos")->trigger();
    ASSERT_TRUE(listWindow("To Do List"));
    // Both windows are closed so that the double click below has to open a new one.
    reminders->close();
    listWindow("To Do List")->close();
    settle();
    QTest::mouseDClick(Child<QLabel>(*window, "ToDo"), Qt::LeftButton);
    EXPECT_TRUE(listWindow("To Do List"));
    // Date and time panels open nothing.
    QTest::mouseDClick(Child<QLabel>(*window, "Date"), Qt::LeftButton);
    // The reminders window was closed above, so finding one here would mean the date panel had
    // opened it.
    EXPECT_FALSE(listWindow("Reminders"));
    expectMessages({});
}

TEST_F(Reminders, AListWindowOpensWholeOnScreenWithItsFirstRowAndStatusShownAndEscapeClosesIt) {
    connectDb(file);
    add(1, "ToDo", "In Progress", in(-kDay), in(kDay), "Call the bank");
    window->show();
    action("mnuReminder(2)")->trigger();  // no activation: some desktops give none
    frmReminder* w = listWindow("To Do List");
    ASSERT_TRUE(w);
    // Lets the pending show and layout events run, so the position and the boxes are settled
    // before they are checked.
    QApplication::processEvents();
    // The first row's text is there although no activation was sent, so showing the window has to
    // fill the boxes by itself.
    EXPECT_EQ(text(w, "Reminder"), "Call the bank");
    EXPECT_EQ(comboItems(w), QStringList({"", "Pending", "In Progress", "Suspended", "Completed", "Late"}));
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentText(), "In Progress");
    // The available area leaves out space the desktop reserves, and the frame includes the title
    // bar, so the whole window has to fit and not just its contents.
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().y() << " " << screen.bottom();

    // A window the desktop put partly below the edge is brought back.
    w->move(screen.left() + 10, screen.bottom() - 20);
    // The position is corrected when the window is shown, so it is hidden and shown again. Its top
    // was 20 pixels above the lower edge, which left most of it off the screen.
    w->hide();
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().y() << " " << screen.bottom();

    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(listWindow("To Do List"));
    EXPECT_TRUE(action("mnuReminder(2)")->isEnabled());
}

TEST_F(Reminders, TheRemindersWindowListsDueRemindersAndShowsTheSelectedOne) {
    connectDb(file);
    // Memo 1 ends in three hours and memo 2 in one, so memo 2 is listed first although it was
    // added later. Memo 3 has not started and stays out. A stopped reminder is still listed while
    // its period runs.
    add(1, "Reminder", "", in(-kHour), in(3 * kHour), "Dentist at three");
    add(2, "Reminder", "Stopped", in(-2 * kHour), in(kHour), "Stopped one");
    add(3, "Reminder", "", in(kHour), in(2 * kHour), "Not yet");
    // Setting a master makes this row a reference to memo 1. Its period is current, so its being a
    // reference is what keeps it out of the list.
    Memo reference = MakeMemo(4, "Reminder", "", 0, in(-kHour), in(kHour));
    reference.master = 1;
    add(reference);
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    EXPECT_EQ(Child<QLabel>(*w, "lbStartDate")->text(), "Start Reminding");
    EXPECT_EQ(Child<QLabel>(*w, "lbEndDate")->text(), "Stop Reminding");
    // By end date; the first column shows the start; no reference rows.
    EXPECT_EQ(rows(w), QStringList({"Memo 2", "Memo 1"}));
    // The time part follows the user's time format.
    EXPECT_EQ(rows(w, 0), QStringList({FormatGeneralDate(in(-2 * kHour)), FormatGeneralDate(in(-kHour))}));
    // Two hours before noon on 6 May, in the short date format chosen in SetUp().
    EXPECT_TRUE(rows(w, 0).at(0).startsWith("06.05.2024 10"));
    // The hidden third column carries the object ID of each row.
    EXPECT_EQ(rows(w, 2), QStringList({"2", "1"}));
    EXPECT_TRUE(Child<QTreeView>(*w, "ReminderList")->isColumnHidden(2));
    EXPECT_EQ(StatusOf(db, 1), "Active") << "loading made it active";

    EXPECT_EQ(selected(w), 0);
    EXPECT_EQ(text(w, "txtStartDate"), FormatGeneralDate(in(-2 * kHour)));
    EXPECT_EQ(text(w, "txtEndDate"), FormatGeneralDate(in(kHour)));
    EXPECT_EQ(text(w, "Reminder"), "Stopped one");
    EXPECT_EQ(comboItems(w), QStringList({"", "Active", "Stopped"}));
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentText(), "Stopped");

    clickRow(w, 1);
    EXPECT_EQ(text(w, "Reminder"), "Dentist at three");
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentText(), "Active");

    // A status the window does not offer shows the empty entry and stores nothing.
    SetObjectFilePath(1, "Rescheduled", false, false);
    // Row 1 is already the current one, so the click goes to the other row and back to make the
    // window read the status again.
    clickRow(w, 0);
    clickRow(w, 1);
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentIndex(), 0);
    // Showing the empty entry must not count as a choice, or merely selecting the row would wipe
    // the stored status.
    EXPECT_EQ(StatusOf(db, 1), "Rescheduled");

    // Coming back to the window selects the first row again.
    activate(w);
    // Row 1 was selected before; activation moves the selection and the boxes back to row 0.
    EXPECT_EQ(selected(w), 0);
    EXPECT_EQ(text(w, "Reminder"), "Stopped one");
}

TEST_F(Reminders, ChoosingAStatusStoresItAndStampsTheMemo) {
    connectDb(file);
    add(1, "ToDo", "", in(-kDay), in(kDay));
    frmReminder* w = open(2);
    ASSERT_TRUE(w);
    // Stored with an empty status, the to-do was made Pending when the list was loaded.
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentText(), "Pending");
    // The clock takes milliseconds while in() takes seconds, so this is in(90) below. Moving it on
    // tells the stamp of the choice from any time stored earlier.
    Clock::advance(90 * 1000);
    choose(w, "In Progress");
    EXPECT_EQ(StatusOf(db, 1), "In Progress");
    EXPECT_EQ(ObjectField(db, 1, "Modified").toDateTime(), in(90));
    EXPECT_EQ(ObjectField(db, 1, "LastAccessed").toDateTime(), in(90));
    EXPECT_EQ(rows(w), QStringList({"Memo 1"})) << "the list is not reloaded";
}

TEST_F(Reminders, TheToDoListHoldsOverdueToDosButNotCompletedOnes) {
    connectDb(file);
    // Its end was yesterday, so the stored Pending turns into Late on loading. An overdue to-do
    // stays in the list, where an overdue reminder would drop out.
    add(1, "ToDo", "Pending", in(-3 * kDay), in(-kDay));
    add(2, "ToDo", "Completed", in(-kDay), in(kDay));
    // A null status is not the same as an empty one: an empty status becomes Pending in the other
    // tests, while this to-do stays out of the list although it is current.
    add(3, "ToDo", QVariant(), in(-kDay), in(2 * kDay));
    add(4, "ToDo", "In Progress", in(-kDay), in(3 * kDay));
    frmReminder* w = open(2);
    ASSERT_TRUE(w);
    EXPECT_EQ(rows(w), QStringList({"Memo 1", "Memo 4"}));
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->currentText(), "Late") << "late it stays";
    EXPECT_EQ(comboItems(w), QStringList({"", "Pending", "In Progress", "Suspended", "Completed", "Late"}));
}

TEST_F(Reminders, DeleteAsksThenTakesTheMemoWithWhatHangsOnIt) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    add(2, "Reminder", "", in(-kHour), in(2 * kHour));
    add(3, "Reminder", "", in(-kHour), in(3 * kHour));
    addRow(db, "Annotation", {{"ObjectID", 2}, {"AnnoID", 1}, {"Annotation", "note"}});
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // Row 1 is memo 2, the one with the annotation.
    clickRow(w, 1);

    // Answers are laid ready before the click that asks, because the click does not return until
    // the question has been answered.
    prompt.answer(MsgResult::Cancel);
    click(w, "cmdDelete");
    EXPECT_EQ(rows(w).size(), 3);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, "Permanently delete the Reminder?");
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);

    prompt.answer(MsgResult::OK);
    click(w, "cmdDelete");
    EXPECT_EQ(rows(w), QStringList({"Memo 1", "Memo 3"}));
    // The reader gives "<gone>" when there is no such row, so the memo itself was deleted and not
    // just its line in the list.
    EXPECT_EQ(ObjectField(db, 2, "ObjectID").toString(), "<gone>");
    EXPECT_EQ(OpenTable(db, "Annotation")->RecordCount(), 0) << "its annotation went with it";
    // Memo 2 stood at row 1 and memo 3 has moved up into its place, so further deletes can follow
    // without another click.
    EXPECT_EQ(selected(w), 1) << "the row now at the same place";
    EXPECT_EQ(text(w, "Reminder"), "About 3");

    // Deleting the last rows empties the boxes and the combo.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    // The first click deletes memo 3 at row 1, the last row, so the selection has to move up to
    // memo 1 for the second click to have something to delete.
    click(w, "cmdDelete");
    click(w, "cmdDelete");
    EXPECT_TRUE(rows(w).isEmpty());
    EXPECT_EQ(text(w, "txtStartDate"), "");
    EXPECT_EQ(text(w, "Reminder"), "");
    // With no row selected even the empty entry is gone, unlike a status the window does not
    // offer, which leaves the entries in place.
    EXPECT_EQ(Child<QComboBox>(*w, "cbStatus")->count(), 0);
}

TEST_F(Reminders, AReferencedMemoIsNotDeletedAndStaysListed) {
    connectDb(file);
    Memo master = MakeMemo(1, "Reminder", "", 0, in(-kHour), in(kHour));
    master.name = "Dentist";
    add(master);
    Memo reference = MakeMemo(2, "Reminder", "", 0, in(-kHour), in(kHour));
    reference.master = 1;
    reference.container = "MyCabinet\\Home\\";
    add(reference);
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // Two answers: the first confirms the question, the second dismisses the refusal that follows
    // it.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click(w, "cmdDelete");
    EXPECT_EQ(prompt.messageTexts(),
              QStringList({"Permanently delete the Reminder?",
                           "MyCabinet\\Reminders\\Dentist is referenced and cannot be deleted."}));
    // The reference is not listed, so the user sees one row and learns from the message why it
    // cannot go. The check after this one makes sure that the reference still points at its
    // master.
    EXPECT_EQ(rows(w), QStringList({"Dentist"}));
    EXPECT_EQ(ObjectField(db, 2, "MasterID").toInt(), 1);
}

TEST_F(Reminders, AnItemDeletedElsewhereLeavesTheList) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    add(2, "Reminder", "", in(-kHour), in(2 * kHour));
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // Deletes without going through the window, which has to hear of it and move its selection to
    // the row that is left.
    DeleteItem(1, false, false);
    EXPECT_EQ(rows(w), QStringList({"Memo 2"}));
    EXPECT_EQ(selected(w), 0);
    EXPECT_EQ(text(w, "Reminder"), "About 2");
}

TEST_F(Reminders, DeleteIsOffOnAReadOnlyDatabase) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(Child<QPushButton>(*w, "cmdDelete")->isEnabled());
    dbstate().DbReadOnly = true;
    // The button is set when the window is activated, so the changed flag shows after this event.
    activate(w);
    EXPECT_FALSE(Child<QPushButton>(*w, "cmdDelete")->isEnabled());
    // The flag belongs to the shared state and not to the window, so it is put back before the
    // test ends.
    dbstate().DbReadOnly = false;
}

TEST_F(Reminders, RefreshReloadsTheListBeforeItRefreshesTheStates) {
    connectDb(file);
    add(1, "ToDo", "Pending", in(-kDay), in(kDay));
    frmReminder* w = open(2);
    ASSERT_TRUE(w);
    // Done last week and repeating: moved on only by the refresh that follows the reload.
    Memo weekly = MakeMemo(2, "ToDo", "Completed", reschedule::Weekly, in(-8 * kDay), in(-2 * kDay));
    add(weekly);
    // The list is read first, while memo 2 is still Completed and therefore left out. Then the
    // states are refreshed and the weekly repeat moves its period by seven days, from -8 and -2
    // days to -1 and +5, so it is current and Pending. In the other order this click would already
    // list both.
    click(w, "cmdRefresh");
    EXPECT_EQ(rows(w), QStringList({"Memo 1"}));
    EXPECT_EQ(StatusOf(db, 2), "Pending");
    click(w, "cmdRefresh");
    // The second reload finds the moved memo. It ends in five days and so follows memo 1, which
    // ends in one.
    EXPECT_EQ(rows(w), QStringList({"Memo 1", "Memo 2"}));
}

TEST_F(Reminders, ReloadAndItemNewsReachAnOpenWindow) {
    connectDb(file);
    add(1, "Reminder", "Active", in(-kHour), in(kHour), "before");
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    add(2, "Reminder", "", in(-kHour), in(2 * kHour));
    // News for the other kind leaves this list alone: memo 2 is already stored but does not show
    // up yet.
    emit reminderNews().reloadList("ToDo");
    EXPECT_EQ(rows(w).size(), 1);
    emit reminderNews().reloadList("Reminder");
    EXPECT_EQ(rows(w).size(), 2);

    // The Properties dialog saved the selected memo and announced it: it is shown afresh.
    OpenKlvDatabase(file)->Execute("UPDATE Object SET Description = 'after' WHERE ObjectID = 1");
    AnnounceObjects({1}, ItemChange::Changed);
    EXPECT_EQ(text(w, "Reminder"), "after");
    // A memo of its kind registered: the list is loaded again.
    add(3, "Reminder", "", in(-kHour), in(3 * kHour));
    AnnounceObjects({3}, ItemChange::Added);
    EXPECT_EQ(rows(w).size(), 3);
}

TEST_F(Reminders, PropertiesIsAvailableOnlyWithTheDialog) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // The main window installed the dialog.
    QPushButton* properties = Child<QPushButton>(*w, "cmdProperties");
    EXPECT_EQ(properties->text(), "&Properties");
    EXPECT_TRUE(properties->isEnabled());
    EXPECT_EQ(properties->toolTip(), "Press to view properties.");
}

TEST_F(Reminders, PropertiesIsUnavailableWithoutTheDialog) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    // An empty function takes away the dialog the main window installed. This is done before the
    // list window opens, so the window finds none.
    InstallPropertiesDialog({});
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    QPushButton* properties = Child<QPushButton>(*w, "cmdProperties");
    EXPECT_FALSE(properties->isEnabled());
    EXPECT_EQ(properties->toolTip(), "Press to view properties.\nNot available in this version of Klv.");
}

TEST_F(Reminders, AfterPropertiesAMemoOutOfItsPeriodLeavesTheList) {
    connectDb(file);
    // With two-digit years the text of a date no longer tells the century, so a period check that
    // read the list's text would go wrong.
    SetDateFormats("d/M/yy", "dddd, d MMMM yyyy");
    // Its start reads back from two-digit text as 2030: only the stored dates tell it is current.
    add(1, "Reminder", "", QDateTime(QDate(1930, 1, 1), QTime(9, 0)), in(kDay), "old");
    add(2, "Reminder", "", in(-kHour), in(2 * kDay), "moved on");
    add(3, "ToDo", "Pending", in(-kDay), in(kDay), "not done");
    add(4, "ToDo", "Pending", in(-kDay), in(2 * kDay), "done");
    QList<qint32> shownFor;
    std::function<void()> change;
    // Stands in for the dialog: it notes which objects were selected, then runs the change a user
    // would have saved. It refers to the local variable, so each later assignment to change takes
    // effect on the next click.
    InstallPropertiesDialog([&] {
        shownFor = appstate().SelectedObjectIds;
        // The first click has no change set, and calling an empty function would throw.
        if (change) change();
    });
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    ASSERT_EQ(rows(w), QStringList({"Memo 1", "Memo 2"}));
    EXPECT_TRUE(Child<QPushButton>(*w, "cmdProperties")->isEnabled());

    click(w, "cmdProperties");
    // The window passes the selected memo on through the shared selection.
    EXPECT_EQ(shownFor, QList<qint32>({1}));
    EXPECT_EQ(rows(w), QStringList({"Memo 1", "Memo 2"})) << "still current";

    clickRow(w, 1);
    // The new start is 9:00 tomorrow, so the reminder is no longer current and must leave the list
    // when the dialog returns.
    change = [&] {
        OpenKlvDatabase(file)->Execute(
            "UPDATE Object SET ObjDate1 = '2024-05-07 09:00:00' WHERE ObjectID = 2");
    };
    click(w, "cmdProperties");
    EXPECT_EQ(rows(w), QStringList({"Memo 1"}));
    // The removed row was the last one, so the selection falls back to the row before it.
    EXPECT_EQ(selected(w), 0);

    // Still current with a new start: the row shows it.
    change = [&] {
        OpenKlvDatabase(file)->Execute(
            "UPDATE Object SET ObjDate1 = '2024-05-06 08:00:00' WHERE ObjectID = 1");
    };
    click(w, "cmdProperties");
    // 8:00 is four hours before the fixed noon. The first column is read again after the dialog,
    // although the row stays where it is.
    EXPECT_EQ(rows(w, 0), QStringList({FormatGeneralDate(in(-4 * kHour))}));

    // In the To Do List only a completed one leaves.
    frmReminder* todo = open(2);
    ASSERT_TRUE(todo);
    // The start moves into June, which would take a reminder off its list. The to-do stays because
    // it is not completed.
    change = [&] {
        OpenKlvDatabase(file)->Execute(
            "UPDATE Object SET ObjDate1 = '2024-06-01 09:00:00' WHERE ObjectID = 3");
    };
    click(todo, "cmdProperties");
    EXPECT_EQ(rows(todo), QStringList({"Memo 3", "Memo 4"}));
    clickRow(todo, 1);
    // The same start as before, now with the status Completed, which is stored in FilePath. That
    // alone makes the difference to memo 3.
    change = [&] {
        OpenKlvDatabase(file)->Execute(
            "UPDATE Object SET ObjDate1 = '2024-06-01 09:00:00', FilePath = 'Completed' WHERE ObjectID = 4");
    };
    click(todo, "cmdProperties");
    EXPECT_EQ(rows(todo), QStringList({"Memo 3"}));

    // A memo the dialog deleted leaves too.
    change = [&] { OpenKlvDatabase(file)->Execute("DELETE FROM Object WHERE ObjectID = 3"); };
    // The row is gone when the window looks for it after the dialog; this has to empty the list
    // and not raise an error.
    click(todo, "cmdProperties");
    EXPECT_TRUE(rows(todo).isEmpty());
}

TEST_F(Reminders, AFailingLoadShowsTheErrorNumberAndDescription) {
    connectDb(file);
    add(1, "Reminder", "", in(-kHour), in(kHour));
    frmReminder* w = open(1);
    ASSERT_TRUE(w);
    // Takes the table away behind the window's back, so the next load is bound to fail.
    OpenKlvDatabase(file)->Execute("DROP TABLE Object");
    prompt.answer(MsgResult::OK);
    click(w, "cmdRefresh");
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    // The message starts with the error number and a colon. The description after it is not
    // compared.
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("3078:")) << prompt.messageTexts().at(0).toStdString();
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OK);
}

}  // namespace
