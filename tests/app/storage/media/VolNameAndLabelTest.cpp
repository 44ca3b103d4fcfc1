// A medium's identity: reading the label file at a volume's root, and setting an identity.
#include "app/storage/media/VolNameAndLabel.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

// Checks how a medium's volume name and label are read from klv.lbl and how they are set there,
// joined by a colon as in "SALES:Q1". InitializeKLVLabel and SetKlvVolAndlabel take a path and
// work at the root of the volume it lies on, while SetKlvVolAndlabelInDir works in the given
// folder itself. A test judges a setting by the returned bool, the file left behind, the messages
// shown and the VolumeName left in the object. The table tests rebuild the volume on each turn,
// because files and queued answers would otherwise carry over.
class Identity : public MediaTest {};

const QString kCrLf = "\r\n";

}  // namespace

TEST_F(Identity, TheLabelFileIsReadAtTheVolumesRoot) {
    mount("usb", DriveType::Removable);
    label("usb", "BACKUP01:Tax 2004");
    // A second label file, nearer to the document than the one at the root. It must be passed
    // over: the names read are "BACKUP01" and "Tax 2004", not "INNER" and "Folder".
    label("usb/Letters", "INNER:Folder");
    VolNameAndLabel id;
    ASSERT_TRUE(id.InitializeKLVLabel(at("usb/Letters/a.doc")));
    EXPECT_EQ(id.VolumeName, "BACKUP01");
    EXPECT_EQ(id.MediaLabel, "Tax 2004");
    // A path on no volume has no label file.
    EXPECT_FALSE(VolNameAndLabel().InitializeKLVLabel("Letters/a.doc"));
}

