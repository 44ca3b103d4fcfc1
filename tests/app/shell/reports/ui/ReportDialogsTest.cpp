// The two report dialogs driven as a user drives them: the report chosen, the criteria, and
// what Print and Preview hand to the report engine.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimeEdit>

#include "app/common/AppState.h"
#include "app/shell/CatalogueFixture.h"
#include "app/shell/reports/ui/FrmPrintList.h"
#include "app/shell/reports/ui/frmPrintReport.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/reports/ui/WidgetReportEngine.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

// The dialogs run inside the test process, and the prompt gives the user's answers to message and
// printer boxes. frmPrintReport gets a function that reads selected, so a test may change that
// list while the dialog is open.
class ReportDialogs : public shelltest::CatalogueFixture {
protected:
    // Runs are counted from 1. With fewer than n runs the result is an empty string, so a
    // comparison fails plainly instead of reading past the end of the list.
    QString templateOf(int n) {
        return engine.runs().size() < n ? QString()
                                        : QFileInfo(engine.runs().at(n - 1).job.ReportFileName).fileName();
    }
    // The button is found by its object name, so renaming a widget breaks the tests. A disabled
    // button ignores click().
    static void click(const QWidget& w, const char* name) { Child<QAbstractButton>(w, name)->click(); }

    QWidget owner;
    QList<qint32> selected;
};

TEST_F(ReportDialogs, ThePrintReportDialogOffersFiveReportsAndStartsWithTheSummary) {
    frmPrintReport dialog(&owner, [&] { return selected; });
    EXPECT_EQ(dialog.windowTitle(), "Print Report");
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Child<QGroupBox>(dialog, "Frame1")->title(), "Report Type");
    EXPECT_EQ(Child<QGroupBox>(dialog, "Frame1")->toolTip(), "Select report type.");
    const std::pair<const char*, const char*> captions[] = {{"Option1_summary", "Summary"},
                                                            {"Option2_details", "Details"},
                                                            {"OptButObjectDetails", "Item Details"},
                                                            {"OptButtonAnnotation", "Annotations"},
                                                            {"OptButtonArchMig", "Archive/Migration"},
                                                            {"Recurse", "Print sub folders also."},
                                                            {"cmdprint", "&Print"},
                                                            {"cmdPreview", "Pre&view"},
                                                            {"cmdCancel", "&Cancel"}};
    // The captions are compared with their & signs, which set the access keys: P for Print, V for
    // Preview and C for Cancel.
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(Child<QAbstractButton>(dialog, name)->text(), caption);
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdprint")->toolTip(), "Press to print report on default printer.");
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdPreview")->toolTip(),
              "Press to preview report for default printer.");
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdCancel")->toolTip(), "Press to cancel and exit.");
    EXPECT_TRUE(Child<QRadioButton>(dialog, "Option1_summary")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "Recurse")->isChecked());
    dialog.show();
    // focusWidget() names the child that holds the focus within the dialog, whether or not its
    // window is the active one on the desktop.
    EXPECT_EQ(dialog.focusWidget(), Child<QPushButton>(dialog, "cmdPreview"));

    const std::pair<const char*, const char*> templates[] = {{"Option1_summary", "Sum1.rpt"},
                                                             {"Option2_details", "Detail.rpt"},
                                                             {"OptButObjectDetails", "Object.rpt"},
                                                             {"OptButtonAnnotation", "Annotation.rpt"},
                                                             {"OptButtonArchMig", "ArchMig.rpt"}};
    for (const auto& [option, file] : templates) {
        // The options exclude one another, so each click moves the choice, and the template can be
        // read at once without running a report.
        click(dialog, option);
        EXPECT_EQ(dialog.chosenTemplate(), file) << option;
    }
}

TEST_F(ReportDialogs, PreviewAndPrintReportTheItemsSelectedWhenPressed) {
    frmPrintReport dialog(&owner, [&] { return selected; });
    dialog.show();
    // Nothing selected: no report and no message.
    click(dialog, "cmdPreview");
    EXPECT_TRUE(engine.runs().isEmpty());
    // The dialog was built while the list was empty, so this works only if it asks for the
    // selection at each press.
    selected = {14, 10};
    click(dialog, "Option2_details");
    click(dialog, "cmdPreview");
    ASSERT_EQ(engine.runs().size(), 1);
    EXPECT_EQ(templateOf(1), "Detail.rpt");
    // The ids reach the report in the order of the selection, 14 before 10, and are not sorted.
    EXPECT_EQ(reportIds(1), QList<qint32>({14, 10}));
    EXPECT_EQ(appstate().SelectedObjectIds, QList<qint32>({14, 10}));
    EXPECT_TRUE(reportText(1).contains("Details Report"));
    prompt.answerPrinter({QStringLiteral("Office"), QString(), 1});
    click(dialog, "cmdprint");
    ASSERT_EQ(engine.runs().size(), 2);
    EXPECT_EQ(engine.runs().at(1).job.Destination, ReportDestination::Printer);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    click(dialog, "cmdCancel");
    EXPECT_FALSE(dialog.isVisible());
    expectMessages({});
}

