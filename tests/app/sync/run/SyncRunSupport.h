// The synchronization run's tests: two catalogues on fake media, this one with the plan and the
// report of the archive tests, the other with its cabinet only; comparing them, running the
// checked rows as the wizard does, and reading either side afterwards.
#pragma once

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>

#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/run/SyncRun.h"
#include "platform/dao/DBEngine.h"
#include "support/SyncRunDriver.h"
#include "tests/app/archive/ArchiveSupport.h"

namespace synctest {

using namespace klv;

inline const QDateTime kOld(QDate(2024, 3, 1), QTime(9, 0));
inline const QDateTime kNew(QDate(2024, 6, 1), QTime(9, 0));
inline const QDateTime kFuture(QDate(2030, 1, 1), QTime(9, 0));

class SyncRunTest : public archivetest::ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        mount("other", DriveType::Fixed, "OTHER");
        otherPath = at("other/other.klv");
        dbclass().createDB(otherPath);
        // Both sides file their items in the cabinet Cab.
        addRow("Object",
               {{"ObjectID", 10}, {"masterID", 10}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
        put(other(), {{"ObjectID", 1}, {"masterID", 1}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
    }
    void TearDown() override {
        otherDb.reset();
        ArchiveTest::TearDown();
    }

    // The other side as it was at the start: a new catalogue with the cabinet, no documents.
    void freshOther() {
        closeOther();
        QDir(at("other")).removeRecursively();
        QDir().mkpath(at("other"));
        dbclass().createDB(otherPath);
        put(other(), {{"ObjectID", 1}, {"masterID", 1}, {"ObjectName", "Cab"}, {"ObjectType", "Cabinet"}});
    }
    const dao::DatabasePtr& other() {
        if (!otherDb) otherDb = dao::DBEngine::OpenDatabase(otherPath, false, false, DatabaseConnectText());
        return otherDb;
    }
    void closeOther() {
        if (otherDb) otherDb->Close();
        otherDb.reset();
    }
    static void put(const dao::DatabasePtr& db, const QVariantMap& values, const QString& table = "Object") {
        dao::RecordsetPtr rs = db->OpenRecordset(table);
        rs->AddNew();
        for (auto it = values.begin(); it != values.end(); ++it) rs->SetField(it.key(), it.value());
        rs->Update();
    }
    // A note memo's row, filed "at the desk".
    static QVariantMap noteRow(int id, int master, const QString& name, const QString& container,
                               const QVariantMap& more = {}) {
        QVariantMap row{{"ObjectID", id},       {"masterID", master}, {"ObjectName", name},
                        {"ObjectType", "Memo"}, {"Type", "Notes"},    {"ObjectContainer", container},
                        {"FilePath", "desk"}};
        row.insert(more);
        return row;
    }
    // A document of the other catalogue, its file below other/.
    void putOtherFile(int id, const QString& container, const QString& name, const QString& relative,
                      const QByteArray& bytes, const QDateTime& modified = QDateTime()) {
        writeFile(relative, bytes);
        QString p = at(relative);
        put(other(), {{"ObjectID", id},
                      {"masterID", id},
                      {"ObjectName", name},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", container},
                      {"FilePath", MakeStoredPath(otherPath, p, false)},
                      {"Modified", modified.isValid() ? QVariant(modified) : QVariant()},
                      {"Status", 1}});
    }
    // The other catalogue's document row 4 in Cab, named name, its FilePath as stored.
    void putOtherDocument(const QString& name, const QString& filePath, const QDateTime& modified) {
        put(other(), {{"ObjectID", 4},
                      {"masterID", 4},
                      {"ObjectName", name},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", filePath},
                      {"Modified", modified}});
    }
    // The other catalogue's report.doc, its row naming place and changed before this side's.
    void putOtherReport(QString place) {
        putOtherDocument("report.doc", MakeStoredPath(otherPath, place, false), kOld);
    }
    // The report and the plan on both sides, this side's copies the newer.
    void bothDocumentsNewerHere() {
        putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
        setTime("other/Mail/report.doc", kOld);
        putOtherFile(6, "Cab\\", "Plan.doc", "other/Work/Plan.doc", "their plan", kOld);
        setTime("other/Work/Plan.doc", kOld);
        setTime("docs/Work/Plan.doc", kNew);
        setTime("docs/Mail/report.doc", kNew);
    }
    static void setField(const dao::DatabasePtr& db, int id, const QString& field, const QVariant& value) {
        dao::RecordsetPtr rs = db->OpenRecordset(QString("select * from Object where ObjectID = %1").arg(id));
        ASSERT_FALSE(rs->IsEOF());
        rs->Edit();
        rs->SetField(field, value);
        rs->Update();
    }
    // Columns of the other catalogue's row with this name, joined with "|".
    QString otherRow(const QString& name, const QStringList& fields) {
        dao::RecordsetPtr rs =
            other()->OpenRecordset("select * from Object where ObjectName = '" + name + "'");
        if (rs->IsEOF()) return "<no row>";
        QStringList out;
        for (const QString& f : fields) out << rs->Field(f).toString();
        return out.join('|');
    }
    void setTime(const QString& relative, const QDateTime& when) {
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    SyncSides sides() const {
        SyncSides s;
        s.source = {dbPath, at("docs"), "DATA", "", false, true};
        s.target = {otherPath, at("other"), "OTHER", "Shelf", false, true};
        return s;
    }
    // Compares the cabinet Cab of both sides into a fresh list with the default checks.
    void compare() {
        closeOther();
        model.clear();
        ASSERT_TRUE(db());  // the current catalogue's connection, let go by an integrity check
        const SyncComparison cmp = CompareWithCatalogue(otherPath, {10}, {});
        ASSERT_TRUE(cmp.opened) << cmp.refusal.toStdString();
        model.append(cmp.result.entries);
    }
    SyncRunSummary run(const SyncSides& s) {
        closeOther();
        return klvtest::RunSyncRows(s, model);
    }
    SyncRunSummary run() { return run(sides()); }
    // The rows that would still copy something, as "kind direction name".
    QStringList differences() const {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.direction != SyncDirection::ToTarget && r.direction != SyncDirection::ToSource) continue;
            out << QString("%1 %2 %3")
                       .arg(int(r.kind))
                       .arg(DirectionMark(r.direction),
                            r.source.text.isEmpty() ? r.target.text : r.source.text);
        }
        return out;
    }
    // Checks the executable rows of the entries whose records name these items, on either side,
    // and unchecks every other row: only those items run.
    void checkOnly(const QStringList& names) {
        bool entry = false;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.kind == DiffKind::Separator) continue;
            if (r.kind == DiffKind::Record) {
                const QString& text = r.source.held ? r.source.text : r.target.text;
                entry = names.contains(text.section('\\', -1));
            }
            model.setData(model.index(i, 0), entry && model.isExecutable(i) ? Qt::Checked : Qt::Unchecked,
                          Qt::CheckStateRole);
        }
    }
    QString otherField(const QString& sql) {
        dao::RecordsetPtr rs = other()->OpenRecordset(sql);
        return rs->IsEOF() ? QString("<no row>") : rs->Field(0).toString();
    }
    qint64 mtime(const QString& relative) const {
        return QFileInfo(at(relative)).lastModified().toSecsSinceEpoch();
    }

    QString otherPath;
    dao::DatabasePtr otherDb;
    DifferenceModel model;
};

// A row written by hand, for what a comparison made earlier may hand the run.
inline DiffRow recordRow(SyncDirection d, qint32 sourceId, qint32 targetId) {
    DiffRow r;
    r.kind = DiffKind::Record;
    r.direction = d;
    r.source.held = sourceId != 0;
    r.source.objectId = r.source.masterId = sourceId;
    r.target.held = targetId != 0;
    r.target.objectId = r.target.masterId = targetId;
    r.source.text = r.target.text = "item";
    return r;
}

}  // namespace synctest
