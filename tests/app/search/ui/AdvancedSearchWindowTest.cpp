// The advanced search window driven as a user drives it: each criteria dialog's OK and Cancel,
// the row boxes and their ticks, an added catalogue searched beside the current one, rows of
// another catalogue never opened nor handed to the item commands, sorting by value, and a search
// that cannot be doubled or closed while it runs.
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

using namespace klv;
using klvtest::WhenShown;

namespace {

class AdvancedSearchWindow : public klvtest::DbFixture {
protected:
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
    void TearDown() override {
        window.reset();
        DbFixture::TearDown();
    }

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
    template <class Dialog>
    void withDialog(int button, std::function<void(Dialog*)> act) {
        WhenShown<Dialog>(act);
        QTest::mouseClick(window->Command[button], Qt::LeftButton);
    }

    QStringList listed() const {
        QStringList names;
        for (int r = 0; r < window->rows().rowCount(); ++r) names << window->rows().at(r).name;
        return names;
    }

    void selectAll() { window->ListView1->selectAll(); }

    QString mine, other;
    std::unique_ptr<frmSearch> window;
};

TEST_F(AdvancedSearchWindow, NameDialogOkCancelAndCommasInNames) {
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->setText("a, {b}");
        d->cbType->setCurrentText("Notes");
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_Name->text(), "a, {b}, Notes, , ");
    EXPECT_TRUE(window->Check[0]->isChecked());
    ASSERT_TRUE(window->criteria().name);
    EXPECT_EQ(window->criteria().name->name, "a, {b}");
    EXPECT_EQ(window->criteria().name->type, "Notes");

    // Cancel keeps the row; the next opening shows the entries of the last OK.
    withDialog<frmS_name>(0, [](frmS_name* d) {
        EXPECT_EQ(d->txt_name->text(), "a, {b}");
        d->txt_name->setText("changed");
        d->Command2->click();
    });
    EXPECT_EQ(window->txt_Name->text(), "a, {b}, Notes, , ");

    // Enter in the name box is OK; nothing entered empties and unticks the row.
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->clear();
        d->cbType->setCurrentIndex(-1);
        QTest::keyClick(d->txt_name, Qt::Key_Return);
    });
    EXPECT_EQ(window->txt_Name->text(), "");
    EXPECT_FALSE(window->Check[0]->isChecked());
    EXPECT_FALSE(window->criteria().name);
}

TEST_F(AdvancedSearchWindow, DateDialogOkGivesWholeDaysAndCancelStartsAfresh) {
    klvtest::PinnedLocale en;
    ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(16, 30)));
    withDialog<frmS_Date>(1, [](frmS_Date* d) {
        d->OpBnRegisteredOn->setChecked(true);
        EXPECT_EQ(d->Frame1->title(), "RegisteredOn");
        d->Command1->click();
    });
    const QString range = "RegisteredOn >= " + FormatShortDate(QDate(2024, 5, 1)) +
                          " AND RegisteredOn <= " + FormatShortDate(QDate(2024, 5, 2));
    EXPECT_EQ(window->txt_Date->text(), range);
    EXPECT_TRUE(window->Check[1]->isChecked());
    ASSERT_TRUE(window->criteria().date);
    EXPECT_EQ(window->criteria().date->from, QDate(2024, 5, 1));
    EXPECT_EQ(window->criteria().date->to, QDate(2024, 5, 2));

    // An end before the start is refused with a message and the dialog stays.
    prompt.answer(MsgResult::OK);
    withDialog<frmS_Date>(1, [](frmS_Date* d) {
        d->DTPickerEndDate->setDate(QDate(2024, 4, 1));
        d->Command1->click();
        EXPECT_TRUE(d->isVisible());
        d->Command2->click();
    });
    EXPECT_EQ(prompt.messageTexts(), QStringList{"The end date is before the start date."});
    EXPECT_EQ(window->txt_Date->text(), range);
    withDialog<frmS_Date>(1, [](frmS_Date* d) {
        EXPECT_TRUE(d->OpBnModified->isChecked());
        EXPECT_EQ(d->DTPickerEndDate->date(), QDate(2024, 5, 2));
        d->Command2->click();
    });

    // Unticking the row empties it and leaves the date out.
    window->Check[1]->click();
    EXPECT_EQ(window->txt_Date->text(), "");
    EXPECT_FALSE(window->criteria().date);
}

