// One report run: its guards and messages, the job the engine is given, the printer asked for
// once per run, and each template of the program over the fixture catalogue.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "app/common/ChosenPrinter.h"
#include "app/database/ObjectTypes.h"
#include "app/shell/CatalogueFixture.h"
#include "app/shell/reports/RunReport.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/error/NumberedError.h"
#include "platform/shell/SpecialFolders.h"
#include "support/BlockedRead.h"
#include "support/StalledShare.h"

using namespace klv;

namespace {

// Adds two helpers: run() for previews where the state of the run does not matter afterwards, and
// onShare() for the tests that watch or stall the look for a document.
class RunReportTest : public shelltest::CatalogueFixture {
protected:
    void run(const char* templateName, const QList<qint32>& ids) {
        // A new ReportRun each time, so neither a chosen printer nor a cancel carries over to the
        // next call.
        ReportRun r;
        RunReport(file, QString::fromLatin1(templateName), ReportDestination::Preview, ids, r);
    }
    // A document kept on a share in the folder "share" beside the catalogue, as item id; its path.
    QString onShare(int id, const QString& name) {
        // mkpath also succeeds when the folder exists, so a test may call this more than once.
        EXPECT_TRUE(QDir().mkpath(path("share")));
        QFile doc(path("share/" + name));
        EXPECT_TRUE(doc.open(QIODevice::WriteOnly));
        // The row holds the path relative to the catalogue's folder, while the function returns
        // the full path, which is what the report and the messages are expected to show.
        addObject(db, id, name, "Home\\Letters\\", "Electronic Files",
                  {{"FilePath", "share/" + name}, {"Type", "Word document"}});
        return doc.fileName();
    }
};

// An engine that fails as it is told.
class FailingEngine : public ReportEngine {
public:
    explicit FailingEngine(int number) : number_(number) {}
    // Has to be true, or the guard for printers would end the run before the engine is called.
    bool PrinterInstalled() const override { return true; }
    void Run(const ReportJob&) override {
        throw NumberedError(number_, QStringLiteral("Printer jammed."), "x");
    }

private:
    int number_;
};

TEST_F(RunReportTest, EachGuardEndsWithItsMessageAndNoReport) {
    // Each case breaks one condition, through arrange, its id list or its path, and the end of the
    // loop body puts the engine back, so that the next case meets a single fault.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QList<qint32> ids;
        QString dbPath;
        const char* message;
    };
    // The missing database comes last: opening it leaves no database current.
    const Case cases[] = {
        {"no IDs", [] {}, {}, file, "No items selected for report, select items."},
        {"no printer",
         [&] { engine.setPrinterInstalled(false); },
         {10},
         file,
         "No printers attached, need a default printer."},
        {"no engine", [] { ReportEngine::install(nullptr); }, {10}, file, "Error creating report object."},
        {"no database", [] {}, {10}, path("gone.klv"), "Unable to open database."},
    };
    for (const Case& c : cases) {
        c.arrange();
        prompt.clear();
        // The open routine reports a missing file in a box of its own first.
        for (int i = 0; i < 3; ++i) prompt.answer(MsgResult::OK);
        ReportRun r;
        RunReport(c.dbPath, "sum1.rpt", ReportDestination::Preview, c.ids, r);
        EXPECT_TRUE(engine.runs().isEmpty()) << c.what;
        ASSERT_FALSE(prompt.questions().isEmpty()) << c.what;
        // Only the last box is the guard's own: for the missing database the open routine has
        // already shown another.
        const auto& q = prompt.lastQuestion();
        EXPECT_EQ(q.text, QString::fromLatin1(c.message)) << c.what;
        EXPECT_EQ(q.icon, MsgIcon::None) << c.what;
        EXPECT_EQ(q.buttons, MsgButtons::OK) << c.what;
        EXPECT_EQ(q.shownCaption(), "Klv") << c.what;
        EXPECT_TRUE(prompt.errors().isEmpty()) << c.what;
        // The "no printer" case changes the flag in the shared engine and "no engine" uninstalls
        // it; both are undone here whichever case ran.
        engine.setPrinterInstalled(true);
        ReportEngine::install(&engine);
    }
    prompt.clear();
}

