// The quick search window driven as a user drives it on a small catalogue: each tab, wildcards
// and quotes typed, a location limit in a folder whose name holds pattern characters, the
// keyword picker's OK and Cancel, web search with and without a service, sorting, and rows that
// follow item news; rows the text index offers that their items do not bear out.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ClsKeyword.h"
#include "app/search/SearchIndex.h"
#include "app/search/SearchText.h"
#include "app/search/WebSearch.h"
#include "app/search/ui/frmGetS_Keywords.h"
#include "app/search/ui/frmOptions.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "support/PinnedLocale.h"
#include "support/RecordingLauncher.h"
#include "support/Widgets.h"
#include "tests/app/search/SearchCatalogue.h"

using namespace klv;
using klvtest::Child;

namespace {

// The window's passes that draw it, and in which of them a widget of it was drawn.
class Passes : public QObject {
public:
    Passes(QWidget* window, QWidget* watched) : window_(window), watched_(watched) {
        window->installEventFilter(this);
        watched->installEventFilter(this);
    }
    int count = 0;
    QList<int> drawn;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::UpdateRequest) ++count;
        if (object == watched_ && event->type() == QEvent::Paint) drawn << count;
        return false;
    }

private:
    QWidget* window_;
    QWidget* watched_;
};

class QuickSearchWindow : public klvtest::SearchCatalogue {
protected:
    void SetUp() override {
        SearchCatalogue::SetUp();
        window = std::make_unique<frmOptions>(nullptr);
        window->show();
    }
    void TearDown() override {
        window.reset();
        SearchCatalogue::TearDown();
    }
    // The names listed, in list order.
    QStringList listed() const {
        QStringList names;
        for (int r = 0; r < window->rows().rowCount(); ++r) names << window->rows().at(r).name;
        return names;
    }
    QStringList listedSorted() const {
        QStringList names = listed();
        names.sort();
        return names;
    }
    template <typename T>
    T* control(const char* name) const {
        return klvtest::Child<T>(*window, name);
    }
    template <typename Box>
    void find(int tab, Box* box, const QString& text) {
        control<QTabBar>("TabStrip1")->setCurrentIndex(tab);
        if constexpr (std::is_same_v<Box, QLineEdit>) {
            box->setText(text);
        } else {
            box->setPlainText(text);
        }
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // A search that reads every row of a large catalogue goes on beside the window.
        QElapsedTimer t;
        t.start();
        while (window->searching() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::unique_ptr<frmOptions> window;
};

TEST_F(QuickSearchWindow, OpensOnTheNameTabWithTheListHiddenAndMarksItselfOpen) {
    EXPECT_TRUE(dbstate().OpenWindowFlags & openwindow::QuickSearch);
    EXPECT_EQ(control<QTabBar>("TabStrip1")->currentIndex(), 0);
    EXPECT_FALSE(control<QTreeView>("List1")->isVisible());
    EXPECT_FALSE(control<QCheckBox>("ChkWeb")->isVisible());
    for (const char* c : {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5"})
        EXPECT_EQ(control<QComboBox>(c)->currentText(), QStringLiteral("All"));
    // While open the catalogue keeps the pages searches read; closing gives the memory back.
    const int open = db->CacheKiB();
    EXPECT_GE(open, frmOptions::kPageCacheKiB);
    window.reset();
    EXPECT_FALSE(dbstate().OpenWindowFlags & openwindow::QuickSearch);
    EXPECT_LT(db->CacheKiB(), open);
}

TEST_F(QuickSearchWindow, EachTabListsWhatItsFieldHolds) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("g?s, o'neil"));
    EXPECT_EQ(listedSorted(), (QStringList{"O'Neil letter", "gas bill"}));
    EXPECT_TRUE(control<QTreeView>("List1")->isVisible());

    find(2, control<QPlainTextEdit>("Text2"), QStringLiteral("tax AND bill"));
    EXPECT_EQ(listed(), QStringList{"tax bill 2004"});

    // Rich text is searched by what it shows, not by its font table.
    find(3, control<QPlainTextEdit>("Text3"), QStringLiteral("fonttbl"));
    EXPECT_EQ(listed(), QStringList{});
    find(3, control<QPlainTextEdit>("Text3"), QStringLiteral("weekend"));
    EXPECT_EQ(listed(), QStringList{"O'Neil letter"});

    // The annotation of a deleted item is passed over; an item with two is listed once.
    find(4, control<QPlainTextEdit>("Text7"), QStringLiteral("amount"));
    EXPECT_EQ(listedSorted(), (QStringList{"gas bill", "tax bill 2004"}));

    control<QTabBar>("TabStrip1")->setCurrentIndex(1);
    control<QDateEdit>("DTPickerFromDate")->setDate(QDate(2024, 3, 5));
    control<QTimeEdit>("DTPickerFromTime")->setTime(QTime(0, 0));
    control<QDateEdit>("DTPickerToDate")->setDate(QDate(2024, 3, 6));
    control<QTimeEdit>("DTPickerToTime")->setTime(QTime(12, 0));
    control<QComboBox>("Combo2")->setCurrentText(QStringLiteral("Memo"));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_EQ(listed(), QStringList{"O'Neil letter"});
}

TEST_F(QuickSearchWindow, ManyRowsShowBeforeAllAreFoundFewWhenTheSearchIsDone) {
    db->BeginTrans();
    for (int id = 100; id < 5700; ++id)
        addObject(db, id, QStringLiteral("quince %1").arg(id), "Tax\\", "Memo", {{"Type", "Notes"}});
    db->CommitTrans();
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    QList<int> shown;
    QObject::connect(window.get(), &frmOptions::firstRowsDrawn, [&] { shown << window->rows().rowCount(); });
    find(0, control<QLineEdit>("Text1"), QStringLiteral("quince"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_GT(shown[0], 0);
    EXPECT_LT(shown[0], 5600);
    EXPECT_EQ(window->rows().rowCount(), 5600);
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(listedSorted(), (QStringList{"gas bill", "tax bill 2004"}));
}

// A search's rows are drawn once, in the window's first pass after Find Now: the pass that
// draws the buttons the search disabled and enabled again, not one of their own after the list's
// layout took its turn.
TEST_F(QuickSearchWindow, ASearchsRowsAreDrawnOnceInTheWindowsFirstPass) {
    auto* list = control<QTreeView>("List1");
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    ASSERT_TRUE(list->isVisible());
    Passes passes(window.get(), list->viewport());
    for (const char* word : {"tax", "g?s"}) {
        control<QLineEdit>("Text1")->setText(QString::fromLatin1(word));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        passes.drawn.clear();
        passes.count = 0;
        control<QPushButton>("Command2")->click();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(listed().isEmpty()) << word;
        EXPECT_EQ(passes.drawn, QList<int>{1}) << word;
    }
}

// The first search of a catalogue without its index answers beside the window; the title says
// how far the index built beside the window is, and is the window's own again once the build is
// let go or done.
TEST_F(QuickSearchWindow, TheTitleSaysHowFarTheIndexIsBuilt) {
    db->Execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
        "SELECT i, i, 'Memo', 'note ' || i, 'Tax\\', 'Notes' FROM n"));
    bool ready = false;
    const auto watch =
        QObject::connect(&SearchIndexKeeper::instance(), &SearchIndexKeeper::ready, [&] { ready = true; });
    const auto runUntil = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    const QString building = QStringLiteral("Search - building the index: ");
    for (int round = 0; round < 2; ++round) {
        find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
        EXPECT_EQ(listedSorted(), (QStringList{"gas bill", "tax bill 2004"}));
        if (round == 0) {
            ASSERT_TRUE(runUntil([&] { return window->windowTitle().startsWith(building); }));
            const QString percent = window->windowTitle().mid(building.size());
            EXPECT_TRUE(percent.endsWith(u'%')) << percent.toStdString();
            EXPECT_LT(percent.chopped(1).toInt(), 100) << percent.toStdString();
            // Let go in the middle of the build.
            db.reset();
            CloseCurrentDatabase();
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Search"));
            db = OpenKlvDatabase(file);
            ASSERT_TRUE(db);
        } else {
            ASSERT_TRUE(runUntil([&] { return ready; }));
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Search"));
        }
    }
    QObject::disconnect(watch);
}

TEST_F(QuickSearchWindow, AnEmptyBoxRunsNoSearchButBlanksDo) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    ASSERT_EQ(window->rows().rowCount(), 2);
    find(0, control<QLineEdit>("Text1"), QString());
    EXPECT_EQ(window->rows().rowCount(), 0);
    find(0, control<QLineEdit>("Text1"), QStringLiteral(" "));
    EXPECT_EQ(window->rows().rowCount(), 8);
}

TEST_F(QuickSearchWindow, EnterFindsAndEscapeClosesAlsoAfterClear) {
    control<QLineEdit>("Text1")->setText(QStringLiteral("bill"));
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Return);
    EXPECT_EQ(window->rows().rowCount(), 2);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->rows().rowCount(), 0);
}

