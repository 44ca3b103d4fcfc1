// The advanced search window driven as a user drives it: each criteria dialog's OK and Cancel,
// the row boxes and their ticks, an added catalogue searched beside the current one, rows of
// another catalogue never opened nor handed to the item commands, sorting by value, and a search
// that cannot be doubled or closed while it runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/search/SearchText.h"
#include "app/search/ui/frmS_Dialogs.h"
#include "app/search/ui/frmSearch.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"
#include "support/Modal.h"
#include "support/PinnedLocale.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;
using klvtest::WhenShown;

namespace {

// Each test gets two databases whose items share the IDs 1, 9 and 10 and differ in their names. An
// ID alone therefore cannot tell which catalogue a row came from, and a mix-up shows in the listed
// names.
class AdvancedSearchWindow : public klvtest::DbFixture {
protected:
    // The base fixture comes first, since the databases are made with its help. `mine` is made
    // current before the window is built, so the window starts with a current database; `other`
    // stays outside until a test adds it.
    void SetUp() override {
        DbFixture::SetUp();
        mine = makeDatabase(QStringLiteral("mine.klv"));
        other = makeDatabase(QStringLiteral("other.klv"));
        fill(mine, "mine");
        fill(other, "other");
        makeCurrent(mine);
        window = std::make_unique<frmSearch>(nullptr);
        window->show();
    }
    // The window goes before the base fixture is taken down, so it does not outlive the databases
    // and the prompt it works with.
    void TearDown() override {
        window.reset();
        DbFixture::TearDown();
    }

    // Item 9 has the later date and item 10 the earlier one, so sorting by date and sorting by ID
    // give opposite orders. Item 9 alone carries a label and a volume name, which lets the media
    // tests pick out one item per catalogue. The tag in each name and label tells the catalogues
    // apart.
    void fill(const QString& file, const char* tag) {
        dao::DatabasePtr db = rawOpen(file);
        addObject(db, 1, QStringLiteral("%1 cabinet").arg(QLatin1String(tag)), QVariant(), "Cabinet");
        addObject(db, 9, QStringLiteral("bill %1 nine").arg(QLatin1String(tag)), "C\\", "Electronic Files",
                  {{"Type", ".pdf"},
                   {"FilePath", "nine.pdf"},
                   {"Label", QStringLiteral("Disk %1").arg(QLatin1String(tag))},
                   {"VolName", QStringLiteral("VOL_%1").arg(QLatin1String(tag))},
                   {"Modified", QDateTime(QDate(2024, 5, 2), QTime(9, 0))}});
        addObject(db, 10, QStringLiteral("bill %1 ten").arg(QLatin1String(tag)), "C\\", "Electronic Files",
                  {{"Type", ".pdf"},
                   {"FilePath", "ten.pdf"},
                   {"Modified", QDateTime(QDate(2023, 12, 21), QTime(9, 0))}});
        db->Close();
    }