TEST_F(RunReportTest, TheEngineGetsTheConnectionTheFormulaInOrderTheSortAndTheTemplateBesideTheProgram) {
    // Item 14 is given twice on purpose: the formula repeats it, but conditions joined by OR still
    // pick its record once.
    run("Sum1.rpt", {14, 10, 14});
    ASSERT_EQ(engine.runs().size(), 1);
    const ReportJob& job = engine.runs().at(0).job;
    EXPECT_EQ(job.Destination, ReportDestination::Preview);
    EXPECT_EQ(job.DataFile, file);
    EXPECT_EQ(job.WindowTitle, "Print Report");
    // The template name keeps the letters it was given and is joined straight to AppFolder(),
    // which therefore has to end in a separator.
    EXPECT_EQ(job.ReportFileName, AppFolder() + "Sum1.rpt");
    EXPECT_EQ(job.GroupSelectionFormula, "");
    EXPECT_EQ(job.SelectionFormula,
              "{Object.ObjectID} = 14 OR {Object.ObjectID} = 10 OR {Object.ObjectID} = 14");
    EXPECT_EQ(job.SortField, "+{Object.ObjectName}");
    // The time comes from the fixture's fixed clock, 6 May 2024 14:05. The footer of the summary
    // and the states in the list report below depend on the same moment.
    EXPECT_EQ(job.PrintedAt, at(2024, 5, 6, 14, 5));
    EXPECT_EQ(ObjectSelectionFormula({7}), "{Object.ObjectID} = 7");
    // Sorted by name whatever the order of the selection; each item once.
    const QString text = reportText(1);
    // Were "Annual report" absent, indexOf would give -1 and this comparison would still hold; the
    // count on the next line rules that out.
    EXPECT_LT(text.indexOf("Annual report"), text.indexOf("Site")) << text.toStdString();
    EXPECT_EQ(text.count("Annual report"), 1);
    expectMessages({});
}

TEST_F(RunReportTest, PrintingAsksForThePrinterOnceARunAndACancelEndsItSilently) {
    prompt.answerPrinter({QStringLiteral("Office"), QString(), 3});
    ReportRun r;
    // Both calls share r, which remembers the printer chosen in the first, so the second runs
    // without asking and the one queued answer serves both.
    RunReport(file, "sum1.rpt", ReportDestination::Printer, {10}, r);
    RunReport(file, "sum1.rpt", ReportDestination::Printer, {11}, r);
    ASSERT_EQ(engine.runs().size(), 2);
    for (const auto& written : engine.runs()) {
        EXPECT_EQ(written.job.Destination, ReportDestination::Printer);
        EXPECT_EQ(written.job.PrinterName, "Office");
        EXPECT_EQ(written.job.CopiesToPrinter, 3);
    }
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).kind, PromptKind::Printer);

    prompt.clear();
    prompt.cancel();
    ReportRun cancelled;
    RunReport(file, "sum1.rpt", ReportDestination::Printer, {10}, cancelled);
    // The flag tells the caller that the run was ended by the user; no message is shown and the
    // number of runs stays at 2.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(engine.runs().size(), 2);
    // A preview asks for no printer.
    ReportRun preview;
    RunReport(file, "sum1.rpt", ReportDestination::Preview, {10}, preview);
    EXPECT_EQ(engine.runs().size(), 3);
    EXPECT_EQ(prompt.questions().size(), 1);
    expectMessages({});
}