// In the keyword and description boxes Enter searches, as in the name box: a line break there
// would stay unseen and find nothing.
TEST_F(QuickSearchWindow, EnterInTheKeywordAndDescriptionBoxesSearches) {
    const struct {
        int tab;
        const char* box;
        const char* text;
        QStringList found;
    } cases[] = {{2, "Text2", "tax AND bill", {"tax bill 2004"}}, {3, "Text3", "weekend", {"O'Neil letter"}}};
    for (const auto& k : cases) {
        for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
            control<QTabBar>("TabStrip1")->setCurrentIndex(k.tab);
            auto* box = control<QPlainTextEdit>(k.box);
            box->setPlainText(QString::fromLatin1(k.text));
            box->moveCursor(QTextCursor::End);
            QTest::keyClick(box, Qt::Key(key));
            EXPECT_EQ(listed(), k.found) << k.box << " " << key;
            EXPECT_EQ(box->toPlainText(), QString::fromLatin1(k.text)) << k.box;
        }
    }
}

// A line break pasted into a box of one line of words separates them, as a blank does; each
// kind of line break finds what the words with a blank between them find.
TEST_F(QuickSearchWindow, ALineBreakPastedIntoAOneLineBoxSeparatesWords) {
    const struct {
        int tab;
        const char* box;
        const char* first;
        const char* second;
        QStringList found;
    } cases[] = {{0, "Text1", "gas", "letter", {"O'Neil letter", "gas bill"}},
                 {2, "Text2", "energy", "tax", {"gas bill", "tax bill 2004"}},
                 {3, "Text3", "weekend", "excellence", {"Bank site", "O'Neil letter"}}};
    for (const auto& c : cases) {
        for (const QString lineBreak : {"\n", "\r\n", "\r", "\u2029"}) {
            SCOPED_TRACE(std::string(c.box) + " " + QString::number(lineBreak.at(0).unicode()).toStdString());
            QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
            control<QTabBar>("TabStrip1")->setCurrentIndex(c.tab);
            QGuiApplication::clipboard()->setText(QLatin1String(c.first) + lineBreak +
                                                  QLatin1String(c.second));
            if (auto* line = window->findChild<QLineEdit*>(QLatin1String(c.box))) line->paste();
            if (auto* lines = window->findChild<QPlainTextEdit*>(QLatin1String(c.box))) lines->paste();
            QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
            EXPECT_EQ(listedSorted(), c.found);
        }
    }
}