    // Presses the row's button and, once the dialog is up, acts on it.
    template <typename T>
    T* control(const char* name) const {
        // Looks the control up by type and object name at each call, so a renamed control or a
        // changed class shows up here and not as a compile error.
        return Child<T>(*window, name);
    }
    // The action is handed over before the click, because the click opens the dialog and the tests
    // read the row as soon as this returns. `act` runs in between, so its lambda may capture
    // locals by reference. It has to leave through OK or Cancel, or the dialog stays open.
    template <class Dialog>
    void withDialog(const char* button, std::function<void(Dialog*)> act) {
        WhenShown<Dialog>(act);
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // Reads the names from the model in its present order, so the same helper checks both which
    // rows were found and how they are sorted.
    QStringList listed() const {
        QStringList names;
        for (int r = 0; r < window->rows().rowCount(); ++r) names << window->rows().at(r).name;
        return names;
    }

    void selectAll() { control<QTreeView>("ListView1")->selectAll(); }

    // File names as makeDatabase returned them, later compared with what the window shows as
    // paths.
    QString mine, other;
    std::unique_ptr<frmSearch> window;
};

// The row's text is a joined summary: name, type and two empty entries give "a, {b}, Notes, , ".
// The criterion is taken from the separate entries, since splitting that text at its commas would
// cut the name "a, {b}" in two.
TEST_F(AdvancedSearchWindow, NameDialogOkCancelAndCommasInNames) {
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("a, {b}");
        Child<QComboBox>(*d, "cbType")->setCurrentText("Notes");
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Name")->text(), "a, {b}, Notes, , ");
    EXPECT_TRUE(control<QCheckBox>("Check1")->isChecked());
    ASSERT_TRUE(window->criteria().name);
    EXPECT_EQ(window->criteria().name->name, "a, {b}");
    EXPECT_EQ(window->criteria().name->type, "Notes");

    // Cancel keeps the row; the next opening shows the entries of the last OK.
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        EXPECT_EQ(Child<QLineEdit>(*d, "txt_name")->text(), "a, {b}");
        Child<QLineEdit>(*d, "txt_name")->setText("changed");
        Child<QPushButton>(*d, "Command2")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Name")->text(), "a, {b}, Notes, , ");

    // Enter in the name box is OK; nothing entered empties and unticks the row.
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->clear();
        // The type has to go as well, because a type without a name is a criterion of its own, as
        // the sorting test uses it.
        Child<QComboBox>(*d, "cbType")->setCurrentIndex(-1);
        QTest::keyClick(Child<QLineEdit>(*d, "txt_name"), Qt::Key_Return);
    });
    EXPECT_EQ(control<QLineEdit>("txt_Name")->text(), "");
    EXPECT_FALSE(control<QCheckBox>("Check1")->isChecked());
    // An emptied row yields no name criterion at all, not one with empty fields.
    EXPECT_FALSE(window->criteria().name);
}

// What the user types first goes into the dialog's box, at every opening; Tab goes through the
// dialog's controls before it reaches OK and Cancel.
TEST_F(AdvancedSearchWindow, EveryCriteriaDialogOpensWithTheFocusInItsBox) {
    // Pairs each row's button with the control that should have the focus. The status dialog has
    // no text box to start in, so its first tick box takes that part.
    const struct {
        const char* button;
        const char* box;
    } dialogs[] = {{"Command1", "txt_name"},
                   {"Command2", "DTPickerStartDate"},
                   {"Command3", "Text1"},
                   {"Command4", "Text1"},
                   {"Command5", "Checkstatus(0)"}};
    // The focus chain is a ring that starts and ends at the dialog itself, which is where the walk
    // stops. It also holds labels, frames and hidden or disabled controls, so only those that Tab
    // can really reach are kept.
    const auto tabOrder = [](QWidget* d) {
        QStringList names;
        for (QWidget* w = d->nextInFocusChain(); w != d; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(d) && w->isEnabled())
                names << w->objectName();
        }
        return names;
    };
    for (const auto& k : dialogs) {
        // Two openings are needed: the first checks the initial focus, and the second checks that
        // focus left on Cancel does not carry over.
        for (int opening = 0; opening < 2; ++opening) {
            withDialog<QDialog>(k.button, [&](QDialog* d) {
                // A focus widget exists only in an active window, so the check has to wait until
                // the window system has activated the dialog.
                ASSERT_TRUE(QTest::qWaitForWindowActive(d));
                EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*d, k.box)) << k.box << " " << opening;
                const QStringList order = tabOrder(d);
                EXPECT_EQ(order.mid(order.size() - 2), (QStringList{"Command1", "Command2"})) << k.button;
                // Leaves with the focus on Cancel; the next opening puts it back in the box.
                Child<QPushButton>(*d, "Command2")->setFocus();
                Child<QPushButton>(*d, "Command2")->click();
            });
        }
    }
}