// Width and height of the file's first page in points, as a PDF reader gives them.
QSizeF firstPageSize(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    tool.waitForFinished(60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
            .match(QString::fromUtf8(tool.readAllStandardOutput()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

TEST_F(RunReportTest, ThePrinterAndPageOfPrinterSetupServePreviewsAndStartThePrinterDialog) {
    // Unusual in both size and direction, so a layout lost on its way to the engine shows up in
    // the page size of the file.
    const QPageLayout landscapeA5(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                  QMarginsF(10, 10, 10, 10));
    SetChosenPrinter({QStringLiteral("Office inkjet"), landscapeA5});
    ReportRun preview;
    RunReport(file, "sum1.rpt", ReportDestination::Preview, {10}, preview);
    ASSERT_EQ(engine.runs().size(), 1);
    EXPECT_EQ(engine.runs().at(0).job.PrinterName, "Office inkjet");
    EXPECT_TRUE(engine.runs().at(0).job.PageLayout.isEquivalentTo(landscapeA5));
    const QSizeF page = firstPageSize(engine.runs().at(0).file);
    EXPECT_NEAR(page.width(), 595, 2);  // A5 on its side: 210 mm wide
    // 148 mm / 25.4 * 72 = 419.5 points; the tolerance of 2 takes up the rounding.
    EXPECT_NEAR(page.height(), 420, 2);

    // The dialog starts on them; what the user ends with there is printed.
    PrinterChoice choice{QStringLiteral("Basement laser"), QString(), 2};
    choice.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12));
    prompt.answerPrinter(choice);
    ReportRun printed;
    RunReport(file, "sum1.rpt", ReportDestination::Printer, {10}, printed);
    ASSERT_EQ(prompt.questions().size(), 1);
    // The question records what the dialog was opened with, not what the user answered.
    EXPECT_EQ(prompt.question(0).printer.printerName, "Office inkjet");
    EXPECT_TRUE(prompt.question(0).printer.layout.isEquivalentTo(landscapeA5));
    ASSERT_EQ(engine.runs().size(), 2);
    EXPECT_EQ(engine.runs().at(1).job.PrinterName, "Basement laser");
    EXPECT_TRUE(engine.runs().at(1).job.PageLayout.isEquivalentTo(choice.layout));
    // A4 upright is 297 mm or 841.9 points high; the page of the setup would give about 420.
    EXPECT_NEAR(firstPageSize(engine.runs().at(1).file).height(), 842, 2);
    expectMessages({});
}

TEST_F(RunReportTest, EngineFailuresShowTheirDescriptionAloneFor20526AndTheNumberOtherwise) {
    for (const auto& [number, message] : std::initializer_list<std::pair<int, const char*>>{
             {20526, "Printer jammed."}, {20525, "Error: 20525 - Printer jammed."}}) {
        // This engine lives only for one pass of the loop, so the fixture's engine is installed
        // again before the pass ends.
        FailingEngine failing(number);
        ReportEngine::install(&failing);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        run("sum1.rpt", {10});
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.question(0).text, QString::fromLatin1(message));
        EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);
        ReportEngine::install(&engine);
    }
    // A template the program folder lacks is the engine's failure too.
    prompt.clear();
    prompt.answer(MsgResult::OK);
    // Here the fixture's engine raises the error itself, with the number 20525, so the message
    // carries the number. Only its beginning is compared.
    run("nosuch.rpt", {10});
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.question(0).text.startsWith("Error: 20525 - Unable to load report "));
}

