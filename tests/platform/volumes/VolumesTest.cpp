// The volume layer: reading the mount table, drive types, shares, and which volume holds a path.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/volumes/FakeVolumeTable.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/SystemVolumeTable.h"
#include "platform/volumes/Volumes.h"
#include "support/ForkChild.h"
#include "support/QtPrint.h"

using namespace klv;

TEST(MountTable, ParsesLinesWithOptionalFieldsAndEscapes) {
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/ann/My\\040Stick rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "41 27 0:50 / /mnt/docs rw - cifs //Server/Docs\\040Share rw,vers=3.0\n"
        "broken line\n"
        "42 27 0:51 / /mnt/exp rw - nfs4 [fd00::1]:/srv/export rw\n"
        // An escape that ends its field, and a cut one that is no escape.
        "43 27 0:52 / /mnt/last\\040 rw - cifs //Server/Docs\\134 rw\n"
        "44 27 0:53 / /mnt/cut\\04 rw - cifs //Server/Cut\\1 rw\n";
    const QList<mounttable::Entry> e = mounttable::ParseMountInfo(text);
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e[0].root, "/");
    EXPECT_EQ(e[0].fsType, "ext4");
    EXPECT_EQ(e[1].root, "/media/ann/My Stick");
    EXPECT_EQ(e[1].source, "/dev/sdb1");
    EXPECT_EQ(e[2].source, "//Server/Docs Share");
    EXPECT_EQ(e[3].source, "[fd00::1]:/srv/export");
    EXPECT_EQ(e[4].root, "/mnt/last ");
    EXPECT_EQ(e[4].source, "//Server/Docs\\");
    EXPECT_EQ(e[5].root, "/mnt/cut\\04");
    EXPECT_EQ(e[5].source, "//Server/Cut\\1");
}

TEST(MountTable, DriveTypes) {
    struct Case {
        const char* fs;
        const char* device;
        const char* root;
        bool removableFlag;
        DriveType type;
    };
    const QList<Case> cases = {
        {"iso9660", "/dev/sr0", "/media/ann/DISC", false, DriveType::CDRom},
        {"udf", "/dev/loop3", "/mnt/iso", false, DriveType::CDRom},
        {"ext4", "/dev/sr1", "/mnt/x", false, DriveType::CDRom},
        {"cifs", "//srv/docs", "/mnt/docs", false, DriveType::Network},
        {"nfs4", "srv:/e", "/mnt/e", false, DriveType::Network},
        {"fuse.sshfs", "ann@srv:/", "/mnt/s", false, DriveType::Network},
        {"tmpfs", "tmpfs", "/tmp", false, DriveType::RamDisk},
        {"vfat", "/dev/sdb1", "/mnt/stick", true, DriveType::Removable},
        {"ext4", "/dev/sdc1", "/media/ann/Backup", false, DriveType::Removable},
        {"ext4", "/dev/sdc1", "/run/media/ann/Backup", false, DriveType::Removable},
        {"ext4", "/dev/sdc1", "/mediabox", false, DriveType::Fixed},
        {"ext4", "/dev/nvme0n1p2", "/", false, DriveType::Fixed},
        {"proc", "proc", "/proc", false, DriveType::Unknown},
        {"overlay", "overlay", "/", false, DriveType::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fs) + " " + c.root);
        EXPECT_EQ(mounttable::Classify(c.fs, c.device, c.root, c.removableFlag), c.type);
    }
}

