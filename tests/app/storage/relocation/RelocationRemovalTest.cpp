// Relocation's old file and what replaces a file at the destination: each goes in one step with
// its judgement, so a change its times do not show, or one made at the moment it goes, is kept;
// and a file system that refuses the flags of the rename fails no row.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "app/storage/layers/ZlibInt.h"
#include "platform/fso/FileActs.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/relocation/RelocationFixture.h"

using namespace klv;
using namespace std::chrono_literals;
using relocationtest::Relocate;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Writes bytes over what path holds, in the same file (as an editor that saves in place does).
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

// The old file goes only while it is the file copied: written again with its modification time put
// back (as `touch -r`, `cp -p` or rsync do), saved again within one step of whole-second times, or
// saved at the very moment it goes, it stays, and the user is told; unchanged on whole-second
// times, the bytes copied prove it the same and it goes.
TEST_F(Relocate, AnOldFileChangedInAWayItsTimesDoNotShowIsLeftAsItIs) {
    klvtest::SmallDisk disk(1 << 20);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    enum class Change { None, TimesPutBack, SameStep, AtTheMoment };
    struct Case {
        const char* what;
        bool otherSystem;  // copied to another file system, else a second name (or unpacked)
        bool compressed;
        bool coarseTimes;  // a file system whose times are cut to a step longer than the run
        Change change;
        bool kept;
    };
    const QList<Case> cases = {
        {"written again, its modification time put back", true, false, false, Change::TimesPutBack, true},
        {"compressed, written again, its modification time put back", false, true, false,
         Change::TimesPutBack, true},
        {"saved again within one step of coarse times", true, false, true, Change::SameStep, true},
        {"unchanged on coarse times: its bytes tell", true, false, true, Change::None, false},
        {"saved at the moment it goes", true, false, false, Change::AtTheMoment, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherSystem && !disk.isTmpfs()) continue;
        const QString folder = c.otherSystem ? disk.path() : at("usb");
        QFile::remove(folder + "/b.doc");
        writeFile("src/Tax/b.doc", "tax b");
        QString source = at("src/Tax/b.doc");
        if (c.compressed) {
            ASSERT_TRUE(ZlibInt().Compress(source, source + ".klc"));
            ASSERT_TRUE(QFile::remove(source));
            source += ".klc";
        }
        setWhere(4, "src/Tax/b.doc");
        const QByteArray before = bytesOf(source);
        QByteArray changed = before;
        changed[0] = char(changed[0] ^ 0x20);
        std::optional<fso::ScopedCoarseFileTimes> coarse;
        if (c.coarseTimes) coarse.emplace(1000s);
        int judged = 0;
        fso::ActHooks hooks;
        hooks.beforeJudging = [&](const QString& movedOut) {
            if (c.change != Change::AtTheMoment || !movedOut.startsWith(at("src/Tax/"))) return;
            ++judged;
            QFile f(movedOut);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(" and a line saved as it went");
        };
        const fso::ScopedActHooks actHooks(hooks);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4}), folder, true, {}, kRowAtATime);
        run.onStep = [&](RelocationStep s) {
            if (s != RelocationStep::Placed) return;
            const QByteArray name = QFile::encodeName(source);
            struct stat st {};
            ASSERT_EQ(::stat(name.constData(), &st), 0);
            if (c.change == Change::TimesPutBack) {
                writeInPlace(source, changed);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
            } else if (c.change == Change::SameStep) {
                writeInPlace(source, changed);
            }
        };
        EXPECT_EQ(runAll(run).value(0).outcome, RowOutcome::Moved);
        EXPECT_EQ(bytesOf(folder + "/b.doc"), "tax b");
        QString placed = folder + "/b.doc";
        EXPECT_EQ(where(4), MakeStoredPath(dbPath, placed, false));
        if (c.change == Change::AtTheMoment) {
            EXPECT_EQ(judged, 1) << "judged as it went";
        }
        EXPECT_EQ(QFile::exists(source), c.kept);
        if (c.kept) {
            EXPECT_EQ(bytesOf(source),
                      c.change == Change::AtTheMoment ? before + " and a line saved as it went" : changed);
            EXPECT_EQ(prompt.messageTexts(),
                      QStringList{"The document was moved, but its old file could not be removed: " + source +
                                  "\r\nIt changed after it was copied; it was left as it is."});
        } else {
            EXPECT_EQ(prompt.messageTexts(), QStringList());
        }
        QStringList left = entries(at("src/Tax"));
        left.removeAll("a.doc");
        EXPECT_EQ(left, c.kept ? QStringList{QFileInfo(source).fileName()} : QStringList())
            << "nothing left aside";
        QFile::remove(source);
    }
}