TEST_F(RunReportTest, TheSummaryListsEachItemWithKindLocationDateAndTotals) {
    // Items 10 and 20 are files, 11 is a memo, 14 a link and 2 a folder, so the totals by kind can
    // be added up: 2 + 1 + 1 + 1 = 5.
    run("sum1.rpt", {10, 11, 14, 2, 20});
    const QString text = reportText(1);
    for (const char* expected :
         {"Family", "Summary Report", "Page 1 of 1", "Name Kind Type Location Registered",
          "Annual report Electronic Files Word document Home\\Letters\\ 01/02/2024",
          "Bank statement Memo PaperDocs",
          "Deed Electronic Files PDF document Home\\Letters\\Old\\ 15/01/2023", "Letters Folder",
          "Site Internet Links", "Total items: 5", "Electronic Files: 2", "Folder: 1", "Internet Links: 1",
          "Memo: 1", "Printed 06/05/2024 14:05"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(RunReportTest, TheDetailsShowEveryFieldThatHasAValue) {
    run("detail.rpt", {10, 11});
    const QString text = reportText(1);
    for (const char* expected :
         {"Details Report", "Annual report", "Kind Electronic Files", "Type Word document",
          "Location Home\\Letters\\", "Description Figures of the year", "Keywords money,year",
          "Registered 01/02/2024", "Modified 03/02/2024 10:30", "Volume name DATA", "Volume label Disk7",
          "Bank statement", "Path or place Drawer 2", "Description March", "and April",
          "First date 03/02/2024", "Total items: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // A document's path as the Properties dialog shows it; a memo's place as it was typed.
    EXPECT_TRUE(text.contains("Path or place " + StoredPlace(file, "report.doc"))) << text.toStdString();
    EXPECT_FALSE(text.contains("{\\rtf")) << text.toStdString();
}

TEST_F(RunReportTest, TheItemDetailsAddVersionsAndAnnotations) {
    // Item 10 has both versions and annotations; item 14 has neither and so gives the two "No ..."
    // lines.
    run("object.rpt", {10, 14});
    const QString text = reportText(1);
    for (const char* expected :
         {"Item Details Report", "ID 10", "Archived A-1", "Migrated M-2", "QuickLink Yes",
          "Archived and migrated versions",
          "Ver1 Archived 05/01/2024 08:15 /media/backup/report.doc BACKUP B1",
          "Ver2 Migrated 02/02/2024 /data/store/rrt4F2 DATA Disk7", "Annotations",
          "01/03/2024 11:00 02/03/2024", "Check the figures", "Send to the board", "Site",
          "No archived or migrated versions.", "No annotations.", "Total items: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(RunReportTest, TheArchiveMigrationReportListsEachVersionAndCountsThem) {
    // Both versions belong to item 10. Item 20 has none but still counts among the items, hence
    // two items and two versions.
    run("ArchMig.rpt", {10, 20});
    const QString text = reportText(1);
    for (const char* expected :
         {"Archive/Migration Report", "Annual report", "Versions", "Version Kind Date Stored at Volume Label",
          "Ver1 Archived 05/01/2024 08:15 /media/backup/report.doc BACKUP B1", "Before the audit",
          // A migrated version is stored under a name of its own: its whole place is shown.
          "Ver2 Migrated 02/02/2024 /data/store/rrt4F2 DATA Disk7", "Deed",
          "No archived or migrated versions.", "Total items: 2", "Total versions: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    EXPECT_LT(text.indexOf("Ver1"), text.indexOf("Ver2"));
}

// A place too long for its column comes whole under the row, and a version stored compressed is
// shown under the name it has on its medium.
TEST_F(RunReportTest, AVersionsPlaceIsPrintedWholeUnderTheNameItIsStoredBy) {
    // Four repeats make a folder of 146 characters, 154 with deed.pdf.
    const QString deep = "/media/backup/" + QString("archived-documents-of-the-family/").repeated(4);
    // Without a UniqueName the version is shown by its folder and the name in Source, here deep +
    // "deed.pdf".
    addRow(db, "Migration",
           {{"ObjectID", 20},
            {"Source", "deed.pdf"},
            {"Destination", deep},
            {"ArchMigDate", at(2024, 3, 1)},
            {"Label", "B1"},
            {"Storetype", "Removable"},
            {"Attributes", "-"},
            {"VolName", "BACKUP"},
            {"Version", "Ver1"},
            {"Type", "A"}});
    // With a UniqueName the version is shown by that name instead of Source, and the Compressed
    // bit adds the ending .klc: /data/store/kq81Zt.klc. A date given without an hour prints
    // without a time, as 02/03/2024.
    addRow(db, "Migration",
           {{"ObjectID", 20},
            {"Source", "deed.pdf"},
            {"Destination", "/data/store/"},
            {"UniqueName", "kq81Zt"},
            {"ArchMigDate", at(2024, 3, 2)},
            {"Label", "Disk7"},
            {"Storetype", "Fixed"},
            {"Attributes", "-"},
            {"VolName", "DATA"},
            {"Version", "Ver2"},
            {"Type", "M"},
            {"Status", statusbit::Migrated | statusbit::Compressed}});
    // reportText() counts the engine's runs from 1, so n goes up with each template.
    int n = 0;
    for (const char* name : {"ArchMig.rpt", "object.rpt"}) {
        SCOPED_TRACE(name);
        run(name, {20});
        QString text = reportText(++n);
        EXPECT_TRUE(text.contains("Ver2 Migrated 02/03/2024 /data/store/kq81Zt.klc DATA Disk7"))
            << text.toStdString();
        // Short places stay in their column alone.
        EXPECT_FALSE(text.contains("Stored at: /data/store/")) << text.toStdString();
        // Wrapped where the line ends: the words are compared without the breaks.
        text.remove(QRegularExpression("\\s"));
        // The label has lost its blank as well, hence "Storedat:". The path has no blanks of its
        // own, so removing them cannot hide a difference in it.
        EXPECT_TRUE(text.contains("Storedat:" + deep + "deed.pdf")) << text.toStdString();
    }
}

TEST_F(RunReportTest, TheAnnotationsReportListsEachAnnotationWithItsDates) {
    // Both annotations belong to item 10; the second was written and changed on the same day.
    run("Annotation.rpt", {10, 11});
    const QString text = reportText(1);
    for (const char* expected :
         {"Annotations Report", "Annual report", "Written Changed", "01/03/2024 11:00 02/03/2024",
          "Check the figures", "05/03/2024 05/03/2024", "Send to the board", "Bank statement",
          "No annotations.", "Total items: 2", "Total annotations: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(RunReportTest, TheListReportShowsRemindersAndToDosWithTheirPeriodAndState) {
    // The state follows from the clock at 6 May 2024: item 13 starts on 9 May and is Pending, item
    // 16 ended on 2 January 2023 and is Expired, and item 12 runs from 1 to 10 May and is Active.
    run("list.rpt", {12, 13, 16});
    const QString text = reportText(1);
    for (const char* expected : {"Reminders and To-Dos", "Name Type Start End Status",
                                 "Buy paint ToDo 09/05/2024 20/05/2024 Pending",
                                 "Old reminder Reminder 01/01/2023 02/01/2023 Expired",
                                 "Pay rent Reminder 01/05/2024 09:00 10/05/2024 18:00 Active",
                                 "Total items: 3", "Reminder: 2", "ToDo: 1"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

}  // namespace

namespace {

// The pages are laid out on the window's thread: a look for a document there would freeze the
// window on a share that stops answering.
TEST_F(RunReportTest, TheDocumentsShownAreLookedForOffTheWindowsThread) {
    const QString doc = onShare(21, "minutes.doc");
    // Set up after the document is made, so that the test's own writing to the folder is not among
    // the calls recorded.
    klvtest::DiskCalls disk(path("share"));
    run("detail.rpt", {21, 10});
    EXPECT_TRUE(reportText(1).contains("Path or place " + doc)) << reportText(1).toStdString();
    // Without this check the loop below would also pass on an empty list of calls.
    EXPECT_FALSE(disk.calls().isEmpty()) << "the document was never looked for";
    for (const auto& c : disk.onWindowThread())
        ADD_FAILURE() << c.op.toStdString() << " " << c.path.toStdString() << " on the window's thread";
    expectMessages({});
}

TEST_F(RunReportTest, AShareThatDoesNotAnswerEndsTheReportAtCancelWithTheOneMessageAndNothingPrinted) {
    struct Case {
        const char* what;
        ReportDestination destination;
        int id;
    };
    // A document each: the one given up stays claimed until its look returns.
    for (const Case& c :
         {Case{"preview", ReportDestination::Preview, 21}, Case{"printer", ReportDestination::Printer, 22}}) {
        SCOPED_TRACE(c.what);
        const QString doc = onShare(c.id, QString::fromLatin1(c.what) + ".doc");
        prompt.clear();
        if (c.destination == ReportDestination::Printer)
            prompt.answerPrinter({QStringLiteral("Office"), QString(), 1});
        // The engine's runs add up over both cases, so each case compares with the count at its
        // own start.
        const qsizetype before = engine.runs().size();
        ReportRun r;
        {
            // The share is silent only within this block; the next case has to create a file there
            // again.
            klvtest::StalledShare share(path("share"), prompt);
            prompt.answer(MsgResult::OK);
            // Item 10's document lies outside the share and answers; one silent document is enough
            // to end the whole report.
            RunReport(file, "object.rpt", c.destination, {10, c.id}, r);
            share.expectEndedAtOnceWithTheWindowServed();
        }
        EXPECT_TRUE(r.cancelled);
        // The run is recorded because the engine was called, yet its file stays empty: the report
        // is given up before any output is written.
        ASSERT_EQ(engine.runs().size(), before + 1);
        EXPECT_TRUE(engine.runs().last().file.isEmpty()) << "a report was written";
        EXPECT_EQ(prompt.waits().size(), 1);
        expectMessages({doc + ": the disk did not answer"});
    }
}

// A report given up on a share that stopped answering had looked at the documents before the
// one that stalled, and they answered: the next report on one of them runs, the share still silent.
TEST_F(RunReportTest, AReportGivenUpOnAShareLeavesTheDocumentsItHadLookedAtToTheNext) {
    const QString doc = onShare(21, "minutes.doc");
    klvtest::StalledShare share(path("share"), prompt);
    prompt.answer(MsgResult::OK);
    ReportRun first;
    RunReport(file, "object.rpt", ReportDestination::Preview, {10, 21}, first);
    EXPECT_TRUE(first.cancelled);
    expectMessages({doc + ": the disk did not answer"});
    prompt.clear();
    ReportRun second;
    // Only item 10, whose document had answered. Had the first run left it claimed, this one would
    // be given up too.
    RunReport(file, "object.rpt", ReportDestination::Preview, {10}, second);
    EXPECT_FALSE(second.cancelled);
    expectMessages({});
    ASSERT_EQ(engine.runs().size(), 2);
    EXPECT_TRUE(reportText(2).contains("Path or place " + StoredPlace(file, "report.doc")))
        << reportText(2).toStdString();
    // Lets the look that is still blocked go on; the next line then waits for it to return, so
    // that no thread is left in it when the fixture is torn down.
    share.disk.answer();
    EXPECT_TRUE(klvtest::ReadsReturned());
}

}  // namespace