TEST_F(Identity, SettingAVolumesIdentity) {
    struct Case {
        const char* label;
        DriveType type;
        QString ownName;
        // Without a value no label file is put on the volume before the call.
        std::optional<QByteArray> before;  // the label file before
        QString volumeName;
        QString mediaLabel;
        bool force;
        bool ready;
        QStringList messages;
        bool result;
        QByteArray after;         // the label file after ("<none>": none)
        QString volumeNameAfter;  // VolumeName after
    };
    // Expected for an unnamed removable volume only; the unnamed fixed disk below takes its name
    // without a message.
    const QString notRenamed =
        "Media at " + at("m") + " has no volume name of its own." + kCrLf +
        "The volume is not renamed; the volume name \"SALES\" is kept in its KLV label file.";
    // The message shows the identity found in the file, "SALES" and "Q1", not the "Q2" that was
    // asked for.
    const QString conflict =
        "Error: Media has a KLV Label." + kCrLf + "Volume Name: SALES" + kCrLf + "Label: Q1";
    // A volume with its own name accepts only that name, compared without regard to case. For
    // "STICK" asked as "stick" the file gets "stick:Q1" as typed, while VolumeName reports the
    // volume's own "STICK". An existing label file that matches in other letters is left as it is;
    // one that differs is the conflict unless force is set, and then "SALES:Q1" becomes "DATA:Q2".
    const QList<Case> cases = {
        {"unnamed removable: the label file carries the name",
         DriveType::Removable,
         "",
         std::nullopt,
         "SALES",
         "Q1",
         false,
         true,
         {notRenamed},
         true,
         "SALES:Q1",
         "SALES"},
        {"named removable, another name: nothing",
         DriveType::Removable,
         "STICK",
         std::nullopt,
         "SALES",
         "Q1",
         false,
         true,
         {},
         false,
         "<none>",
         "STICK"},
        {"the volume's own name in other letters",
         DriveType::Removable,
         "STICK",
         std::nullopt,
         "stick",
         "Q1",
         false,
         true,
         {},
         true,
         "stick:Q1",
         "STICK"},
        {"unnamed fixed disk",
         DriveType::Fixed,
         "",
         std::nullopt,
         "DATA",
         "Q1",
         false,
         true,
         {},
         true,
         "DATA:Q1",
         "DATA"},
        {"a disc is never written",
         DriveType::CDRom,
         "DISC",
         std::nullopt,
         "DISC",
         "Q1",
         false,
         true,
         {},
         false,
         "<none>",
         "DISC"},
        {"an unnamed share is not named",
         DriveType::Network,
         "",
         std::nullopt,
         "SALES",
         "Q1",
         false,
         true,
         {},
         false,
         "<none>",
         ""},
        {"a volume that is not ready",
         DriveType::Fixed,
         "DATA",
         std::nullopt,
         "DATA",
         "Q1",
         false,
         false,
         {},
         false,
         "<none>",
         "DATA"},
        {"the same identity in other letters: nothing written",
         DriveType::Removable,
         "",
         QByteArray("SALES:Q1"),
         "sales",
         "q1",
         false,
         true,
         {},
         true,
         "SALES:Q1",
         "SALES"},
        {"another identity: the conflict",
         DriveType::Removable,
         "",
         QByteArray("SALES:Q1"),
         "SALES",
         "Q2",
         false,
         true,
         {conflict},
         false,
         "SALES:Q1",
         "SALES"},
        {"another identity with force",
         DriveType::Fixed,
         "DATA",
         QByteArray("SALES:Q1"),
         "DATA",
         "Q2",
         true,
         true,
         {},
         true,
         "DATA:Q2",
         "DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the folder of the previous case, whose klv.lbl would otherwise count as this
        // volume's own identity.
        QDir(at("m")).removeRecursively();
        mount("m", c.type, c.ownName);
        fake.setReady(at("m"), c.ready);
        if (c.before) label("m", *c.before);
        prompt.clear();
        // One OK for each expected message, queued before the call that shows them.
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        VolNameAndLabel id;
        EXPECT_EQ(id.SetKlvVolAndlabel(at("m/Letters/a.doc"), c.volumeName, c.mediaLabel, c.force), c.result);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        EXPECT_EQ(readFile("m/klv.lbl"), c.after);
        // Checked after refusals too: asked for "SALES", the volume named "STICK" still leaves
        // "STICK" here, and the unnamed share leaves it empty.
        EXPECT_EQ(id.VolumeName, c.volumeNameAfter);
    }
}

// Nothing is ever written at the root of the disk the system runs from: it is known by its own
// identity. A label file found there is compared as on any medium.
TEST_F(Identity, TheSystemDiskGetsNoLabelFile) {
    const QString conflict =
        "Error: Media has a KLV Label." + kCrLf + "Volume Name: rootfs" + kCrLf + "Label: Desk";
    struct Case {
        const char* label;
        QString ownName;
        std::optional<QByteArray> before;
        bool force;
        QStringList messages;
        bool result;
        QByteArray after;
        QString volumeNameAfter;
    };
    // Force gives success here without a rewrite: the file still reads "rootfs:Desk", where on the
    // other volumes force replaces it. Without force the same file is a conflict, because the
    // label asked for is "uuid:77aa" and not "Desk".
    const QList<Case> cases = {
        {"unnamed", "", std::nullopt, false, {}, true, "<none>", ""},
        {"named", "rootfs", std::nullopt, false, {}, true, "<none>", "rootfs"},
        {"a label file forced over",
         "rootfs",
         QByteArray("rootfs:Desk"),
         true,
         {},
         true,
         "rootfs:Desk",
         "rootfs"},
        {"a label file of another identity",
         "rootfs",
         QByteArray("rootfs:Desk"),
         false,
         {conflict},
         false,
         "rootfs:Desk",
         "rootfs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(at("sys")).removeRecursively();
        QDir().mkpath(at("sys/home/ann"));
        // The volume is added directly instead of through mount, since the system flag is set on
        // the entry that add returns.
        fake.add(at("sys"), DriveType::Fixed, c.ownName).system = true;
        if (c.before) label("sys", *c.before);
        prompt.clear();
        for (int i = 0; i < c.messages.size(); ++i) prompt.answer(MsgResult::OK);
        VolNameAndLabel id;
        EXPECT_EQ(id.SetKlvVolAndlabel(at("sys/home/ann/a.doc"), c.ownName, "uuid:77aa", c.force), c.result);
        EXPECT_EQ(prompt.messageTexts(), c.messages);
        EXPECT_EQ(readFile("sys/klv.lbl"), c.after);
        // Leaving the system disk unwritten is a rule and not a failed write, so the flag stays
        // false even when the result is true and no file exists.
        EXPECT_FALSE(id.LabelWriteFailed);
        EXPECT_EQ(id.VolumeName, c.volumeNameAfter);
    }
}

// A label file without a label would name no medium: none is written.
TEST_F(Identity, AnEmptyLabelWritesNoLabelFile) {
    // With and without a volume name, to show that the empty label alone decides the refusal.
    for (const QString& name : {QString(), QString("DATA")}) {
        SCOPED_TRACE(name.toStdString());
        QDir(at("m")).removeRecursively();
        mount("m", DriveType::Fixed, name);
        VolNameAndLabel id;
        EXPECT_FALSE(id.SetKlvVolAndlabel(at("m/a.doc"), name, "", false));
        // The call returns false, yet the flag stays clear: it does not stand for each refusal.
        EXPECT_FALSE(id.LabelWriteFailed);
        EXPECT_EQ(readFile("m/klv.lbl"), "<none>");
        EXPECT_EQ(prompt.questions().size(), 0);
    }
}

TEST_F(Identity, AWriteThatFailsIsNoSuccess) {
    mount("m", DriveType::Fixed, "DATA");
    QDir().mkpath(at("m/klv.lbl"));  // nothing can be written in its place
    VolNameAndLabel id;
    // Both calls end up at the same place, as the path given is itself the volume's root, and both
    // meet the folder that occupies the name klv.lbl.
    EXPECT_FALSE(id.SetKlvVolAndlabel(at("m"), "DATA", "Q1", false));
    EXPECT_FALSE(id.SetKlvVolAndlabelInDir(at("m"), "DATA", "Q1", false));
}

TEST_F(Identity, AFolderAsAMedium) {
    mount("m", DriveType::Fixed, "DATA");
    QDir().mkpath(at("m/Store"));
    VolNameAndLabel id;
    // The folder takes the name "PORT" although its volume is named "DATA". At a volume's root, a
    // name other than the volume's own is refused.
    ASSERT_TRUE(id.SetKlvVolAndlabelInDir(at("m/Store"), "PORT", "Box 1", false));
    EXPECT_EQ(readFile("m/Store/klv.lbl"), "PORT:Box 1");
    // Only the folder gets a label file; the volume around it stays unlabelled.
    EXPECT_EQ(readFile("m/klv.lbl"), "<none>");
    EXPECT_EQ(id.VolumeName, "PORT");
    // The same identity again is fine; another one is the conflict, unless forced.
    EXPECT_TRUE(VolNameAndLabel().SetKlvVolAndlabelInDir(at("m/Store/"), "port", "BOX 1", false));
    // This answers the conflict that follows: the folder holds "Box 1" and "Box 2" is asked for
    // without force.
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(VolNameAndLabel().SetKlvVolAndlabelInDir(at("m/Store"), "PORT", "Box 2", false));
    EXPECT_EQ(prompt.messageTexts(), QStringList{"Error: Media has a KLV Label." + kCrLf +
                                                 "Volume Name: PORT" + kCrLf + "Label: Box 1"});
    EXPECT_TRUE(VolNameAndLabel().SetKlvVolAndlabelInDir(at("m/Store"), "PORT", "Box 2", true));
    // The forced call replaced the whole identity in the file, where the refused one had left "Box
    // 1".
    EXPECT_EQ(readFile("m/Store/klv.lbl"), "PORT:Box 2");
}