TEST_F(QuickSearchWindow, HalfASurrogatePairIsRefusedNeverMatchedAsAWildcard) {
    // Alone, either half would reach the engine as "?", which matches every name of one letter or more.
    const QString high = QStringLiteral("bill") + QChar(0xD83D);
    const QString low = QString(QChar(0xDE00));
    const struct {
        int tab;
        const char* box;
        QString text;
    } cases[] = {
        {0, "Text1", high}, {0, "Text1", low}, {2, "Text2", low}, {3, "Text3", high}, {4, "Text7", low}};
    for (const auto& k : cases) {
        prompt.clear();
        prompt.answer(MsgResult::OK);
        control<QTabBar>("TabStrip1")->setCurrentIndex(k.tab);
        if (auto* line = window->findChild<QLineEdit*>(QLatin1String(k.box))) line->setText(k.text);
        if (auto* lines = window->findChild<QPlainTextEdit*>(QLatin1String(k.box)))
            lines->setPlainText(k.text);
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        expectMessages({QString::fromLatin1(kUnsearchableText)});
        EXPECT_EQ(window->rows().rowCount(), 0) << k.box;
        EXPECT_FALSE(control<QTreeView>("List1")->isVisible()) << k.box;
    }
    // A whole pair is a character like any other: searched, and nothing said.
    prompt.clear();
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill") + QChar(0xD83D) + QChar(0xDE00));
    expectMessages({});
    EXPECT_EQ(window->rows().rowCount(), 0);
}

// Opened (as F3 opens it), the first word typed goes into the Name box; a tab chosen puts the
// focus in its own box.
TEST_F(QuickSearchWindow, TypingGoesIntoTheNameBoxAtOnceAndIntoTheChosenTabsBox) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bill"));
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), QStringLiteral("bill"));
    const struct {
        int tab;
        const char* box;
    } tabs[] = {{2, "Text2"}, {3, "Text3"}, {4, "Text7"}, {1, "DTPickerFromDate"}, {0, "Text1"}};
    for (const auto& k : tabs) {
        control<QTabBar>("TabStrip1")->setCurrentIndex(k.tab);
        EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(k.box)) << k.box;
    }
}

