// A catalogue for the item operations' tests: nested folders in two cabinets, a document filed
// as a master with a reference and with versions, an annotation and associations both ways,
// folders whose names hold wildcards and quotes, and the documents on disk.
#pragma once

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"

namespace itemopstest {

//   Home\                          1 cabinet
//     Letters\                     3
//       2004\                      5: 10 "Report" (master, docs/report.doc, versions M and A,
//                                     an annotation, associated 10->12 and 18->10), 11 "Note"
//       12 "Plan" (master, docs/plan.doc), 18 "Call" (reminder)
//     bills\                       4: 14 "Report" (a reference of 10)
//     2004*\                       6: 15 "star item"
//     2004-old\                    7: 16 "old item"
//     It's "quoted"\               8: 17 "quoted item"
//   Archive\                       2 cabinet
//     Old\                         9
class ItemOpsFixture : public klvtest::DbFixture {
protected:
    // An item as a command is given it.
    static klv::SelectedItem item(qint32 id, const QString& type, const QString& name = QString(),
                                  bool confirmed = false) {
        klv::SelectedItem i;
        i.ObjectID = id;
        i.ObjectType = type;
        i.ObjectName = name;
        i.confirmed = confirmed;
        return i;
    }
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDb("cat.klv");
        db = klv::OpenKlvDatabase(file);
        ASSERT_TRUE(db);
        db->AppendTable(klv::schema::AssociateTable());
        report = writeDoc("report.doc");
        plan = writeDoc("plan.doc");
        addObject(db, 1, "Home", QVariant(), "Cabinet");
        addObject(db, 2, "Archive", QVariant(), "Cabinet");
        addObject(db, 3, "Letters", "Home\\", "Folder", {{"Description", "letters"}});
        addObject(db, 4, "bills", "Home\\", "Folder");
        addObject(db, 5, "2004", "Home\\Letters\\", "Folder",
                  {{"Keywords", "year"}, {"Description", "a year"}});
        addObject(db, 6, "2004*", "Home\\", "Folder");
        addObject(db, 7, "2004-old", "Home\\", "Folder");
        addObject(db, 8, "It's \"quoted\"", "Home\\", "Folder");
        addObject(db, 9, "Old", "Archive\\", "Folder");
        addObject(db, 10, "Report", "Home\\Letters\\2004\\", "Electronic Files",
                  {{"FilePath", report},
                   {"Keywords", "yearly"},
                   {"Description", "The yearly report"},
                   {"Status", 6},
                   {"Published", "Yes"},
                   {"LastAccessed", QDateTime(QDate(2024, 3, 2), QTime(9, 0))},
                   {"Modified", QDateTime(QDate(2024, 3, 1), QTime(8, 0))}});
        addObject(db, 11, "Note", "Home\\Letters\\2004\\", "Memo",
                  {{"Type", "Notes"}, {"FilePath", "Drawer"}});
        addObject(db, 12, "Plan", "Home\\Letters\\", "Electronic Files", {{"FilePath", plan}});
        addObject(db, 14, "Report", "Home\\bills\\", "Electronic Files",
                  {{"MasterID", 10}, {"FilePath", report}});
        addObject(db, 15, "star item", "Home\\2004*\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 16, "old item", "Home\\2004-old\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 17, "quoted item", "Home\\It's \"quoted\"\\", "Memo", {{"Type", "Notes"}});
        addObject(db, 18, "Call", "Home\\Letters\\", "Memo", {{"Type", "Reminder"}, {"FilePath", "Active"}});
        addRow(db, "Migration", version(10, "M", "1"));
        addRow(db, "Migration", version(10, "A", "2"));
        addRow(db, "Migration", version(12, "M", "1"));
        addRow(db, "Annotation", {{"ObjectID", 10}, {"AnnoID", 1}, {"Annotation", "about the report"}});
        addRow(db, "Associate", {{"PObjID", 10}, {"AObjID", 12}, {"AType", "None"}});
        addRow(db, "Associate", {{"PObjID", 18}, {"AObjID", 10}, {"AType", "None"}});
    }

    QString writeDoc(const QString& name, const QString& folder = "docs") {
        QDir().mkpath(path(folder));
        const QString p = path(folder + "/" + name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("document");
        return p;
    }
    static QVariantMap version(int id, const QString& type, const QString& number) {
        return {{"ObjectID", id},       {"Source", "s"},     {"Destination", "/nowhere/v" + number},
                {"Storetype", "Fixed"}, {"Attributes", "0"}, {"Type", type},
                {"Version", number}};
    }

    // One column of the row, "<gone>" when there is no such row.
    QString field(int id, const QString& column) {
        const dao::RecordsetPtr rs = klv::QueryObjectByID(db, id);
        if (rs->IsEOF()) return "<gone>";
        const QVariant v = rs->Field(column);
        return v.isNull() ? QString("<null>") : v.toString();
    }
    QString container(int id) { return field(id, "ObjectContainer"); }
    int count(const QString& sql) { return klv::OpenQuery(db, sql)->Field(0).toInt(); }
    int objects() { return count("select count(*) from Object"); }
    // The ObjectIDs of a query's first column, in order.
    QStringList ids(const QString& sql) { return column(klv::OpenQuery(db, sql), "ObjectID"); }
    // The ObjectIDs below a path, in order.
    QStringList below(const QString& path) {
        return column(klv::QueryObjectsByContainerLike(db, klv::LikeLiteral(path) + "*", "", "", false));
    }
    // Makes the database read-only for the program.
    void makeReadOnly() {
        db.reset();
        db = reopenReadOnly(file);
    }
    // A change the engine refuses part-way: any write to the row fails.
    void failWritesOf(int id) {
        const auto& engine = *db->connection();
        engine.exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON Object WHEN OLD.ObjectID = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(id));
        engine.exec(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON Object WHEN OLD.ObjectID = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(id));
        engine.exec(
            QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON Object WHEN NEW.ObjectName = "
                           "'Note' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // A snapshot of every row and column, to show that nothing changed.
    QStringList snapshot() {
        QStringList rows;
        const dao::RecordsetPtr rs = klv::OpenQuery(db, "select * from Object order by ObjectID");
        for (; !rs->IsEOF(); rs->MoveNext()) {
            QStringList values;
            for (int c = 0; c < rs->FieldCount(); ++c) values << rs->Field(c).toString();
            rows << values.join("|");
        }
        return rows;
    }

    QString file;
    QString report;
    QString plan;
    dao::DatabasePtr db;
};

// Records the item and hierarchy news of a command.
struct News {
    QSignalSpy items{&klv::currentDatabase(), &klv::CurrentDatabase::objectsChanged};
    QSignalSpy paths{&klv::currentDatabase(), &klv::CurrentDatabase::containersChanged};

    QList<qint32> ids(int i = 0) const { return items.at(i).at(0).value<QList<qint32>>(); }
    klv::ItemChange what(int i = 0) const { return items.at(i).at(1).value<klv::ItemChange>(); }
    // "old>new" for each path change, one list.
    QStringList changes(int i = 0) const {
        QStringList out;
        for (const klv::PathChange& c : paths.at(i).at(0).value<QList<klv::PathChange>>())
            out << c.oldPath + ">" + c.newPath;
        return out;
    }
};

}  // namespace itemopstest