TEST_F(ReportDialogs, SubFoldersFollowOneReportPerLevel) {
    frmPrintReport dialog(&owner, [&] { return selected; });
    dialog.show();
    selected = {2};
    Child<QCheckBox>(dialog, "Recurse")->setChecked(true);
    click(dialog, "cmdPreview");
    // Letters itself, then what lies in Letters, then what lies in its folder Old, which is item
    // 20 alone.
    ASSERT_EQ(engine.runs().size(), 3);
    EXPECT_EQ(reportIds(1), QList<qint32>({2}));
    EXPECT_EQ(reportIds(3), QList<qint32>({20}));
    expectMessages({});
}

TEST_F(ReportDialogs, TheToDoListStartsWithTodayWholeAndPrintsWhatMeetsIt) {
    // Has to be set before the dialog opens, because its start values are taken from today's date.
    Clock::setFixed(at(2024, 5, 9, 12));
    FrmPrintList dialog(&owner);
    // The type is set before show(), since the title, the frames and the start values depend on
    // it.
    dialog.ReportType = "ToDoRem";
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Print Reminders/ToDo List");
    // isVisible() is true only once the dialog itself is shown, so these checks have to follow
    // show().
    EXPECT_TRUE(Child<QGroupBox>(dialog, "frmToDoRem")->isVisible());
    EXPECT_EQ(Child<QGroupBox>(dialog, "frmToDoRem")->title(), "ToDo and Remiders List");
    for (const char* hidden : {"frmByStoredAt", "frmByVolNameAndLabel", "frmReportType"})
        EXPECT_FALSE(Child<QGroupBox>(dialog, hidden)->isVisible()) << hidden;
    EXPECT_TRUE(Child<QCheckBox>(dialog, "Reminder")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ToDo")->isChecked());
    EXPECT_EQ(Child<QDateEdit>(dialog, "StartDate")->date(), QDate(2024, 5, 9));
    EXPECT_EQ(Child<QDateEdit>(dialog, "EndDate")->date(), QDate(2024, 5, 9));
    EXPECT_EQ(Child<QTimeEdit>(dialog, "StartTime")->time(), QTime(0, 0, 0));
    // The end is the last second of the day, so the first preview covers 9 May from 00:00:00 to
    // 23:59:59.
    EXPECT_EQ(Child<QTimeEdit>(dialog, "EndTime")->time(), QTime(23, 59, 59));
    EXPECT_TRUE(Child<QPushButton>(dialog, "cmdPrint")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, "cmdPreview")->isEnabled());

    click(dialog, "cmdPreview");
    ASSERT_EQ(engine.runs().size(), 1);
    EXPECT_EQ(templateOf(1), "list.rpt");
    QList<qint32> ids = reportIds(1);
    std::sort(ids.begin(), ids.end());
    // Item 12, from 1 to 10 May, and item 13, from 9 May on, both meet that day.
    EXPECT_EQ(ids, QList<qint32>({12, 13}));

    // A period of one moment holds nothing, for Print as for Preview.
    Child<QTimeEdit>(dialog, "EndTime")->setTime(QTime(0, 0, 0));
    // The end now equals the start, 9 May 00:00. Item 12 spans that moment and is still not found.
    // Each of the two presses shows a box, so two answers are queued.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    click(dialog, "cmdPreview");
    click(dialog, "cmdPrint");
    expectMessages({"Nothing to print.", "Nothing to print."});
    EXPECT_EQ(engine.runs().size(), 1);
    click(dialog, "cmdCancel");
    // Cancel clears the type, so it has to be set again before the dialog is used the next time.
    EXPECT_EQ(dialog.ReportType, "");
}

