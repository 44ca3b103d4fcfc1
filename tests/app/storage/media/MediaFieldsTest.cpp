// Filling the two medium fields of the dialogs, and when their OK button may be pressed.
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/media/MediaFields.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/BlockedRead.h"
#include "support/StalledShare.h"
#include "support/WindowClock.h"
#include "tests/app/storage/MediaTestSupport.h"

#include <QElapsedTimer>

using namespace klv;
using mediatest::MediaTest;

namespace {

const QString kCrLf = "\r\n";

class MediaFieldsTest : public MediaTest {
protected:
    static QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    // A current database recording the given (volume name, label) pairs.
    void record(const QList<std::pair<QString, QString>>& media) {
        const QString db = t + "/cat.klv";
        dbclass().createDB(db);
        dbstate().CurrentDbPath = db;
        const dao::DatabasePtr d = OpenKlvDatabase(db);
        ASSERT_TRUE(d);
        int id = 0;
        for (const auto& [vol, lbl] : media) {
            dao::RecordsetPtr rs = d->OpenRecordset("Object");
            rs->AddNew();
            rs->SetField("ObjectID", ++id);
            rs->SetField("ObjectName", QString("item %1").arg(id));
            rs->SetField("ObjectType", "Item");
            rs->SetField("VolName", vol);
            rs->SetField("Label", lbl);
            rs->Update();
        }
    }
    // A medium of a case: its kind, its own volume name and file system identity, its label file;
    // and the volume name and label its fields then show.
    struct Medium {
        DriveType type;
        QString ownName;
        QString uuid;
        std::optional<QByteArray> labelFile;
        QString volume;
        QString mediaLabel;
    };
    // Lays the medium out afresh in folder, mounted there; the questions asked so far are
    // forgotten.
    Volume& lay(const QString& folder, const Medium& m) {
        QDir(at(folder)).removeRecursively();
        QDir().mkpath(at(folder));
        Volume& v = fake.add(at(folder), m.type, m.ownName);
        v.uuid = m.uuid;
        if (m.labelFile) label(folder, *m.labelFile);
        prompt.clear();
        return v;
    }
    // The notice for a medium without a label file: it asks for a volume name only where one can
    // be typed. Each paragraph is one line, which the box wraps at its own width.
    static QString notice(const QString& drive, bool nameTyped) {
        return "Media on selected drive: " + drive + " is not labelled." + kCrLf +
               (nameTyped ? "Please assign a volume name and label to the media.  "
                          : "Please assign a label to the media.  ") +
               kCrLf + kCrLf + "Volume name and label are used to validate the correct media is " +
               "available when accessing a file/document.  Both are required to " +
               "uniquely identify each media, since in some cases the volume name " +
               "may already be assigned, such as on a CD-ROM.  " + kCrLf + kCrLf +
               "The label is used to uniquely identify each media and will aid you " +
               "in locating the correct media, especially a removable media such as " +
               "a CD-ROM, zip/jazz disks, flash memory sticks etc.";
    }
};

}  // namespace

TEST_F(MediaFieldsTest, ShowMediaVolumeInfo) {
    struct Case {
        const char* label;
        Medium medium;
        bool notice;
        bool volumeEnabled;
        bool labelEnabled;
        MediaFocus focus;
    };
    const QList<Case> cases = {
        {"fixed disk without label file",
         {DriveType::Fixed, "DATA", "", std::nullopt, "DATA", "<Enter Label>"},
         true,
         false,
         true,
         MediaFocus::Label},
        {"unnamed fixed disk without label file",
         {DriveType::Fixed, "", "", std::nullopt, "", "<Enter Label>"},
         true,
         false,
         true,
         MediaFocus::Label},
        {"unnamed stick without label file",
         {DriveType::Removable, "", "", std::nullopt, "<Vol. Name>", "<Enter Label>"},
         true,
         true,
         true,
         MediaFocus::Label},
        {"named disc without label file",
         {DriveType::CDRom, "DISC", "", std::nullopt, "DISC", "<Enter Label>"},
         true,
         false,
         true,
         MediaFocus::Label},
        {"a real label",
         {DriveType::Removable, "", "", QByteArray("SALES:Q1"), "SALES", "Q1"},
         false,
         false,
         false,
         MediaFocus::Label},
        {"a label still to be entered",
         {DriveType::Fixed, "DATA", "", QByteArray("DATA:<Enter Label>"), "DATA", "<Enter Label>"},
         false,
         false,
         true,
         MediaFocus::Label},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lay("m", c.medium);
        if (c.notice) prompt.answer(MsgResult::OK);
        MediaFields f;
        EXPECT_TRUE(ShowMediaVolumeInfo(at("m/Letters"), f));
        if (c.notice) {
            ASSERT_EQ(prompt.questions().size(), 1);
            EXPECT_EQ(prompt.question(0).text, notice(at("m"), c.volumeEnabled));
            EXPECT_EQ(prompt.question(0).caption, "Assign volume name and label");
            EXPECT_EQ(prompt.question(0).icon, MsgIcon::Information);
            EXPECT_EQ(f.label.list, QStringList{"<Enter Label>"});
        } else {
            EXPECT_EQ(prompt.questions().size(), 0);
        }
        EXPECT_EQ(f.volumeName.text, c.medium.volume);
        EXPECT_EQ(f.volumeName.enabled, c.volumeEnabled);
        EXPECT_EQ(f.label.text, c.medium.mediaLabel);
        EXPECT_EQ(f.label.enabled, c.labelEnabled);
        EXPECT_TRUE(f.volumeName.visible && f.label.visible);
        EXPECT_EQ(f.selectLabelText, c.medium.mediaLabel == "<Enter Label>");
        if (c.medium.mediaLabel == "<Enter Label>") {
            EXPECT_EQ(f.focus, c.focus);
        }
    }
}

