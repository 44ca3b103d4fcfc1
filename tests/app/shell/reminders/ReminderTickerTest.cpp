// The status-bar ticker: which due memos give texts and in what words, and how one tick shows,
// refills and stops.
#include <gtest/gtest.h>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/shell/reminders/ReminderTicker.h"
#include "platform/clock/Clock.h"
#include "support/DbFixture.h"
#include "support/MemoRows.h"
#include "support/ProcessLocks.h"
#include "support/QtPrint.h"

using namespace klv;
using klvtest::AddMemo;
using klvtest::MakeMemo;
using klvtest::Memo;
using klvtest::StatusOf;

namespace {

using klvtest::in;
using klvtest::kDay;
using klvtest::kHour;
using klvtest::kNow;

// Tests collect texts directly with GetDueReminderTexts or through ReminderTicker, which keeps a
// list per kind, shows the front text at each tick and collects again when that list is empty.
class Ticker : public klvtest::MemoFixture {
protected:
    void SetUp() override {
        MemoFixture::SetUp();
        // Tick asks for its timer to be stopped while this is false, so the ticking tests depend
        // on it.
        dbstate().DbConnected = true;
    }
    void add(int id, const char* type, const QVariant& status, const QDateTime& start, const QDateTime& end,
             const QString& description = QString(), const QString& arguments = QString()) {
        Memo m = MakeMemo(id, type, status, 0, start, end);
        // A null description gets a default, while an empty one is stored as given. The literal ""
        // makes a QString that is empty but not null, so a test can still ask for no description.
        m.description = description.isNull() ? QStringLiteral("About %1").arg(id) : description;
        m.arguments = arguments;
        AddMemo(db, m);
    }
};

TEST_F(Ticker, DueRemindersGiveTheirTextsByEndDate) {
    add(1, "Reminder", "Active", in(-kHour), in(3 * kHour), "Call the bank");
    add(2, "Reminder", "", in(-kHour), in(kHour), "   Water the plants   ");
    // Rows 3 and 4 are within their dates and are left out for their status, while row 5 with Null
    // is listed. Row 2 ends in one hour, row 1 in three and row 5 in four, which gives the order.
    add(3, "Reminder", "Stopped", in(-kHour), in(2 * kHour));
    add(4, "Reminder", "Expired", in(-kHour), in(2 * kHour));
    add(5, "Reminder", QVariant(), in(-kHour), in(4 * kHour), "");  // no description: its name
    add(6, "Reminder", "Active", in(kHour), in(2 * kHour));         // not yet
    add(7, "Reminder", "Active", in(-2 * kHour), in(-kHour));       // over
    // This local hides the fixture's file, which is the path, so the call below writes this->file.
    Memo file = MakeMemo(8, "Reminder", "Active", 0, in(-kHour), in(kHour));
    file.objectType = "Electronic Files";
    AddMemo(db, file);
    EXPECT_EQ(GetDueReminderTexts(this->file, "Reminder").texts,
              QStringList({"Water the plants", "Call the bank", "Memo 5"}));
}

// A Late to-do stays listed after its end, while a Completed one goes once its end has passed.
// Null leaves nothing before the separator. By end date the order is rows 2, 1, 4, 5.
TEST_F(Ticker, ToDoTextsBeginWithTheirStatus) {
    add(1, "ToDo", "Pending", in(-kDay), in(kDay), "Pay the rent");
    add(2, "ToDo", "Late", in(-3 * kDay), in(-2 * kDay), "File the taxes");
    add(3, "ToDo", "Completed", in(-3 * kDay), in(-kDay), "Done and over");
    add(4, "ToDo", "Completed", in(-kDay), in(2 * kDay), "Done early");
    add(5, "ToDo", QVariant(), in(-kDay), in(3 * kDay), "No status");
    add(6, "ToDo", "Pending", in(kDay), in(2 * kDay), "Not started");
    EXPECT_EQ(GetDueReminderTexts(file, "ToDo").texts,
              QStringList({"Late:- File the taxes", "Pending:- Pay the rent", "Completed:- Done early",
                           ":- No status"}));
}

TEST_F(Ticker, ADescriptionReadsAsInTheItemListsOnOneLineOfAtMost128Characters) {
    const QString long200 = QString(200, QLatin1Char('x'));
    const QString rich = "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Rich \\b bold\\b0  text\\par second\\par}";
    // Reminders come before to-dos because the two collected lists are joined in that order and
    // compared by index. The limit covers the whole text: the ten characters of "Pending:- " leave
    // 118 for the description. In the padded case the outer spaces go first and the tabs then
    // become blanks, so one blank is left on each side.
    const struct {
        const char* type;
        QString description;
        QString want;
    } cases[] = {
        {"Reminder", "line one\r\nline two\tend", "line one  line two end"},
        {"Reminder", "line one\nline two", "line one  line two"},  // a lone line feed is a line break
        {"Reminder", long200, long200.left(128)},
        {"Reminder", rich, "Rich bold text  second"},
        {"Reminder", "  \tpadded\t  ", " padded "},
        {"ToDo", rich, "Pending:- Rich bold text  second"},  // rich text behind the status too
        {"ToDo", long200, "Pending:- " + long200.left(118)},
    };
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        // The end date is one second later for each case, so that sorting by end date returns the
        // texts in the order of the cases.
        add(id, c.type, QString::fromLatin1(c.type) == "ToDo" ? "Pending" : "Active", in(-kHour),
            in(kHour + id), c.description);
    }
    QStringList texts = GetDueReminderTexts(file, "Reminder").texts + GetDueReminderTexts(file, "ToDo").texts;
    ASSERT_EQ(texts.size(), int(std::size(cases)));
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts.at(i), cases[i].want) << i;
        // The list shows the same, blanks at the ends aside (the ticker trims them).
        if (QString::fromLatin1(cases[i].type) == "Reminder" && !cases[i].description.startsWith(' ')) {
            EXPECT_EQ(texts.at(i), GetPlainTextPreview(cases[i].description))
                << "as the list shows it: " << i;
        }
    }
}

