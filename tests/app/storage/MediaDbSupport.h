// The media fixture with a current document database whose rows record files on the media.
#pragma once

#include <QVariantMap>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "tests/app/storage/MediaTestSupport.h"

namespace mediatest {

class MediaDbTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        dbPath = t + "/cat.klv";
        klv::dbclass().createDB(dbPath);
        klv::dbstate().CurrentDbPath = dbPath;
        ASSERT_TRUE(db());
    }
    dao::DatabasePtr db() const { return klv::OpenKlvDatabase(dbPath); }

    // The stored form of a file of the test's folder.
    QString stored(const QString& relative) const {
        QString p = at(relative);
        return klv::MakeStoredPath(dbPath, p, false);
    }
    // An electronic-file row for a file of the test's folder; masterId 0 makes it its own master.
    void addFile(int id, const QString& name, const QString& relative, const QString& volName = QString(),
                 const QString& label = QString(), int masterId = 0, const QVariantMap& more = {}) {
        QVariantMap v{{"ObjectID", id},
                      {"masterID", masterId ? masterId : id},
                      {"ObjectName", name},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", stored(relative)},
                      {"VolName", volName},
                      {"Label", label}};
        for (auto it = more.begin(); it != more.end(); ++it) v[it.key()] = it.value();
        addRow("Object", v);
    }
    void addRow(const QString& table, const QVariantMap& values) {
        dao::RecordsetPtr rs = db()->OpenRecordset(table);
        rs->AddNew();
        for (auto it = values.begin(); it != values.end(); ++it) rs->SetField(it.key(), it.value());
        rs->Update();
    }
    // A column of the row with this ObjectID (Object) or of the n-th Migration row of an object.
    QString objectField(int id, const QString& field) const {
        dao::RecordsetPtr rs =
            db()->OpenRecordset(QString("select %1 from Object where ObjectID = %2").arg(field).arg(id));
        return rs->IsEOF() ? QString("<no row>") : rs->Field(field).toString();
    }
    QString migrationField(int id, const QString& field) const {
        dao::RecordsetPtr rs =
            db()->OpenRecordset(QString("select %1 from Migration where ObjectID = %2").arg(field).arg(id));
        return rs->IsEOF() ? QString("<no row>") : rs->Field(field).toString();
    }

    QString dbPath;
};

}  // namespace mediatest
