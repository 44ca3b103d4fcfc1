// A small catalogue for the explorer's tests: two cabinets, nested folders, items of every
// kind with dates, states, associations and a reference, in a database that is current.
#pragma once

#include <QDateTime>
#include <QFile>

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "platform/dao/Database.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/DbFixture.h"
#include "support/RecordingLauncher.h"

namespace explorertest {

//   Archive\                      (cabinet 2)
//   Home\                         (cabinet 1)
//     bills\                      (folder 4): 14 a reference to the report
//     Letters\                    (folder 3)
//       2004\                     (folder 5)
//       10 "Report"   electronic file, report.DOC beside the database, Status 14, published
//       11 "Zebra note"  note, rich text of two lines
//       12 "Call"     reminder, associated as the primary side
//       13 "Site"     internet link, associated as the secondary side
//       15 "apple"    to-do
class ExplorerFixture : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        klv::SetDateFormats("dd/MM/yyyy", "dddd, d MMMM yyyy");
        file = makeDb("cat.klv");
        db = klv::OpenKlvDatabase(file);
        ASSERT_TRUE(db);
        db->AppendTable(klv::schema::AssociateTable());
        addObject(db, 1, "Home", QVariant(), "Cabinet");
        addObject(db, 2, "Archive", QVariant(), "Cabinet");
        addObject(db, 3, "Letters", "Home\\", "Folder", {{"RegisteredOn", day(1)}});
        addObject(db, 4, "bills", "Home\\", "Folder");
        addObject(db, 5, "2004", "Home\\Letters\\", "Folder", {{"RegisteredOn", day(3)}});
        addObject(db, 10, "Report", "Home\\Letters\\", "Electronic Files",
                  {{"FilePath", "report.DOC"},
                   {"Type", "Word Document"},
                   {"Status", 14},
                   {"Restored", "Ver2"},
                   {"Published", "Yes"},
                   {"Modified", day(10).addSecs(3600 * 10 + 60 * 30)},
                   {"Description", "The yearly report"}});
        addObject(db, 11, "Zebra note", "Home\\Letters\\", "Memo",
                  {{"Type", "Notes"},
                   {"FilePath", "Drawer 2"},
                   {"ObjDate1", day(4)},
                   {"ObjDate2", day(5)},
                   {"Description", "{\\rtf1\\ansi ab\\par cd}"}});
        addObject(db, 12, "Call", "Home\\Letters\\", "Memo",
                  {{"Type", "Reminder"}, {"FilePath", "Active"}, {"ObjDate1", day(7)}, {"ObjDate2", day(8)}});
        addObject(
            db, 13, "Site", "Home\\Letters\\", "Internet Links",
            {{"FilePath", "https://example.org"}, {"RegisteredOn", day(2)}, {"Type", "Internet Links"}});
        addObject(db, 14, "Report", "Home\\bills\\", "Electronic Files",
                  {{"MasterID", 10}, {"FilePath", "report.DOC"}, {"Type", "Copy Type"}});
        addObject(db, 15, "apple", "Home\\Letters\\", "Memo",
                  {{"Type", "ToDo"}, {"FilePath", "Pending"}, {"ObjDate1", day(6)}, {"ObjDate2", day(9)}});
        addRow(db, "Associate", {{"PObjID", 12}, {"AObjID", 97}, {"AType", "None"}});
        addRow(db, "Associate", {{"PObjID", 98}, {"AObjID", 13}, {"AType", "None"}});
    }

    static QDateTime day(int d) { return QDateTime(QDate(2024, 3, d), QTime(0, 0)); }
    // The document of row 10, beside the database.
    void putReport() {
        QFile f(path("report.DOC"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("doc");
    }
    void execute(const QString& sql) { db->Execute(sql); }
    // An annotation of objectId, created on day 1 and changed on day 2.
    void addAnnotation(qint32 annoId, qint32 objectId, const QString& text) {
        addRow(db, "Annotation",
               {{"AnnoID", annoId},
                {"ObjectID", objectId},
                {"AnnoCreation", day(1)},
                {"AnnoModification", day(2)},
                {"Annotation", text}});
    }

    QString file;
    dao::DatabasePtr db;
};

// The catalogue ready for opening items: the report's document in place, the one volume a fixed
// disk, and a desktop that records what it is asked to open.
class OpeningFixture : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        volumes.add("/", klv::DriveType::Fixed);
        klv::volumes::install(&volumes);
        launcher = std::make_unique<klvtest::RecordingLauncher>();
        putReport();
    }
    void TearDown() override {
        launcher.reset();
        ExplorerFixture::TearDown();
    }

    klv::FakeVolumeTable volumes;
    std::unique_ptr<klvtest::RecordingLauncher> launcher;
};

}  // namespace explorertest