TEST_F(AdvancedSearchWindow, StatusCancelPutsBackWhatTheLastOkLeft) {
    withDialog<frmS_status>(4, [](frmS_status* d) {
        d->Checkstatus[Archived]->setChecked(true);
        d->Combo[Archived]->setCurrentText("NOT");
        d->Checkstatus[Published]->setChecked(true);
        EXPECT_EQ(d->txtStatus->text(), "NOT Archived AND Published ");
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_status->text(), "NOT Archived AND Published ");
    EXPECT_TRUE(window->Check[6]->isChecked());

    withDialog<frmS_status>(4, [](frmS_status* d) {
        d->Checkstatus[Published]->setChecked(false);
        d->Checkstatus[Migrated]->setChecked(true);
        d->Combo[Archived]->setCurrentText("OR");
        d->Command2->click();
        EXPECT_TRUE(d->Checkstatus[Published]->isChecked());
        EXPECT_FALSE(d->Checkstatus[Migrated]->isChecked());
        EXPECT_EQ(d->Combo[Archived]->currentText(), "NOT");
    });
    ASSERT_TRUE(window->criteria().status);
    const StatusCriterion rows = *window->criteria().status;
    EXPECT_TRUE(rows[Archived].ticked);
    EXPECT_EQ(rows[Archived].op, SearchOperator::Not);
    EXPECT_TRUE(rows[Published].ticked);
    EXPECT_FALSE(rows[Migrated].ticked);

    // Unticking an OK'd row and OK empties the status row.
    withDialog<frmS_status>(4, [](frmS_status* d) {
        d->Checkstatus[Archived]->setChecked(false);
        d->Checkstatus[Published]->setChecked(false);
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_status->text(), "");
    EXPECT_FALSE(window->Check[6]->isChecked());
    EXPECT_FALSE(window->criteria().status);
}

TEST_F(AdvancedSearchWindow, KeywordsAndDescriptionDialogs) {
    withDialog<frmS_Keywords>(2, [](frmS_Keywords* d) {
        d->Text1->setPlainText("typed");
        // A cancelled picker leaves the box as it was; an OK'd one replaces it.
        d->chooseKeywords = [](QWidget*) { return std::optional<QString>(); };
        d->Command3->click();
        EXPECT_EQ(d->Text1->toPlainText(), "typed");
        d->chooseKeywords = [](QWidget*) { return std::optional<QString>("red AND car"); };
        d->Command3->click();
        EXPECT_EQ(d->Text1->toPlainText(), "red AND car");
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_Keywords->text(), "red AND car");
    EXPECT_TRUE(window->Check[2]->isChecked());
    EXPECT_EQ(window->criteria().keywords, "red AND car");

    withDialog<frmS_comments>(3, [](frmS_comments* d) {
        d->Text1->setPlainText("  invoice  ");
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_Comments->text(), "invoice");
    withDialog<frmS_comments>(3, [](frmS_comments* d) {
        d->Text1->setPlainText("   ");
        d->Command2->click();
    });
    EXPECT_EQ(window->txt_Comments->text(), "invoice");
    withDialog<frmS_comments>(3, [](frmS_comments* d) {
        d->Text1->setPlainText("   ");
        d->Command1->click();
    });
    EXPECT_EQ(window->txt_Comments->text(), "");
    EXPECT_FALSE(window->Check[3]->isChecked());

    // Unticking the keyword row leaves the keywords out, whatever else is set.
    window->Check[2]->click();
    EXPECT_EQ(window->txt_Keywords->text(), "");
    EXPECT_EQ(window->criteria().keywords, "");
}

TEST_F(AdvancedSearchWindow, SearchesAnAddedCatalogueButActsOnlyOnTheCurrentOnesRows) {
    prompt.answerFile(other);
    window->Command[7]->click();
    EXPECT_EQ(window->txtExDB->text(), other);
    EXPECT_TRUE(window->Check[7]->isChecked());

    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->setText("bill*");
        d->Command1->click();
    });
    window->Command[8]->click();
    EXPECT_EQ(listed(),
              (QStringList{"bill other nine", "bill other ten", "bill mine nine", "bill mine ten"}));
    EXPECT_TRUE(window->ListView1->isVisible());

    // The item commands and the pop-up see only rows of the current database.
    selectAll();
    QList<qint32> ids;
    for (const ListRow& r : window->selectedListRows()) ids << r.objectId;
    EXPECT_EQ(ids, (QList<qint32>{9, 10}));
    int popups = 0;
    QObject::connect(window.get(), &frmSearch::popupRequested, [&] { ++popups; });
    window->ListView1->setCurrentIndex(window->rows().index(0, 0));
    window->ListView1->selectionModel()->select(
        window->rows().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window->ListView1->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(popups, 0);
    EXPECT_TRUE(window->ListView1->selectionModel()->selectedRows().isEmpty());

    // A row of the other catalogue opens nothing and says where it is.
    prompt.answer(MsgResult::OK);
    window->ListView1->setCurrentIndex(window->rows().index(1, 0));
    QTest::keyClick(window->ListView1, Qt::Key_Return);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_EQ(prompt.messageTexts()[0], "bill other ten\r\nThis item is in the database " + other +
                                            ". Open that database to work with it.");

    // Item news of the current database reach its rows only: a renamed item is read again, a
    // deleted one leaves the list; the other catalogue's rows with the same IDs stay as they were.
    {
        dao::DatabasePtr db = OpenKlvDatabase(mine);
        db->Execute("UPDATE Object SET ObjectName = 'bill mine renamed' WHERE ObjectID = 9");
        db->Execute("DELETE FROM Object WHERE ObjectID = 10");
    }
    AnnounceObjects({9}, ItemChange::Changed);
    AnnounceObjects({10}, ItemChange::Removed);
    EXPECT_EQ(listed(), (QStringList{"bill other nine", "bill other ten", "bill mine renamed"}));

    // Unticking the row drops the added catalogue: the next search covers the current one only.
    window->Check[7]->click();
    EXPECT_EQ(window->txtExDB->text(), "");
    EXPECT_TRUE(window->databases().isEmpty());
    window->Command[8]->click();
    EXPECT_EQ(listed(), (QStringList{"bill mine renamed"}));
}

TEST_F(AdvancedSearchWindow, MediaListsReadEveryCatalogueAndTheRowsFollowTheirText) {
    // The comma key in the catalogue box adds one as the button does.
    prompt.answerFile(other);
    QTest::keyClick(window->txtExDB, Qt::Key_Comma);
    EXPECT_EQ(window->databases().addedPaths(), QStringList{other});

    window->Command[6]->click();  // Media Label
    QStringList labels;
    for (int i = 0; i < window->VolLabels->count(); ++i) labels << window->VolLabels->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Disk other", "Disk mine"}));
    EXPECT_EQ(window->VolLabels->currentText(), "Disk other");
    EXPECT_TRUE(window->Check[4]->isChecked());
    window->Command[5]->click();  // Volume Name
    EXPECT_EQ(window->VolNames->currentText(), "VOL_other");
    EXPECT_EQ(window->criteria().label, std::optional<QString>("Disk other"));
    EXPECT_EQ(dbstate().CurrentDbPath, mine);

    // Unticked, the label keeps its text but is left out; typing ticks it again.
    window->Check[4]->click();
    EXPECT_EQ(window->VolLabels->currentText(), "Disk other");
    EXPECT_FALSE(window->criteria().label);
    window->VolLabels->setEditText("Disk mine");
    EXPECT_TRUE(window->Check[4]->isChecked());
    window->Combo[4]->setCurrentText("OR");
    window->Command[8]->click();
    // Disk mine OR VOL_other: the one item of each catalogue on those media.
    EXPECT_EQ(listed(), (QStringList{"bill other nine", "bill mine nine"}));
}

TEST_F(AdvancedSearchWindow, SortsDatesAndIdsByValueAndTurnsTheOrderRound) {
    klvtest::PinnedLocale en;
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->cbType->setCurrentText("Electronic Files");
        d->Command1->click();
    });
    window->Command[8]->click();
    QHeaderView* header = window->ListView1->header();
    header->sectionClicked(frmSearch::Col::Date);
    EXPECT_EQ(listed(), (QStringList{"bill mine ten", "bill mine nine"}));
    header->sectionClicked(frmSearch::Col::Date);
    EXPECT_EQ(listed(), (QStringList{"bill mine nine", "bill mine ten"}));
    // Another column keeps the direction: descending IDs, 10 before 9.
    header->sectionClicked(frmSearch::Col::ID);
    EXPECT_EQ(listed(), (QStringList{"bill mine ten", "bill mine nine"}));
}

TEST_F(AdvancedSearchWindow, NoMatchSaysSoAndClearingStartsAfresh) {
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->setText("zebra");
        d->Command1->click();
    });
    window->Combo[0]->setCurrentText("OR");
    prompt.answer(MsgResult::OK);
    window->Command[8]->click();
    EXPECT_EQ(prompt.messageTexts(), QStringList{"No items found."});

    window->Command[9]->click();
    EXPECT_EQ(window->txt_Name->text(), "");
    EXPECT_EQ(window->Combo[0]->currentIndex(), -1);
    EXPECT_FALSE(window->ListView1->isVisible());
    withDialog<frmS_name>(0, [](frmS_name* d) {
        EXPECT_EQ(d->txt_name->text(), "");
        d->Command2->click();
    });
    // No criterion: nothing runs and nothing is said.
    window->Command[8]->click();
    EXPECT_EQ(prompt.messageTexts().size(), 1);
}

TEST_F(AdvancedSearchWindow, HalfASurrogatePairIsRefusedNeverMatchedAsAWildcard) {
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->setText(QStringLiteral("bill") + QChar(0xDE00));
        d->Command1->click();
    });
    prompt.answer(MsgResult::OK);
    window->Command[8]->click();
    expectMessages({QString::fromLatin1(kUnsearchableText)});
    EXPECT_EQ(window->rows().rowCount(), 0);
    EXPECT_FALSE(window->ListView1->isVisible());
}

TEST_F(AdvancedSearchWindow, NoSecondSearchAndNoClosingWhileOneRuns) {
    withDialog<frmS_name>(0, [](frmS_name* d) {
        d->txt_name->setText("bill*");
        d->Command1->click();
    });
    bool tried = false;
    QTimer::singleShot(0, window.get(), [&] {
        tried = true;
        EXPECT_TRUE(AdvancedSearchRunning());
        window->close();
        EXPECT_TRUE(window->isVisible());
        window->Command[8]->click();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
    });
    window->Command[8]->click();
    EXPECT_TRUE(tried);
    EXPECT_EQ(listed(), (QStringList{"bill mine nine", "bill mine ten"}));
    window->close();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