// Opened low on the screen, the window grown for its list stays whole on that screen.
TEST_F(QuickSearchWindow, TheWindowGrownForItsListStaysWholeOnItsScreen) {
    const QRect area = window->screen()->availableGeometry();
    window->move(area.left() + area.width() / 3, area.bottom() - window->frameGeometry().height() - 8);
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    ASSERT_TRUE(control<QTreeView>("List1")->isVisible());
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " at "
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_GT(control<QTreeView>("List1")->height(), 100);
}

// Made wide (maximised, say), the window gives Name and Location their share of the room, not
// Description all of it; a width the user drags keeps its share.
TEST_F(QuickSearchWindow, NameAndLocationKeepTheirShareOfTheListsWidth) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    auto* list = control<QTreeView>("List1");
    ASSERT_TRUE(list->isVisible());
    const auto share = [&](int column) {
        return double(list->columnWidth(column)) / list->viewport()->width();
    };
    const auto resizeTo = [&](int width) {
        window->resize(width, window->height());
        QApplication::processEvents();
    };
    const double name = share(frmOptions::Col::Name);
    const double location = share(frmOptions::Col::Location);
    EXPECT_NEAR(name, 0.25, 0.02);
    for (int width : {1800, 900, 1300}) {
        resizeTo(width);
        EXPECT_NEAR(share(frmOptions::Col::Name), name, 0.01) << width;
        EXPECT_NEAR(share(frmOptions::Col::Location), location, 0.01) << width;
        EXPECT_LT(share(frmOptions::Col::Description), 0.6) << width;
    }
    list->header()->resizeSection(frmOptions::Col::Name, list->viewport()->width() / 2);
    resizeTo(1800);
    EXPECT_NEAR(share(frmOptions::Col::Name), 0.5, 0.01);
}

// Enter on a selected result opens it, as a double-click does; it never searches again.
TEST_F(QuickSearchWindow, EnterOnASelectedResultOpensIt) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    ASSERT_EQ(window->rows().rowCount(), 2);
    // Deleted meanwhile, so opening it says so.
    db->Execute(QStringLiteral("delete from Object where ObjectID = 11"));
    auto* list = control<QTreeView>("List1");
    int gas = 0;
    while (window->rows().at(gas).ObjectID != 11) ++gas;
    list->setCurrentIndex(window->rows().index(gas, 0));
    list->selectionModel()->select(window->rows().index(gas, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    prompt.answer(MsgResult::OK);
    QTest::keyClick(list, Qt::Key_Return);
    expectMessages({QStringLiteral("Item: 'gas bill' does not exist.")});
    EXPECT_EQ(window->rows().rowCount(), 2);
}

// Rows found, but none of the type chosen: the list shows, empty. Nothing found: it stays as it was.
TEST_F(QuickSearchWindow, RowsOfOtherTypesOnlyShowTheListEmpty) {
    control<QComboBox>("Combo1")->setCurrentText(QStringLiteral("Internet Links"));
    find(0, control<QLineEdit>("Text1"), QStringLiteral("zebra"));
    EXPECT_FALSE(control<QTreeView>("List1")->isVisible());
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    EXPECT_EQ(window->rows().rowCount(), 0);
    EXPECT_TRUE(control<QTreeView>("List1")->isVisible());
    // The same on the other tabs, the index or not.
    control<QComboBox>("Combo5")->setCurrentText(QStringLiteral("Memo"));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    ASSERT_FALSE(control<QTreeView>("List1")->isVisible());
    find(4, control<QPlainTextEdit>("Text7"), QStringLiteral("amount"));
    EXPECT_EQ(window->rows().rowCount(), 0);
    EXPECT_TRUE(control<QTreeView>("List1")->isVisible());
}

TEST_F(QuickSearchWindow, TheFolderLimitHoldsForEveryTabUntilClear) {
    window->chooseFolder = [](QWidget*) {
        return std::optional<QString>(QStringLiteral("Tax\\Odd*?#['%\\"));
    };
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>("SearchLoc")->text(), QStringLiteral("Tax\\Odd*?#['%\\"));
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    EXPECT_EQ(listed(), QStringList{"tax bill 2004"});
    find(4, control<QPlainTextEdit>("Text7"), QStringLiteral("amount"));
    EXPECT_EQ(listed(), QStringList{"tax bill 2004"});

    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    EXPECT_TRUE(control<QLabel>("SearchLoc")->text().isEmpty());
    EXPECT_FALSE(control<QTreeView>("List1")->isVisible());
    EXPECT_EQ(control<QPlainTextEdit>("Text7")->toPlainText(), QStringLiteral("amount"));

    // Cancel in the picker removes a limit.
    window->chooseFolder = [](QWidget*) { return std::optional<QString>(QStringLiteral("Tax\\Odd-x\\")); };
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    window->chooseFolder = [](QWidget*) { return std::optional<QString>(); };
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_TRUE(control<QLabel>("SearchLoc")->text().isEmpty());
}