// With the clock fixed at 1 May 2024, 16:30, the dialog proposes 1 May to 2 May. The time of day
// plays no part in the criterion, which holds plain dates.
TEST_F(AdvancedSearchWindow, DateDialogOkGivesWholeDaysAndCancelStartsAfresh) {
    // Short dates depend on the locale, and the expected text is built with FormatShortDate too.
    // Pinning it for the whole test keeps both sides in one format.
    klvtest::PinnedLocale en;
    ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(16, 30)));
    withDialog<frmS_Date>("Command2", [](frmS_Date* d) {
        Child<QRadioButton>(*d, "OpBnRegisteredOn")->setChecked(true);
        EXPECT_EQ(Child<QGroupBox>(*d, "Frame1")->title(), "RegisteredOn");
        Child<QPushButton>(*d, "Command1")->click();
    });
    const QString range = "RegisteredOn >= " + FormatShortDate(QDate(2024, 5, 1)) +
                          " AND RegisteredOn <= " + FormatShortDate(QDate(2024, 5, 2));
    EXPECT_EQ(control<QLineEdit>("txt_Date")->text(), range);
    EXPECT_TRUE(control<QCheckBox>("Check2")->isChecked());
    ASSERT_TRUE(window->criteria().date);
    EXPECT_EQ(window->criteria().date->from, QDate(2024, 5, 1));
    EXPECT_EQ(window->criteria().date->to, QDate(2024, 5, 2));

    // An end before the start is refused with a message and the dialog stays.
    prompt.answer(MsgResult::OK);
    withDialog<frmS_Date>("Command2", [](frmS_Date* d) {
        Child<QDateEdit>(*d, "DTPickerEndDate")->setDate(QDate(2024, 4, 1));
        Child<QPushButton>(*d, "Command1")->click();
        // The refused OK leaves the dialog open, so Cancel has to be pressed as well to end it.
        // The row still shows the range of the earlier OK afterwards.
        EXPECT_TRUE(d->isVisible());
        Child<QPushButton>(*d, "Command2")->click();
    });
    EXPECT_EQ(prompt.messageTexts(), QStringList{"The end date is before the start date."});
    EXPECT_EQ(control<QLineEdit>("txt_Date")->text(), range);
    // This dialog does not remember its last OK, unlike the name dialog. It opens with Modified
    // chosen and 2 May as the end, so neither RegisteredOn nor the refused 1 April is left.
    withDialog<frmS_Date>("Command2", [](frmS_Date* d) {
        EXPECT_TRUE(Child<QRadioButton>(*d, "OpBnModified")->isChecked());
        EXPECT_EQ(Child<QDateEdit>(*d, "DTPickerEndDate")->date(), QDate(2024, 5, 2));
        Child<QPushButton>(*d, "Command2")->click();
    });

    // Unticking the row empties it and leaves the date out.
    control<QCheckBox>("Check2")->click();
    EXPECT_EQ(control<QLineEdit>("txt_Date")->text(), "");
    EXPECT_FALSE(window->criteria().date);
}

