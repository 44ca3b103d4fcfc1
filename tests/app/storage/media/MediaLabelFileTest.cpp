// The label file: what reads as an identity, and how it is written.
#include "app/storage/media/MediaLabelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/storage/media/VolNameAndLabel.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {

// Checks klv.lbl from both sides: bytes laid down by hand are read through VolNameAndLabel and
// ReadLabelFile, and what WriteLabelFile leaves behind is compared byte for byte or read back.
// Other tests put a folder, a link or a pipe in the file's place, or make the write fail, and then
// check that the old entry and its read-only mark are still there. Two helpers serve these cases:
// one refuses to change the attributes of a chosen file, the other keeps a reader of a pipe from
// waiting for ever. Table cases rebuild the folder m, so nothing is left from the case before.
class LabelFiles : public MediaTest {};

// Attributes whose read-only mark on one file cannot be lifted (a protected medium).
class StuckReadOnly : public FakeFileAttributes {
public:
    QString stuck;
    // Refuses every change for the stuck file, setting as well as clearing, and passes other files
    // on. QFileInfo compares the files meant, not the spelling of the paths.
    bool set(const QString& path, int a) override {
        if (QFileInfo(path) == QFileInfo(stuck)) return false;
        return FakeFileAttributes::set(path, a);
    }
};