TEST_F(QuickSearchWindow, OnlyTheKeywordPickersOkReplacesTheKeywordsBox) {
    control<QTabBar>("TabStrip1")->setCurrentIndex(2);
    control<QPlainTextEdit>("Text2")->setPlainText(QStringLiteral("typed"));
    window->chooseKeywords = [](QWidget*) { return std::optional<QString>(); };
    QTest::mouseClick(control<QPushButton>("CmdSelectKeywords"), Qt::LeftButton);
    EXPECT_EQ(control<QPlainTextEdit>("Text2")->toPlainText(), QStringLiteral("typed"));
    window->chooseKeywords = [](QWidget*) { return std::optional<QString>(QStringLiteral("tax OR energy")); };
    QTest::mouseClick(control<QPushButton>("CmdSelectKeywords"), Qt::LeftButton);
    EXPECT_EQ(control<QPlainTextEdit>("Text2")->toPlainText(), QStringLiteral("tax OR energy"));
}

TEST_F(QuickSearchWindow, WebSearchOpensTheChosenServiceFirstOrSaysThatNoneIsChosen) {
    klvtest::RecordingLauncher launcher;
    control<QTabBar>("TabStrip1")->setCurrentIndex(3);
    ASSERT_TRUE(control<QCheckBox>("ChkWeb")->isVisible());
    control<QCheckBox>("ChkWeb")->setChecked(true);
    prompt.answer(MsgResult::OK);
    find(3, control<QPlainTextEdit>("Text3"), QStringLiteral("weekend"));
    EXPECT_TRUE(launcher.opened.isEmpty());
    expectMessages({QString::fromLatin1(kNoWebService)});
    EXPECT_EQ(listed(), QStringList{"O'Neil letter"});

    control<QRadioButton>("OpMSN")->setChecked(true);
    find(3, control<QPlainTextEdit>("Text3"), QStringLiteral("a&b #c"));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://search.msn.com/results.aspx?FORM=MSNH&q=a%26b%20%23c"));

    // The Name tab never searches the web, though the box stays ticked.
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    EXPECT_EQ(launcher.opened.size(), 1);
}

TEST_F(QuickSearchWindow, ASecondClickOnTheSortedColumnReversesIt) {
    // Names sort by the user's locale; this order is English's.
    const klvtest::PinnedLocale pinned;
    find(0, control<QLineEdit>("Text1"), QStringLiteral(" "));
    control<QTreeView>("List1")->header()->setSortIndicatorShown(false);
    emit control<QTreeView>("List1")->header()->sectionClicked(frmOptions::Col::Name);
    QStringList names = listed();
    QCollator english{QLocale(QStringLiteral("en_US"))};
    english.setCaseSensitivity(Qt::CaseInsensitive);
    english.setNumericMode(true);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return english.compare(a, b) < 0;
    })) << names.join(QLatin1Char('|')).toStdString();
    emit control<QTreeView>("List1")->header()->sectionClicked(frmOptions::Col::Name);
    names = listed();
    EXPECT_EQ(names.first(), QStringLiteral("tax bill 2004"));
    EXPECT_EQ(names.last(), QStringLiteral("Bank site"));
    // The sort holds for the next search.
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    EXPECT_EQ(listed(), (QStringList{"tax bill 2004", "gas bill"}));
}

TEST_F(QuickSearchWindow, RowsFollowItemNews) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("bill"));
    ASSERT_EQ(window->rows().rowCount(), 2);
    db->Execute(QStringLiteral("update Object set ObjectName = 'water bill' where ObjectID = 11"));
    AnnounceObjects({11}, ItemChange::Changed);
    EXPECT_EQ(listedSorted(), (QStringList{"tax bill 2004", "water bill"}));
    db->Execute(QStringLiteral("delete from Object where ObjectID = 10"));
    AnnounceObjects({10}, ItemChange::Removed);
    EXPECT_EQ(listed(), QStringList{"water bill"});
}

