/*
 * Checks the fso file functions against real files in temporary folders, comparing the returned
 * error number and then what is left on disk. Tests built on the FsoTest fixture install a fake
 * attribute table for their lifetime, mark paths in it, and expect the fso calls to obey it. The
 * SystemFileAttributes and SystemAttributes tests examine the real attribute provider through mode
 * bits, links and a read-only mount. The FsoTemp tests point TMPDIR at their own folder before
 * asking for temporary names, and FsoPaths only splits and joins strings.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include "platform/fso/Fso.h"
#include "support/SmallDisk.h"

using namespace klv;

namespace {

// Replaces what the file held, since WriteOnly truncates. ASSERT_TRUE returns from this helper
// alone: a failed open marks the test as failed, but the calling test runs on. The bytes reach the
// disk when f is destroyed at the end of the function.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened yields a marker text instead of an empty array, so a missing file
// never compares equal to an empty one and shows up by name in the failure message.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Every test gets its own folder and a table of attributes, since tests run as
// root, for whom write permission bits mean nothing.
class FsoTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Has to stay declared before useFake, which is built from it. Members are destroyed in
    // reverse order, so the scope ends while the table still exists.
    FakeFileAttributes fake;
    fso::ScopedAttributes useFake{fake};
};

}  // namespace

TEST_F(FsoTest, CopyFileTable) {
    struct Case {
        const char* what;
        bool targetExists;
        bool targetReadOnly;
        bool overwrite;
        int error;
        // Expected contents of the target after the call. In the refused cases this is still
        // "old", which shows that the target was not opened for writing before the refusal.
        QByteArray targetAfter;
    };
    // The last row sets overwrite and still expects PermissionDenied: overwrite permits replacing
    // an existing file, not a read-only one.
    const Case cases[] = {
        {"new target", false, false, false, 0, "new"},
        {"replace with overwrite", true, false, true, 0, "new"},
        {"existing without overwrite", true, false, false, fsoerr::FileAlreadyExists, "old"},
        {"read-only target", true, true, true, fsoerr::PermissionDenied, "old"},
    };
    for (const Case& c : cases) {
        // A new folder for each row keeps files of an earlier row out of the next. The fake table
        // is shared by the rows, but its entries are for full paths, which differ with the folder.
        QTemporaryDir d;
        const QString src = d.filePath(QStringLiteral("src.doc"));
        const QString dst = d.filePath(QStringLiteral("dst.doc"));
        writeBytes(src, "new");
        if (c.targetExists) writeBytes(dst, "old");
        // Only the table marks the file; its mode bits on disk stay writable. A refusal can
        // therefore come only from CopyFile asking the installed attributes.
        if (c.targetReadOnly) fake.setAttributes(dst, attr::ReadOnly);
        const FsoStatus st = fso::CopyFile(src, dst, c.overwrite);
        EXPECT_EQ(st.number(), c.error) << c.what;
        EXPECT_EQ(readBytes(dst), c.targetAfter) << c.what;
        EXPECT_EQ(readBytes(src), QByteArray("new")) << c.what;
    }
}

TEST_F(FsoTest, CopyKeepsModificationTimeAndReadOnlyAndCopiesIntoAFolder) {
    const QString src = path(QStringLiteral("a.txt"));
    writeBytes(src, "abc");
    QFile f(src);
    // ReadWrite opens the file without truncating it, so "abc" survives. The file has to be open
    // because setFileTime works on an open handle.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A date long past can't be mistaken for the time of the copy itself, and whole seconds
    // survive file systems that store no fractions.
    const QDateTime stamp(QDate(2001, 5, 6), QTime(7, 8, 9));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    fake.setAttributes(src, attr::ReadOnly);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    // The target is an existing folder, so the file goes into it under its own name: a.txt copied
    // to sub becomes sub/a.txt. A returned FsoStatus tests as true on success.
    ASSERT_TRUE(fso::CopyFile(src, path(QStringLiteral("sub"))));
    const QString copied = path(QStringLiteral("sub/a.txt"));
    EXPECT_EQ(readBytes(copied), QByteArray("abc"));
    EXPECT_EQ(fso::DateLastModified(copied), stamp);
    EXPECT_TRUE(fso::IsReadOnly(copied));
}

TEST_F(FsoTest, CopyErrorsForMissingSourceAndMissingFolder) {
    writeBytes(path(QStringLiteral("a")), "x");
    EXPECT_EQ(fso::CopyFile(path(QStringLiteral("none")), path(QStringLiteral("b"))).number(),
              fsoerr::FileNotFound);
    EXPECT_EQ(fso::CopyFile(path(QStringLiteral("a")), path(QStringLiteral("no/such/b"))).number(),
              fsoerr::PathNotFound);
    // Copying a file onto itself must be caught before the target is opened, since truncating the
    // target would empty the source too. The read below confirms that "x" is still there.
    EXPECT_EQ(fso::CopyFile(path(QStringLiteral("a")), path(QStringLiteral("a"))).number(),
              fsoerr::PermissionDenied);
    EXPECT_EQ(readBytes(path(QStringLiteral("a"))), QByteArray("x"));
    // Into a folder that holds a folder of the file's name.
    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("into/a"))));
    // The effective target is into/a, which is a folder, so the file can't take its place. The
    // folder must also survive the attempt.
    EXPECT_EQ(fso::CopyFile(path(QStringLiteral("a")), path(QStringLiteral("into"))).number(),
              fsoerr::PermissionDenied);
    EXPECT_TRUE(fso::FolderExists(path(QStringLiteral("into/a"))));
}

TEST_F(FsoTest, DeleteFileNeedsForceForReadOnly) {
    const QString f = path(QStringLiteral("ro.klv"));
    writeBytes(f, "data");
    fake.setAttributes(f, attr::ReadOnly);

    const FsoStatus refused = fso::DeleteFile(f);
    EXPECT_EQ(refused.number(), fsoerr::PermissionDenied);
    EXPECT_EQ(refused.description(), QStringLiteral("Permission denied"));
    EXPECT_TRUE(fso::FileExists(f));

    EXPECT_TRUE(fso::DeleteFile(f, true));
    EXPECT_FALSE(fso::FileExists(f));
    // Force lifts the read-only refusal only; a file that is already gone is still reported as an
    // error.
    EXPECT_EQ(fso::DeleteFile(f, true).number(), fsoerr::FileNotFound);

    // A new file of the same name does not inherit the old one's attributes.
    writeBytes(f, "again");
    EXPECT_FALSE(fso::IsReadOnly(f));
}

TEST_F(FsoTest, DeleteFolderWithReadOnlyInsideDeletesNothingWithoutForce) {
    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("top/mid/low"))));
    writeBytes(path(QStringLiteral("top/a")), "a");
    writeBytes(path(QStringLiteral("top/mid/low/b")), "b");
    fake.setAttributes(path(QStringLiteral("top/mid/low/b")), attr::ReadOnly);

    // The read-only file lies three levels down, next to nothing else, while top/a could go at
    // once. A delete that checked each entry just before removing it might lose top/a before it
    // met b, so the whole tree has to be checked first.
    EXPECT_EQ(fso::DeleteFolder(path(QStringLiteral("top"))).number(), fsoerr::PermissionDenied);
    EXPECT_TRUE(fso::FileExists(path(QStringLiteral("top/a"))));
    EXPECT_TRUE(fso::FileExists(path(QStringLiteral("top/mid/low/b"))));

    // The folder itself read-only: refused as well.
    fake.clear(path(QStringLiteral("top/mid/low/b")));
    // With the mark on b cleared, the folder's own attribute is the only reason left for a
    // refusal.
    fake.setAttributes(path(QStringLiteral("top")), attr::ReadOnly);
    EXPECT_EQ(fso::DeleteFolder(path(QStringLiteral("top"))).number(), fsoerr::PermissionDenied);
    EXPECT_TRUE(fso::FileExists(path(QStringLiteral("top/a"))));
    // Marks b again, so that the forced delete meets a read-only folder and a read-only file
    // inside it, and has entries for both to drop from the table.
    fake.setAttributes(path(QStringLiteral("top/mid/low/b")), attr::ReadOnly);

    EXPECT_TRUE(fso::DeleteFolder(path(QStringLiteral("top")), true));
    EXPECT_FALSE(fso::FolderExists(path(QStringLiteral("top"))));
    // A new folder of that name, and a file in it, inherit nothing of the old ones.
    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("top/mid/low"))));
    writeBytes(path(QStringLiteral("top/mid/low/b")), "new");
    EXPECT_FALSE(fso::IsReadOnly(path(QStringLiteral("top"))));
    EXPECT_FALSE(fso::IsReadOnly(path(QStringLiteral("top/mid/low/b"))));
}

TEST_F(FsoTest, MoveRefusesAnExistingTargetAndCarriesAttributes) {
    const QString a = path(QStringLiteral("a.doc"));
    const QString b = path(QStringLiteral("b.doc"));
    writeBytes(a, "A");
    writeBytes(b, "B");
    // MoveFile has no overwrite argument here: an existing target is refused, and b keeps its
    // contents.
    EXPECT_EQ(fso::MoveFile(a, b).number(), fsoerr::FileAlreadyExists);
    EXPECT_EQ(readBytes(b), QByteArray("B"));

    fake.setAttributes(a, attr::ReadOnly | attr::Archive);
    // A move that fails for want of the target folder must leave the source where it was.
    EXPECT_EQ(fso::MoveFile(a, path(QStringLiteral("no/such/c.doc"))).number(), fsoerr::PathNotFound);
    EXPECT_EQ(readBytes(a), QByteArray("A"));
    const QString c = path(QStringLiteral("c.doc"));
    // The source is read-only at this point, yet the move succeeds, unlike a delete without force.
    ASSERT_TRUE(fso::MoveFile(a, c));
    EXPECT_FALSE(fso::FileExists(a));
    EXPECT_EQ(readBytes(c), QByteArray("A"));
    EXPECT_EQ(fso::GetAttributes(c), attr::ReadOnly | attr::Archive);
    // A new file under the old name inherits nothing.
    writeBytes(a, "new");
    // Shows that the move took the table entry along instead of copying it; an entry left behind
    // would make this new file read-only.
    EXPECT_EQ(fso::GetAttributes(a), attr::Normal);

    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("f1/inner"))));
    // MoveFile takes folders as well as files, and the contents go with them.
    ASSERT_TRUE(fso::MoveFile(path(QStringLiteral("f1")), path(QStringLiteral("f2"))));
    EXPECT_TRUE(fso::FolderExists(path(QStringLiteral("f2/inner"))));
    EXPECT_EQ(fso::MoveFile(path(QStringLiteral("gone")), path(QStringLiteral("x"))).number(),
              fsoerr::FileNotFound);
}

TEST_F(FsoTest, CreateFolderMakesParentsAndRefusesAFileInTheWay) {
    EXPECT_TRUE(fso::CreateFolder(path(QStringLiteral("x/y/z"))));
    EXPECT_TRUE(fso::FolderExists(path(QStringLiteral("x/y/z"))));
    // An existing folder counts as success, so callers can ask for a folder without testing for it
    // first. A file of that name is an error, as checked below.
    EXPECT_TRUE(fso::CreateFolder(path(QStringLiteral("x/y"))));  // already there
    writeBytes(path(QStringLiteral("file")), "");
    EXPECT_EQ(fso::CreateFolder(path(QStringLiteral("file"))).number(), fsoerr::FileAlreadyExists);
}

TEST_F(FsoTest, FakeAttributesReportDirectoryAndMissing) {
    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("d"))));
    fake.setAttributes(path(QStringLiteral("d")), attr::ReadOnly);
    // Only ReadOnly was put in the table; the Directory bit is added from what is on disk.
    EXPECT_EQ(fso::GetAttributes(path(QStringLiteral("d"))), attr::ReadOnly | attr::Directory);
    // The same folder written another way must find the same entry, so paths are normalized before
    // the lookup: d/../d/ comes down to d.
    EXPECT_EQ(fso::GetAttributes(path(QStringLiteral("d/../d/"))), attr::ReadOnly | attr::Directory);
    // A missing entry gives -1, which keeps it apart from an existing file with no attributes set.
    EXPECT_EQ(fso::GetAttributes(path(QStringLiteral("missing"))), -1);
    EXPECT_EQ(fso::SetAttributes(path(QStringLiteral("missing")), attr::ReadOnly).number(),
              fsoerr::FileNotFound);
    writeBytes(path(QStringLiteral("f")), "");
    ASSERT_TRUE(fso::SetAttributes(path(QStringLiteral("f")), attr::ReadOnly | attr::Directory));
    EXPECT_EQ(fso::GetAttributes(path(QStringLiteral("f"))), attr::ReadOnly);  // Directory is not settable
}

TEST(SystemFileAttributes, ReadOnlyIsTheWriteBitsHiddenIsALeadingDot) {
    QTemporaryDir dir;
    SystemFileAttributes sys;
    const QString f = dir.filePath(QStringLiteral("plain.txt"));
    writeBytes(f, "x");
    // Sets the mode explicitly so the first check doesn't depend on the umask. One write bit for
    // the owner is enough for the file to count as Normal.
    ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(sys.get(f), attr::Normal);

    ASSERT_TRUE(sys.set(f, attr::ReadOnly));
    // Setting ReadOnly has to clear the write bits of owner, group and others alike, while the
    // read bits stay. The test looks at the mode instead of trying to write, because root could
    // write anyway.
    EXPECT_FALSE(QFile::permissions(f) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    EXPECT_TRUE(QFile::permissions(f) & QFile::ReadOwner);
    EXPECT_EQ(sys.get(f), attr::ReadOnly);

    ASSERT_TRUE(sys.set(f, attr::Normal));
    EXPECT_TRUE(QFile::permissions(f) & QFile::WriteOwner);
    EXPECT_EQ(sys.get(f), attr::Normal);

    const QString hidden = dir.filePath(QStringLiteral(".hidden"));
    writeBytes(hidden, "");
    EXPECT_EQ(sys.get(hidden), attr::Hidden);
    EXPECT_EQ(sys.get(dir.path()) & attr::Directory, attr::Directory);
    // The last part of this path is a single dot, which names the folder itself. A plain test for
    // a leading dot would wrongly call it hidden.
    EXPECT_EQ(sys.get(dir.path() + QStringLiteral("/.")) & attr::Hidden, 0);
    EXPECT_EQ(sys.get(dir.filePath(QStringLiteral("none"))), -1);
}

// The real answer on a read-only mount, which no mode bit gives (the tests run as root). The
// mount is made in a mount namespace of a child process, so nothing outside it sees the mount.
TEST(SystemFileAttributes, TheSystemRefusesWritesOnAReadOnlyMount) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("medium"));
    const QString file = folder + QStringLiteral("/cat.klv");
    QDir().mkpath(folder);
    writeBytes(file, "x");
    // Both paths are shown to be writable before the mount, so a refusal in the child can only be
    // due to the mount.
    EXPECT_TRUE(SystemFileAttributes().writable(folder));
    EXPECT_TRUE(SystemFileAttributes().writable(file));
    EXPECT_FALSE(SystemFileAttributes().writable(dir.filePath(QStringLiteral("missing"))));

    // Encoded before the fork, so the child can hand the finished bytes straight to mount.
    const QByteArray at = QFile::encodeName(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on each path. Returning would run the remaining tests a
    // second time, and unwinding would let its copy of the QTemporaryDir delete the folder the
    // parent still uses. Where a plain unshare is refused, a user namespace is added, which gives
    // the child the rights to mount inside it.
    if (child == 0) {
        // Exit 0: both refused; 1: one taken as writable; 2: no mount namespace to be had here.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(2);
        // The order matters. Making the tree private first stops the later mounts from spreading
        // back to the parent's namespace. Binding the folder onto itself turns it into a mount
        // point, and a second call makes that read-only, because the kernel ignores MS_RDONLY on
        // the first bind.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, at.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(2);
        SystemFileAttributes system;
        ::_exit(system.writable(folder) || system.writable(file) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {
// A device that fails part-way, as a full disk does.
class FailingSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    // Short pieces of up to 4 bytes pass through unchanged. A write of 29 bytes, the length of the
    // text used below, stores "repl" and then returns -1, which is how a QIODevice reports an
    // error.
    qint64 writeData(const char* data, qint64 len) override {
        if (len > 4) {
            QSaveFile::writeData(data, 4);  // half a write reaches the temporary file
            return -1;
        }
        return QSaveFile::writeData(data, len);
    }
};
}  // namespace

TEST_F(FsoTest, AtomicTextWriteLeavesTheOldFileOnAFailingDevice) {
    const QString f = path(QStringLiteral("notes.txt"));
    ASSERT_TRUE(fso::WriteTextFile(f, QStringLiteral("original content")));

    // Still alive when the folder is listed below, so the temporary file must already have been
    // removed by WriteTextFile and not by this object's destructor. The listing includes hidden
    // names to catch a leftover that starts with a dot.
    FailingSaveFile failing(f);
    const FsoStatus st = fso::WriteTextFile(failing, QStringLiteral("replacement that will not fit"));
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(readBytes(f), QByteArray("original content"));
    // No half-written temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("notes.txt")});
}

TEST_F(FsoTest, AFullDeviceLeavesTheOldFilesInPlace) {
    // Writes this short stay in the save file's buffer until it is committed.
    klvtest::SmallDisk disk(16 * 1024);
    const QString notes = disk.path(QStringLiteral("notes.txt"));
    const QString copy = disk.path(QStringLiteral("copy.txt"));
    // The source lies in the fixture's folder, outside the small disk, so only the writing side of
    // the copy runs out of room.
    const QString source = path(QStringLiteral("source.txt"));
    // The old files have to be written before fillUp takes the remaining room.
    writeBytes(notes, "original content");
    writeBytes(copy, "old copy");
    writeBytes(source, "a short document");
    disk.fillUp();
    const FsoStatus written = fso::WriteTextFile(notes, QStringLiteral("replacement"));
    const FsoStatus copied = fso::CopyFile(source, copy, true);
    disk.endLimit();
    // The error number expected depends on how the small disk is provided: DiskFull on a tmpfs,
    // DeviceIOError otherwise. Both calls must report the same one.
    const int full = disk.isTmpfs() ? fsoerr::DiskFull : fsoerr::DeviceIOError;
    EXPECT_EQ(written.number(), full);
    EXPECT_EQ(copied.number(), full);
    EXPECT_EQ(readBytes(notes), QByteArray("original content"));
    EXPECT_EQ(readBytes(copy), QByteArray("old copy"));
}

TEST_F(FsoTest, TextFilesRoundTripUtf8AndRefuseReadOnly) {
    const QString f = path(QStringLiteral("t.txt"));
    const QString text = QStringLiteral("Zürich – 東京\nline 2\n");
    ASSERT_TRUE(fso::WriteTextFile(f, text));
    // Compared as raw bytes: the text is written as plain UTF-8 with no byte order mark, and its
    // newlines are left as they are.
    EXPECT_EQ(readBytes(f), text.toUtf8());
    QString back;
    ASSERT_TRUE(fso::ReadTextFile(f, &back));
    EXPECT_EQ(back, text);

    // The three leading bytes are the UTF-8 byte order mark. Reading drops them, so 11 bytes on
    // disk come back as the 8 characters "with bom".
    writeBytes(f, QByteArray("\xEF\xBB\xBFwith bom"));
    ASSERT_TRUE(fso::ReadTextFile(f, &back));
    EXPECT_EQ(back, QStringLiteral("with bom"));

    fake.setAttributes(f, attr::ReadOnly);
    EXPECT_EQ(fso::WriteTextFile(f, QStringLiteral("no")).number(), fsoerr::PermissionDenied);
    EXPECT_EQ(fso::AppendTextLine(f, QStringLiteral("no")).number(), fsoerr::PermissionDenied);
    EXPECT_EQ(readBytes(f), QByteArray("\xEF\xBB\xBFwith bom"));
    // A folder given as the target is refused and must not be replaced by a file.
    EXPECT_EQ(fso::WriteTextFile(dir.path(), QStringLiteral("x")).number(), fsoerr::PermissionDenied);
    EXPECT_TRUE(fso::FolderExists(dir.path()));
    EXPECT_EQ(fso::ReadTextFile(path(QStringLiteral("none")), &back).number(), fsoerr::FileNotFound);
    // Writing doesn't create missing parent folders, unlike CreateFolder.
    EXPECT_EQ(fso::WriteTextFile(path(QStringLiteral("no/dir/t.txt")), QStringLiteral("x")).number(),
              fsoerr::PathNotFound);

    const QString log = path(QStringLiteral("klv.log"));
    // The first call creates the log and the second adds to it; each ends its line with a newline.
    ASSERT_TRUE(fso::AppendTextLine(log, QStringLiteral("3343:Unrecognized")));
    ASSERT_TRUE(fso::AppendTextLine(log, QStringLiteral("second")));
    EXPECT_EQ(readBytes(log), QByteArray("3343:Unrecognized\nsecond\n"));
}

TEST_F(FsoTest, AppendingToAFullDiskIsAnError) {
    // The system's device that is always full.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable()) GTEST_SKIP() << "no /dev/full here";
    // The 17 characters and the newline could sit in a write buffer without any error, so the
    // failure has to be picked up when they are flushed to the device.
    EXPECT_EQ(fso::AppendTextLine(QStringLiteral("/dev/full"), QStringLiteral("3343:Unrecognized")).number(),
              fsoerr::DiskFull);
}

TEST_F(FsoTest, SizesAndDates) {
    const QString f = path(QStringLiteral("s.bin"));
    writeBytes(f, QByteArray(5000, 'x'));
    EXPECT_EQ(fso::FileSize(f), 5000);
    EXPECT_EQ(fso::FileSize(path(QStringLiteral("missing"))), -1);
    ASSERT_TRUE(fso::CreateFolder(path(QStringLiteral("d/e"))));
    writeBytes(path(QStringLiteral("d/e/one")), QByteArray(7, 'y'));
    writeBytes(path(QStringLiteral("d/two")), QByteArray(3, 'y'));
    writeBytes(path(QStringLiteral("d/e/.hidden")), QByteArray(5, 'y'));
    // A folder's size is the sum over its whole tree, hidden files included: 7 + 3 + 5 = 15.
    EXPECT_EQ(fso::FileSize(path(QStringLiteral("d"))), 15);
    EXPECT_TRUE(fso::DateCreated(f).isValid());
    EXPECT_TRUE(fso::DateLastAccessed(f).isValid());
    // Allows two minutes either way between the file's time stamp and the clock, so a slow run
    // doesn't fail.
    EXPECT_LE(qAbs(fso::DateLastModified(f).secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_FALSE(fso::DateLastModified(path(QStringLiteral("missing"))).isValid());
}

TEST(FsoTemp, PrivateFolderIsMode0700AndRepairedOrReplaced) {
    QTemporaryDir base;
    // A null array means the variable was not set, as opposed to set but empty. The end of the
    // test uses this to choose between removing it and putting the old value back.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", base.path().toLocal8Bit());

    const QString folder = fso::PrivateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(base.path()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits. lstat is used so that a link would be reported as itself
    // and not as the folder behind it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Loosened by someone: tightened again on the next use.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The name stays the same, so the folder was repaired in place and not exchanged for another.
    EXPECT_EQ(fso::PrivateTempFolder(), folder);
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString tmp = fso::CreateTempFile(QStringLiteral("klv"));
    ASSERT_FALSE(tmp.isEmpty());
    EXPECT_EQ(fso::GetParentFolderName(tmp), folder);
    ASSERT_EQ(::lstat(QFile::encodeName(tmp).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted in its place is never followed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QTemporaryDir elsewhere;
    // The link points to a real, usable folder, so following it would succeed without any error;
    // only a check of the entry itself can tell the difference.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    const QString replaced = fso::PrivateTempFolder();
    EXPECT_NE(replaced, folder);
    EXPECT_FALSE(replaced.startsWith(elsewhere.path()));
    ASSERT_EQ(::lstat(QFile::encodeName(replaced).constData(), &st), 0);
    // With lstat, a link fails this test even if it leads to a folder.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QDir(replaced).removeRecursively();

    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

TEST(FsoTemp, AnotherUsersFolderInItsPlaceIsNeverUsed) {
    QTemporaryDir base;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", base.path().toLocal8Bit());
    // The test has a point only while this matches the name PrivateTempFolder tries first, so the
    // two must change together. For user id 1000 the name is klv-1000.
    const QString planted = base.path() + QStringLiteral("/klv-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkpath(planted));
    // Picks an owner other than the current user. Without root the chown normally fails and the
    // test is skipped; the group argument of -1 leaves the group unchanged.
    const uid_t stranger = ::getuid() == 0 ? 4242 : 0;
    if (::chown(QFile::encodeName(planted).constData(), stranger, gid_t(-1)) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    ::chmod(QFile::encodeName(planted).constData(), 0777);
    // The planted folder is open to everyone, so trying to write in it would succeed. Only its
    // owner gives it away.
    const QString folder = fso::PrivateTempFolder();
    // Put back before the checks below, because a failing ASSERT leaves the test at once.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(folder, planted);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QDir(folder).removeRecursively();
}

TEST(FsoTemp, TempNamesFollowTheFormAndVary) {
    const QRegularExpression form(QStringLiteral("^rad[A-Z0-9]{5}\\.tmp$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString n = fso::GetTempName();
        EXPECT_TRUE(form.match(n).hasMatch()) << n.toStdString();
        seen.insert(n);
    }
    // Demands at least 46 different names out of 50, which tolerates a stray repeat. Five
    // characters from 36 give about 60 million names, so a working generator stays far above the
    // limit.
    EXPECT_GT(seen.size(), 45);
}

TEST(FsoPaths, PartsOfAPath) {
    struct Row {
        QString path, parent, file, base, ext;
    };
    // Covers the edge cases: the extension starts at the last dot, so c.tar.gz has the base c.tar;
    // a trailing slash is ignored, so /a/b/ names b in /a; a leading dot alone starts no
    // extension; and the root has no parts at all.
    const Row rows[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", "c", "txt"},
        {"/a/b/c.tar.gz", "/a/b", "c.tar.gz", "c.tar", "gz"},
        {"/a/b/", "/a", "b", "b", ""},
        {"/c.klv", "/", "c.klv", "c", "klv"},
        {"c.klv", "", "c.klv", "c", "klv"},
        {"/a/.profile", "/a", ".profile", ".profile", ""},
        {"/", "", "", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(fso::GetParentFolderName(r.path), r.parent) << r.path.toStdString();
        EXPECT_EQ(fso::GetFileName(r.path), r.file) << r.path.toStdString();
        EXPECT_EQ(fso::GetBaseName(r.path), r.base) << r.path.toStdString();
        EXPECT_EQ(fso::GetExtensionName(r.path), r.ext) << r.path.toStdString();
    }
    EXPECT_EQ(fso::BuildPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(fso::BuildPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(fso::WithTrailingSeparator(QStringLiteral("/a")), QStringLiteral("/a/"));
    // The root already ends in a separator and must not become a double slash.
    EXPECT_EQ(fso::WithTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
}

// The real attributes and FileExists answer from the entry a path leads to, links followed, as
// QFileInfo would.
TEST(SystemAttributes, EachKindOfEntry) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeBytes(d + "/plain", "x");
    writeBytes(d + "/locked", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(d + "/locked").constData(), 0444), 0);
    writeBytes(d + "/.hidden", "x");
    ASSERT_TRUE(QDir().mkpath(d + "/folder"));
    ASSERT_TRUE(QFile::link(d + "/locked", d + "/to-locked"));
    ASSERT_TRUE(QFile::link(d + "/folder", d + "/to-folder"));
    // Creating a link doesn't require its target, so this one is left dangling and has to answer
    // like a missing entry.
    ASSERT_TRUE(QFile::link(d + "/missing", d + "/broken"));
    struct Case {
        const char* name;
        bool exists;
        int attributes;
    };
    // The folder rows expect exists to be false, since FileExists is about files only, and a link
    // to a folder counts as a folder. The last row uses a plain file as if it were a folder, which
    // must also give -1.
    const QList<Case> cases = {
        {"plain", true, attr::Normal},
        {"locked", true, attr::ReadOnly},
        {".hidden", true, attr::Hidden},
        {"folder", false, attr::Directory},
        {"to-locked", true, attr::ReadOnly},
        {"to-folder", false, attr::Directory},
        {"broken", false, -1},
        {"missing", false, -1},
        {"plain/below", false, -1},
    };
    SystemFileAttributes system;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = d + "/" + c.name;
        EXPECT_EQ(fso::FileExists(p), c.exists);
        EXPECT_EQ(system.get(p), c.attributes);
    }
    EXPECT_FALSE(fso::FileExists(QString()));
}
