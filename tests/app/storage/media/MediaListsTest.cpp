// Lists of recorded media (labels and volume names) from a document database, and the drive list.
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/media/MediaLists.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

class MediaLists : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        db = t + "/cat.klv";
        dbclass().createDB(db);
        dbstate().CurrentDbPath = db;
        const dao::DatabasePtr d = OpenKlvDatabase(db);
        ASSERT_TRUE(d);
        int id = 0;
        auto row = [&](const QString& table, const QVariant& vol, const QVariant& lbl) {
            dao::RecordsetPtr rs = d->OpenRecordset(table);
            rs->AddNew();
            rs->SetField("ObjectID", ++id);
            rs->SetField("VolName", vol);
            rs->SetField("Label", lbl);
            if (table == "Object") {
                rs->SetField("ObjectName", QString("item %1").arg(id));
                rs->SetField("ObjectType", "Item");
            } else {
                for (const char* f : {"Source", "Destination", "Storetype", "Attributes", "Type"})
                    rs->SetField(f, "x");
            }
            rs->Update();
        };
        row("Object", "VOL1", "Tax");
        row("Object", "VOL1", "Q1");
        row("Object", "vol1", "lower");
        row("Object", "VOL2", "Tax");
        row("Object", "VOL2", QVariant());
        row("Object", "VOL2", "");
        row("Object", "", "emptyvol");
        row("Object", QVariant(), "nullvol");
        row("Object", "VOL3", " padded ");
        row("Migration", "VOL1", "Mig");
        row("Migration", "VOL1", "Tax");
        row("Migration", "VOL3", " padded ");
    }
    static QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    QString db;
};

}  // namespace

TEST_F(MediaLists, LabelsOfAVolumeName) {
    struct Case {
        const char* volName;
        QStringList labels;  // in any order
    };
    const QList<Case> cases = {
        // Every label once, and from the tables in the given order.
        {"*", {"Tax", "Q1", "lower", "emptyvol", "padded", "Mig", "padded"}},
        // The query ignores case; an exact name does not.
        {"VOL1", {"Tax", "Q1", "Mig"}},
        {"vol1", {"lower"}},
        {"VOL*", {"Tax", "Q1", "lower", "padded", "Mig", "padded"}},
        // Rows without a volume name; a table with none gives every labelled row.
        {"", {"emptyvol", "Mig", "Tax", "padded"}},
        {"NONE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volName);
        const QStringList labels = GetMediaLabels(db, c.volName);
        EXPECT_EQ(sorted(labels), sorted(c.labels));
    }
    // The tables are searched in the order given: the object rows' labels first.
    const QStringList all = GetMediaLabels(db, "*");
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(sorted(all.mid(0, 5)), sorted({"Tax", "Q1", "lower", "emptyvol", "padded"}));
    EXPECT_EQ(sorted(all.mid(5)), sorted({"Mig", "padded"}));
    EXPECT_EQ(GetMediaLabels(QString(), "*"), QStringList());
}

TEST_F(MediaLists, VolumeNames) {
    QStringList names = GetVolumeNames(db);
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const char* n : {"VOL1", "VOL2", "VOL3", ""}) EXPECT_TRUE(names.contains(n)) << n;
    EXPECT_EQ(GetVolumeNames(QString()), QStringList());
}

TEST_F(MediaLists, LinksAndMemosNameNoMedium) {
    const dao::DatabasePtr d = OpenKlvDatabase(db);
    // Only media with volume names, then a link and a memo as registration writes them.
    d->Execute("DELETE FROM Object WHERE Label = 'emptyvol'");
    EXPECT_FALSE(GetVolumeNames(db).contains(""));
    int id = 100;
    for (const char* type : {"Internet Links", "Memo"}) {
        dao::RecordsetPtr rs = d->OpenRecordset("Object");
        rs->AddNew();
        rs->SetField("ObjectID", ++id);
        rs->SetField("ObjectName", type);
        rs->SetField("ObjectType", type);
        rs->SetField("VolName", "");
        rs->SetField("Label", "");
        rs->Update();
    }
    // The relabel window asks with its empty volume name: every medium is offered.
    EXPECT_EQ(sorted(GetMediaLabels(db, "")), sorted({"Tax", "Q1", "lower", "padded", "Mig", "padded"}));
    // No blank volume name to choose.
    EXPECT_FALSE(GetVolumeNames(db).contains(""));
    EXPECT_TRUE(GetVolumeNames(db).contains("VOL1"));
}

TEST_F(MediaLists, TargetDrivesShowNamesAndShares) {
    mount("usb", DriveType::Removable, "STICK");
    fake.addShare(at("z"), "smb", "SERVER", "Docs");
    fake.add("/proc", DriveType::Unknown);
    QStringList texts;
    for (const DriveEntry& e : TargetDrives()) texts << e.text;
    EXPECT_EQ(texts, QStringList({"/", at("usb") + " [STICK]", at("z") + " [smb://SERVER/Docs]"}));
}
