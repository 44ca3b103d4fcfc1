// A small catalogue for the report and quick-link tests: two cabinets, nested folders, items of
// every kind with dates, media, versions, annotations and quick-link marks, in a database that is
// current, and a report engine that writes PDF files.
#pragma once

#include <QDateTime>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "platform/reports/PdfReportEngine.h"
#include "support/DbFixture.h"
#include "support/PdfText.h"

namespace shelltest {

//   Home\                          (cabinet 1)
//     Letters\                     (folder 2, marked as a quick link: never listed)
//       Old\                       (folder 3)
//         20 "Deed"                electronic file on DATA/Disk7
//       10 "Annual report"         electronic file on DATA/Disk7, a quick link; versions A Ver1
//                                  (BACKUP/B1) and M Ver2 (DATA/Disk7); two annotations
//       11 "Bank statement"        paper document kept in "Drawer 2", a quick link
//       12 "Pay rent"              reminder 1 May 2024 09:00 to 10 May 2024 18:00
//       13 "Buy paint"             to-do 9 to 20 May 2024
//       14 "Site"                  internet link, a quick link
//       17 "Plain memo"            memo without a subtype, a quick link
//     Receipts\                    (folder 4)
//       15 "Bicycle"               miscellaneous item kept in "Garage"
//       16 "Old reminder"          reminder of January 2023
//       18 "Drawer 2"              electronic file whose path is the text "Drawer 2"
//       19 "Annual report"         a reference to 10
//   Work\                          (cabinet 5), empty
class CatalogueFixture : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        klv::SetUserLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        klv::SetDateFormats("dd/MM/yyyy", "dddd, d MMMM yyyy");
        klv::Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(14, 5)));
        file = makeDb("Family.klv");
        db = klv::OpenKlvDatabase(file);
        ASSERT_TRUE(db);
        addObject(db, 1, "Home", QVariant(), "Cabinet", {{"RegisteredOn", at(2023, 1, 1)}});
        addObject(db, 5, "Work", QVariant(), "Cabinet", {{"RegisteredOn", at(2023, 1, 1)}});
        addObject(db, 2, "Letters", "Home\\", "Folder",
                  {{"RegisteredOn", at(2023, 1, 2)}, {"Favourite", "Yes"}});
        addObject(db, 3, "Old", "Home\\Letters\\", "Folder", {{"RegisteredOn", at(2023, 1, 3)}});
        addObject(db, 4, "Receipts", "Home\\", "Folder", {{"RegisteredOn", at(2023, 1, 4)}});
        addObject(db, 20, "Deed", "Home\\Letters\\Old\\", "Electronic Files",
                  {{"FilePath", "deed.pdf"},
                   {"Type", "PDF document"},
                   {"RegisteredOn", at(2023, 1, 15)},
                   {"VolName", "DATA"},
                   {"Label", "Disk7"}});
        addObject(db, 10, "Annual report", "Home\\Letters\\", "Electronic Files",
                  {{"FilePath", "report.doc"},
                   {"Type", "Word document"},
                   {"RegisteredOn", at(2024, 2, 1)},
                   {"Modified", at(2024, 2, 3, 10, 30)},
                   {"Description", "Figures of the year"},
                   {"Keywords", "money,year"},
                   {"VolName", "DATA"},
                   {"Label", "Disk7"},
                   {"Archived", "A-1"},
                   {"Migrated", "M-2"},
                   {"Favourite", "Yes"}});
        addObject(db, 11, "Bank statement", "Home\\Letters\\", "Memo",
                  {{"Type", "PaperDocs"},
                   {"FilePath", "Drawer 2"},
                   {"ObjDate1", at(2024, 2, 3)},
                   {"Description", "{\\rtf1\\ansi March\\par and April}"},
                   {"Favourite", "Yes"}});
        addObject(db, 12, "Pay rent", "Home\\Letters\\", "Memo",
                  {{"Type", "Reminder"},
                   {"FilePath", "Active"},
                   {"ObjDate1", at(2024, 5, 1, 9)},
                   {"ObjDate2", at(2024, 5, 10, 18)}});
        addObject(db, 13, "Buy paint", "Home\\Letters\\", "Memo",
                  {{"Type", "ToDo"},
                   {"FilePath", "Pending"},
                   {"ObjDate1", at(2024, 5, 9)},
                   {"ObjDate2", at(2024, 5, 20)}});
        addObject(db, 14, "Site", "Home\\Letters\\", "Internet Links",
                  {{"FilePath", "https://example.org/"},
                   {"Type", "Internet Links"},
                   {"Description", "Our web site"},
                   {"Favourite", "Yes"}});
        addObject(db, 17, "Plain memo", "Home\\Letters\\", "Memo",
                  {{"Description", "Just words"}, {"Favourite", "Yes"}});
        addObject(db, 15, "Bicycle", "Home\\Receipts\\", "Memo",
                  {{"Type", "MiscItems"}, {"FilePath", "Garage"}, {"ObjDate1", at(2022, 7, 1)}});
        addObject(db, 16, "Old reminder", "Home\\Receipts\\", "Memo",
                  {{"Type", "Reminder"},
                   {"FilePath", "Expired"},
                   {"ObjDate1", at(2023, 1, 1)},
                   {"ObjDate2", at(2023, 1, 2)}});
        addObject(db, 18, "Drawer 2", "Home\\Receipts\\", "Electronic Files",
                  {{"FilePath", "Drawer 2"}, {"Type", "Reminder"}});
        addObject(db, 19, "Annual report", "Home\\Receipts\\", "Electronic Files",
                  {{"MasterID", 10},
                   {"FilePath", "report.doc"},
                   {"Type", "Word document"},
                   {"VolName", "DATA"},
                   {"Label", "Disk7"}});
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Source", "report.doc"},
                {"Destination", "/media/backup/"},
                {"ArchMigDate", at(2024, 1, 5, 8, 15)},
                {"Label", "B1"},
                {"Storetype", "Removable"},
                {"Attributes", "-"},
                {"VolName", "BACKUP"},
                {"Version", "Ver1"},
                {"Type", "A"},
                {"Comment", "Before the audit"}});
        addRow(db, "Migration",
               {{"ObjectID", 10},
                {"Source", "report.doc"},
                {"Destination", "/data/store/"},
                {"UniqueName", "rrt4F2"},
                {"ArchMigDate", at(2024, 2, 2)},
                {"Label", "Disk7"},
                {"Storetype", "Fixed"},
                {"Attributes", "-"},
                {"VolName", "DATA"},
                {"Version", "Ver2"},
                {"Type", "M"}});
        addRow(db, "Annotation",
               {{"ObjectID", 10},
                {"AnnoID", 1},
                {"AnnoCreation", at(2024, 3, 1, 11)},
                {"AnnoModification", at(2024, 3, 2)},
                {"Annotation", "Check the figures"}});
        addRow(db, "Annotation",
               {{"ObjectID", 10},
                {"AnnoID", 2},
                {"AnnoCreation", at(2024, 3, 5)},
                {"AnnoModification", at(2024, 3, 5)},
                {"Annotation", "Send to the board"}});
        klv::ReportEngine::install(&engine);
        engine.setPrinterInstalled(true);
    }

    static QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min));
    }
    // The text of the PDF written by the n-th report run (1-based), blanks squeezed.
    QString reportText(int n) {
        if (engine.runs().size() < n || engine.runs().at(n - 1).file.isEmpty())
            return QStringLiteral("<no report>");
        return klvtest::Squeezed(klvtest::PdfText(engine.runs().at(n - 1).file));
    }
    // The IDs the n-th report run was given, in formula order.
    QList<qint32> reportIds(int n);

    QString file;
    dao::DatabasePtr db;
    klv::PdfReportEngine engine{dir.path()};
};

inline QList<qint32> CatalogueFixture::reportIds(int n) {
    if (engine.runs().size() < n) return {};
    QList<qint32> ids;
    const QString formula = engine.runs().at(n - 1).job.SelectionFormula;
    for (const QString& term : formula.split(QStringLiteral(" OR "), Qt::SkipEmptyParts))
        ids << term.section(QLatin1Char('='), 1).trimmed().toInt();
    return ids;
}

}  // namespace shelltest
