/*
 * Checks that removing or replacing a file acts only on the very state that was looked at before,
 * and that no save made in the meantime is lost. The usual path writes a file, ages it, takes a
 * judgement from its stat and the clock, and hands that to the act; then the outcome, the bytes
 * under each name and the folder's listing are compared. Changes come either between the judgement
 * and the call or, through a hook, in the middle of the act. Hooks, coarse times and the given-up
 * question are held by scoped objects, which have to be alive while the act runs. Ageing has to
 * come before judging, since setting times changes the file's state as well.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/fso/FileActs.h"
#include "platform/fso/Fso.h"
#include "support/QtPrint.h"

using namespace klv;
using namespace std::chrono_literals;
using fso::Acted;

namespace {

// Truncates and rewrites in place, so an existing file keeps its inode and only its bytes and
// times change. That is the difference from saveAsNewFile.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper, which must return void for that; the calling test
    // is marked failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Also writes into the same inode, so a judged file that has been moved aside can still be reached
// through its new path.
void appendBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array. One comparison can then check both presence and content.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// A save by a program that writes a new file and renames it over the old name.
void saveAsNewFile(const QString& path, const QByteArray& bytes) {
    // The temporary lies beside the target, so the rename stays within one file system and cannot
    // fail with EXDEV.
    const QString temp = path + QStringLiteral(".saving");
    writeBytes(temp, bytes);
    // The system's rename is used because it replaces an existing target, which QFile::rename
    // refuses to do. The name then leads to another inode, while the old file lives on if it was
    // moved elsewhere.
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

// Sets the modification time to seconds before now, so that a look now is no racy one.
void ageFile(const QString& path, int seconds = 3600) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // This sets the access and modification times only. The change time cannot be chosen and moves
    // to the present with this very call, so a judgement taken earlier would no longer match.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Returns a value, so it can use only EXPECT: after a failed stat it still returns a judgement,
// made from a zeroed struct.
fso::JudgedFile judge(const QString& path) {
    struct stat st {};
    // The clock is read before the stat, so a look is never dated later than the state it saw. The
    // other way round, a save between the two calls would seem older than the look though the stat
    // had missed it.
    const qint64 at = fso::ClockNow();
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return fso::JudgedOf(st, at);
}

// The bytes a judgement knows, as a copy's checksum would.
std::function<bool(int)> bytesOf(const QByteArray& bytes) {
    // The digest is worked out now and captured by value, so the returned function does not depend
    // on the argument staying alive.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return [digest](int fd) {
        QFile f;
        // AutoCloseHandle closes the descriptor it is given, so it gets a duplicate and the
        // caller's stays open. The two share one file offset, so reading here moves the caller's
        // too. A file that cannot be opened counts as different bytes.
        if (!f.open(::dup(fd), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) == digest;
    };
}

// Each test gets a fresh folder, but the rounds of a loop inside a test share it. Such loops
// either remove their files, overwrite them in the next round or make a QTemporaryDir of their
// own.
class FileActsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Every name in the folder, hidden ones too.
    QStringList names() const {
        // Private names begin with a dot, so without Hidden a leftover would go unseen. System
        // adds entries such as dangling links, which Files alone leaves out.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QTemporaryDir dir;
};

// What a save at the moment of acting does, told the path an act moved the judged file out to.
enum class Save {
    None,
    IntoMovedFile,         // a program that holds the file open writes into it
    NewFileAtName,         // a program writes a new file under the name
    IntoMovedAndNewAtName  // both
};

// The append goes to the path the judged file has now, turning "document" into "document saved";
// the new file goes to the original name. With both, the name is occupied by the time the act
// wants to put the changed file back.
void saveAtTheMoment(Save save, const QString& movedOut, const QString& name) {
    if (save == Save::IntoMovedFile || save == Save::IntoMovedAndNewAtName) appendBytes(movedOut, " saved");
    if (save == Save::NewFileAtName || save == Save::IntoMovedAndNewAtName) saveAsNewFile(name, "new file");
}

}  // namespace

// The judged file is first moved to a private name and looked at again there. Unchanged, it is
// removed; changed, it goes back to its name, or beside it if that name is taken.
TEST_F(FileActsTest, RemoveJudgesWhatItMovedAsideWithAndWithoutTheRenameFlags) {
    struct Case {
        const char* what;
        Save save;
        Acted outcome;
        QByteArray atName;  // what the name holds afterwards
        QString keptAs;     // the judged file's own name beside it
    };
    // In the third case the judged file is untouched, so it is removed and the outcome is Done,
    // while the newcomer stays. In the last one both files hold something new: "new file" keeps
    // the name and "document saved" survives as Plan (2).doc.
    const Case cases[] = {
        {"no save", Save::None, Acted::Done, "<missing>", {}},
        {"a save into the open file", Save::IntoMovedFile, Acted::Changed, "document saved", {}},
        {"a new file at the name", Save::NewFileAtName, Acted::Done, "new file", {}},
        {"both", Save::IntoMovedAndNewAtName, Acted::Changed, "new file", QStringLiteral("Plan (2).doc")},
    };
    // The same table serves both rounds, so refusing the rename flags must make no difference to
    // the results.
    for (const bool refused : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", flags refused" : ""));
            QTemporaryDir folder;
            const QString doc = folder.filePath(QStringLiteral("Plan.doc"));
            writeBytes(doc, "document");
            ageFile(doc);
            const fso::JudgedFile judged = judge(doc);
            QString movedOut;
            // The hook is called with the path the judged file was moved to, before the act
            // decides. It also notes that path for the checks below.
            fso::ScopedActHooks hooks({refused, [&](const QString& out) {
                                           movedOut = out;
                                           saveAtTheMoment(c.save, out, doc);
                                       }});
            const fso::ActResult r = fso::RemoveIfUnchanged(doc, judged);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_EQ(readBytes(doc), c.atName);
            // Moved aside within its own folder, under a private name.
            EXPECT_EQ(fso::GetParentFolderName(movedOut), folder.path());
            EXPECT_TRUE(fso::GetFileName(movedOut).startsWith(QLatin1Char('.')));
            // Expected names are struck from the list and whatever is left is a stray. removeOne
            // does nothing for a name that is absent, so this also works where Plan.doc was
            // removed.
            QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
            if (c.keptAs.isEmpty()) {
                EXPECT_TRUE(r.keptAs.isEmpty());
            } else {
                EXPECT_EQ(r.keptAs, folder.filePath(c.keptAs));
                EXPECT_EQ(readBytes(r.keptAs), "document saved");
                left.removeOne(c.keptAs);
            }
            left.removeOne(QStringLiteral("Plan.doc"));
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// Here the change is complete before the act starts, so the act has to leave the folder exactly as
// it finds it.
TEST_F(FileActsTest, RemoveLeavesAFileThatIsNotTheOneJudged) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        Acted outcome;
    };
    const Case cases[] = {
        {"written longer", [](const QString& p) { appendBytes(p, "more"); }, Acted::Changed},
        {"another file under the name", [](const QString& p) { saveAsNewFile(p, "document"); },
         Acted::Changed},
        // Same size, the modification time put back: the change time still tells.
        {"its time put back",
         [](const QString& p) {
             // The times have to be read before the write below, which would overwrite the
             // modification time.
             struct stat st {};
             ::stat(QFile::encodeName(p).constData(), &st);
             // Eight bytes, just as "document" has, so the size gives nothing away.
             writeBytes(p, "DOCUMENT");
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0);
         },
         Acted::Changed},
        {"a link in its place",
         [](const QString& p) {
             // The link leads to the judged file itself, so reading through the name gives the
             // same bytes. It still counts as changed, because the name no longer holds the file
             // but a link to it.
             QFile::rename(p, p + QStringLiteral(".real"));
             QFile::link(p + QStringLiteral(".real"), p);
         },
         Acted::Changed},
        {"removed", [](const QString& p) { QFile::remove(p); }, Acted::Gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString doc = folder.filePath(QStringLiteral("Plan.doc"));
        writeBytes(doc, "document");
        ageFile(doc);
        const fso::JudgedFile judged = judge(doc);
        c.change(doc);
        // Taken after the change, since the change itself may add or remove names. For the removed
        // file the list is empty and the bytes read as "<missing>", and both must stay so.
        const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const QByteArray bytes = readBytes(doc);
        EXPECT_EQ(fso::RemoveIfUnchanged(doc, judged).outcome, c.outcome);
        EXPECT_EQ(readBytes(doc), bytes);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }
}

// No file is aged here: with a step of 24 hours the save and the look fall together, so the times
// prove nothing and only sameBytes can settle it.
TEST_F(FileActsTest, WithCoarseTimesASaveThatKeepsSizeAndTimesIsToldByTheBytes) {
    // Every time falls in one step: a second save keeps the size and the times.
    fso::ScopedCoarseFileTimes coarse(24h);
    struct Case {
        const char* what;
        bool bytesKnown;
        bool saved;
        Acted outcome;
    };
    // The last case saves nothing and still expects Changed: without known bytes, a file that
    // might have been saved is treated as one that was.
    const Case cases[] = {
        {"bytes known, not saved", true, false, Acted::Done},
        {"bytes known, saved", true, true, Acted::Changed},
        {"bytes not known", false, false, Acted::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString doc = path(QStringLiteral("Plan.doc"));
        // A round that ends in Changed leaves its file behind; this write truncates it, so the
        // next round starts from "document" again.
        writeBytes(doc, "document");
        fso::JudgedFile judged = judge(doc);
        if (c.bytesKnown) judged.sameBytes = bytesOf("document");
        if (c.saved) writeBytes(doc, "DOCUMENT");
        EXPECT_EQ(fso::RemoveIfUnchanged(doc, judged).outcome, c.outcome);
        EXPECT_EQ(readBytes(doc), c.outcome == Acted::Done ? QByteArray("<missing>")
                                                           : QByteArray(c.saved ? "DOCUMENT" : "document"));
        EXPECT_EQ(names(),
                  c.outcome == Acted::Done ? QStringList() : QStringList{QStringLiteral("Plan.doc")});
    }
}

// The file is deliberately not aged, so a plain stat right after the write could be a racy look.
// SettledLook fills st and at only once the times can be relied on.
TEST_F(FileActsTest, ALookWaitsOutTheTimeStepOfAFileSavedJustBefore) {
    const QString doc = path(QStringLiteral("Plan.doc"));
    writeBytes(doc, "document");
    struct stat st {};
    qint64 at = 0;
    ASSERT_TRUE(fso::SettledLook(doc, false, st, at));
    const fso::JudgedFile judged = fso::JudgedOf(st, at);
    EXPECT_FALSE(fso::MayHaveChangedUnseen(judged, fso::TimeStepOf(-1, st), fso::ClockNow()));
    // So the act needs no bytes to tell it unchanged.
    EXPECT_EQ(fso::RemoveIfUnchanged(doc, judged).outcome, Acted::Done);
}

TEST_F(FileActsTest, TheTimeStepOfWholeSecondTimes) {
    const QString doc = path(QStringLiteral("Plan.doc"));
    writeBytes(doc, "document");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(doc).constData(), &st), 0);
    const auto fine = fso::TimeStepOf(-1, st);
    // Zero nanoseconds in both times is how a file system with whole-second times looks, so the
    // step must come out as at least one second.
    st.st_mtim.tv_nsec = 0;
    st.st_ctim.tv_nsec = 0;
    EXPECT_GE(fso::TimeStepOf(-1, st), 1s);
    EXPECT_LT(fine, 1s);
    // A look in the same second as the save may have missed one.
    fso::JudgedFile judged = fso::JudgedOf(st, qint64(st.st_mtim.tv_sec) * 1000000000 + 900000000);
    // The look is dated 0.9 s into the second of the save, which is inside the one-second step, so
    // a later save in that second would carry the same times.
    EXPECT_TRUE(fso::MayHaveChangedUnseen(judged, fso::TimeStepOf(-1, st), fso::ClockNow()));
    // Nanoseconds: the look is now 2.9 s after the start of that second and so clear of the step.
    judged.lookedAt += 2000000000;
    EXPECT_FALSE(fso::MayHaveChangedUnseen(judged, fso::TimeStepOf(-1, st), fso::ClockNow()));
}

// Giving up is tried before the act starts and again once the file has been moved aside. In the
// second case the move has to be undone, so both rounds expect the same files and bytes.
TEST_F(FileActsTest, ACallGivenUpNeverActs) {
    for (const bool atTheMoment : {false, true}) {
        SCOPED_TRACE(atTheMoment ? "given up after the move" : "given up before");
        const QString doc = path(QStringLiteral("Plan.doc"));
        const QString copy = path(QStringLiteral("copy.tmp"));
        writeBytes(doc, "document");
        ageFile(doc);
        bool givenUp = !atTheMoment;
        fso::ScopedGivenUpQuestion question([&] { return givenUp; });
        fso::ScopedActHooks hooks({false, [&](const QString&) { givenUp = true; }});
        EXPECT_EQ(fso::RemoveIfUnchanged(doc, judge(doc)).outcome, Acted::GivenUp);
        EXPECT_EQ(readBytes(doc), "document");
        // The hook set this during the removal above, so it is reset to let the replacement start
        // in the same situation.
        givenUp = !atTheMoment;
        writeBytes(copy, "the copy");
        // Judged anew, because moving the file aside and back may have changed its change time.
        EXPECT_EQ(fso::ReplaceIfUnchanged(copy, doc, judge(doc)).outcome, Acted::GivenUp);
        EXPECT_EQ(readBytes(doc), "document");
        EXPECT_EQ(readBytes(copy), "the copy");
        // The order is that of a case-sensitive sort, which puts the capital P before the small c.
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Plan.doc"), QStringLiteral("copy.tmp")}));
        QFile::remove(copy);
    }
}

// With the flags, the two files trade names in one step; without them, the judged file is moved
// aside first and the replacement follows. The hook runs after the first move in either way.
TEST_F(FileActsTest, ReplaceJudgesWhatItExchangedWithAndWithoutTheRenameFlags) {
    struct Case {
        const char* what;
        Save save;
        Acted outcome;
        QByteArray atName;
        QByteArray replacementLeft;         // what stays under the replacement's name
        QByteArray replacementLeftInSteps;  // the same where the exchange is refused
        QString keptAs;
    };
    // A new file at the name without a save into the moved one is not in this table; the next test
    // covers it for refused flags.
    const Case cases[] = {
        {"no save", Save::None, Acted::Done, "the copy", "<missing>", "<missing>", {}},
        {"a save into the open file",
         Save::IntoMovedFile,
         Acted::Changed,
         "document saved",
         "the copy",
         "the copy",
         {}},
        // Exchanged, the copy had the name when the new file replaced it; in steps it had not yet.
        {"both", Save::IntoMovedAndNewAtName, Acted::Changed, "new file", "<missing>", "the copy",
         QStringLiteral("Plan (2).doc")},
    };
    for (const bool refused : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", flags refused" : ""));
            QTemporaryDir folder;
            const QString doc = folder.filePath(QStringLiteral("Plan.doc"));
            const QString copy = folder.filePath(QStringLiteral("copy.tmp"));
            writeBytes(doc, "document");
            ageFile(doc);
            writeBytes(copy, "the copy");
            const fso::JudgedFile judged = judge(doc);
            QString movedOut;
            fso::ScopedActHooks hooks({refused, [&](const QString& out) {
                                           movedOut = out;
                                           saveAtTheMoment(c.save, out, doc);
                                       }});
            const fso::ActResult r = fso::ReplaceIfUnchanged(copy, doc, judged);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_EQ(readBytes(doc), c.atName);
            EXPECT_EQ(fso::GetParentFolderName(movedOut), folder.path());
            // Only the case with both saves differs here: after an exchange the copy stood under
            // Plan.doc and was overwritten there, while in steps it was still waiting under its
            // own name.
            EXPECT_EQ(readBytes(copy), refused ? c.replacementLeftInSteps : c.replacementLeft);
            if (!c.keptAs.isEmpty()) {
                EXPECT_EQ(r.keptAs, folder.filePath(c.keptAs));
                EXPECT_EQ(readBytes(r.keptAs), "document saved");
            }
            QStringList rest = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
            rest.removeOne(QStringLiteral("Plan.doc"));
            rest.removeOne(QStringLiteral("copy.tmp"));
            rest.removeOne(c.keptAs);
            EXPECT_TRUE(rest.isEmpty()) << rest.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// The judged file is unchanged here, so the outcome is Taken and not Changed. Neither file may be
// lost: the old document is found through keptAs, and the replacement stays where it was.
TEST_F(FileActsTest, ANewFileAtTheNameWhileTheFlagsAreRefusedTakesThePlace) {
    const QString doc = path(QStringLiteral("Plan.doc"));
    const QString copy = path(QStringLiteral("copy.tmp"));
    writeBytes(doc, "document");
    ageFile(doc);
    writeBytes(copy, "the copy");
    fso::ScopedActHooks hooks({true, [&](const QString&) { saveAsNewFile(doc, "new file"); }});
    const fso::ActResult r = fso::ReplaceIfUnchanged(copy, doc, judge(doc));
    // The name is free for a moment: a file saved there stays, and so does the one judged.
    EXPECT_EQ(r.outcome, Acted::Taken);
    EXPECT_EQ(readBytes(doc), "new file");
    EXPECT_EQ(readBytes(copy), "the copy");
    EXPECT_EQ(readBytes(r.keptAs), "document");
}

// An empty judgement means that no file is expected at the name. The first call finds it free and
// moves the copy in; the second finds that copy there and must refuse, leaving both files as they
// are.
TEST_F(FileActsTest, ReplaceWithNothingJudgedTakesOnlyAFreeName) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "flags refused" : "flags taken");
        fso::ScopedActHooks hooks({refused, {}});
        const QString doc = path(QStringLiteral("Plan.doc"));
        const QString copy = path(QStringLiteral("copy.tmp"));
        writeBytes(copy, "the copy");
        EXPECT_EQ(fso::ReplaceIfUnchanged(copy, doc, {}).outcome, Acted::Done);
        EXPECT_EQ(readBytes(doc), "the copy");
        writeBytes(copy, "another copy");
        EXPECT_EQ(fso::ReplaceIfUnchanged(copy, doc, {}).outcome, Acted::Taken);
        EXPECT_EQ(readBytes(doc), "the copy");
        EXPECT_EQ(readBytes(copy), "another copy");
        QFile::remove(doc);
        QFile::remove(copy);
    }
}

TEST_F(FileActsTest, ReplaceLeavesAFileChangedSinceItWasJudged) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        bool coarse;
        Acted outcome;
    };
    const Case cases[] = {
        {"written", [](const QString& p) { appendBytes(p, "more"); }, false, Acted::Changed},
        {"removed", [](const QString& p) { QFile::remove(p); }, false, Acted::Gone},
        // Its times in one step with the look: the save cannot be told, so it counts.
        {"saved in the same step", [](const QString& p) { writeBytes(p, "DOCUMENT"); }, true, Acted::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The optional limits the coarse step to the round that asks for it; its destructor ends
        // the setting before the next round.
        std::optional<fso::ScopedCoarseFileTimes> coarse;
        if (c.coarse) coarse.emplace(24h);
        const QString doc = path(QStringLiteral("Plan.doc"));
        const QString copy = path(QStringLiteral("copy.tmp"));
        writeBytes(doc, "document");
        // With coarse times the file has to stay fresh, so that its times share a step with the
        // look.
        if (!c.coarse) ageFile(doc);
        writeBytes(copy, "the copy");
        const fso::JudgedFile judged = judge(doc);
        c.change(doc);
        const QByteArray there = readBytes(doc);
        EXPECT_EQ(fso::ReplaceIfUnchanged(copy, doc, judged).outcome, c.outcome);
        EXPECT_EQ(readBytes(doc), there);
        EXPECT_EQ(readBytes(copy), "the copy");
        QFile::remove(doc);
        QFile::remove(copy);
    }
}

// The folder is opened before it is renamed, and the descriptor follows the folder and not its
// name. Renaming a parent leaves the file's own times alone, so the judgement still holds.
TEST_F(FileActsTest, TheDescriptorFormsActInTheFolderOpenedWhereverItIsNow) {
    const QString doc = path(QStringLiteral("a/Plan.doc"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("a"))));
    writeBytes(doc, "document");
    ageFile(doc);
    const fso::JudgedFile judged = judge(doc);
    const int folder = ::open(QFile::encodeName(path(QStringLiteral("a"))).constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // Another folder takes the name the folder was opened by.
    ASSERT_TRUE(QDir().rename(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("a"))));
    // A decoy with the same name and bytes at the old path: an act that went by path would meet
    // this file instead.
    writeBytes(path(QStringLiteral("a/Plan.doc")), "document");
    EXPECT_EQ(fso::RemoveIfUnchangedAt(folder, QStringLiteral("Plan.doc"), judged).outcome, Acted::Done);
    ::close(folder);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b/Plan.doc"))));
    EXPECT_EQ(readBytes(path(QStringLiteral("a/Plan.doc"))), "document");
}

// The rule must hold with the flag, without it, and with links refused as well. RenameNoReplaceAt
// reports an errno value, RenameEntry an error object with its own number.
TEST_F(FileActsTest, RenameNeverReplacesWhenTheFlagIsRefused) {
    struct Case {
        const char* what;
        bool flagRefused;
        bool linksRefused;
    };
    for (const Case& c : {Case{"flag taken", false, false}, Case{"flag refused", true, false},
                          Case{"flag and links refused", true, true}}) {
        SCOPED_TRACE(c.what);
        fso::ScopedActHooks hooks({c.flagRefused, {}, c.linksRefused});
        writeBytes(path(QStringLiteral("from")), "from");
        writeBytes(path(QStringLiteral("to")), "to");
        // The paths are absolute, so the system ignores the folder descriptors and AT_FDCWD only
        // fills their place.
        EXPECT_EQ(fso::RenameNoReplaceAt(AT_FDCWD, path(QStringLiteral("from")), AT_FDCWD,
                                         path(QStringLiteral("to"))),
                  EEXIST);
        EXPECT_EQ(readBytes(path(QStringLiteral("to"))), "to");
        EXPECT_EQ(fso::RenameEntry(path(QStringLiteral("from")), path(QStringLiteral("to"))).number(),
                  fsoerr::FileAlreadyExists);
        // A dangling link keeps its name too.
        QFile::remove(path(QStringLiteral("to")));
        // A check that follows links would take this name for free, since the link's target does
        // not exist. The name itself is in use and must be kept.
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path(QStringLiteral("to"))).constData()), 0);
        EXPECT_EQ(fso::RenameNoReplaceAt(AT_FDCWD, path(QStringLiteral("from")), AT_FDCWD,
                                         path(QStringLiteral("to"))),
                  EEXIST);
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("to"))).isSymLink());
        QFile::remove(path(QStringLiteral("to")));
        // Both refusals left the source in place, so the same file can now be moved to the freed
        // name.
        EXPECT_TRUE(fso::RenameEntry(path(QStringLiteral("from")), path(QStringLiteral("to"))).ok());
        EXPECT_EQ(names(), QStringList{QStringLiteral("to")});
        EXPECT_EQ(readBytes(path(QStringLiteral("to"))), "from");
        // A rename that cannot happen leaves no name behind.
        EXPECT_EQ(fso::RenameNoReplaceAt(AT_FDCWD, path(QStringLiteral("gone")), AT_FDCWD,
                                         path(QStringLiteral("other"))),
                  ENOENT);
        // The source did not exist, so a target name claimed ahead of the move would show up here
        // as "other".
        EXPECT_EQ(names(), QStringList{QStringLiteral("to")});
        QFile::remove(path(QStringLiteral("to")));
    }
}