TEST_F(ReportDialogs, AStoragePlaceIsChosenAmongThePlacesOfTheChosenKind) {
    FrmPrintList dialog(&owner);
    dialog.ReportType = "StoredAt";
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Print List By Stored At");
    EXPECT_TRUE(Child<QGroupBox>(dialog, "frmByStoredAt")->isVisible());
    EXPECT_TRUE(Child<QGroupBox>(dialog, "frmReportType")->isVisible());
    EXPECT_FALSE(Child<QGroupBox>(dialog, "frmToDoRem")->isVisible());
    // Paper documents and the summary are the start choices. The list of places is already filled
    // for them, so a preview works without any further choice.
    EXPECT_TRUE(Child<QRadioButton>(dialog, "OptPaperDocs")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "OptBtnSummary")->isChecked());
    auto* places = Child<QComboBox>(dialog, "cbPlacedAt");
    EXPECT_EQ(places->currentText(), "Drawer 2");
    EXPECT_TRUE(Child<QPushButton>(dialog, "cmdPreview")->isEnabled());
    click(dialog, "cmdPreview");
    EXPECT_EQ(reportIds(1), QList<qint32>({11}));
    EXPECT_EQ(templateOf(1), "sum1.rpt");

    click(dialog, "OptMiscItems");
    // Changing the kind refills the list of places and picks an entry, without the test touching
    // the box.
    EXPECT_EQ(places->currentText(), "Garage");
    click(dialog, "OptBtnObjDetails");
    click(dialog, "cmdPreview");
    EXPECT_EQ(reportIds(2), QList<qint32>({15}));
    // This dialog passes its template names in lower case and frmPrintReport begins them with a
    // capital; the comparisons are exact, so the two must not be mixed up.
    EXPECT_EQ(templateOf(2), "object.rpt");
    click(dialog, "OptBtnDetails");
    click(dialog, "cmdPreview");
    EXPECT_EQ(templateOf(3), "detail.rpt");

    // No place of the kind: nothing to print from.
    db->Execute(QStringLiteral("delete from Object where Type = 'PaperDocs'"));
    // MiscItems was checked until now, so this click changes the kind and the places are read
    // anew. With none left nothing is chosen, and both buttons go off.
    click(dialog, "OptPaperDocs");
    EXPECT_EQ(places->currentText(), "");
    EXPECT_FALSE(Child<QPushButton>(dialog, "cmdPrint")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "cmdPreview")->isEnabled());
    expectMessages({});
}

TEST_F(ReportDialogs, AMediumIsChosenByVolumeNameAndLabel) {
    FrmPrintList dialog(&owner);
    dialog.ReportType = "VolNameLabel";
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Print List By Vol Name and Label");
    EXPECT_TRUE(Child<QGroupBox>(dialog, "frmByVolNameAndLabel")->isVisible());
    auto* names = Child<QComboBox>(dialog, "cbVolName");
    auto* labels = Child<QComboBox>(dialog, "cbVolLabel");
    EXPECT_GE(names->findText("DATA"), 0);
    EXPECT_GE(names->findText("BACKUP"), 0);
    // Rows without a volume name name no medium.
    EXPECT_EQ(names->findText(""), -1);
    EXPECT_FALSE(names->currentText().isEmpty());
    names->setCurrentIndex(names->findText("BACKUP"));
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user. The test therefore emits it, and the labels follow the new name.
    emit names->activated(names->currentIndex());
    EXPECT_EQ(labels->currentText(), "B1");
    names->setCurrentIndex(names->findText("DATA"));
    emit names->activated(names->currentIndex());
    EXPECT_EQ(labels->currentText(), "Disk7");
    EXPECT_TRUE(Child<QPushButton>(dialog, "cmdPreview")->isEnabled());
    click(dialog, "cmdPreview");
    QList<qint32> ids = reportIds(1);
    std::sort(ids.begin(), ids.end());
    // Item 10 is there twice, as a master on Disk7 and through its version Ver2, and both reach
    // the report.
    EXPECT_EQ(ids, QList<qint32>({10, 10, 20}));
    expectMessages({});
}

TEST_F(ReportDialogs, AnUnknownReportTypeOffersNothing) {
    FrmPrintList dialog(&owner);
    // A type the dialog does not know shows no frame and leaves both buttons off, so no report can
    // be started from it.
    dialog.ReportType = "Other";
    dialog.show();
    for (const char* frame : {"frmToDoRem", "frmByStoredAt", "frmByVolNameAndLabel", "frmReportType"})
        EXPECT_FALSE(Child<QGroupBox>(dialog, frame)->isVisible()) << frame;
    EXPECT_FALSE(Child<QPushButton>(dialog, "cmdPrint")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "cmdPreview")->isEnabled());
}

// The engine the program installs, with a printer listed whatever this machine has.
class ListedPrinterEngine : public WidgetReportEngine {
public:
    // Otherwise the guard for a printer would end each run on a machine that has none, even when
    // printing into a file.
    bool PrinterInstalled() const override { return true; }
};

