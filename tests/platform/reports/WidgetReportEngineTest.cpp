// The report engine in its widget form: the preview window and printing into a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/error/NumberedError.h"
#include "platform/reports/SelectionFormula.h"
#include "platform/reports/ui/WidgetReportEngine.h"
#include "support/Modal.h"
#include "support/PdfText.h"
#include "support/QtPrint.h"
#include "support/SmallDisk.h"

using namespace klv;

namespace {

// Each test gets a fresh directory holding a database of 150 books and a small report definition
// that lists titles with a total. The tests take a ready job from job(), change the few fields
// they are about, and hand it to the engine.
class WidgetReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = dao::DBEngine::CreateDatabase(dir.filePath("Shelf.klv"), dao::DBEngine::kLangGeneral, 34);
        db->AppendTable(dao::TableDef{QStringLiteral("Book"),
                                      {{"BookID", dao::DataType::Long}, {"Title", dao::DataType::Text, 255}},
                                      {}});
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Book"));
        db->BeginTrans();
        // The ids run from 1 to 150 and the number in a title is padded to three digits, so id 1
        // becomes "Title 001". Sorting by title as text therefore gives the same order as sorting
        // by id.
        for (int id = 1; id <= 150; ++id) {
            rs->AddNew();
            rs->SetField("BookID", id);
            rs->SetField("Title", QStringLiteral("Title %1").arg(id, 3, 10, QLatin1Char('0')));
            rs->Update();
        }
        db->CommitTrans();
        // The file object is local, so it is closed and its bytes are on disk when SetUp returns,
        // before a test lets the engine read the definition.
        QFile t(dir.filePath("titles.rpt"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(
            R"({"title": "Titles", "fields": [{"field": "Title", "label": "Title"}], "total": "Titles:"})");
    }
    // Builds a job that selects all 150 books by id. The print time is fixed rather than taken
    // from the clock, so a run does not depend on when it happens.
    ReportJob job(ReportDestination destination) {
        ReportJob j;
        j.Destination = destination;
        j.Database = db;
        j.DataFile = dir.filePath("Shelf.klv");
        j.WindowTitle = QStringLiteral("Print Report");
        j.ReportFileName = dir.filePath("titles.rpt");
        QList<qint32> ids;
        for (int id = 1; id <= 150; ++id) ids << id;
        j.SelectionFormula = SelectionFormula({"Book", "BookID"}, ids);
        j.SortField = QStringLiteral("+{Book.Title}");
        j.PrintedAt = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
        j.DateFormat = QStringLiteral("dd/MM/yyyy");
        j.TimeFormat = QStringLiteral("HH:mm");
        return j;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the engine and
    // this database handle.
    QTemporaryDir dir;
    dao::DatabasePtr db;
    WidgetReportEngine engine;
};

TEST_F(WidgetReportEngineTest, APreviewIsAWindowTitledAsTheJobSaysShowingEveryPage) {
    QString title;
    int pages = 0;
    // The hook has to be set before Run, and what it sees is copied into locals for the checks
    // afterwards. If no preview appears, the title stays empty and the page count 0, so both
    // expectations fail.
    klvtest::WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        title = d->windowTitle();
        if (auto* preview = d->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
        d->reject();
    });
    engine.Run(job(ReportDestination::Preview));
    EXPECT_EQ(title, "Print Report");
    // Only a lower bound is checked, because the exact number of pages depends on the paper and
    // the fonts at hand.
    EXPECT_GE(pages, 2);
}

TEST_F(WidgetReportEngineTest, PrintingIntoAFileWritesTheReportThere) {
    ReportJob j = job(ReportDestination::Printer);
    j.OutputFile = dir.filePath("out.pdf");
    j.CopiesToPrinter = 2;
    engine.Run(j);
    const QString text = klvtest::Squeezed(klvtest::PdfText(j.OutputFile));
    EXPECT_TRUE(text.contains("Title 001")) << text.toStdString();
    EXPECT_TRUE(text.contains("Titles: 150")) << text.toStdString();
    // A file holds one copy.
    EXPECT_EQ(text.count("Title 150"), 1);
}

// A report printed into a file that is already there replaces it only once whole: a full disk
// keeps the old one as it was, leaves nothing beside it and is told, never taken for success.
TEST_F(WidgetReportEngineTest, AFullDiskKeepsTheFileThatWasThereAndSaysSo) {
    klvtest::SmallDisk disk(256 * 1024);
    const QString pdf = disk.path("titles.pdf");
    const QByteArray before = "%PDF-1.4 the report printed last week";
    {
        // The inner scope closes the old file, so its bytes are written out before the disk is
        // filled.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(before), before.size());
    }
    ReportJob j = job(ReportDestination::Printer);
    j.OutputFile = pdf;
    // Filling comes after the old report is in place and before Run, so the engine is the one that
    // meets the full disk.
    disk.fillUp();
    try {
        engine.Run(j);
        ADD_FAILURE() << "a report that could not be written counts as printed";
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), reporterror::OutputFailed);
        EXPECT_TRUE(e.description().contains(pdf)) << e.description().toStdString();
    }
    disk.endLimit();
    QFile after(pdf);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // Hidden files are listed as well, so a temporary file with a leading dot would also be
    // noticed. Without the filler, the old report must be the only name left.
    QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(".filler");
    EXPECT_EQ(left, QStringList{"titles.pdf"});
}

TEST_F(WidgetReportEngineTest, APrinterThatIsNotThereIsTheOutputFailure) {
    ReportJob j = job(ReportDestination::Printer);
    j.PrinterName = QStringLiteral("No Such Printer 42");
    try {
        engine.Run(j);
        ADD_FAILURE();
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), reporterror::OutputFailed);
        // The message has to name the printer that was asked for, not just carry the general error
        // number.
        EXPECT_TRUE(e.description().contains("No Such Printer 42"));
    }
}

}  // namespace