TEST(MountTable, ShareSources) {
    struct Case {
        const char* fs;
        const char* source;
        bool share;
        const char* scheme;
        const char* server;
        const char* path;
    };
    const QList<Case> cases = {
        {"cifs", "//Server/Docs", true, "smb", "Server", "/Docs"},
        {"smb3", "//srv/Docs/sub/", true, "smb", "srv", "/Docs/sub"},
        {"nfs", "srv.example:/srv/export", true, "nfs", "srv.example", "/srv/export"},
        {"nfs4", "[fd00::1]:/e", true, "nfs", "fd00::1", "/e"},
        {"cifs", "//srv", false, "", "", ""},
        {"cifs", "//srv/", false, "", "", ""},
        // Cleaned; a path above the server's root, or no share at all, is none.
        {"cifs", "//srv/Docs/a/../b", true, "smb", "srv", "/Docs/b"},
        {"cifs", "//srv/Share/../../x", false, "", "", ""},
        {"cifs", "//srv/Share/..", false, "", "", ""},
        {"nfs", "srv:/export/../../x", false, "", "", ""},
        {"nfs4", "[fd00::1]:/../x", false, "", "", ""},
        {"nfs", "srv:/", true, "nfs", "srv", "/"},
        {"nfs", "srv:relative", false, "", "", ""},
        {"fuse.sshfs", "ann@srv:/home", false, "", "", ""},
        {"ext4", "/dev/sda1", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Volume v;
        EXPECT_EQ(mounttable::ParseShareSource(c.fs, c.source, &v), c.share);
        EXPECT_EQ(v.scheme, QString(c.scheme));
        EXPECT_EQ(v.server, QString(c.server));
        EXPECT_EQ(v.remotePath, QString(c.path));
    }
}

TEST(MountTable, RemovableFlagOfAPartitionIsItsDisks) {
    QTemporaryDir sys;
    // /sys/class/block/sdb1 links to the partition folder inside its disk's folder.
    QDir(sys.path()).mkpath("devices/sdb/sdb1");
    QDir(sys.path()).mkpath("devices/sda/sda1");
    QDir(sys.path()).mkpath("block");
    auto write = [&](const QString& file, const char* value) {
        QFile f(sys.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
    };
    write("devices/sdb/removable", "1\n");
    write("devices/sda/removable", "0\n");
    QFile::link(sys.filePath("devices/sdb/sdb1"), sys.filePath("block/sdb1"));
    QFile::link(sys.filePath("devices/sdb"), sys.filePath("block/sdb"));
    QFile::link(sys.filePath("devices/sda/sda1"), sys.filePath("block/sda1"));
    const QString block = sys.filePath("block");
    EXPECT_TRUE(mounttable::RemovableFlag("/dev/sdb1", block));
    EXPECT_TRUE(mounttable::RemovableFlag("/dev/sdb", block));
    EXPECT_FALSE(mounttable::RemovableFlag("/dev/sda1", block));
    EXPECT_FALSE(mounttable::RemovableFlag("/dev/sdz9", block));
    EXPECT_FALSE(mounttable::RemovableFlag("tmpfs", block));
}

TEST(MountTable, LabelsComeFromTheLinkNames) {
    QTemporaryDir dev;
    QFile target(dev.filePath("sdb1"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    QDir(dev.path()).mkdir("by-label");
    QFile::link(dev.filePath("sdb1"), dev.filePath("by-label/Tax\\x202004"));
    const QHash<QString, QString> labels = mounttable::LabelsByDevice(dev.filePath("by-label"));
    EXPECT_EQ(labels.value(dev.filePath("sdb1")), "Tax 2004");
    // The file systems' UUIDs come the same way.
    QDir(dev.path()).mkdir("by-uuid");
    QFile::link(dev.filePath("sdb1"), dev.filePath("by-uuid/1b4e28ba-2fa1-11d2-883f-b9a761bde3fb"));
    EXPECT_EQ(mounttable::UuidsByDevice(dev.filePath("by-uuid")).value(dev.filePath("sdb1")),
              "1b4e28ba-2fa1-11d2-883f-b9a761bde3fb");
}

namespace {

class FakeVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add("/", DriveType::Fixed);
        fake.add("/media/usb", DriveType::Removable, "STICK");
        fake.add("/media/usb/inner", DriveType::CDRom);
        fake.addShare("/mnt/docs", "smb", "Server", "Docs");
        fake.addShare("/mnt/deep", "smb", "server", "Docs/Letters");
        fake.addShare("/mnt/exp", "nfs", "srv", "/srv/export");
    }
    FakeVolumeTable fake;
    volumes::ScopedVolumeTable scoped{fake};
};

}  // namespace

TEST_F(FakeVolumes, TheDeepestMountHoldsAPath) {
    const QList<std::pair<const char*, const char*>> cases = {
        {"/media/usb/a.doc", "/media/usb"},         {"/media/usb", "/media/usb"}, {"/media/usb2/a.doc", "/"},
        {"/media/usb/inner/x", "/media/usb/inner"}, {"/media/usb/../x", "/"},     {"/home/ann/a", "/"},
    };
    for (const auto& [path, root] : cases) {
        SCOPED_TRACE(path);
        const auto v = volumes::VolumeOf(path);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->root, QString(root));
    }
    EXPECT_FALSE(volumes::VolumeOf("relative/a.doc"));
    EXPECT_FALSE(volumes::VolumeOf(""));
    fake.setReadable(false);
    EXPECT_FALSE(volumes::VolumeOf("/media/usb/a.doc"));
}

TEST_F(FakeVolumes, SharesAreFoundByServerAndPath) {
    struct Case {
        const char* scheme;
        const char* server;
        const char* path;
        const char* root;  // empty: no mount serves it
        const char* rest;
    };
    const QList<Case> cases = {
        {"smb", "SERVER", "/docs/a.doc", "/mnt/docs", "a.doc"},
        {"smb", "server", "/Docs/Letters/2004/a.doc", "/mnt/deep", "2004/a.doc"},
        {"smb", "server", "/Docs", "/mnt/docs", ""},
        {"smb", "server2", "/Docs/a.doc", "", ""},
        {"smb", "server", "/Docs2/a.doc", "", ""},
        {"nfs", "srv", "/srv/export/x/a.doc", "/mnt/exp", "x/a.doc"},
        {"nfs", "srv", "/srv/Export/a.doc", "", ""},
        {"nfs", "Server", "/Docs/a.doc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + c.path);
        const auto m = volumes::ShareMount(c.scheme, c.server, c.path);
        if (QString(c.root).isEmpty()) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->first.root, QString(c.root));
        EXPECT_EQ(m->second, QString(c.rest));
    }
    EXPECT_EQ(volumes::VolumeAt("/mnt/docs/")->shareUrl(), "smb://Server/Docs");
    EXPECT_EQ(volumes::VolumeAt("/mnt/exp")->shareUrl(), "nfs://srv/srv/export");
}

// A command holding the table sees the drives and the host name as they were at its first
// question, until it looks again; the next command sees them as they are.
TEST_F(FakeVolumes, AHeldTableIsReadOnceUntilLookedAtAgain) {
    const auto rootOf = [](const char* path) {
        const auto v = volumes::VolumeOf(path);
        return v ? v->root : QString("none");
    };
    {
        const volumes::HeldTable held;
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");
        EXPECT_EQ(volumes::HostName(), "testhost");
        fake.remove("/media/usb");
        fake.setHostName("renamed");
        { const volumes::HeldTable inner; }
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb") << "an inner hold let go of the outer's";
        EXPECT_EQ(volumes::HostName(), "testhost");
        volumes::LookAgain();
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/");
        EXPECT_EQ(volumes::HostName(), "renamed");
        fake.add("/media/usb", DriveType::Removable);
    }
    EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");

    // A table that could not be read is asked again at the next question.
    const volumes::HeldTable held;
    fake.setReadable(false);
    EXPECT_EQ(rootOf("/media/usb/a.doc"), "none");
    fake.setReadable(true);
    EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");
}

// A run's step holding a moment sees the table and its generation as they were at its first
// question, the generation asked before the table (a change between the two leaves the generation
// the older, so what the step notes is looked at again); the next step sees the changes. Inside a
// HeldTable, whose table may be older than any generation asked now, the generation is not held.
TEST_F(FakeVolumes, AMomentHoldsTheTableAndItsGenerationAskedFirst) {
    class Asked : public FakeVolumeTable {
    public:
        std::optional<QList<Volume>> read() override {
            questions << "table";
            return FakeVolumeTable::read();
        }
        quint64 generation() override {
            questions << "generation";
            return FakeVolumeTable::generation();
        }
        QStringList questions;
    } table;
    table.ignoreKernelMounts();
    table.add("/", DriveType::Fixed);
    table.add("/media/usb", DriveType::Removable, "STICK");
    const volumes::ScopedVolumeTable use(table);
    const auto rootOf = [](const char* path) {
        const auto v = volumes::VolumeOf(path);
        return v ? v->root : QString("none");
    };
    quint64 seen = 0;
    {
        const volumes::HeldMoment moment;
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");
        seen = volumes::Generation();
        EXPECT_EQ(table.questions, (QStringList{"generation", "table"}));
        table.remove("/media/usb");
        EXPECT_EQ(volumes::Generation(), seen);
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");
        { const volumes::HeldMoment inner; }
        EXPECT_EQ(volumes::Generation(), seen) << "an inner moment let go of the outer's";
        EXPECT_EQ(table.questions.size(), 2);
        volumes::LookAgain();
        EXPECT_NE(volumes::Generation(), seen);
        EXPECT_EQ(rootOf("/media/usb/a.doc"), "/");
        table.add("/media/usb", DriveType::Removable, "STICK");
    }
    EXPECT_NE(volumes::Generation(), seen);
    EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");

    const volumes::HeldTable held;
    EXPECT_EQ(rootOf("/media/usb/a.doc"), "/media/usb");
    const volumes::HeldMoment moment;
    seen = volumes::Generation();
    table.remove("/media/usb");
    EXPECT_NE(volumes::Generation(), seen);
}

// What the table says of a volume holds while its generation stays: every mount, unmount and
// change of readiness is a new one.
TEST_F(FakeVolumes, EveryChangeOfTheTableIsANewGeneration) {
    quint64 seen = volumes::Generation();
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { fake.add("/media/cd", DriveType::CDRom); }, [&] { fake.remove("/media/cd"); },
             [&] { fake.setReady("/media/usb", false); }, [&] { fake.setReadable(false); }}) {
        EXPECT_EQ(volumes::Generation(), seen) << "nothing changed";
        change();
        EXPECT_NE(volumes::Generation(), seen);
        seen = volumes::Generation();
    }
}