// Each status row has its own tick and operator. Archived is given NOT, while Published keeps the
// AND it starts with, which makes "NOT Archived AND Published ". The blank at the end belongs to
// the text and is compared too.
TEST_F(AdvancedSearchWindow, StatusCancelPutsBackWhatTheLastOkLeft) {
    withDialog<frmS_status>("Command5", [](frmS_status* d) {
        Child<QCheckBox>(*d, "Checkstatus(1)")->setChecked(true);
        Child<QComboBox>(*d, "Combo2")->setCurrentText("NOT");
        Child<QCheckBox>(*d, "Checkstatus(3)")->setChecked(true);
        EXPECT_EQ(Child<QLineEdit>(*d, "txtStatus")->text(), "NOT Archived AND Published ");
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_status")->text(), "NOT Archived AND Published ");
    EXPECT_TRUE(control<QCheckBox>("Check7")->isChecked());

    withDialog<frmS_status>("Command5", [](frmS_status* d) {
        Child<QCheckBox>(*d, "Checkstatus(3)")->setChecked(false);
        Child<QCheckBox>(*d, "Checkstatus(0)")->setChecked(true);
        Child<QComboBox>(*d, "Combo2")->setCurrentText("OR");
        Child<QPushButton>(*d, "Command2")->click();
        // The controls are read after Cancel was pressed, while the dialog object still exists.
        // This shows that Cancel itself restores them, without waiting for the next opening.
        EXPECT_TRUE(Child<QCheckBox>(*d, "Checkstatus(3)")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(*d, "Checkstatus(0)")->isChecked());
        EXPECT_EQ(Child<QComboBox>(*d, "Combo2")->currentText(), "NOT");
    });
    // The criterion must come from the last OK as well. It is indexed by status, and rows that
    // were not ticked are present with `ticked` false.
    ASSERT_TRUE(window->criteria().status);
    const StatusCriterion rows = *window->criteria().status;
    EXPECT_TRUE(rows[Archived].ticked);
    EXPECT_EQ(rows[Archived].op, SearchOperator::Not);
    EXPECT_TRUE(rows[Published].ticked);
    EXPECT_FALSE(rows[Migrated].ticked);

    // Unticking an OK'd row and OK empties the status row.
    withDialog<frmS_status>("Command5", [](frmS_status* d) {
        Child<QCheckBox>(*d, "Checkstatus(1)")->setChecked(false);
        Child<QCheckBox>(*d, "Checkstatus(3)")->setChecked(false);
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_status")->text(), "");
    EXPECT_FALSE(control<QCheckBox>("Check7")->isChecked());
    // With no status ticked the whole criterion is absent, so the search is not given a set of
    // unticked rows.
    EXPECT_FALSE(window->criteria().status);
}

TEST_F(AdvancedSearchWindow, KeywordsAndDescriptionDialogs) {
    // `chooseKeywords` stands in for the picker: it returns the chosen text, or no value when the
    // picker is cancelled. That differs from an empty text, which would be a choice. It is set
    // before each press of Command3, which calls it.
    withDialog<frmS_Keywords>("Command3", [](frmS_Keywords* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("typed");
        // A cancelled picker leaves the box as it was; an OK'd one replaces it.
        d->chooseKeywords = [](QWidget*) { return std::optional<QString>(); };
        Child<QPushButton>(*d, "Command3")->click();
        EXPECT_EQ(Child<QPlainTextEdit>(*d, "Text1")->toPlainText(), "typed");
        d->chooseKeywords = [](QWidget*) { return std::optional<QString>("red AND car"); };
        Child<QPushButton>(*d, "Command3")->click();
        EXPECT_EQ(Child<QPlainTextEdit>(*d, "Text1")->toPlainText(), "red AND car");
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Keywords")->text(), "red AND car");
    EXPECT_TRUE(control<QCheckBox>("Check3")->isChecked());
    EXPECT_EQ(window->criteria().keywords, "red AND car");

    // Surrounding blanks are removed on OK, so "  invoice  " arrives as "invoice". Text made of
    // blanks alone is then empty and unticks the row, but only through OK: the same blanks
    // followed by Cancel change nothing.
    withDialog<frmS_comments>("Command4", [](frmS_comments* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("  invoice  ");
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Comments")->text(), "invoice");
    withDialog<frmS_comments>("Command4", [](frmS_comments* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("   ");
        Child<QPushButton>(*d, "Command2")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Comments")->text(), "invoice");
    withDialog<frmS_comments>("Command4", [](frmS_comments* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("   ");
        Child<QPushButton>(*d, "Command1")->click();
    });
    EXPECT_EQ(control<QLineEdit>("txt_Comments")->text(), "");
    EXPECT_FALSE(control<QCheckBox>("Check4")->isChecked());

    // Unticking the keyword row leaves the keywords out, whatever else is set.
    control<QCheckBox>("Check3")->click();
    EXPECT_EQ(control<QLineEdit>("txt_Keywords")->text(), "");
    EXPECT_EQ(window->criteria().keywords, "");
}

// The answer for the file dialog is queued before the button is pressed, because the dialog asks
// for it during the click. The path that comes back fills the box and ticks its row.
TEST_F(AdvancedSearchWindow, SearchesAnAddedCatalogueButActsOnlyOnTheCurrentOnesRows) {
    prompt.answerFile(other);
    control<QPushButton>("Command8")->click();
    EXPECT_EQ(control<QLineEdit>("txtExDB")->text(), other);
    EXPECT_TRUE(control<QCheckBox>("Check8")->isChecked());

    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("bill*");
        Child<QPushButton>(*d, "Command1")->click();
    });
    control<QPushButton>("Command9")->click();
    // Added catalogues are searched before the current one, and within each the items come by ID.
    // The cabinets stay out because their names do not begin with "bill".
    EXPECT_EQ(listed(),
              (QStringList{"bill other nine", "bill other ten", "bill mine nine", "bill mine ten"}));
    EXPECT_TRUE(control<QTreeView>("ListView1")->isVisible());

    // The item commands and the pop-up see only rows of the current database.
    selectAll();
    // All four rows are selected, yet two IDs come back. Without the filter the list would be 9,
    // 10, 9, 10, and a command would act twice on items of the current database.
    QList<qint32> ids;
    for (const ListRow& r : window->selectedListRows()) ids << r.objectId;
    EXPECT_EQ(ids, (QList<qint32>{9, 10}));
    int popups = 0;
    QObject::connect(window.get(), &frmSearch::popupRequested, [&] { ++popups; });
    // Row 0 belongs to the other catalogue. It is made the current row and the sole selected one,
    // so the pop-up has nothing from the current database to offer.
    control<QTreeView>("ListView1")->setCurrentIndex(window->rows().index(0, 0));
    control<QTreeView>("ListView1")
        ->selectionModel()
        ->select(window->rows().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Emitting the signal takes the place of a right click near the top left corner of the list.
    // No pop-up is requested, and the foreign row also loses its selection.
    emit control<QTreeView>("ListView1")->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(popups, 0);
    EXPECT_TRUE(control<QTreeView>("ListView1")->selectionModel()->selectedRows().isEmpty());

    // A row of the other catalogue opens nothing and says where it is.
    prompt.answer(MsgResult::OK);
    // Row 1 is "bill other ten". Its ID 10 exists in the current database too, so opening by ID
    // alone would bring up the wrong item; the message names the item and the path instead.
    control<QTreeView>("ListView1")->setCurrentIndex(window->rows().index(1, 0));
    QTest::keyClick(control<QTreeView>("ListView1"), Qt::Key_Return);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts()[0], "bill other ten\r\nThis item is in the database " + other +
                                            ". Open that database to work with it.");

    // Item news of the current database reach its rows only: a renamed item is read again, a
    // deleted one leaves the list; the other catalogue's rows with the same IDs stay as they were.
    {
        // The database is changed before the news goes out, because a changed item is read again
        // when the news arrives. The inner block lets go of this connection first.
        dao::DatabasePtr db = OpenKlvDatabase(mine);
        db->Execute("UPDATE Object SET ObjectName = 'bill mine renamed' WHERE ObjectID = 9");
        db->Execute("DELETE FROM Object WHERE ObjectID = 10");
    }
    // The news carry IDs and no catalogue, and both IDs occur twice in the list. Only the last two
    // rows may react: one gets its new name, the other disappears.
    AnnounceObjects({9}, ItemChange::Changed);
    AnnounceObjects({10}, ItemChange::Removed);
    EXPECT_EQ(listed(), (QStringList{"bill other nine", "bill other ten", "bill mine renamed"}));

    // Unticking the row drops the added catalogue: the next search covers the current one only.
    control<QCheckBox>("Check8")->click();
    EXPECT_EQ(control<QLineEdit>("txtExDB")->text(), "");
    EXPECT_TRUE(window->databases().isEmpty());
    // The list still held the other catalogue's rows from the search before. A new search replaces
    // them, which leaves the one remaining item of the current database.
    control<QPushButton>("Command9")->click();
    EXPECT_EQ(listed(), (QStringList{"bill mine renamed"}));
}

// The two media buttons collect labels and volume names from each catalogue in search order, and
// the first one found becomes the row's text. Here that is "Disk other", as the added catalogue
// comes first.
TEST_F(AdvancedSearchWindow, MediaListsReadEveryCatalogueAndTheRowsFollowTheirText) {
    // The comma key in the catalogue box adds one as the button does.
    prompt.answerFile(other);
    // The key works as a command and is not typed into the box; the queued file answer is used up
    // just as it is by the button.
    QTest::keyClick(control<QLineEdit>("txtExDB"), Qt::Key_Comma);
    EXPECT_EQ(window->databases().addedPaths(), QStringList{other});

    control<QPushButton>("Command7")->click();  // Media Label
    QStringList labels;
    for (int i = 0; i < control<QComboBox>("VolLabels")->count(); ++i)
        labels << control<QComboBox>("VolLabels")->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Disk other", "Disk mine"}));
    EXPECT_EQ(control<QComboBox>("VolLabels")->currentText(), "Disk other");
    EXPECT_TRUE(control<QCheckBox>("Check5")->isChecked());
    control<QPushButton>("Command6")->click();  // Volume Name
    EXPECT_EQ(control<QComboBox>("VolNames")->currentText(), "VOL_other");
    EXPECT_EQ(window->criteria().label, std::optional<QString>("Disk other"));
    // Reading the lists opens the other catalogue, but the current database must still be `mine`
    // afterwards, because the rest of the program works on that path.
    EXPECT_EQ(dbstate().CurrentDbPath, mine);

    // Unticked, the label keeps its text but is left out; typing ticks it again.
    control<QCheckBox>("Check5")->click();
    // Unlike the text rows, this one keeps its text when it is unticked. The tick therefore
    // decides whether the label takes part, and the text by itself does not.
    EXPECT_EQ(control<QComboBox>("VolLabels")->currentText(), "Disk other");
    EXPECT_FALSE(window->criteria().label);
    control<QComboBox>("VolLabels")->setEditText("Disk mine");
    EXPECT_TRUE(control<QCheckBox>("Check5")->isChecked());
    // Combo5 joins the label with the volume name. "Disk mine" is found in one catalogue and
    // "VOL_other" in the other, so no item has both and AND would find nothing.
    control<QComboBox>("Combo5")->setCurrentText("OR");
    control<QPushButton>("Command9")->click();
    // Disk mine OR VOL_other: the one item of each catalogue on those media.
    EXPECT_EQ(listed(), (QStringList{"bill other nine", "bill mine nine"}));
}

// Choosing a type without a name is enough for a search, and it leaves the cabinet out. The two
// remaining items differ in date and ID in opposite ways, so each order can be told from the
// other.
TEST_F(AdvancedSearchWindow, SortsDatesAndIdsByValueAndTurnsTheOrderRound) {
    klvtest::PinnedLocale en;
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QComboBox>(*d, "cbType")->setCurrentText("Electronic Files");
        Child<QPushButton>(*d, "Command1")->click();
    });
    control<QPushButton>("Command9")->click();
    QHeaderView* header = control<QTreeView>("ListView1")->header();
    // Calling the header's signal has the effect of a click on the column title. The first one
    // sorts upwards, so 21 December 2023 comes before 2 May 2024; the second one on the same
    // column turns that round.
    header->sectionClicked(frmSearch::Col::Date);
    EXPECT_EQ(listed(), (QStringList{"bill mine ten", "bill mine nine"}));
    header->sectionClicked(frmSearch::Col::Date);
    EXPECT_EQ(listed(), (QStringList{"bill mine nine", "bill mine ten"}));
    // Another column keeps the direction: descending IDs, 10 before 9.
    header->sectionClicked(frmSearch::Col::ID);
    EXPECT_EQ(listed(), (QStringList{"bill mine ten", "bill mine nine"}));
}

// A search that finds nothing has to say so, while a search without any criterion stays silent.
// The count of messages at the end tells the two apart.
TEST_F(AdvancedSearchWindow, NoMatchSaysSoAndClearingStartsAfresh) {
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("zebra");
        Child<QPushButton>(*d, "Command1")->click();
    });
    control<QComboBox>("Combo1")->setCurrentText("OR");
    prompt.answer(MsgResult::OK);
    control<QPushButton>("Command9")->click();
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No items found."});

    control<QPushButton>("Command10")->click();
    EXPECT_EQ(control<QLineEdit>("txt_Name")->text(), "");
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), -1);
    // The list is hidden after clearing, and the name dialog has forgotten "zebra". Without Clear
    // Search it would show the entries of its last OK again.
    EXPECT_FALSE(control<QTreeView>("ListView1")->isVisible());
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        EXPECT_EQ(Child<QLineEdit>(*d, "txt_name")->text(), "");
        Child<QPushButton>(*d, "Command2")->click();
    });
    // No criterion: nothing runs and nothing is said.
    control<QPushButton>("Command9")->click();
    // Still the one message from before: the second press neither searched nor reported.
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

// Every row set, then Clear Search: every row empty and unticked, every operator unchosen, no
// added catalogue, and every criteria dialog opens with its loading defaults.
TEST_F(AdvancedSearchWindow, ClearSearchEmptiesEveryRowAndEveryDialogStartsAfresh) {
    // OK has the same object name in each criteria dialog, so one helper on the common base class
    // serves them all.
    const auto ok = [](QDialog* d) { Child<QPushButton>(*d, "Command1")->click(); };
    withDialog<frmS_name>("Command1", [&](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("bill*");
        ok(d);
    });
    withDialog<frmS_Date>("Command2", [&](frmS_Date* d) {
        Child<QRadioButton>(*d, "OpBnLastAccessed")->setChecked(true);
        ok(d);
    });
    withDialog<frmS_Keywords>("Command3", [&](frmS_Keywords* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("tax");
        ok(d);
    });
    withDialog<frmS_comments>("Command4", [&](frmS_comments* d) {
        Child<QPlainTextEdit>(*d, "Text1")->setPlainText("invoice");
        ok(d);
    });
    withDialog<frmS_status>("Command5", [&](frmS_status* d) {
        Child<QCheckBox>(*d, "Checkstatus(1)")->setChecked(true);
        ok(d);
    });
    // The media buttons are pressed before the second catalogue is added, so their lists come from
    // the current database alone. A single press fills the row and ticks it.
    control<QPushButton>("Command6")->click();
    control<QPushButton>("Command7")->click();
    prompt.answerFile(other);
    control<QPushButton>("Command8")->click();
    // Five operators stand between the criteria and eight tick boxes in front of the rows; their
    // object names are numbered from 1, so both loops build the names.
    for (int i = 1; i <= 5; ++i)
        control<QComboBox>(QStringLiteral("Combo%1").arg(i).toLatin1())->setCurrentText("OR");
    // Makes sure that each row is really set first. A row that was empty from the start would pass
    // the checks after clearing without proving anything.
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(control<QCheckBox>(QStringLiteral("Check%1").arg(i).toLatin1())->isChecked()) << i;

    control<QPushButton>("Command10")->click();
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(control<QCheckBox>(QStringLiteral("Check%1").arg(i).toLatin1())->isChecked()) << i;
    for (const char* box : {"txt_Name", "txt_Date", "txt_Keywords", "txt_Comments", "txt_status", "txtExDB"})
        EXPECT_EQ(control<QLineEdit>(box)->text(), "") << box;
    // For the media rows an empty text is not enough: the entries that were read must go too, or
    // names from a dropped catalogue could still be picked.
    for (const char* box : {"VolLabels", "VolNames"}) {
        EXPECT_EQ(control<QComboBox>(box)->currentText(), "") << box;
        EXPECT_EQ(control<QComboBox>(box)->count(), 0) << box;
    }
    // Index -1 means that no operator is chosen, which differs from having the first one of the
    // list selected.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo%1").arg(i).toLatin1())->currentIndex(), -1) << i;
    EXPECT_TRUE(window->databases().isEmpty());
    // One copy of the criteria is taken and each part checked: the optional ones must hold no
    // value, and the two texts must be empty. This is what the next search would work with.
    const AdvancedCriteria c = window->criteria();
    EXPECT_FALSE(c.name || c.date || c.label || c.volName || c.status);
    EXPECT_TRUE(c.keywords.isEmpty() && c.description.isEmpty());

    const auto cancel = [](QDialog* d) { Child<QPushButton>(*d, "Command2")->click(); };
    withDialog<frmS_name>("Command1", [&](frmS_name* d) {
        EXPECT_EQ(Child<QLineEdit>(*d, "txt_name")->text(), "");
        cancel(d);
    });
    withDialog<frmS_Date>("Command2", [&](frmS_Date* d) {
        EXPECT_TRUE(Child<QRadioButton>(*d, "OpBnModified")->isChecked());
        cancel(d);
    });
    // Both dialogs name their box "Text1", so one loop covers them through the common base class.
    // The window is still on the screen and a plain click() opens each dialog.
    for (const char* button : {"Command3", "Command4"}) {
        WhenShown<QDialog>([&](QDialog* d) {
            EXPECT_EQ(Child<QPlainTextEdit>(*d, "Text1")->toPlainText(), "") << button;
            cancel(d);
        });
        control<QPushButton>(button)->click();
    }
    // Both the tick and the summary line inside the dialog have to be reset, since they are
    // separate controls and could disagree.
    withDialog<frmS_status>("Command5", [&](frmS_status* d) {
        EXPECT_FALSE(Child<QCheckBox>(*d, "Checkstatus(1)")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(*d, "txtStatus")->text(), "");
        cancel(d);
    });
}

// The list shown and hidden again by Clear Search: every control stays where it was, and the
// window takes back its height.
TEST_F(AdvancedSearchWindow, ClearSearchLeavesEveryControlWhereItWas) {
    // Controls from the first and the last row and the two search buttons, so a shift at either
    // end of the form is noticed.
    const char* names[] = {"Check1",   "Command1",  "txt_Name", "Combo1",
                           "Command9", "Command10", "Check8",   "txtExDB"};
    // Positions are taken relative to the window, so a control that sits in a frame or panel is
    // also seen to move when its parent moves. The name is part of each entry, which makes a
    // failure readable.
    const auto places = [&] {
        QStringList at;
        for (const char* n : names) {
            const QPoint p = control<QWidget>(n)->mapTo(window.get(), QPoint(0, 0));
            at << QStringLiteral("%1 %2,%3").arg(QLatin1String(n)).arg(p.x()).arg(p.y());
        }
        return at;
    };
    // Taken before the list has appeared for the first time; both later states are compared with
    // these values.
    const QStringList before = places();
    const int height = window->height();
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("bill*");
        Child<QPushButton>(*d, "Command1")->click();
    });
    control<QPushButton>("Command9")->click();
    ASSERT_TRUE(control<QTreeView>("ListView1")->isVisible());
    // The list gets its room from extra window height, and the controls above it keep their
    // places.
    EXPECT_EQ(places(), before);
    EXPECT_GT(window->height(), height);

    control<QPushButton>("Command10")->click();
    // Layout and resize requests may still be queued after the click. They have to be handled
    // before the positions and the height are read, or the old state could be measured.
    QCoreApplication::processEvents();
    EXPECT_FALSE(control<QTreeView>("ListView1")->isVisible());
    EXPECT_EQ(places(), before);
    EXPECT_EQ(window->height(), height);
}