// Where the file system refuses the flags of the rename (the Linux NFS client answers EINVAL to
// "never replace" and to "exchange"), a relocation places, replaces and removes all the same: no
// row fails, and nothing is left under a private name.
TEST_F(Relocate, AFileSystemThatRefusesTheFlagsOfTheRenameFailsNoRow) {
    klvtest::SmallDisk disk(1 << 20);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    const fso::ScopedActHooks refused({.refuseRenameFlags = true, .beforeJudging = {}});
    for (const bool otherSystem : {false, true}) {
        SCOPED_TRACE(otherSystem ? "copies to another file system" : "second names on the same file system");
        if (otherSystem && !disk.isTmpfs()) continue;
        const QString folder = otherSystem ? disk.path() : at("usb");
        writeFile("src/Mail/a.doc", "mail a");
        writeFile("src/Tax/b.doc", "tax b");
        setWhere(3, "src/Mail/a.doc");
        setWhere(4, "src/Tax/b.doc");
        // A file of other bytes where b.doc goes: replaced, as "Overwrite destination file" asks.
        QFile stray(folder + "/b.doc");
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("stray");
        stray.close();
        prompt.clear();
        RelocationRun run(CollectRelocationRows({3, 4}), folder, true, {}, kRowAtATime);
        const QList<RowReport> told = runAll(run);
        ASSERT_EQ(told.size(), 2);
        for (const RowReport& r : told) EXPECT_EQ(r.outcome, RowOutcome::Moved) << r.why.toStdString();
        EXPECT_EQ(prompt.messageTexts(), QStringList());
        QStringList there = entries(folder);
        there.removeAll("klv.lbl");
        EXPECT_EQ(there, (QStringList{"a.doc", "b.doc"}));
        EXPECT_EQ(bytesOf(folder + "/a.doc"), "mail a");
        EXPECT_EQ(bytesOf(folder + "/b.doc"), "tax b");
        EXPECT_EQ(entries(at("src/Mail")), QStringList());
        EXPECT_EQ(entries(at("src/Tax")), QStringList{"a.doc"});
        QFile::remove(folder + "/a.doc");
        QFile::remove(folder + "/b.doc");
    }
}

// A file at the destination that the row saw and may replace, saved at the very moment it is
// replaced, stays with the save: the row fails saying so, and the old file stays too.
TEST_F(Relocate, AFileSavedAtTheDestinationAsItIsReplacedStays) {
    klvtest::SmallDisk disk(1 << 20);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    for (const bool otherSystem : {false, true}) {
        SCOPED_TRACE(otherSystem ? "a copy replaces it" : "a second name replaces it");
        if (otherSystem && !disk.isTmpfs()) continue;
        const QString folder = otherSystem ? disk.path() : at("usb");
        const QString there = folder + "/b.doc";
        writeFile("src/Tax/b.doc", "tax b");
        setWhere(4, "src/Tax/b.doc");
        QFile stray(there);
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("stray");
        stray.close();
        int saved = 0;
        fso::ActHooks hooks;
        hooks.beforeJudging = [&](const QString& movedOut) {
            if (!movedOut.startsWith(folder + "/")) return;
            ++saved;
            QFile f(movedOut);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(", saved as it was replaced");
        };
        const fso::ScopedActHooks actHooks(hooks);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        RelocationRun run(CollectRelocationRows({4}), folder, true, {}, kRowAtATime);
        const RowReport report = runAll(run).value(0);
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(report.outcome, RowOutcome::Failed);
        EXPECT_TRUE(report.why.contains(there + " changed after the comparison; it was left as it is."))
            << report.why.toStdString();
        EXPECT_EQ(bytesOf(there), "stray, saved as it was replaced");
        EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
        EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
        QStringList left = entries(folder);
        left.removeAll("klv.lbl");
        EXPECT_EQ(left, QStringList{"b.doc"}) << "no copy and nothing aside left";
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        QFile::remove(there);
    }
}
