// Describing document files: drive type words, type names, details, sizes as text.
#include "app/storage/files/FileDetails.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;
using mediatest::MediaTest;

namespace {
// Gives the tests that need files, mounts or shares the media fixture. The size texts depend on
// the number alone, so they run as a plain TEST, and StoreTypeName needs only the enum value.
class FileDetailsTest : public MediaTest {};
}  // namespace

TEST(FormatFileSize, UnitsAndRoundingHalvesToEven) {
    // The unit is chosen from the exact size before rounding, so 1048575 is still counted in KB
    // and 1023.999 becomes "1024 KB", not "1 MB". Exact halves go to the even number: 1536 is 1.5
    // and gives 2, 2560 is 2.5 and gives 2 too, while 2561 lies just above the half and gives 3.
    const QList<std::pair<qint64, const char*>> cases = {
        {0, "0 Bytes"},
        {-5, "-5 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {2560, "2 KB"},
        {2561, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1073741823, "1024 MB"},
        {1073741824, "1 GB"},
        {qint64(7) << 29, "4 GB"},  // 3.5 GB
        {qint64(5) << 30, "5 GB"},  // beyond 32 bits
    };
    for (const auto& [size, text] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(FormatFileSize(size), QString(text));
    }
}

TEST_F(FileDetailsTest, DriveTypeWordsOfStoredPaths) {
    mount("cd", DriveType::CDRom, "DISC");
    mount("usb", DriveType::Removable);
    mount("ram", DriveType::RamDisk);
    fake.addShare(at("z"), "smb", "SERVER", "Share");
    struct Case {
        QString stored;
        const char* word;
    };
    // The stored forms differ on purpose: a file URL with a host, a share URL that has to be
    // matched to the share added at "z", and plain paths. The last one lies under none of the
    // mounts and counts as Fixed.
    const QList<Case> cases = {
        {"file://testhost" + at("cd/a.doc"), "CD-ROM"},
        {"smb://SERVER/Share/a.doc", "Network"},
        {at("usb/a.doc"), "Removable"},
        {at("ram/a.doc"), "RAM Disk"},
        {"/home/a.doc", "Fixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(GetDriveTypeName(QString(), c.stored), QString(c.word));
    }
    // A path that resolves to nothing names no drive.
    try {
        GetDriveTypeName(QString(), "file://OTHER/a.doc");
        FAIL() << "no error for a path on no drive";
    } catch (const FsoError& e) {
        EXPECT_EQ(e.number(), fsoerr::DeviceUnavailable);
    }
    EXPECT_EQ(StoreTypeName(DriveType::Unknown), "Unknown");
    EXPECT_EQ(StoreTypeName(DriveType::Fixed), "Fixed");
}

TEST_F(FileDetailsTest, DetailsOfALayeredDocument) {
    writeFile("docs/a.doc.klc", QByteArray(3000, 'x'));
    FileDetails d;
    // A leftover value shows that the call overwrites what the caller's struct held before.
    d.Name = "stale";
    GetFileDetails(d, at("docs/a.doc.klc"));
    EXPECT_EQ(d.Name, "a.doc.klc");
    EXPECT_EQ(d.Size, 3000);
    EXPECT_EQ(d.OriginalPath, at("docs/a.doc"));
    EXPECT_EQ(d.TypeName, GetFileTypeName(at("docs/a.doc.klc")));
    // Without this the line above would also pass if both sides were "Unknown".
    EXPECT_NE(d.TypeName, "Unknown");
    EXPECT_EQ(d.DateLastModified, QFileInfo(at("docs/a.doc.klc")).lastModified());
    EXPECT_NE(d.DateCreated, ZeroDate());
    EXPECT_NE(d.DateLastAccessed, ZeroDate());
}

TEST_F(FileDetailsTest, DetailsOfAMissingFileKeepOnlyThePath) {
    FileDetails d;
    d.Name = "stale";
    d.Size = 7;
    GetFileDetails(d, at("docs/missing.doc.kle"));
    EXPECT_EQ(d.Name, "");
    EXPECT_EQ(d.Size, 0);
    EXPECT_EQ(d.DateCreated, ZeroDate());
    EXPECT_EQ(d.DateLastModified, ZeroDate());
    EXPECT_EQ(d.DateLastAccessed, ZeroDate());
    // The path keeps its .kle ending here, whereas the existing .klc file above is reported
    // without its layer ending.
    EXPECT_EQ(d.OriginalPath, at("docs/missing.doc.kle"));
    EXPECT_EQ(d.TypeName, "Unknown");
    // Pins the value itself, as the comparisons above would hold for whatever date ZeroDate
    // returned.
    EXPECT_EQ(ZeroDate(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST_F(FileDetailsTest, SizesBeyondTwoGigabytes) {
    QDir().mkpath(at("big"));
    QFile f(at("big/image.iso"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A sparse file: no disk space is used.
    if (!f.resize(qint64(3) << 30)) GTEST_SKIP() << "the file system cannot hold a sparse 3 GB file";
    f.close();
    FileDetails d;
    GetFileDetails(d, at("big/image.iso"));
    // 3221225472 is past the signed 32-bit maximum of 2147483647; a size cut to 32 bits would come
    // out negative.
    EXPECT_EQ(d.Size, qint64(3) << 30);
}

TEST_F(FileDetailsTest, TypeNamesComeFromTheMimeDatabase) {
    writeFile("docs/note.txt", "hello\n");
    // The wording depends on the MIME database installed, so only a real name is required, not a
    // certain text.
    const QString type = GetFileTypeName(at("docs/note.txt"));
    EXPECT_FALSE(type.isEmpty());
    EXPECT_NE(type, "Unknown");
    // The .txt ending alone is not enough: a file that does not exist has no type name.
    EXPECT_EQ(GetFileTypeName(at("docs/none.txt")), "Unknown");
}
