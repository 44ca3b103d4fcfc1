// The fixture of the scan and validation tests: a catalogue on this computer's disk, a tree of
// files beside it, a volume table that can mount folders as other media, rows added by hand.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/DbFixture.h"

namespace scantest {

class ScanFixture : public klvtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        fake.add("/", klv::DriveType::Fixed).fsType = "ext4";
        klv::volumes::install(&fake);
        dbPath = makeDb("cat.klv");
        makeCurrent(dbPath);
        db = klv::dbstate().CurrentDb;
        ASSERT_TRUE(db);
    }
    void TearDown() override {
        db.reset();
        DbFixture::TearDown();
    }

    QString at(const QString& relative) const { return path(relative); }
    // Writes a file with the given modification time (now when invalid).
    QString writeFile(const QString& relative, const QDateTime& modified = QDateTime()) {
        const QString p = at(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        f.flush();
        if (modified.isValid()) {
            EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        return p;
    }
    // The stored form of a path on this computer's disk.
    static QString stored(const QString& p) { return "file://testhost" + QDir::cleanPath(p); }
    // Registers an electronic file under a container.
    void registerFile(int id, const QString& filePath, const QDateTime& recorded = QDateTime(),
                      const QString& container = "Cab\\", const QVariantMap& more = {}) {
        QVariantMap values = more;
        values.insert("FilePath", filePath);
        values.insert("Type", "Document");
        if (recorded.isValid()) values.insert("ObjDate1", recorded);
        if (!values.contains("Migrated")) values.insert("Migrated", "No");
        if (!values.contains("Archived")) values.insert("Archived", "No");
        addObject(db, id, QFileInfo(filePath).fileName(), container, "Electronic Files", values);
    }

    klv::FakeVolumeTable fake;
    QString dbPath;
    dao::DatabasePtr db;
};

// A whole second in the past, as the database keeps it.
inline QDateTime Past(int days = 3) {
    const QDateTime t = QDateTime::currentDateTime().addDays(-days);
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
}

}  // namespace scantest
