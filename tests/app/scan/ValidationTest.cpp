#include <gtest/gtest.h>

#include "ScanFixture.h"
#include "app/scan/Validation.h"
#include "support/DiskCalls.h"

#include <functional>

using namespace klv;

namespace {

class ValidationTest : public scantest::ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        addObject(db, 100, "Cab", QVariant(), "Cabinet", {{"Type", "Cabinet"}});
        addObject(db, 101, "Sub", "Cab\\", "Folder", {{"Type", "Folder"}});
        addObject(db, 102, "Deep", "Cab\\Sub\\", "Folder", {{"Type", "Folder"}});
        addObject(db, 110, "Other", QVariant(), "Cabinet", {{"Type", "Cabinet"}});
    }
    void addVersion(int objectId) {
        addRow(db, "Migration",
               {{"ObjectID", objectId},
                {"Source", "s"},
                {"Destination", "d"},
                {"Storetype", "t"},
                {"Attributes", "a"},
                {"Type", "A"},
                {"Version", QString::number(objectId)}});
    }
};

TEST_F(ValidationTest, OnlyFilesGoneForGoodAreListedEachOnce) {
    registerFile(1, stored(writeFile("v/present.txt")));
    registerFile(2, stored(writeFile("v/both.doc.klc.kle")).chopped(8));  // only its layered form on disk
    registerFile(3, stored(at("v/missing.txt")));
    registerFile(4, stored(at("v/archived.txt")), {}, "Cab\\", {{"Archived", "Yes"}});
    addVersion(4);
    // The flag outlived the item's last version: nothing restores the file.
    registerFile(5, stored(at("v/stale-flag.txt")), {}, "Cab\\", {{"Migrated", "Yes"}});
    // A reference of item 3 in a folder below: listed once, by its master.
    registerFile(6, stored(at("v/missing.txt")), {}, "Cab\\Sub\\", {{"MasterID", 3}});
    registerFile(7, stored(at("v/deep.txt")), {}, "Cab\\Sub\\Deep\\");
    registerFile(8, stored(at("v/other.txt")), {}, "Other\\");
    // Stored beside the catalogue: one there, one gone, which is on no medium to load.
    registerFile(9, "v/present.txt");
    registerFile(10, "v/gone-beside.txt");

    EXPECT_EQ(ValidateContainers(db, dbPath, "Cab\\", true).invalid.ids(), QList<qint32>({3, 5, 10, 7}));
    EXPECT_EQ(ValidateContainers(db, dbPath, "Cab\\", false).invalid.ids(), QList<qint32>({3, 5, 10}));
    EXPECT_EQ(ValidateContainers(db, dbPath, "Cab\\Sub\\", false).invalid.ids(), QList<qint32>({3}));
    // All cabinets, with every folder, whatever the box says.
    const ValidationOutcome all = ValidateContainers(db, dbPath, "", false);
    EXPECT_EQ(all.invalid.ids(), QList<qint32>({3, 5, 10, 7, 8}));
    EXPECT_TRUE(all.skippedMedia.isEmpty());
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(ValidationTest, ADeclinedMediumIsPassedOverAndNamedNeverCalledAccessible) {
    QDir().mkpath(at("usb"));
    registerFile(1, stored(at("usb/a.txt")), {}, "Cab\\", {{"VolName", "USB1"}, {"Label", "L1"}});
    registerFile(2, stored(at("usb/b.txt")), {}, "Cab\\", {{"VolName", "USB1"}, {"Label", "L1"}});
    prompt.answer(MsgResult::Cancel);  // the medium USB1 is not at hand
    const ValidationOutcome out = ValidateContainers(db, dbPath, "Cab\\", true);
    EXPECT_TRUE(out.invalid.isEmpty());
    EXPECT_EQ(out.skippedMedia, QStringList({"USB1:L1"}));
    ASSERT_EQ(prompt.questions().size(), 1);  // asked once for both entries
    EXPECT_EQ(prompt.question(0).text,
              at("usb/a.txt") + ": is inaccessible, load media with VolName:Label - USB1:L1");
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::RetryCancel);
    const QString summary = ValidationSummary(out);
    EXPECT_FALSE(summary.contains("All files are accessible"));
    EXPECT_TRUE(summary.contains("USB1:L1"));
}