// The word in the arguments is compared without regard to case. Row 3 asks for a note too but is
// Stopped and so isn't collected. The second call gives the same IDs, so nothing is remembered
// between calls.
TEST_F(Ticker, MemosThatAskForANoteAreNamedEachTimeTheyAreCollected) {
    add(1, "Reminder", "Active", in(-kHour), in(kHour), "a", "yes");
    add(2, "Reminder", "Active", in(-kHour), in(2 * kHour), "b", "No");
    add(3, "Reminder", "Stopped", in(-kHour), in(2 * kHour), "c", "Yes");
    add(4, "Reminder", "Active", in(-kHour), in(3 * kHour), "d", "YES");
    EXPECT_EQ(GetDueReminderTexts(file, "Reminder").stickyIds, QList<qint32>({1, 4}));
    EXPECT_EQ(GetDueReminderTexts(file, "Reminder").stickyIds, QList<qint32>({1, 4}));
}

TEST_F(Ticker, ADatabaseThatDoesNotOpenGivesNothing) {
    add(1, "Reminder", "Active", in(-kHour), in(kHour));
    prompt.answer(MsgResult::OK);
    const DueTexts due = GetDueReminderTexts(path("missing.klv"), "Reminder");
    EXPECT_TRUE(due.texts.isEmpty());
    EXPECT_TRUE(due.stickyIds.isEmpty());
    // The open routine says why; the collection itself shows nothing.
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("Error # 3024:"))
        << prompt.messageTexts().at(0).toStdString();
}

TEST_F(Ticker, EachTickShowsTheNextTextAndARunOutListIsRefreshedAndRefilled) {
    add(1, "Reminder", "", in(-kHour), in(kHour), "first");
    add(2, "Reminder", "", in(-kHour), in(2 * kHour), "second");
    add(3, "ToDo", "", in(-kDay), in(kDay), "only");
    ReminderTicker ticker;

    // Both lists are empty, so the tick refreshes and collects before it shows anything. Taking
    // "first" leaves "second" waiting, while the to-do list is empty again at once.
    TickOutcome t = ticker.Tick();
    EXPECT_FALSE(t.stopTimer);
    EXPECT_EQ(t.reminder.text, "Reminder: first");
    EXPECT_EQ(t.reminder.toolTip, "first");
    EXPECT_EQ(t.todo.text, "ToDo: Pending:- only") << "the refill refreshed the states first";
    EXPECT_EQ(StatusOf(db, 1), "Active");

    t = ticker.Tick();
    EXPECT_EQ(t.reminder.text, "Reminder: second");
    EXPECT_EQ(t.todo.text, "ToDo: Pending:- only") << "a run-out list is collected afresh";

    // A reminder that became due meanwhile joins at the next refill, not before.
    add(4, "Reminder", "", in(-kHour), in(30 * 60), "new");
    // The second tick took the last reminder, so this one refills. The new row ends in half an
    // hour and sorts ahead of the other two, which stay in the list.
    t = ticker.Tick();
    EXPECT_EQ(t.reminder.text, "Reminder: new");
    EXPECT_EQ(ticker.DueReminderTexts, QStringList({"first", "second"}));

    // Nothing due: the panels show their words alone.
    Clock::advance(3 * kDay * 1000);
    // Three days on, the reminders are over and the to-do is two days past its end. Clear drops
    // "first" and "second", which would otherwise still be waiting to be shown.
    ticker.Clear();
    t = ticker.Tick();
    EXPECT_EQ(t.reminder.text, "Reminder: ");
    EXPECT_EQ(t.reminder.toolTip, "");
    EXPECT_EQ(t.todo.text, "ToDo: Late:- only");
    EXPECT_EQ(StatusOf(db, 1), "Expired");
}

// Tick until the reminder list has run out and been filled again.
QString nextRefill(ReminderTicker& ticker) {
    // An emptied list makes the next tick collect again. The text returned has been taken off the
    // list, so DueReminderTexts then holds the second and later ones.
    ticker.DueReminderTexts.clear();
    return ticker.Tick().reminder.text;
}