// The disk the system runs from takes no label file from a user: without one it shows its own
// name and its file system's identity, asks nothing, and its fields pass; a label file an
// administrator put there is read as on any medium.
TEST_F(MediaFieldsTest, TheSystemDiskIsKnownByItsOwnIdentity) {
    record({{"", "Share one"}});
    struct Case {
        const char* name;
        Medium medium;
    };
    const QList<Case> cases = {
        {"unnamed, with a UUID", {DriveType::Fixed, "", "4B1F-0C3E", std::nullopt, "", "uuid:4b1f-0c3e"}},
        {"named", {DriveType::Fixed, "rootfs", "77AA", std::nullopt, "rootfs", "uuid:77aa"}},
        {"with a label file",
         {DriveType::Fixed, "rootfs", "77AA", QByteArray("rootfs:Desk"), "rootfs", "Desk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay("sys", c.medium).system = true;
        QDir().mkpath(at("sys/home/ann"));
        MediaFields f;
        ASSERT_TRUE(ShowMediaVolumeInfo(at("sys/home/ann"), f));
        EXPECT_EQ(prompt.questions().size(), 0);
        EXPECT_EQ(f.volumeName.text, c.medium.volume);
        EXPECT_FALSE(f.volumeName.enabled);
        EXPECT_EQ(f.label.text, c.medium.mediaLabel);
        EXPECT_FALSE(f.label.enabled);
        EXPECT_TRUE(UpdateMediaOkButton(f));
        EXPECT_TRUE(GetVolInfoOkAllowed(f));

        QString drive = at("sys/home/ann");
        MediaFields target;
        ASSERT_TRUE(SelectTargetDrive(drive, target));
        EXPECT_EQ(target.label.text, c.medium.mediaLabel);
        EXPECT_FALSE(target.label.enabled);
        EXPECT_EQ(prompt.questions().size(), 0);
    }
}

TEST_F(MediaFieldsTest, ANotReadyDriveAsksAndNoOtherPlaceIsTaken) {
    mount("m", DriveType::Removable, "STICK");
    fake.setReady(at("m"), false);
    prompt.answer(MsgResult::Retry).answer(MsgResult::Cancel);
    MediaFields f;
    f.volumeName.text = "typed";
    EXPECT_FALSE(ShowMediaVolumeInfo(at("m"), f));
    ASSERT_EQ(prompt.messageTexts(), QStringList({"Drive is not ready.", "Drive is not ready."}));
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(f.volumeName.text, "typed");

    // Retry once the medium is in.
    prompt.clear();
    prompt.answer(MsgResult::Retry).answer(MsgResult::OK);
    prompt.whileAsked = [&](const MessageRequest&) { fake.setReady(at("m"), true); };
    EXPECT_TRUE(ShowMediaVolumeInfo(at("m"), f));
    EXPECT_EQ(f.volumeName.text, "STICK");

    // A path on no drive changes nothing and asks nothing.
    prompt.clear();
    prompt.whileAsked = nullptr;
    MediaFields untouched;
    untouched.label.text = "mine";
    EXPECT_FALSE(ShowMediaVolumeInfo(QString(), untouched));
    EXPECT_EQ(untouched.label.text, "mine");
    EXPECT_EQ(prompt.questions().size(), 0);
}

TEST_F(MediaFieldsTest, LabelsRecordedForATypedVolumeName) {
    record({{"SALES", "Q1"}, {"BACKUP", "Box 1"}, {"BACKUP", "Box 2"}, {"", "Share one"}});
    struct Case {
        QString volume;
        QStringList list;
        QString text;
    };
    const QList<Case> cases = {
        {"SALES", {"Q1"}, "Q1"},
        {"BACKUP", {"<Enter Label>", "Box 1", "Box 2"}, "<Enter Label>"},
        {"NEW", {"<Enter Label>"}, "<Enter Label>"},
        {"<Vol. Name>", {"<Enter Label>"}, "<Enter Label>"},
        // No name names no medium: a share's label is no proposal for every unnamed disk.
        {"", {"<Enter Label>"}, "<Enter Label>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume.toStdString());
        MediaFields f;
        f.volumeName.text = c.volume;
        f.label.text = "<Enter Label>";
        f.label.list = {"<Enter Label>"};
        FillLabelComboForVolume(f);
        EXPECT_EQ(sorted(f.label.list), sorted(c.list));
        EXPECT_EQ(f.label.text, c.text);
    }
}

TEST_F(MediaFieldsTest, FillLabelComboNeverProposesAnotherMediumsLabel) {
    record({{"SALES", "Q1"}, {"BACKUP", "Box 1"}, {"", "Share one"}});
    MediaFields f;
    f.volumeName.text = "NEW";
    FillLabelCombo(f);
    EXPECT_EQ(sorted(f.label.list), sorted({"Q1", "Box 1", "Share one"}));
    EXPECT_EQ(f.label.text, "<Enter Label>");
    f.volumeName.text = "";
    FillLabelCombo(f);
    EXPECT_EQ(f.label.text, "<Enter Label>");
    f.volumeName.text = "BACKUP";
    FillLabelCombo(f);
    EXPECT_EQ(f.label.text, "Box 1");
    f.label.enabled = false;
    f.label.text = "kept";
    FillLabelCombo(f);
    EXPECT_EQ(f.label.text, "kept");
}

TEST_F(MediaFieldsTest, SelectTargetDrive) {
    mount("stick", DriveType::Removable);
    mount("cd", DriveType::CDRom, "DISC");
    mount("away", DriveType::Removable, "GONE");
    fake.setReady(at("away"), false);

    QString drive = at("stick");
    MediaFields f;
    EXPECT_TRUE(SelectTargetDrive(drive, f));
    EXPECT_EQ(mediastate().LastGoodDrive, at("stick"));
    EXPECT_TRUE(f.volumeName.enabled);
    EXPECT_EQ(f.volumeName.text, "<Vol. Name>");
    EXPECT_EQ(f.label.text, "<Enter Label>");

    drive = at("cd");
    EXPECT_TRUE(SelectTargetDrive(drive, f));
    EXPECT_FALSE(f.volumeName.enabled);
    EXPECT_EQ(f.volumeName.text, "DISC");

    // A drive that is not ready: one message, back to the last good drive, and no second round.
    prompt.answer(MsgResult::OK);
    drive = at("away");
    EXPECT_FALSE(SelectTargetDrive(drive, f));
    EXPECT_EQ(drive, at("cd"));
    ASSERT_EQ(prompt.messageTexts(), QStringList{"Drive Not Ready"});
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(mediastate().LastGoodDrive, at("cd"));
}

TEST_F(MediaFieldsTest, OkButtonRules) {
    struct Case {
        const char* label;
        QString volume;
        bool volumeEnabled;
        QString mediaLabel;
        bool labelEnabled;
        bool update;   // UpdateMediaOkButton
        bool volInfo;  // the volume information prompt's rule
    };
    const QList<Case> cases = {
        {"both given", "SALES", true, "Q1", true, true, true},
        {"empty volume name, typed label", "", true, "Q1", true, true, false},
        {"label placeholder", "SALES", true, "<Enter Label>", true, false, false},
        {"volume placeholder in an open box", "<Vol. Name>", true, "Q1", true, false, false},
        {"volume placeholder in a closed box", "<Vol. Name>", false, "Q1", true, true, false},
        {"empty label", "SALES", true, "", true, false, false},
        {"a recorded identity shown", "SALES", false, "Q1", false, true, true},
        {"a disabled volume box with its name", "DISC", false, "Q1", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaFields f;
        f.volumeName.text = c.volume;
        f.volumeName.enabled = c.volumeEnabled;
        f.label.text = c.mediaLabel;
        f.label.enabled = c.labelEnabled;
        EXPECT_EQ(UpdateMediaOkButton(f), c.update);
        EXPECT_EQ(GetVolInfoOkAllowed(f), c.volInfo);
    }
    MediaField empty;
    SetLabelPlaceholder(empty);
    EXPECT_EQ(empty.text, "<Enter Label>");
}

// The medium's fields for registration, its label file on a share that stops answering: the window
// is served while the label waits, the wait shows with Cancel, and Cancel ends it at once with the
// one message, the fields as they were; the window made no call on the medium's files.
TEST_F(MediaFieldsTest, ALabelFileThatDoesNotAnswerEndsAtCancelWithTheFieldsAsTheyWere) {
    mount("m", DriveType::Removable, "");
    label("m", "SALES:Q1");
    klvtest::StalledShare share(at("m"), prompt);
    prompt.answer(MsgResult::OK);
    MediaFields f;
    f.volumeName.text = "typed";
    EXPECT_FALSE(ShowMediaVolumeInfo(at("m/Letters"), f));
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(prompt.waits().size(), 1);
    EXPECT_EQ(prompt.messageTexts(), QStringList{at("m") + "/klv.lbl: the disk did not answer"});
    EXPECT_EQ(f.volumeName.text, "typed");
    share.disk.answer();
    EXPECT_TRUE(klvtest::ReadsReturned());
}
