// Sticky notes: one per database and item during a run, showing the master's name and text.
#include <QApplication>
#include <QLabel>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/shell/reminders/StickyNotes.h"
#include "app/shell/reminders/ui/ReminderIcons.h"
#include "app/shell/reminders/ui/StickyNote.h"
#include "support/DbFixture.h"
#include "support/MemoRows.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::AddMemo;
using klvtest::Child;
using klvtest::MakeMemo;
using klvtest::Memo;

namespace {

// Calls ShowStickyNote() directly, without the ticker, so no memo here needs a period or has to be
// due. Each test starts with one current database and no notes on record.
class StickyNotes : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // makeDb() also makes the new file the current database, so the connection can be taken
        // over in the next line.
        file = makeDb("n.klv");
        db = dbstate().CurrentDb;
        ASSERT_TRUE(db);
    }
    void TearDown() override {
        // The record of notes shown is kept outside the fixture. Closing them all also empties it,
        // so a note shown in one test does not hold back one in the next.
        CloseStickyNotes();
        // The closed notes are deleted here, before the base fixture takes down the database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DbFixture::TearDown();
    }
    // Empty dates and an empty status are enough for a note. A master other than 0 makes the row a
    // reference to that object.
    void add(int id, const char* type, const QString& name, const QString& description, int master = 0,
             const char* objectType = "Memo") {
        Memo m = MakeMemo(id, type, "", 0, QDateTime(), QDateTime());
        m.name = name;
        m.description = description;
        m.master = master;
        m.objectType = objectType;
        AddMemo(db, m);
    }
    static QString label(StickyNote* n) { return Child<QLabel>(*n, "Label1")->text(); }
    QString file;
    dao::DatabasePtr db;
};

TEST_F(StickyNotes, ANoteShowsTheNameAndTextAndOpensOnlyOnce) {
    add(1, "Reminder", "Dentist", "Tuesday at three");
    ShowStickyNote(1, file);
    ASSERT_EQ(StickyNoteForms().size(), 1);
    StickyNote* note = StickyNoteForms().at(0);
    EXPECT_EQ(note->windowTitle(), "Dentist");
    EXPECT_EQ(label(note), "Tuesday at three");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->windowFlags() & Qt::Tool) << "no taskbar button";
    EXPECT_FALSE(note->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The note takes its background from the tool tip colour of the palette and not from a fixed
    // colour.
    EXPECT_EQ(note->palette().color(QPalette::Window), note->palette().color(QPalette::ToolTipBase));

    // The note is still open, so the second call adds nothing.
    ShowStickyNote(1, file);
    EXPECT_EQ(StickyNoteForms().size(), 1);
    note->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing by the user leaves the item on record, so the call is ignored although no note is
    // open any more.
    ShowStickyNote(1, file);
    EXPECT_TRUE(StickyNoteForms().isEmpty()) << "a closed note does not come back";
}

TEST_F(StickyNotes, AReferenceAndItsMasterGiveTwoNotesWithTheMastersWords) {
    add(1, "ToDo", "Taxes", "File them");
    // The reference has a name and text of its own, which must not appear: its note takes both
    // from memo 1. It still counts as an item of its own, since the record goes by the ID asked
    // for and not by the master's.
    add(2, "ToDo", "Taxes (copy)", "other words", 1);
    ShowStickyNote(1, file);
    ShowStickyNote(2, file);
    const QList<QPointer<StickyNote>> notes = StickyNoteForms();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(1)->windowTitle(), "Taxes");
    EXPECT_EQ(label(notes.at(1)), "File them");
    EXPECT_EQ(notes.at(1)->windowIcon().cacheKey(), ReminderIcon("Todo").cacheKey());
}

TEST_F(StickyNotes, TheSameIDInAnotherDatabaseIsAnotherItem) {
    add(1, "Reminder", "Here", "in the first");
    ShowStickyNote(1, file);
    const QString other = makeDatabase("other.klv");
    // The new file has to be current first, because the next line adds its memo through the
    // current connection.
    makeCurrent(other);
    AddMemo(dbstate().CurrentDb, MakeMemo(1, "Reminder", "", 0, QDateTime(), QDateTime()));
    ShowStickyNote(1, other);
    // Items are told apart by database and ID together. The first database's note stays open after
    // the switch.
    EXPECT_EQ(StickyNoteForms().size(), 2);
    EXPECT_TRUE(OpenStickyNotes().Contains(other, 1));
}

TEST_F(StickyNotes, AMissingRowOpensNothingAndIsOfferedAgain) {
    ShowStickyNote(5, file);
    EXPECT_TRUE(StickyNoteForms().isEmpty());
    // An item is put on record when its note opens, not when it is asked for. Otherwise the
    // missing row would block the later call, which finds it.
    EXPECT_FALSE(OpenStickyNotes().Contains(file, 5));
    add(5, "Reminder", "Late comer", "now here");
    ShowStickyNote(5, file);
    EXPECT_EQ(StickyNoteForms().size(), 1);
    // A row that is not a memo gets no icon.
    add(6, "Reminder", "A file", "", 0, "Electronic Files");
    ShowStickyNote(6, file);
    ASSERT_EQ(StickyNoteForms().size(), 2);
    // A window without an icon of its own may report the application's icon, so a null icon is not
    // the only good result; it just must not be the reminder icon.
    EXPECT_TRUE(StickyNoteForms().at(1)->windowIcon().isNull() ||
                StickyNoteForms().at(1)->windowIcon().cacheKey() != ReminderIcon("Reminder").cacheKey());
}

TEST_F(StickyNotes, TheTextWrapsToTheWindowsWidth) {
    // A thousand characters, far more than fit on one line of the note.
    add(1, "Reminder", "Long", QString("word ").repeated(200));
    ShowStickyNote(1, file);
    ASSERT_EQ(StickyNoteForms().size(), 1);
    StickyNote* note = StickyNoteForms().at(0);
    note->resize(300, 200);
    QLabel* text = Child<QLabel>(*note, "Label1");
    EXPECT_EQ(text->pos(), QPoint(8, 8));
    // The label follows the outer width of the window: with a frame that adds nothing, a width of
    // 300 gives 280 and a width of 400 gives 380.
    EXPECT_EQ(text->width(), note->frameGeometry().width() - 20);
    EXPECT_TRUE(text->wordWrap());
    // A second size shows that the label is fitted again on each resize and not just when the note
    // opens.
    note->resize(400, 250);
    EXPECT_EQ(text->width(), note->frameGeometry().width() - 20);
}

TEST_F(StickyNotes, ShutDownClosesEveryNoteAndForgetsThem) {
    add(1, "Reminder", "One", "1");
    add(2, "Reminder", "Two", "2");
    ShowStickyNote(1, file);
    ShowStickyNote(2, file);
    CloseStickyNotes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(StickyNoteForms().isEmpty());
    EXPECT_TRUE(OpenStickyNotes().IsEmpty());
    // Unlike closing a note by hand, shut-down clears the record, so the same item can have a note
    // again.
    ShowStickyNote(1, file);
    EXPECT_EQ(StickyNoteForms().size(), 1);
}

}  // namespace