// Rows forged into the index's own tables: an item that does not exist and an item under a type
// it does not have. The list reads the rows it shows anyway: neither is shown, and the index takes
// both up again.
TEST_F(QuickSearchWindow, RowsTheIndexKeptThatTheirItemsDoNotBearOutAreNotShown) {
    // The rows found judged by what the index keeps of their items, as for a word in many.
    SetIndexKeptColumnsFrom(0);
    const auto programs = qScopeGuard([] { SetIndexKeptColumnsFrom(-1); });
    SearchIndexKeeper& keeper = SearchIndexKeeper::instance();
    keeper.keep(db);
    keeper.finish();
    klvtest::RawExec(
        file,
        "INSERT INTO __klv_text_object (rowid, c0, c1, c2) VALUES (9999, 'forged letter', '', '');"
        "INSERT OR REPLACE INTO __klv_text_object_rows (id, c0, c1) VALUES (9999, 9999, 'Memo');"
        "UPDATE __klv_text_object_rows SET c1 = 'Electronic Files' WHERE id = 12;");
    // What the list shows once the rows it read have settled.
    const auto shown = [&] {
        listed();
        QCoreApplication::processEvents();
        return listed();
    };
    QList<qint32> retaken;
    const auto watch = QObject::connect(&window->rows(), &SearchResultRows::notListed,
                                        [&](const QList<qint32>& ids) { retaken += ids; });
    for (const auto& [type, expected] : {std::pair{QStringLiteral("All"), QStringList{"O'Neil letter"}},
                                         std::pair{QStringLiteral("Electronic Files"), QStringList{}}}) {
        control<QComboBox>("Combo1")->setCurrentText(type);
        find(0, control<QLineEdit>("Text1"), QStringLiteral("letter"));
        EXPECT_EQ(shown(), expected) << type.toStdString();
    }
    QObject::disconnect(watch);
    std::sort(retaken.begin(), retaken.end());
    retaken.erase(std::unique(retaken.begin(), retaken.end()), retaken.end());
    EXPECT_EQ(retaken, (QList<qint32>{12, 9999}));
    // Taken up again, the index holds what the items say.
    QElapsedTimer t;
    t.start();
    while (keeper.working() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const TextSearch letter{SearchField::Name, QStringLiteral("letter"), QStringLiteral("Electronic Files")};
    EXPECT_EQ(IndexCandidates(db, letter), QList<qint32>{12});
    EXPECT_EQ(FindObjects(db, letter), QList<qint32>{});
}

// A search that reads every row of a large catalogue (the index not built yet) reads them beside
// the window, on a connection and thread of its own: its rows come as they are found, the first
// drawn at once, and the list then holds what reading every row lists. Another search, Clear or
// closing the window drops the one under way.
TEST_F(QuickSearchWindow, ASearchThatReadsEveryRowOfALargeCatalogueReadsBesideTheWindow) {
    klvtest::RawExec(file,
                     "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                     "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
                     "SELECT i, i, 'Memo', CASE WHEN i % 5000 = 0 THEN 'zeppelin ' ELSE 'note ' END || i, "
                     "'Tax\\', 'Notes' FROM n;");
    const auto search = [&](const QString& text) {
        control<QTabBar>("TabStrip1")->setCurrentIndex(0);
        control<QLineEdit>("Text1")->setText(text);
        window->Command2_Click();
    };
    const auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (window->searching() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !window->searching();
    };
    const auto ids = [&] {
        QList<qint32> out;
        for (int r = 0; r < window->rows().rowCount(); ++r) out << window->rows().at(r).ObjectID;
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<qint32> all =
        FindObjects(db, TextSearch{SearchField::Name, QStringLiteral("zeppelin")}, SearchPath::Scan);
    ASSERT_EQ(all.size(), 12);
    QList<int> drawn;
    const auto watch = QObject::connect(window.get(), &frmOptions::firstRowsDrawn,
                                        [&] { drawn << window->rows().rowCount(); });
    search(QStringLiteral("zeppelin"));
    // Find Now returns at once; the rows come as they are found.
    EXPECT_TRUE(window->searching());
    EXPECT_EQ(window->rows().rowCount(), 0);
    ASSERT_TRUE(settle());
    QObject::disconnect(watch);
    EXPECT_EQ(ids(), all);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_LT(drawn[0], all.size());
    EXPECT_TRUE(control<QTreeView>("List1")->isVisible());
    // A search started while one reads drops it: only its own rows are listed.
    search(QStringLiteral("zeppelin"));
    EXPECT_TRUE(window->searching());
    search(QStringLiteral("5999"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(), (QList<qint32>{5999, 15999, 25999, 35999, 45999, 55999, 59990, 59991, 59992, 59993,
                                    59994, 59995, 59996, 59997, 59998, 59999}));
    // So does Clear.
    search(QStringLiteral("zeppelin"));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    EXPECT_FALSE(window->searching());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->rows().rowCount(), 0);
    // And closing the window.
    search(QStringLiteral("zeppelin"));
    window.reset();
    QCoreApplication::processEvents();
}

// Rows chosen and a sort asked for while a search that reads every row still lists its rows: once
// all are listed they are sorted as asked, each row shows its own item, and the chosen row is still
// the one the item commands take, wherever the sort put it.
TEST_F(QuickSearchWindow, ASelectionAndASortMadeWhileRowsStillComeStayWithTheirItems) {
    // Names sort by the user's locale, numbers in them by their values.
    const klvtest::PinnedLocale pinned;
    klvtest::RawExec(file,
                     "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                     "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
                     "SELECT i, i, 'Memo', CASE WHEN i % 5000 = 0 THEN 'zeppelin ' ELSE 'note ' END || i, "
                     "'Tax\\', 'Notes' FROM n;");
    auto* list = control<QTreeView>("List1");
    int listedThen = -1;
    const auto watch = QObject::connect(window.get(), &frmOptions::firstRowsDrawn, [&] {
        listedThen = window->rows().rowCount();
        list->selectionModel()->select(window->rows().index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Descending: a second click on the column reverses it.
        for (int click = 0; click < 2; ++click) emit list->header()->sectionClicked(frmOptions::Col::Name);
    });
    find(0, control<QLineEdit>("Text1"), QStringLiteral("zeppelin"));
    QObject::disconnect(watch);
    ASSERT_GT(listedThen, 0);
    ASSERT_LT(listedThen, 12);
    QStringList expected;
    for (int i = 12; i >= 1; --i) expected << QStringLiteral("zeppelin %1").arg(i * 5000);
    EXPECT_EQ(listed(), expected);
    for (int r = 0; r < window->rows().rowCount(); ++r) {
        const qint32 id =
            window->rows().data(window->rows().index(r, 0), SearchResultRows::ObjectIdRole).toInt();
        EXPECT_EQ(window->rows().data(window->rows().index(r, frmOptions::Col::Name)).toString(),
                  QStringLiteral("zeppelin %1").arg(id));
    }
    const QList<ListRow> chosen = window->selectedListRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].objectId, 5000);
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 11);
}

