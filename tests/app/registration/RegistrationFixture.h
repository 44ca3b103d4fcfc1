// The catalogue the registration tests add to: the explorer's fixture catalogue, with two media
// of files beside it (one fixed disk without a volume name, one carrying a label file).
#pragma once

#include <sqlite3.h>

#include <QDir>
#include <QSignalSpy>

#include "app/common/CurrentDatabase.h"
#include "app/explorer/ExplorerFixture.h"
#include "app/storage/media/MediaLabelFile.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/volumes/FakeVolumeTable.h"

namespace registrationtest {

class RegistrationFixture : public explorertest::ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        volumes.add(path("a"), klv::DriveType::Fixed);
        volumes.add(path("b"), klv::DriveType::Fixed);
        klv::volumes::install(&volumes);
        ASSERT_TRUE(klv::WriteLabelFile(path("b"), "VOLB", "Shelf B"));
        added.clear();
    }

    // Writes a file, making its folders.
    QString put(const QString& relative, const QByteArray& data = "x") {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return p;
    }
    // The stored form a registered file's FilePath holds.
    QString storedOf(QString p) { return klv::MakeStoredPath(file, p, false); }
    // Column values of the rows a query gives, in ObjectID order.
    QStringList rows(const QString& where, const QString& field = "ObjectName") {
        return column(db->OpenRecordset("SELECT * FROM Object WHERE " + where + " ORDER BY ObjectID"), field);
    }
    int count(const QString& where) { return rows(where).size(); }
    // Every insert into Object of a row of that name fails from now on, as a full disk would.
    void refuseInserts(const QString& name) {
        const QByteArray sql = ("CREATE TRIGGER refuse BEFORE INSERT ON Object WHEN NEW.ObjectName = '" +
                                name + "' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db->connection()->db(), sql.constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    qint32 maxId() { return db->OpenRecordset("SELECT MAX(ObjectID) AS m FROM Object")->Field("m").toInt(); }

    klv::FakeVolumeTable volumes;
    QSignalSpy added{&klv::currentDatabase(), &klv::CurrentDatabase::objectsChanged};
};

}  // namespace registrationtest