TEST_F(ValidationTest, RetryAfterMountingChecksTheMediumAgain) {
    QDir().mkpath(at("usb"));
    registerFile(1, stored(at("usb/a.txt")), {}, "Cab\\", {{"VolName", "USB1"}});
    // The user mounts the medium while the question is up, then presses Retry.
    class MountingPrompt : public ScriptedPrompt {
    public:
        std::function<void()> act;
        MsgResult message(const MessageRequest& r) override {
            act();
            return ScriptedPrompt::message(r);
        }
    } mounting;
    mounting.act = [&] { fake.add(at("usb"), DriveType::Removable, "USB1"); };
    mounting.answer(MsgResult::Retry);
    ScopedPrompt scoped(mounting);
    EXPECT_EQ(ValidateContainers(db, dbPath, "Cab\\", true).invalid.ids(), QList<qint32>({1}));
}

TEST_F(ValidationTest, VolumeValidationTakesMasterRowsAndEndsWhenTheMediumIsDeclined) {
    QDir().mkpath(at("usb"));
    fake.add(at("usb"), DriveType::Removable, "USB1");
    registerFile(1, stored(at("usb/gone.txt")), {}, "Cab\\", {{"VolName", "USB1"}, {"Label", "L"}});
    registerFile(2, stored(writeFile("usb/here.txt")), {}, "Cab\\", {{"VolName", "USB1"}, {"Label", "L"}});
    registerFile(3, stored(at("usb/ref.txt")), {}, "Cab\\",
                 {{"VolName", "USB1"}, {"Label", "L"}, {"MasterID", 2}});
    QFile lbl(at("usb/klv.lbl"));
    ASSERT_TRUE(lbl.open(QIODevice::WriteOnly));
    lbl.write("USB1:L");
    lbl.close();
    ValidationOutcome out = ValidateVolume(db, dbPath, "USB1", "L");
    EXPECT_FALSE(out.cancelled);
    EXPECT_EQ(out.invalid.ids(), QList<qint32>({1}));

    prompt.clear();
    fake.remove(at("usb"));
    prompt.answer(MsgResult::Cancel);
    out = ValidateVolume(db, dbPath, "USB1", "L");
    EXPECT_TRUE(out.cancelled);
    EXPECT_TRUE(out.invalid.isEmpty());
}

// A medium without a volume name: its entries are checked, however an older row kept the empty
// name, and a file gone is listed rather than all being called accessible.
TEST_F(ValidationTest, AVolumeWithoutANameHasItsEntriesChecked) {
    registerFile(1, stored(writeFile("v/here.txt")), {}, "Cab\\", {{"VolName", ""}, {"Label", "L"}});
    registerFile(2, stored(at("v/gone-empty.txt")), {}, "Cab\\", {{"VolName", ""}, {"Label", "L"}});
    registerFile(3, stored(at("v/gone-blank.txt")), {}, "Cab\\", {{"VolName", " "}, {"Label", "L"}});
    registerFile(4, stored(at("v/gone-none.txt")), {}, "Cab\\", {{"VolName", QVariant()}, {"Label", "L"}});
    registerFile(5, stored(at("v/other-label.txt")), {}, "Cab\\", {{"VolName", ""}, {"Label", "M"}});
    registerFile(6, stored(at("v/named.txt")), {}, "Cab\\", {{"VolName", "USB1"}, {"Label", "L"}});
    const ValidationOutcome out = ValidateVolume(db, dbPath, "", "L");
    EXPECT_FALSE(out.cancelled);
    EXPECT_EQ(out.invalid.ids(), QList<qint32>({2, 3, 4}));
    EXPECT_FALSE(ValidationSummary(out).contains("All files are accessible"));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

// The entries are checked off the window's thread while the pace is asked on it: on a disk slow
// enough that the walk is still under way, a pace that says stop ends it.
TEST_F(ValidationTest, AStoppedPaceEndsTheWalk) {
    for (int i = 1; i <= 200; ++i) registerFile(1000 + i, stored(at(QString("v/m%1.txt").arg(i))));
    klvtest::DiskCalls disk(at("v"));
    disk.slow(2);
    const ValidationOutcome out =
        ValidateContainers(db, dbPath, "Cab\\", true, [](qint64 done) { return done < 64; });
    EXPECT_TRUE(out.cancelled);
    EXPECT_LT(out.invalid.ids().size(), 200);
}

}  // namespace