// Another program committing one transaction after another while searches run, the index being
// built and every row read beside the window: each search lists its rows and says nothing else, and
// each of the other program's transactions goes through. The engine's own waits, growing to 100 ms
// apart, missed the program's short gaps for the whole timeout ("3218 Could not update; currently
// locked."). The reads beside the window wait as long as the program's do.
TEST_F(QuickSearchWindow, SearchesBesideAnotherProgramsCommitsAllGoThrough) {
    klvtest::RawExec(file,
                     "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                     "INSERT INTO Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type) "
                     "SELECT i, i, 'Memo', CASE WHEN i % 5000 = 0 THEN 'zeppelin ' ELSE 'note ' END || i, "
                     "'Tax\\', 'Notes' FROM n; CREATE TABLE Others (x);");
    // The other program: transactions of one row each, each on the medium before the next begins.
    QString script = QStringLiteral(".bail off\n.timeout 10000\n");
    for (int i = 0; i < 400; ++i)
        script += QStringLiteral("BEGIN IMMEDIATE; INSERT INTO Others VALUES (%1); COMMIT;\n").arg(i);
    // Then it keeps the file to itself a second at a time, far past the program's patience in all,
    // with gaps of a few milliseconds between (worked out without the file), which waits that
    // look again only every tenth of a second hardly ever meet.
    for (int i = 400; i < 410; ++i) {
        script += QStringLiteral(
                      "BEGIN EXCLUSIVE; INSERT INTO Others VALUES (%1);\n.system sleep 1\nCOMMIT;\n"
                      "SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                      "FROM n WHERE i < 15000) SELECT i FROM n) WHERE i = 0;\n")
                      .arg(i);
    }
    script += QStringLiteral("SELECT 'rows ' || count(*) FROM Others;\n");
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(other.waitForStarted());
    other.write(script.toUtf8());
    other.closeWriteChannel();
    int searches = 0;
    while (other.state() == QProcess::Running && searches < 200) {
        find(0, control<QLineEdit>("Text1"), QStringLiteral("zeppelin"));
        ASSERT_FALSE(window->searching());
        EXPECT_EQ(listed().size(), 8) << "search " << searches;
        ++searches;
    }
    if (other.state() != QProcess::NotRunning) {
        ASSERT_TRUE(other.waitForFinished(60000));
    }
    EXPECT_EQ(other.readAllStandardError(), QByteArray());
    EXPECT_EQ(other.readAllStandardOutput(), QByteArray(QByteArray("0\n").repeated(10) + "rows 410\n"));
    EXPECT_GT(searches, 1);
    EXPECT_EQ(prompt.questions().size(), 0);
}