// A file system is told by the UUID the table lists for it, else by what the kernel gives for
// its root: the same for every folder of one file system.
TEST_F(FakeVolumes, AFileSystemIsKnownByItsUuidElseByTheKernelsIdentity) {
    QTemporaryDir a, b;
    const auto rootedAt = [](const QString& root) {
        Volume v;
        v.root = root;
        return v;
    };
    fake.add(a.path(), DriveType::Removable).uuid = "1234-ABCD";
    fake.add(b.path(), DriveType::Removable);
    EXPECT_EQ(volumes::FileSystemId(*volumes::VolumeAt(a.path())), "uuid:1234-abcd");
    const QString kernel = volumes::FileSystemId(*volumes::VolumeAt(b.path()));
    EXPECT_TRUE(kernel.startsWith("uuid:") || kernel.startsWith("fsid:")) << kernel.toStdString();
    EXPECT_EQ(volumes::FileSystemId(rootedAt(QDir::tempPath())), kernel);
    EXPECT_EQ(volumes::FileSystemId(rootedAt(b.path() + "/gone")), "");
}

// The disks the system runs from: the root file system, and the local one that holds the home
// folder (the deepest mount above it; a share is no such disk).
TEST(Volumes, TheSystemDisksAreTheRootAndTheOneHoldingHome) {
    auto vol = [](const QString& root, const QString& scheme = QString()) {
        Volume v;
        v.root = root;
        v.scheme = scheme;
        return v;
    };
    struct Case {
        const char* name;
        QList<Volume> mounted;
        QString home;
        QStringList system;
    };
    const QList<Case> cases = {
        {"home on the root", {vol("/"), vol("/media/ann/STICK")}, "/home/ann", {"/"}},
        {"home of its own", {vol("/"), vol("/home"), vol("/home/annex")}, "/home/ann/", {"/", "/home"}},
        {"the deepest mount holds it",
         {vol("/"), vol("/home"), vol("/home/ann")},
         "/home/ann",
         {"/", "/home/ann"}},
        {"home on a share", {vol("/"), vol("/home", "nfs")}, "/home/ann", {"/"}},
        {"no home", {vol("/"), vol("/home")}, "", {"/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Volume> mounted = c.mounted;
        mounted[0].system = false;
        mounted.last().system = true;  // set before: the marking decides anew
        volumes::MarkSystemVolumes(mounted, c.home);
        QStringList system;
        for (const Volume& v : mounted)
            if (v.system) system << v.root;
        EXPECT_EQ(system, c.system);
    }
}

TEST(Volumes, UserVolumesLeaveOutPseudoFileSystems) {
    auto vol = [](const char* root, DriveType t) {
        Volume v;
        v.root = root;
        v.type = t;
        return v;
    };
    EXPECT_TRUE(volumes::IsUserVolume(vol("/", DriveType::Unknown)));
    EXPECT_TRUE(volumes::IsUserVolume(vol("/media/ann/STICK", DriveType::Removable)));
    EXPECT_TRUE(volumes::IsUserVolume(vol("/run/media/ann/STICK", DriveType::Removable)));
    EXPECT_TRUE(volumes::IsUserVolume(vol("/tmp", DriveType::RamDisk)));
    EXPECT_FALSE(volumes::IsUserVolume(vol("/run/user/1000", DriveType::RamDisk)));
    EXPECT_FALSE(volumes::IsUserVolume(vol("/dev/shm", DriveType::RamDisk)));
    EXPECT_FALSE(volumes::IsUserVolume(vol("/sys/fs/cgroup", DriveType::Unknown)));
    EXPECT_FALSE(volumes::IsUserVolume(vol("/proc", DriveType::Unknown)));
}

// The one test on the machine's own mount table.
TEST(SystemVolumes, TheRealTableHoldsTheRootAndATemporaryFolder) {
    SystemVolumeTable real;
    volumes::ScopedVolumeTable scoped(real);
    const auto all = volumes::Mounted();
    ASSERT_TRUE(all);
    ASSERT_FALSE(all->isEmpty());
    QStringList roots;
    for (const Volume& v : *all) roots << v.root;
    EXPECT_TRUE(roots.contains("/"));
    EXPECT_EQ(roots.removeDuplicates(), 0);
    QTemporaryDir dir;
    const auto holder = volumes::VolumeOf(dir.path());
    ASSERT_TRUE(holder);
    EXPECT_TRUE(volumes::IsUnder(dir.path(), holder->root));
    EXPECT_TRUE(volumes::IsReady(*holder));
    // A second read without a mount in between gives the same table, of the same generation.
    const quint64 generation = volumes::Generation();
    const auto again = volumes::Mounted();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), all->size());
    EXPECT_EQ(volumes::Generation(), generation);
    // A mount and an unmount are each a new generation, and two file systems mounted in turn at
    // one point are told apart by their own identity.
    QTemporaryDir point;
    const QByteArray where = QFile::encodeName(point.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_NE(volumes::Generation(), generation);
    const auto first = volumes::VolumeAt(point.path());
    ASSERT_TRUE(first);
    const QString firstId = volumes::FileSystemId(*first);
    const quint64 mounted = volumes::Generation();
    ASSERT_EQ(::umount2(where.constData(), MNT_DETACH), 0);
    EXPECT_NE(volumes::Generation(), mounted);
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0);
    const auto second = volumes::VolumeAt(point.path());
    ASSERT_TRUE(second);
    EXPECT_NE(volumes::FileSystemId(*second), firstId);
    ::umount2(where.constData(), MNT_DETACH);
}

