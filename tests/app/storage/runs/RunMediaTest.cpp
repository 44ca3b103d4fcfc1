#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "app/storage/runs/RunMedia.h"
#include "platform/volumes/SystemVolumeTable.h"
#include "support/BlockedRead.h"
#include "support/SmallDisk.h"
#include "support/StalledLook.h"
#include "tests/app/storage/MediaTestSupport.h"

using namespace klv;

namespace {

class RunMediaTest : public mediatest::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The test's folder is a disk of its own; the stick has a file system with a UUID.
        fake.add(t, DriveType::Fixed, "HOME");
        mount("stick", DriveType::Removable, "STICK").uuid = "1111-AAAA";
        label("stick", "STICK:Box 1");
        QDir().mkpath(at("stick/Work"));
    }
    // Makes a folder and mounts it; the volume is the table's own until the next mount.
    Volume& mount(const QString& relative, DriveType type, const QString& name) {
        QDir().mkpath(at(relative));
        return fake.add(at(relative), type, name);
    }
};

}  // namespace

// Whatever took the medium's place, or none, is not the medium: each change after a first
// check that passed (so the quick look is what is tried first) is seen, and an unchanged or
// remounted medium still passes.
TEST_F(RunMediaTest, AMediumIsItsFileSystemNotItsPlaceOrDeviceOrName) {
    const QString stick = at("stick");
    // The medium is gone; or it is there, and only the folder lies on another one now.
    enum Outcome { Passes, Gone, FolderElsewhere };
    struct Case {
        const char* what;
        std::function<void()> change;
        Outcome outcome;
    };
    const auto remount = [&](const QString& name, const QString& uuid) {
        Volume& v = fake.add(stick, DriveType::Removable, name);
        v.uuid = uuid;
        return &v;
    };
    const std::vector<Case> cases{
        {"unchanged", [] {}, Passes},
        {"unmounted and mounted again", [&] { remount("STICK", "1111-AAAA"); }, Passes},
        {"unmounted: its bare folder stays", [&] { fake.remove(stick); }, Gone},
        {"not ready", [&] { fake.setReady(stick, false); }, Gone},
        {"another name", [&] { remount("OTHER", "1111-AAAA"); }, Gone},
        {"another device", [&] { remount("STICK", "1111-AAAA")->device = "/dev/sdz9"; }, Gone},
        // Two unlabelled file systems through one device at one point share all but this.
        {"another file system, all else the same", [&] { remount("STICK", "2222-BBBB"); }, Gone},
        {"a file system the system gives no UUID", [&] { remount("STICK", ""); }, Gone},
        // A copy of the disk (the same UUID) or another of the same make: only the label tells.
        {"another label file", [&] { remount("STICK", "1111-AAAA"), label("stick", "STICK:Box 2"); }, Gone},
        {"no label file", [&] { remount("STICK", "1111-AAAA"), QFile::remove(at("stick/klv.lbl")); }, Gone},
        // Relabelled by another program while it stays mounted: still the same medium.
        {"its label file rewritten in place", [&] { label("stick", "STICK:Box 2"); }, Passes},
        {"another medium mounted over the folder", [&] { mount("stick/Work", DriveType::CDRom, "DISC"); },
         FolderElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remount("STICK", "1111-AAAA");
        label("stick", "STICK:Box 1");
        RunMedia media(NoteMedium(at("stick/Work")));
        ASSERT_EQ(media.checkOrNote(at("stick/Work")), "");
        c.change();
        const QString why = media.checkOrNote(at("stick/Work"));
        const QString gone =
            stick + " is no longer the medium this run began on: it was removed or replaced.";
        EXPECT_EQ(why, c.outcome == Passes ? "" : gone);
        // Asked after a failure, the run hears the medium's going as its cause.
        EXPECT_EQ(media.whyGone(), c.outcome == Gone ? gone : "");
        fake.setReady(stick, true);
        fake.remove(at("stick/Work"));
    }
}

// A folder on a medium mounted inside another noted medium is checked against the inner one.
TEST_F(RunMediaTest, TheInnerOfTwoNestedMediaIsTheOneChecked) {
    mount("stick/Work", DriveType::Removable, "INNER").uuid = "3333-CCCC";
    RunMedia media(NoteMedium(at("stick")));
    media.note(NoteMedium(at("stick/Work")));
    EXPECT_EQ(media.checkOrNote(at("stick/Work/Sub")), "");
    // The inner one taken away: the outer is still there, the folder is no longer on its medium.
    fake.remove(at("stick/Work"));
    EXPECT_EQ(media.checkOrNote(at("stick/Work/Sub")),
              at("stick/Work") + " is no longer the medium this run began on: it was removed or replaced.");
    EXPECT_EQ(media.checkOrNote(at("stick")), "");
}

// A folder noted on a medium mounted inside one the run noted before (a document on the system
// disk, the next on a stick mounted below it) is noted on the inner medium and passes its checks;
// a folder met on the outer medium before, and mounted over since, is not taken for the inner one.
TEST_F(RunMediaTest, AFolderOnAMediumMountedInsideANotedOneIsNotedOnIt) {
    QDir().mkpath(at("home"));
    RunMedia media(NoteMedium(at("home")));
    media.note(at("stick/Work"));
    EXPECT_EQ(media.notedFor(at("stick/Work")).root, at("stick"));
    EXPECT_EQ(media.checkOrNote(at("stick/Work")), "");
    EXPECT_EQ(media.checkOrNote(at("home")), "");
    EXPECT_EQ(media.whyGone(), "");

    QDir().mkpath(at("desk"));
    ASSERT_EQ(media.checkOrNote(at("desk")), "");
    mount("desk", DriveType::Removable, "OTHER");
    media.note(at("desk"));
    EXPECT_EQ(media.notedFor(at("desk")).root, t);
    EXPECT_EQ(media.checkOrNote(at("desk")),
              t + " is no longer the medium this run began on: it was removed or replaced.");
}

// A medium confirmed anew (its row's identity checked, say after the user was asked to mount it)
// is the one compared from then on, not the one noted before at the same point.
TEST_F(RunMediaTest, AMediumConfirmedAnewReplacesTheOneNotedBefore) {
    RunMedia media(NoteMedium(at("stick")));
    fake.add(at("stick"), DriveType::Removable, "STICK").uuid = "2222-BBBB";
    EXPECT_NE(media.checkOrNote(at("stick")), "");
    media.noteConfirmed(at("stick"));
    EXPECT_EQ(media.checkOrNote(at("stick")), "");
    EXPECT_EQ(media.notedFor(at("stick")).fileSystem, "uuid:2222-bbbb");
    // The one noted before is no longer taken for it.
    fake.add(at("stick"), DriveType::Removable, "STICK").uuid = "1111-AAAA";
    EXPECT_NE(media.checkOrNote(at("stick")), "");
}

// A folder on no medium noted is noted by its first check, and compared from then on.
TEST_F(RunMediaTest, AFolderOnNoNotedMediumIsNotedAtItsFirstCheck) {
    RunMedia media;
    EXPECT_EQ(media.whyGone(), "");
    EXPECT_EQ(media.checkOrNote(at("stick/Work")), "");
    EXPECT_EQ(media.notedFor(at("stick/Work")).root, at("stick"));
    fake.add(at("stick"), DriveType::Removable, "STICK").uuid = "2222-BBBB";
    EXPECT_NE(media.checkOrNote(at("stick/Work")), "");
    EXPECT_THROW(media.requireOrNote(at("stick/Work")), NumberedError);
}

// Two file systems mounted in turn at one point through the same kind of device: the same
// mount point, device name, type, empty name and device number, no label file. Only the file
// system's own identity, which the kernel gives, tells them apart.
TEST_F(RunMediaTest, AnotherFileSystemMountedInTurnAtThePointIsNotTheMedium) {
    QTemporaryDir point;
    const QByteArray where = QFile::encodeName(point.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    fake.add(point.path(), DriveType::Removable);
    const NotedMedium first = NoteMedium(point.path());
    ASSERT_TRUE(first.isNoted());
    EXPECT_FALSE(first.fileSystem.isEmpty());
    RunMedia media(first);
    EXPECT_EQ(media.checkOrNote(point.path()), "");
    ASSERT_EQ(::umount2(where.constData(), MNT_DETACH), 0);
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0);
    // As the system's table lists the new mount: everything it says is as before.
    fake.add(point.path(), DriveType::Removable);
    const NotedMedium second = NoteMedium(point.path());
    EXPECT_NE(second.fileSystem, first.fileSystem);
    EXPECT_EQ(media.checkOrNote(point.path()),
              point.path() + " is no longer the medium this run began on: it was removed or replaced.");
    ::umount2(where.constData(), MNT_DETACH);
}

// Another file system in the medium's place that the volume table tells exactly as the medium
// (the same point, device, type, name and UUID) and that even carries its label file: the kernel
// reports another device for the root, and the folder is not on the medium.
TEST_F(RunMediaTest, AFileSystemTheKernelReportsAsAnotherDeviceIsNotTheMedium) {
    const QString stick = at("stick");
    RunMedia media(NoteMedium(at("stick/Work")));
    ASSERT_EQ(media.checkOrNote(at("stick/Work")), "");
    const QByteArray where = QFile::encodeName(stick);
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    QDir().mkpath(at("stick/Work"));
    label("stick", "STICK:Box 1");
    fake.add(stick, DriveType::Removable, "STICK").uuid = "1111-AAAA";
    EXPECT_EQ(media.checkOrNote(at("stick/Work")),
              stick + " is no longer the medium this run began on: it was removed or replaced.");
    ::umount2(where.constData(), MNT_DETACH);
}

// With the system's own table: each mount or unmount is seen at the next check, even while the
// run holds a folder of the medium open (a lazy unmount leaves it reachable through that handle,
// and its root's bare folder in its place), and however quick the checks before it were.
TEST_F(RunMediaTest, TheKernelsReportOfAMountOrUnmountIsSeenAtTheNextCheck) {
    SystemVolumeTable real;
    volumes::ScopedVolumeTable scoped(real);
    struct Case {
        const char* what;
        // Changes the mounts under point (holding folder open); the check of folder is to fail.
        std::function<void(const QByteArray& point, const QByteArray& folder)> change;
    };
    const auto tmpfs = [](const QByteArray& where) {
        return ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    };
    const std::vector<Case> cases{
        {"unmounted",
         [](const QByteArray& p, const QByteArray&) { ASSERT_EQ(::umount2(p.constData(), 0), 0); }},
        {"unmounted lazily while its folder is held open",
         [](const QByteArray& p, const QByteArray& f) {
             const int held = ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_GE(held, 0);
             ASSERT_EQ(::umount2(p.constData(), MNT_DETACH), 0);
             // Still reachable through the handle: the kernel still answers for it there.
             struct stat st {};
             EXPECT_EQ(::fstat(held, &st), 0);
             ::close(held);
         }},
        {"another file system mounted in its place",
         [&](const QByteArray& p, const QByteArray&) {
             ASSERT_EQ(::umount2(p.constData(), MNT_DETACH), 0);
             ASSERT_TRUE(tmpfs(p));
         }},
        {"another file system mounted over the folder",
         [&](const QByteArray&, const QByteArray& f) { ASSERT_TRUE(tmpfs(f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir point;
        const QByteArray where = QFile::encodeName(point.path());
        if (!tmpfs(where)) GTEST_SKIP() << "no tmpfs can be mounted here";
        const QString folder = point.path() + "/Work";
        ASSERT_TRUE(QDir().mkpath(folder));
        RunMedia media(NoteMedium(folder));
        ASSERT_TRUE(media.notedFor(folder).isNoted());
        for (int i = 0; i < 3; ++i) ASSERT_EQ(media.checkOrNote(folder), "");
        c.change(where, QFile::encodeName(folder));
        EXPECT_EQ(media.checkOrNote(folder),
                  point.path() + " is no longer the medium this run began on: it was removed or replaced.");
        // Whatever is still mounted there goes with the case.
        while (::umount2(where.constData(), MNT_DETACH) == 0 ||
               ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0) {
        }
    }
}

// A medium that does not answer (a share that stopped) holds neither the run's thread nor its
// Stop: under the run's watch, noting the medium of a new folder and checking a noted one after
// a mount both end at Stop, or once the look made no progress for the limit, while the look still
// waits; the medium is then taken as gone for the run, which says the disk did not answer.
TEST_F(RunMediaTest, ALookAtAMediumThatDoesNotAnswerEndsAtStopOrTheLimit) {
    using namespace std::chrono_literals;
    const QString stick = at("stick");
    struct Case {
        const char* what;
        bool noted;  // the medium noted before (and a mount since), or the folder new to the run
        ReadWatch watch;
    };
    ReadWatch stop;
    stop.stall = 60s;
    stop.stop = [] { return true; };
    ReadWatch limit;
    limit.stall = 300ms;
    for (const Case& c :
         {Case{"noting, stopped", false, stop}, Case{"noting, at the limit", false, limit},
          Case{"checking, stopped", true, stop}, Case{"checking, at the limit", true, limit}}) {
        SCOPED_TRACE(c.what);
        RunMedia media;
        if (c.noted) {
            media.note(NoteMedium(at("stick/Work")));
            ASSERT_EQ(media.checkOrNote(at("stick/Work")), "");
            fake.setReady(stick, true);
        }
        media.watchWith(c.watch);
        klvtest::StalledVolumeTable stalled(stick, !c.noted);
        stalled.gate.shut();
        QElapsedTimer clock;
        clock.start();
        const QString why = media.checkOrNote(at("stick/Work"));
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(stalled.gate.holding(), 1);
        EXPECT_EQ(why, (c.noted ? stick : at("stick/Work")) + ": the disk did not answer");
        stalled.gate.letGo();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
}