// Feeds "W:X" to every reader that opens a pipe, so a reader that waits on a pipe comes back
// (with a label) instead of hanging the test.
class PipeFeeder {
public:
    explicit PipeFeeder(const QString& path)
        : thread_([this, native = QFile::encodeName(path)] {
              while (!stop_) {
                  // With O_NONBLOCK the open fails at once while no reader has the pipe open. A
                  // blocking open would wait for a reader, and the destructor's join could then
                  // wait for ever.
                  const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      (void)!::write(fd, "W:X", 3);
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // The flag has to be set before the join, or the loop would not end; destroying a thread that
    // was not joined would end the program.
    ~PipeFeeder() {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before the thread, because members are initialised in this order and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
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
    // The first colon divides the text, so BACKUP01:Tax:2004 gives the label Tax:2004. A lone
    // colon is a valid identity with two empty parts, while text without a colon is none. Bytes
    // that are not valid UTF-8 are read as Windows-1252 one by one: in \xc3\xa9t\xe9 the first two
    // form one é and the last byte is another.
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
        {"a line end as other programs write it", QByteArray("CRLF:Box 9\n"), true, "CRLF", "Box 9"},
        {"a Windows line end", QByteArray("CRLF:Box 9\r\n"), true, "CRLF", "Box 9"},
        {"only a colon", QByteArray(":"), true, "", ""},
        {"no colon", QByteArray("BACKUP01"), false, "old", "stale"},
        {"empty", QByteArray(""), false, "old", "stale"},
        {"unreadable", QByteArray("<dir>"), false, "old", "stale"},
        {"missing", std::nullopt, false, "old", "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the whole folder, since klv.lbl may itself be a folder from the case before.
        QDir(at("m")).removeRecursively();
        QDir().mkpath(at("m"));
        if (c.bytes == QByteArray("<dir>"))
            QDir().mkpath(at("m/klv.lbl"));
        else if (c.bytes)
            label("m", *c.bytes);
        VolNameAndLabel id;
        // Values set beforehand show that a failed read leaves the identity untouched.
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
    // Hidden files are listed too, so a temporary file left by the write would show up here.
    EXPECT_EQ(QDir(at("m")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
}

TEST_F(LabelFiles, AFailedWriteSaysSoAndKeepsTheOldLabel) {
    label("m", "OLD:Label");
    StuckReadOnly stuck;
    stuck.stuck = at("m/klv.lbl");
    // Marked through setAttributes, since set() refuses this file.
    stuck.setAttributes(stuck.stuck, attr::ReadOnly);
    fso::ScopedAttributes scoped(stuck);
    EXPECT_FALSE(WriteLabelFile(at("m"), "NEW", "Label"));
    EXPECT_EQ(readFile("m/klv.lbl"), "OLD:Label");
    EXPECT_TRUE(fso::IsReadOnly(at("m/klv.lbl")));
    // The failed write must not leave a second file beside the old label either.
    EXPECT_EQ(QDir(at("m")).entryList(QDir::Files | QDir::Hidden), QStringList{"klv.lbl"});
    // No folder, no file.
    EXPECT_FALSE(WriteLabelFile(at("nowhere"), "A", "B"));
    EXPECT_FALSE(QFileInfo::exists(at("nowhere")));
}

TEST_F(LabelFiles, OnlyASmallRegularFileIsRead) {
    // A valid label in itself, so the link to it is refused for being a link and not for its
    // content.
    writeFile("elsewhere/other.txt", "OTHER:Label");
    struct Case {
        const char* label;
        std::function<void()> make;
        bool found;
    };
    // "A:" takes two bytes, so the x's fill the file to exactly kMaxLabelFileBytes; the last case
    // adds one byte and must be refused.
    const QByteArray largest = "A:" + QByteArray(kMaxLabelFileBytes - 2, 'x');
    const QList<Case> cases = {
        {"a link to a label", [&] { QFile::link(at("elsewhere/other.txt"), at("m/klv.lbl")); }, false},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(at("m/klv.lbl")).constData(), 0600), 0); },
         false},
        {"the largest label read", [&] { label("m", largest); }, true},
        {"one byte more", [&] { label("m", largest + "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(at("m")).removeRecursively();
        QDir().mkpath(at("m"));
        c.make();
        std::unique_ptr<PipeFeeder> feeder;
        // isFile() follows a link, so the link to other.txt counts as a file and only the pipe
        // gets a feeder, which must run before the reads below.
        if (!QFileInfo(at("m/klv.lbl")).isFile()) feeder = std::make_unique<PipeFeeder>(at("m/klv.lbl"));
        VolNameAndLabel id;
        EXPECT_EQ(id.InitializeKLVLabelInDir(at("m")), c.found);
        EXPECT_EQ(ReadLabelFile(at("m")).has_value(), c.found);
    }
}

TEST_F(LabelFiles, AWriteNeverGoesThroughALinkOrIntoAPipe) {
    writeFile("elsewhere/other.txt", "keep me");
    QDir().mkpath(at("m"));
    QFile::link(at("elsewhere/other.txt"), at("m/klv.lbl"));
    EXPECT_FALSE(WriteLabelFile(at("m"), "A", "B"));
    EXPECT_TRUE(QFileInfo(at("m/klv.lbl")).isSymLink());
    EXPECT_EQ(readFile("elsewhere/other.txt"), "keep me");
    // Marking the label read-only must not reach the link's target either.
    EXPECT_FALSE(fso::IsReadOnly(at("elsewhere/other.txt")));

    // Removes the link itself, not the file it points to, to make room for the pipe.
    QFile::remove(at("m/klv.lbl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("m/klv.lbl")).constData(), 0600), 0);
    EXPECT_FALSE(WriteLabelFile(at("m"), "A", "B"));
    struct stat st {};
    // lstat looks at the entry itself, without opening the pipe, and shows that it was not
    // replaced by a file.
    ASSERT_EQ(::lstat(QFile::encodeName(at("m/klv.lbl")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LabelFiles, AByteOrderMarkCharacterIsKept) {
    const QString mark(QChar(0xFEFF));
    QDir().mkpath(at("m"));
    // The character in the middle, at the start of the whole text, and as the entire label; each
    // must come back unchanged.
    for (const auto& [volume, mediaLabel] : QList<std::pair<QString, QString>>{
             {"VOL", "Tax" + mark + "2004"}, {mark + "VOL", "Tax"}, {"VOL", mark}}) {
        SCOPED_TRACE(QString(volume + ":" + mediaLabel).toStdString());
        ASSERT_TRUE(WriteLabelFile(at("m"), volume, mediaLabel));
        VolNameAndLabel id;
        ASSERT_TRUE(id.InitializeKLVLabelInDir(at("m")));
        EXPECT_EQ(id.VolumeName, volume);
        EXPECT_EQ(id.MediaLabel, mediaLabel);
    }
    // Only a text that begins with the character gets a mark before it.
    ASSERT_TRUE(WriteLabelFile(at("m"), mark + "V", "L"));
    // The first three bytes are the mark a reader drops, the next three the character that belongs
    // to the name. Without the extra mark the name would come back as V.
    EXPECT_EQ(readFile("m/klv.lbl"), QByteArray("\xef\xbb\xbf\xef\xbb\xbfV:L"));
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
    // Filled only after the old label is written and marked, so it is the new write that runs out
    // of space.
    disk.fillUp();
    EXPECT_FALSE(WriteLabelFile(disk.path(), "NEW", "Label"));
    disk.endLimit();
    EXPECT_TRUE(fso::IsReadOnly(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "OLD:Label");
}