// The fake table follows the kernel's reports only where a test may put a real file system: a
// mount at, under or above one of its volumes, and a remount there, are each a change; a mount
// elsewhere on the machine (another test's) is none.
TEST(FakeVolumeTable, OnlyTheKernelsMountsAtTheVolumesAreChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("medium/inner") && QDir(dir.path()).mkpath("elsewhere") &&
                QDir(dir.path()).mkpath("above/medium"));
    FakeVolumeTable fake;
    fake.add(dir.filePath("medium"), DriveType::Removable, "M");
    fake.add(dir.filePath("above/medium"), DriveType::Removable, "A");
    const auto tmpfs = [&](const char* where, unsigned long flags = 0) {
        return ::mount("tmpfs", QFile::encodeName(dir.filePath(where)).constData(), "tmpfs",
                       MS_NOSUID | MS_NODEV | flags, flags & MS_REMOUNT ? nullptr : "size=64k") == 0;
    };
    const auto unmount = [&](const char* where) {
        ASSERT_EQ(::umount2(QFile::encodeName(dir.filePath(where)).constData(), MNT_DETACH), 0);
    };
    quint64 generation = fake.generation();
    if (!tmpfs("elsewhere")) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(fake.generation(), generation) << "a mount elsewhere";
    unmount("elsewhere");
    EXPECT_EQ(fake.generation(), generation) << "an unmount elsewhere";
    for (const char* where : {"medium", "medium/inner", "above"}) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(tmpfs(where));
        EXPECT_NE(fake.generation(), generation) << "a mount";
        generation = fake.generation();
        ASSERT_TRUE(tmpfs(where, MS_REMOUNT | MS_RDONLY));
        EXPECT_NE(fake.generation(), generation) << "a remount";
        generation = fake.generation();
        unmount(where);
        EXPECT_NE(fake.generation(), generation) << "an unmount";
        generation = fake.generation();
    }
}