TEST_F(ReportDialogs, PrintingSubFoldersIntoAFileGivesOneFileWithEveryReportInOrder) {
    ListedPrinterEngine widgets;
    ReportEngine::install(&widgets);
    // Runs on each way out of the test, also when an ASSERT returns early. It is declared after
    // widgets and so is destroyed first, which puts the fixture's engine back before widgets ends.
    const auto restore = qScopeGuard([&] { ReportEngine::install(&engine); });
    // An annotation written in the editor (rich text), and a document in this computer's form.
    db->Execute(
        R"(UPDATE Annotation SET Annotation = '{\rtf1\ansi Check the {\b figures}\par}' WHERE AnnoID = 1)");
    QString deed = path("deed.pdf");
    const QString stored = MakeStoredPath(file, deed, false);
    ASSERT_TRUE(stored.startsWith("file://")) << stored.toStdString();
    db->Execute("UPDATE Object SET FilePath = '" + stored + "' WHERE ObjectID = 20");
    // Printing into an existing file replaces it.
    const QString pdf = path("run.pdf");
    {
        // The inner block closes the file, and so writes its text out, before the report replaces
        // it.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older report");
    }

    frmPrintReport dialog(&owner, [&] { return selected; });
    dialog.show();
    selected = {1};
    Child<QCheckBox>(dialog, "Recurse")->setChecked(true);
    click(dialog, "OptButObjectDetails");
    // An empty printer name with a file path sends the output into that file. The one answer
    // serves all five levels.
    prompt.answerPrinter({QString(), pdf, 1});
    click(dialog, "cmdprint");
    expectMessages({});

    // Each report starts on a page of its own with "Page 1 of".
    QStringList reports;
    for (const QString& page : klvtest::PdfPages(pdf)) {
        const QString text = klvtest::Squeezed(page);
        EXPECT_TRUE(text.contains("Item Details Report")) << text.toStdString();
        EXPECT_FALSE(text.contains("rtf")) << text.toStdString();
        EXPECT_FALSE(text.contains("file://")) << text.toStdString();
        // "Page 1 of" does not match page 11 or a later one, so it marks the first page of a
        // report. The isEmpty() half keeps last() from being called on an empty list.
        if (text.contains("Page 1 of") || reports.isEmpty())
            reports << text;
        else
            reports.last() += text;
    }
    // Home itself, its contents, Letters, Old below Letters, then Receipts.
    const QList<QStringList> expected = {
        {"Home", "Total items: 1"},
        {"Letters", "Receipts", "Total items: 2"},
        {"Annual report", "Check the figures", "Send to the board", "Site", "Total items: 7",
         "Path or place " + path("report.doc")},
        {"Deed", "Path or place " + path("deed.pdf"), "Total items: 1"},
        {"Bicycle", "Old reminder", "Drawer 2", "Path or place Garage", "Total items: 4"},
    };
    // The loop below reads reports by the index of expected, so a different number has to stop the
    // test here. The totals 1, 2, 7, 1 and 4 are the numbers of items in each level.
    ASSERT_EQ(reports.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        for (const QString& part : expected.at(i))
            EXPECT_TRUE(reports.at(i).contains(part)) << i << ": " << part.toStdString() << "\n"
                                                      << reports.at(i).toStdString();
}

// Each of the five reports, printed into a file with its sub-folders, read back page by page.
TEST_F(ReportDialogs, EachReportOfASubFolderRunIsInItsFileWholeInPlainTextWithRealPaths) {
    ListedPrinterEngine widgets;
    ReportEngine::install(&widgets);
    const auto restore = qScopeGuard([&] { ReportEngine::install(&engine); });
    // Rich text as the editor writes it; a document and a version's folder in this computer's form.
    db->Execute(
        R"(UPDATE Annotation SET Annotation = '{\rtf1\ansi Check the {\b figures}\par}' WHERE AnnoID = 1)");
    const QString deed = path("deed.pdf");
    // MakeStoredPath() gets a variable of its own, so deed keeps the plain path that the pages
    // must show.
    QString document = deed;
    db->Execute("UPDATE Object SET FilePath = '" + MakeStoredPath(file, document, false) +
                "' WHERE ObjectID = 20");
    QString backup = path("backup");
    // The folder ends in a slash, as the other Destination values do, because the file name is
    // joined directly to it.
    const QString versions = MakeStoredPath(file, backup, false) + "/";
    ASSERT_TRUE(versions.startsWith("file://")) << versions.toStdString();
    db->Execute("UPDATE Migration SET Destination = '" + versions + "' WHERE Version = 'Ver1'");

    // One report per level, in order: Home itself, its contents, Letters, Old below Letters, Receipts.
    const QList<QStringList> levels = {
        {"Home", "Total items: 1"},
        {"Letters", "Receipts", "Total items: 2"},
        {"Annual report", "Bank statement", "Buy paint", "Old", "Pay rent", "Plain memo", "Site",
         "Total items: 7"},
        {"Deed", "Total items: 1"},
        {"Bicycle", "Drawer 2", "Old reminder", "Annual report", "Total items: 4"},
    };
    // shown pairs an index into levels, counted from 0, with a text: {2, ...} means the report on
    // Letters and {3, ...} the one on Old, where the deed lies.
    struct Case {
        const char* option;
        const char* title;
        QList<std::pair<int, QString>> shown;  // a level's report and what it shows besides names
    };
    const Case cases[] = {
        {"Option1_summary", "Summary Report", {}},
        {"Option2_details", "Details Report", {{2, "March"}, {2, "and April"}, {3, "Path or place " + deed}}},
        {"OptButObjectDetails",
         "Item Details Report",
         {{2, "Check the figures"}, {2, "March"}, {2, "Ver1"}, {3, "Path or place " + deed}}},
        {"OptButtonAnnotation", "Annotations Report", {{2, "Check the figures"}, {2, "Send to the board"}}},
        {"OptButtonArchMig", "Archive/Migration Report", {{2, "Ver1"}, {2, "Ver2"}, {3, "Path " + deed}}},
    };
    // One dialog serves all five reports: the sub-folder choice is made once and has to last
    // through the later runs.
    frmPrintReport dialog(&owner, [&] { return selected; });
    dialog.show();
    selected = {1};
    Child<QCheckBox>(dialog, "Recurse")->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A file for each option, so that no case reads the output of another.
        const QString pdf = path(QString::fromLatin1(c.option) + ".pdf");
        click(dialog, c.option);
        prompt.answerPrinter({QString(), pdf, 1, QPageLayout()});
        click(dialog, "cmdprint");
        expectMessages({});

        QStringList reports;
        const QStringList pages = klvtest::PdfPages(pdf);
        for (int n = 0; n < pages.size(); ++n) {
            const QString text = klvtest::Squeezed(pages.at(n));
            EXPECT_TRUE(text.contains(QLatin1String(c.title))) << "page " << n + 1 << "\n"
                                                               << text.toStdString();
            EXPECT_FALSE(text.contains("rtf")) << "page " << n + 1 << "\n" << text.toStdString();
            EXPECT_FALSE(text.contains("file://")) << "page " << n + 1 << "\n" << text.toStdString();
            // Pages that do not begin a report are joined to the one before, so a text counts for
            // its level wherever the page break falls.
            if (text.contains("Page 1 of") || reports.isEmpty())
                reports << text;
            else
                reports.last() += text;
        }
        ASSERT_EQ(reports.size(), levels.size());
        for (int i = 0; i < levels.size(); ++i)
            for (const QString& part : levels.at(i))
                EXPECT_TRUE(reports.at(i).contains(part)) << i << ": " << part.toStdString() << "\n"
                                                          << reports.at(i).toStdString();
        // Looks for what only the fuller reports show, in the level that holds it; the item names
        // checked above appear in all five.
        for (const auto& [level, part] : c.shown)
            EXPECT_TRUE(reports.at(level).contains(part)) << level << ": " << part.toStdString() << "\n"
                                                          << reports.at(level).toStdString();
    }
}

TEST_F(ReportDialogs, AReportThatFailsLeavesTheFileItWasToReplaceAsItWas) {
    ListedPrinterEngine widgets;
    ReportEngine::install(&widgets);
    const auto restore = qScopeGuard([&] { ReportEngine::install(&engine); });
    const QString pdf = path("kept.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older report");
    }
    // Taken once kept.pdf exists and before the run, with hidden files included, so that a
    // temporary file left in this folder shows as a difference.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    frmPrintReport dialog(&owner, [&] { return selected; });
    dialog.show();
    selected = {10};
    // A page too small for a report fails once the output has begun.
    const QPageLayout stamp(QPageSize(QSizeF(30, 30), QPageSize::Millimeter), QPageLayout::Portrait,
                            QMarginsF(2, 2, 2, 2));
    // The page of 30 mm with margins of 2 mm leaves 26 mm each way.
    prompt.answerPrinter({QString(), pdf, 1, stamp});
    prompt.answer(MsgResult::OK);
    click(dialog, "cmdprint");
    expectMessages({"The report could not be printed: the page is too small."});
    // The output had begun when the run failed, so it must not have gone straight into this file.
    EXPECT_EQ(readAll(pdf), "an older report");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before) << "a temporary file was left";
}

}  // namespace