TEST_F(QuickSearchWindow, SelectedRowsAreWhatTheItemCommandsTake) {
    find(0, control<QLineEdit>("Text1"), QStringLiteral("tax"));
    control<QTreeView>("List1")->selectAll();
    QList<qint32> ids;
    for (const ListRow& r : window->selectedListRows()) ids << r.objectId;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint32>{1, 10}));
    const SelectionKinds kinds = window->selectedKinds();
    EXPECT_TRUE(kinds.any && kinds.nonCabinet && kinds.nonFolder);
}

class KeywordPicker : public klvtest::SearchCatalogue {
protected:
    void SetUp() override {
        SearchCatalogue::SetUp();
        KeepGKeywords(file, {QStringLiteral("tax"), QStringLiteral("e-mail"), QStringLiteral("2010")});
        picker = std::make_unique<frmGetS_Keywords>(nullptr);
        picker->show();
    }
    void select(const QStringList& words) {
        list()->clearSelection();
        for (int i = 0; i < list()->count(); ++i) {
            QListWidgetItem* item = list()->item(i);
            if (words.contains(item->text())) {
                item->setSelected(true);
                list()->setCurrentItem(item, QItemSelectionModel::Select);
            }
        }
    }
    QListWidget* list() const { return Child<QListWidget>(*picker, "lstGlobalKeywords"); }
    QPlainTextEdit* box() const { return Child<QPlainTextEdit>(*picker, "Text1"); }
    std::unique_ptr<frmGetS_Keywords> picker;
};

TEST_F(KeywordPicker, BuildsTheExpressionFromTheListAndKeepsDigitsHyphensAndFullStops) {
    ASSERT_EQ(list()->count(), 3);
    select({"2010"});
    QTest::mouseClick(Child<QPushButton>(*picker, "cmdAddAndKeyword"), Qt::LeftButton);
    select({"e-mail", "tax"});
    QTest::mouseClick(Child<QPushButton>(*picker, "cmdAddOrKeyword"), Qt::LeftButton);
    EXPECT_EQ(box()->toPlainText(), QStringLiteral("2010 OR e-mail OR tax"));
    // A keyword already in the expression is told, not added again.
    prompt.answer(MsgResult::OK);
    select({"tax"});
    QTest::mouseClick(Child<QPushButton>(*picker, "cmdAddAndKeyword"), Qt::LeftButton);
    expectMessages({QStringLiteral("\"tax\" already in search list.")});
    box()->setPlainText(box()->toPlainText() + QStringLiteral(" (v2.0)*"));
    QTest::mouseClick(Child<QPushButton>(*picker, "Command1"), Qt::LeftButton);
    ASSERT_TRUE(picker->SelectKeywordString);
    EXPECT_EQ(*picker->SelectKeywordString, QStringLiteral("2010 OR e-mail OR tax  v2.0  "));
}

TEST_F(KeywordPicker, CancelGivesNoExpression) {
    box()->setPlainText(QStringLiteral("tax"));
    QTest::mouseClick(Child<QPushButton>(*picker, "Command2"), Qt::LeftButton);
    EXPECT_FALSE(picker->SelectKeywordString);
}

// The list shows its one column's header; the expression is a box of several lines, held to 255
// characters, in which a line break typed stays a line (Enter presses no button) and becomes a
// blank on OK.
TEST_F(KeywordPicker, TheListHasItsHeaderAndALineBreakTypedBecomesABlank) {
    auto* header = list()->findChild<QHeaderView*>();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Global Kewords"));
    EXPECT_LE(header->geometry().bottom(), list()->viewport()->geometry().top());

    EXPECT_EQ(box()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    box()->setPlainText(QString(300, u'k'));
    EXPECT_EQ(box()->toPlainText().size(), 255);
    box()->clear();
    box()->setFocus();
    QTest::keyClicks(box(), QStringLiteral("red"));
    QTest::keyClick(box(), Qt::Key_Return);
    QTest::keyClicks(box(), QStringLiteral("car"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(box()->toPlainText(), QStringLiteral("red\ncar"));
    QTest::mouseClick(Child<QPushButton>(*picker, "Command1"), Qt::LeftButton);
    ASSERT_TRUE(picker->SelectKeywordString);
    EXPECT_EQ(*picker->SelectKeywordString, QStringLiteral("red car"));
}

}  // namespace