// A file system without a UUID is known by both words of the f_fsid the kernel gives: two that
// differ in either word, or whose words are swapped, are two file systems.
TEST(Volumes, AFileSystemsFsidIdentityHoldsBothWordsOfIt) {
    const quint32 fsid[2] = {0x12345678u, 0x9abcdef0u};
    const quint32 same[2] = {0x12345678u, 0x9abcdef0u};
    EXPECT_EQ(volumes::FsidIdentity(fsid), volumes::FsidIdentity(same));
    const quint32 others[][2] = {{0x12345679u, 0x9abcdef0u},
                                 {0x12345678u, 0x9abcdef1u},
                                 {0x9abcdef0u, 0x12345678u},
                                 {0x12345678u, 0u},
                                 {0u, 0x9abcdef0u}};
    for (const auto& other : others)
        EXPECT_NE(volumes::FsidIdentity(fsid), volumes::FsidIdentity(other)) << other[0] << " " << other[1];
}

// A mount table that cannot be read vouches for nothing: every question of its generation is a
// new one, so no check of a medium passes on what was seen before. Made unreadable in a child
// process that may open no more files.
TEST(SystemVolumes, AnUnreadableTableIsANewGenerationAtEveryQuestion) {
    const pid_t child = klvtest::ForkChild(
        [] {
            SystemVolumeTable table;
            // The lowest free descriptor becomes the limit: the table's open fails.
            const int free = ::dup(0);
            if (free < 0) ::_exit(2);
            ::close(free);
            const struct rlimit limit { rlim_t(free), rlim_t(free) };
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
            if (table.read()) ::_exit(4);
            const quint64 first = table.generation();
            const quint64 second = table.generation();
            ::_exit(second != first ? 0 : 1);
        },
        5);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
