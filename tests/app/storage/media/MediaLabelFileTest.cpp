// The label file: what reads as an identity, and how it is written.
#include "app/storage/media/MediaLabelFile.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

class LabelFiles : public MediaTest {};

// Attributes whose read-only mark on one file cannot be lifted (a protected medium).
class StuckReadOnly : public FakeFileAttributes {
public:
    QString stuck;
    bool set(const QString& path, int a) override {
        if (QFileInfo(path) == QFileInfo(stuck)) return false;
        return FakeFileAttributes::set(path, a);
    }
};

}  // namespace

TEST_F(LabelFiles, WhatReadsAsAnIdentity) {
    struct Case {
        const char* label;
        std::optional<QByteArray> bytes;  // nothing: no file; "<dir>": a folder in its place
        bool found;
        QString volume;
        QString mediaLabel;
    };
    const QList<Case> cases = {
        {"good", QByteArray("BACKUP01:Tax 2004"), true, "BACKUP01", "Tax 2004"},
        {"the label keeps a second colon", QByteArray("BACKUP01:Tax:2004"), true, "BACKUP01", "Tax:2004"},
        {"UTF-8", QByteArray("M\xc3\xbcller:Steuer \xe2\x82\xac"), true, QString::fromUtf8("Müller"),
         QString::fromUtf8("Steuer €")},
        {"Windows-1252 from an older writer", QByteArray("M\xfcller:Steuer \x80"), true,
         QString::fromUtf8("Müller"), QString::fromUtf8("Steuer €")},
        {"UTF-8 and stray 1252 bytes", QByteArray("\xc3\xa9t\xe9:x"), true, QString::fromUtf8("été"), "x"},
        {"a byte-order mark",
         QByteArray("\xef\xbb\xbf"
                    "A:B"),
         true, "A", "B"},
        {"only a colon", QByteArray(":"), true, "", ""},
        {"no colon", QByteArray("BACKUP01"), false, "old", "stale"},
        {"empty", QByteArray(""), false, "old", "stale"},
        {"unreadable", QByteArray("<dir>"), false, "old", "stale"},
        {"missing", std::nullopt, false, "old", "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(at("m")).removeRecursively();
        QDir().mkpath(at("m"));
        if (c.bytes == QByteArray("<dir>"))
            QDir().mkpath(at("m/klv.lbl"));
        else if (c.bytes)
            label("m", *c.bytes);
        VolNameAndLabel id;
        id.VolumeName = "old";
        id.MediaLabel = "stale";
        EXPECT_EQ(id.InitializeKLVLabelInDir(at("m")), c.found);
        EXPECT_EQ(id.VolumeName, c.volume);
        EXPECT_EQ(id.MediaLabel, c.mediaLabel);
        if (c.found) {
            EXPECT_EQ(id.VolumeNameAndMediaLabel, c.volume + ":" + c.mediaLabel);
        }
    }
}

TEST_F(LabelFiles, WrittenAsUtf8WithoutLineEndAndMarkedReadOnly) {
    QDir().mkpath(at("m"));
    ASSERT_TRUE(WriteLabelFile(at("m"), QString::fromUtf8("Müller"), QString::fromUtf8("Steuer €")));
    EXPECT_EQ(readFile("m/klv.lbl"), QByteArray("M\xc3\xbcller:Steuer \xe2\x82\xac"));
    EXPECT_TRUE(fso::IsReadOnly(at("m/klv.lbl")));
    // Its own read-only mark does not stop the next write.
    ASSERT_TRUE(WriteLabelFile(at("m"), "A", "B"));
    EXPECT_EQ(readFile("m/klv.lbl"), "A:B");
    EXPECT_TRUE(fso::IsReadOnly(at("m/klv.lbl")));
    EXPECT_EQ(QDir(at("m")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
}

TEST_F(LabelFiles, AFailedWriteSaysSoAndKeepsTheOldLabel) {
    label("m", "OLD:Label");
    StuckReadOnly stuck;
    stuck.stuck = at("m/klv.lbl");
    stuck.setAttributes(stuck.stuck, attr::ReadOnly);
    fso::ScopedAttributes scoped(stuck);
    EXPECT_FALSE(WriteLabelFile(at("m"), "NEW", "Label"));
    EXPECT_EQ(readFile("m/klv.lbl"), "OLD:Label");
    EXPECT_TRUE(fso::IsReadOnly(at("m/klv.lbl")));
    EXPECT_EQ(QDir(at("m")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
    // No folder, no file.
    EXPECT_FALSE(WriteLabelFile(at("nowhere"), "A", "B"));
    EXPECT_FALSE(QFileInfo::exists(at("nowhere")));
}

TEST_F(LabelFiles, AWriteThatFailsOnceTheMarkIsLiftedPutsTheMarkBack) {
    klvtest::SmallDisk disk(16 * 1024);
    const QString file = MediaLabelFilePath(disk.path());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OLD:Label");
    }
    attributes.setAttributes(file, attr::ReadOnly);
    disk.fillUp();
    EXPECT_FALSE(WriteLabelFile(disk.path(), "NEW", "Label"));
    disk.endLimit();
    EXPECT_TRUE(fso::IsReadOnly(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "OLD:Label");
}