TEST_F(Ticker, ARefillSeesChangesMadeSinceTheLastOneAndNothingElse) {
    add(1, "Reminder", "", in(-kHour), in(kHour), "one");
    ReminderTicker ticker;
    EXPECT_EQ(nextRefill(ticker), "Reminder: one");
    EXPECT_EQ(nextRefill(ticker), "Reminder: one");

    // Another user of the file changes the text.
    {
        const dao::DatabasePtr other = rawOpen(file);
        other->Execute("UPDATE Object SET Description = 'one, changed' WHERE ObjectID = 1");
        other->Close();
    }
    EXPECT_EQ(nextRefill(ticker), "Reminder: one, changed");

    // This program adds a reminder that is due.
    add(2, "Reminder", "", in(-kHour), in(2 * kHour), "two");
    EXPECT_EQ(nextRefill(ticker), "Reminder: one, changed");
    EXPECT_EQ(ticker.DueReminderTexts, QStringList({"two"}));
    EXPECT_EQ(StatusOf(db, 2), "Active");
}

// A refill's look at whether the catalogue changed keeps the locks this process holds on it: a write
// under way on another of its connections (the index keeper's, say) stays the only one.
TEST_F(Ticker, LookingWhetherTheCatalogueChangedKeepsTheLocksOfThisProcess) {
    add(1, "Reminder", "", in(-kHour), in(kHour), "one");
    ReminderTicker ticker;
    EXPECT_EQ(nextRefill(ticker), "Reminder: one");
    const dao::DatabasePtr other = rawOpen(file);
    other->BeginTrans();
    other->Execute("UPDATE Object SET Description = 'one' WHERE ObjectID = 1");
    ASSERT_TRUE(klvtest::LockedForOthers(file, klvtest::kReservedByte, 1));
    // On POSIX systems, closing any descriptor of a file drops the locks the process holds on it,
    // even those taken through another descriptor. A look that opened and closed the file itself
    // would thus end the write lock taken above.
    EXPECT_EQ(nextRefill(ticker), "Reminder: one");
    EXPECT_TRUE(klvtest::LockedForOthers(file, klvtest::kReservedByte, 1));
    other->Rollback();
    other->Close();
}

TEST_F(Ticker, ARefillSeesTheClockPassAStartOrAnEnd) {
    add(1, "Reminder", "", in(-kHour), in(kHour), "now");
    add(2, "Reminder", "", in(10 * 60), in(2 * kHour), "soon");
    // A start equal to now isn't past yet, so this row is missing from the first refill and
    // appears one second later.
    add(3, "Reminder", "", kNow, in(kHour), "starts this second");
    ReminderTicker ticker;
    EXPECT_EQ(nextRefill(ticker), "Reminder: now");
    EXPECT_TRUE(ticker.DueReminderTexts.isEmpty());

    Clock::advance(1000);
    EXPECT_EQ(nextRefill(ticker), "Reminder: now");
    EXPECT_EQ(ticker.DueReminderTexts, QStringList({"starts this second"}));

    Clock::advance(10 * 60 * 1000);
    EXPECT_EQ(nextRefill(ticker), "Reminder: now");
    EXPECT_EQ(ticker.DueReminderTexts, QStringList({"starts this second", "soon"}));
    EXPECT_EQ(StatusOf(db, 2), "Active");

    // Rows 1 and 3 ended at one hour and the clock is now past that, which leaves row 2, ending at
    // two hours.
    Clock::advance(kHour * 1000);
    EXPECT_EQ(nextRefill(ticker), "Reminder: soon");
    EXPECT_EQ(StatusOf(db, 1), "Expired");
}

TEST_F(Ticker, TheTickStopsWithoutAConnectedDatabase) {
    ReminderTicker ticker;
    dbstate().DbConnected = false;
    EXPECT_TRUE(ticker.Tick().stopTimer) << "a connect still under way";
    dbstate().DbConnected = true;
    CloseCurrentDatabase();
    EXPECT_TRUE(ticker.Tick().stopTimer);
}

TEST_F(Ticker, StickyNotesOfBothKindsComeWithTheTickThatCollectsThem) {
    add(1, "Reminder", "", in(-kHour), in(kHour), "r", "Yes");
    add(2, "Reminder", "", in(-kHour), in(2 * kHour), "s");
    add(3, "ToDo", "", in(-kDay), in(kDay), "t", "Yes");
    ReminderTicker ticker;
    TickOutcome t = ticker.Tick();
    EXPECT_EQ(t.stickyIds, QList<qint32>({1, 3}));
    EXPECT_EQ(t.stickyDbPath, file);
    // The reminder list still holds "s", so no reminders are collected and row 1 asks for no
    // second note. The single to-do ran out at the first tick, so row 3 is named again.
    t = ticker.Tick();
    EXPECT_EQ(t.stickyIds, QList<qint32>({3})) << "only the to-dos were collected again";
}

}  // namespace