// 0xDE00 is the second half of a surrogate pair, and here it stands without its first half, so the
// text is not valid Unicode. The search is refused as a whole, with a message, and the list stays
// empty and hidden.
TEST_F(AdvancedSearchWindow, HalfASurrogatePairIsRefusedNeverMatchedAsAWildcard) {
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText(QStringLiteral("bill") + QChar(0xDE00));
        Child<QPushButton>(*d, "Command1")->click();
    });
    prompt.answer(MsgResult::OK);
    control<QPushButton>("Command9")->click();
    expectMessages({QString::fromLatin1(kUnsearchableText)});
    EXPECT_EQ(window->rows().rowCount(), 0);
    EXPECT_FALSE(control<QTreeView>("ListView1")->isVisible());
}

// The timer is set before the click, because the click returns after the search has finished. Its
// action can run only if the search lets events through, so it acts as a user who keeps pressing
// while the search is under way.
TEST_F(AdvancedSearchWindow, NoSecondSearchAndNoClosingWhileOneRuns) {
    withDialog<frmS_name>("Command1", [](frmS_name* d) {
        Child<QLineEdit>(*d, "txt_name")->setText("bill*");
        Child<QPushButton>(*d, "Command1")->click();
    });
    bool tried = false;
    QTimer::singleShot(0, window.get(), [&] {
        tried = true;
        EXPECT_TRUE(AdvancedSearchRunning());
        // While the search runs, closing is refused and the window stays visible. Escape is tried
        // separately, since a dialog handles that key on a path of its own.
        window->close();
        EXPECT_TRUE(window->isVisible());
        control<QPushButton>("Command9")->click();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
    });
    control<QPushButton>("Command9")->click();
    // Without this check the test would pass even if the timer had not fired during the search and
    // nothing had been tried.
    EXPECT_TRUE(tried);
    // Each item is listed once, so the press in the middle neither started a second search nor
    // added its rows to the first.
    EXPECT_EQ(listed(), (QStringList{"bill mine nine", "bill mine ten"}));
    // The refusal ends with the search: the same call now closes the window.
    window->close();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
