// Which objects the report dialogs print: reminders and to-dos of a period, what lies at a
// storage place or on a medium, and the contents of cabinets and folders level by level.
#include "app/shell/CatalogueFixture.h"
#include "app/shell/reports/ReportSelections.h"

using namespace klv;

namespace {

// Nothing is added to the base, which supplies the catalogue, engine, prompt and helpers such as
// at(). The ids in the tests are rows of that catalogue, so a change to its rows changes the lists
// expected here.
class ReportSelectionsTest : public shelltest::CatalogueFixture {};

TEST_F(ReportSelectionsTest, RemindersAndToDosWhosePeriodMeetsTheChosenOneBordersIncluded) {
    struct Case {
        const char* what;
        bool reminders, todos;
        QDateTime start, end;
        QList<qint32> ids;
    };
    const QDateTime rentEnd = at(2024, 5, 10, 18);
    // Item 12 runs from 1 May 09:00 to 10 May 18:00 and item 13 from 9 to 20 May. A period that
    // only touches a border still matches, but its start must lie before its end: "one moment", 5
    // May 00:00, is inside item 12's period and yet gives nothing.
    const Case cases[] = {
        {"both kinds, May", true, true, at(2024, 5, 1), at(2024, 5, 31, 23, 59), {12, 13}},
        {"reminders only", true, false, at(2024, 5, 1), at(2024, 5, 31), {12}},
        {"to-dos only", false, true, at(2024, 5, 1), at(2024, 5, 31), {13}},
        {"neither", false, false, at(2024, 5, 1), at(2024, 5, 31), {}},
        {"starts at a period's end", true, true, rentEnd, at(2024, 6, 1), {12, 13}},
        {"ends at a period's start", true, false, at(2024, 4, 1), at(2024, 5, 1, 9), {12}},
        {"wholly before", true, true, at(2024, 4, 1), at(2024, 4, 30), {}},
        {"one moment", true, true, at(2024, 5, 5), at(2024, 5, 5), {}},
        {"start after end", true, true, at(2024, 5, 31), at(2024, 5, 1), {}},
    };
    for (const Case& c : cases) {
        QList<qint32> got = SelectToDoReminderItems(c.reminders, c.todos, c.start, c.end);
        // The order of the result is left open, so it is sorted before the comparison.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.ids) << c.what;
    }
    // An electronic file whose type name reads "Reminder" is no reminder.
    EXPECT_FALSE(SelectToDoReminderItems(true, false, at(2000, 1, 1), at(2030, 1, 1)).contains(18));
    expectMessages({});
}

TEST_F(ReportSelectionsTest, AStoragePlaceGivesTheMemosOfItsSubtypeOnly) {
    EXPECT_EQ(SelectStoredAtItems("Drawer 2", "PaperDocs"), QList<qint32>({11}));
    // The place is compared without regard to case, but the subtype has to fit too: Garage holds
    // item 15 as MiscItems and gives nothing for PaperDocs.
    EXPECT_EQ(SelectStoredAtItems("drawer 2", "PaperDocs"), QList<qint32>({11}));
    EXPECT_EQ(SelectStoredAtItems("Garage", "MiscItems"), QList<qint32>({15}));
    EXPECT_TRUE(SelectStoredAtItems("Garage", "PaperDocs").isEmpty());
    EXPECT_TRUE(SelectStoredAtItems("Nowhere", "PaperDocs").isEmpty());
}

TEST_F(ReportSelectionsTest, AMediumGivesEachMasterOnceAndItsItemAgainForEachVersionThere) {
    QList<qint32> disk7 = SelectVolNameLabelItems("DATA", "Disk7");
    // Masters 20 and 10 on the medium (the reference 19 not), then 10 for its version Ver2.
    std::sort(disk7.begin(), disk7.end() - 1);
    // The sort left out the last element, so the two masters may come in either order, but the 10
    // for the version must come after them.
    EXPECT_EQ(disk7, QList<qint32>({10, 20, 10}));
    EXPECT_EQ(SelectVolNameLabelItems("BACKUP", "B1"), QList<qint32>({10}));
    // Name and label have to belong to the same medium: DATA and B1 both occur, but not together.
    EXPECT_TRUE(SelectVolNameLabelItems("DATA", "B1").isEmpty());
}

TEST_F(ReportSelectionsTest, ContainersAmongASelectionAndWhatLiesDirectlyInsideThem) {
    // Order and duplicates of the selection are kept, while the document 10 and the unknown id 99
    // drop out.
    EXPECT_EQ(GetContainerList({10, 4, 1, 99, 4}),
              QList<ContainerEntry>({{4, "Home\\Receipts\\"}, {1, "Home\\"}, {4, "Home\\Receipts\\"}}));
    const ContainerContents home = GetContainerObjects({1, "Home\\"});
    EXPECT_EQ(QSet<qint32>(home.ids.begin(), home.ids.end()), QSet<qint32>({2, 4}));
    EXPECT_EQ(home.containers.size(), 2);
    EXPECT_TRUE(GetContainerObjects({5, "Work\\"}).ids.isEmpty());
    // A path is found only with its closing backslash, in capitals or small letters; 0 means that
    // no container has it.
    EXPECT_EQ(ContainerObjectId("Home\\"), 1);
    EXPECT_EQ(ContainerObjectId("Home\\Letters\\Old\\"), 3);
    EXPECT_EQ(ContainerObjectId("home\\letters\\"), 2);
    EXPECT_EQ(ContainerObjectId("Home\\Nothing\\"), 0);
    EXPECT_EQ(ContainerObjectId("Home"), 0);
    EXPECT_EQ(ContainerObjectId(""), 0);
}

TEST_F(ReportSelectionsTest, SubFoldersArePrintedLevelByLevelDepthFirstOneReportPerNonEmptyContainer) {
    ReportRun run;
    PrintObjects(ReportDestination::Preview, "sum1.rpt", {1, 5}, true, run);
    // One run for the selection and one each for Home, Letters, Old and Receipts.
    ASSERT_EQ(engine.runs().size(), 5);
    auto sorted = [&](int n) {
        QList<qint32> ids = reportIds(n);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(sorted(1), QList<qint32>({1, 5}));                       // the selection
    EXPECT_EQ(sorted(2), QList<qint32>({2, 4}));                       // Home's contents
    EXPECT_EQ(sorted(3), QList<qint32>({3, 10, 11, 12, 13, 14, 17}));  // Letters
    EXPECT_EQ(sorted(4), QList<qint32>({20}));                         // Old, below Letters
    EXPECT_EQ(sorted(5), QList<qint32>({15, 16, 18, 19}));             // then Receipts; Work is empty
    // Without the sub-folders: the selection alone.
    ReportRun flat;
    PrintObjects(ReportDestination::Preview, "sum1.rpt", {1, 5}, false, flat);
    EXPECT_EQ(engine.runs().size(), 6);
    expectMessages({});
}

TEST_F(ReportSelectionsTest, ALevelPrintedRunsOnTheOnePrinterChosenAndACancelStopsTheRest) {
    prompt.answerPrinter({QStringLiteral("Office"), QString(), 2});
    ReportRun run;
    // The same ReportRun goes through the levels and keeps the printer chosen, so the one queued
    // answer serves three runs.
    PrintObjects(ReportDestination::Printer, "sum1.rpt", {2}, true, run);
    EXPECT_EQ(engine.runs().size(), 3);  // Letters itself, its contents, Old's contents
    EXPECT_EQ(prompt.questions().size(), 1);
    prompt.clear();
    prompt.cancel();
    ReportRun cancelled;
    PrintObjects(ReportDestination::Printer, "sum1.rpt", {2}, true, cancelled);
    // The cancel comes at the first question: the count stays at 3, and the levels below ask
    // nothing.
    EXPECT_EQ(engine.runs().size(), 3);
    EXPECT_EQ(prompt.questions().size(), 1);
    expectMessages({});
}

TEST_F(ReportSelectionsTest, WithoutADatabaseEverySelectionIsEmpty) {
    // The selections work on the current database, which is not passed in. With none open they
    // return empty lists, and the id lookup returns 0.
    CloseCurrentDatabase();
    EXPECT_TRUE(SelectToDoReminderItems(true, true, at(2000, 1, 1), at(2030, 1, 1)).isEmpty());
    EXPECT_TRUE(SelectStoredAtItems("Garage", "MiscItems").isEmpty());
    EXPECT_TRUE(SelectVolNameLabelItems("DATA", "Disk7").isEmpty());
    EXPECT_TRUE(GetContainerList({1}).isEmpty());
    EXPECT_TRUE(GetContainerObjects({1, "Home\\"}).ids.isEmpty());
    EXPECT_EQ(ContainerObjectId("Home\\"), 0);
}

}  // namespace
