// Removing and replacing a user's file in one step with the judgement of it: the one way the
// program removes or replaces a document, a version's copy or any other file a user may have saved
// into.
#pragma once

// A look and then an act by path leave a gap in which a save is lost. So the act carries its own
// check: the file is first moved out of its name (renamed aside to a private name in its own folder,
// never replacing anything, or exchanged with the copy that replaces it), and what was moved is then
// judged through a descriptor opened before the move: the same file (device and inode), of the same
// size and modification time, its change time as it was right before the move. A file whose
// modification time lies within the file system's time step of the look that judged it may have
// been saved again without its times moving (whole-second times keep a second save in the same
// second): its bytes decide, against those judged (a copy's checksum), and without them it counts
// as changed. Unchanged, it goes. Changed, it is put back under its name, never replacing anything;
// when a new file took the name meanwhile, it stays under a name of its own beside it and the result
// says where. Where the file system refuses a flag of the rename (the Linux NFS client answers
// EINVAL to RENAME_NOREPLACE and RENAME_EXCHANGE), a second name and then the removal of the first
// stands in for "never replace", and a move aside, the judgement and then the placing for the
// exchange.
//
// A call that was given up (Cancel, Stop, the limit of a wait) never acts afterwards: right before
// each rename and removal the act asks the thread's question (ScopedGivenUpQuestion), and once it
// says yes the act puts back what it moved and ends with GivenUp.
//
// Each act has a form relative to a folder's descriptor (the medium judged once, so that a medium
// swapped at the same mount point never receives anything) and a form by path. Names given to the
// descriptor forms are single names in that folder. Failures of the system calls throw FsoError
// (FsoErrorFromErrno), with the user's file under its own name, or under the name the error names.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace klv::fso {

// A file as a look judged it. Times are nanoseconds since the epoch, as TimesOf gives them.
struct JudgedFile {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;  // -1: nothing was judged there
    qint64 modified = 0;
    // 0: the change time is not compared (the caller gave the file another name since it judged it,
    // which moves the change time).
    qint64 changed = 0;
    // When the look was made, read from the system's clock right before it; 0: not known, and then
    // the times alone never prove the file unchanged.
    qint64 lookedAt = 0;
    // The bytes judged, when they are known (a copy's checksum): true when the file read through fd
    // from its start holds them. May throw FsoError.
    std::function<bool(int fd)> sameBytes;

    bool judged() const { return size >= 0; }
};

// The times of st as judgements compare them.
struct FileTimes {
    qint64 modified = 0;
    qint64 changed = 0;
};
FileTimes TimesOf(const struct stat& st);
// The system's clock now, in nanoseconds since the epoch.
qint64 ClockNow();
// What st shows, as a look made at lookedAt judges it.
JudgedFile JudgedOf(const struct stat& st, qint64 lookedAt);

// The step of the file system's times for the file st describes (open as fd, or -1): two seconds
// on FAT, one where the file's times are whole seconds, else none; each with the kernel's clock tick
// added, by which a file's times may lag the clock.
std::chrono::nanoseconds TimeStepOf(int fd, const struct stat& st);
// Whether judged may have been saved again, after its look, without its times moving: its
// modification time is not older than the look by more than step, and not later than now.
bool MayHaveChangedUnseen(const JudgedFile& judged, std::chrono::nanoseconds step, qint64 now);

// Looks at path (links followed unless noFollow) as a judgement does: when the file's modification
// time lies within the step of the look, the step is waited out once (only for steps of two seconds
// and less) and the file looked at again, so that a later save shows in its times. False, with
// errno, when it cannot be looked at.
bool SettledLook(const QString& path, bool noFollow, struct stat& st, qint64& lookedAt);
// The same for name in the folder dirfd (a path, or a name relative to the working folder, with
// AT_FDCWD).
bool SettledLookAt(int dirfd, const QString& name, bool noFollow, struct stat& st, qint64& lookedAt);

enum class Acted {
    Done,     // removed, or replaced
    Changed,  // not what was judged: left as it is (keptAs says where, when not under its name)
    Gone,     // nothing was there to act on (or no longer the judged file's name at all)
    Taken,    // the place was to be free and a file came there meanwhile; it was left as it is
    GivenUp,  // its call was given up; nothing was done, or it was undone
};

struct ActResult {
    Acted outcome = Acted::Done;
    // Changed: the file that was judged, changed, stays under this name beside its own (a full
    // path, or a name in the folder for the descriptor forms) as a new file took its name.
    QString keptAs;
    bool done() const { return outcome == Acted::Done; }
};

// Removes the file at name in the folder dirfd while it is the file judged, unchanged.
ActResult RemoveIfUnchangedAt(int dirfd, const QString& name, const JudgedFile& judged);
ActResult RemoveIfUnchanged(const QString& path, const JudgedFile& judged);

// Puts the file at replacement in place of target, both names in the folder dirfd: while the file
// at target is the one judged, unchanged (it then goes); with nothing judged, only while nothing is
// at target (Taken otherwise). When the act does not happen the replacement stays under its own
// name, for its maker to remove.
ActResult ReplaceIfUnchangedAt(int dirfd, const QString& replacement, const QString& target,
                               const JudgedFile& judged);
ActResult ReplaceIfUnchanged(const QString& replacement, const QString& target, const JudgedFile& judged);

// Renames from (in fromDir) to to (in toDir) in one step that never replaces anything at to (a
// dangling link included), by a second name and the removal of the first where the file system
// refuses the flag, and where it has no second names either by a rename over an empty file made
// at to only where nothing was. 0, or the errno (EEXIST: to was taken). Asks nobody whether it was given up:
// the caller does, when the entry is a user's file.
int RenameNoReplaceAt(int fromDir, const QString& from, int toDir, const QString& to);

// Whether the call this thread works for was given up: the question in place on this thread, else
// no.
bool ActGivenUp();

// Puts a question in place on this thread while it lives (a reading thread, for the work it runs).
class ScopedGivenUpQuestion {
public:
    explicit ScopedGivenUpQuestion(std::function<bool()> question);
    ~ScopedGivenUpQuestion();
    ScopedGivenUpQuestion(const ScopedGivenUpQuestion&) = delete;
    ScopedGivenUpQuestion& operator=(const ScopedGivenUpQuestion&) = delete;

private:
    std::function<bool()> previous_;
};

// What tests stand in for, process-wide while the guard lives: a file system that refuses the
// flags of the rename (EINVAL, as the Linux NFS client does), and a call told, with the path of
// what an act moved out of the name (a private name beside it, or the exchanged name), between the
// move and the judgement, so that a save can be made at the moment of acting.
struct ActHooks {
    bool refuseRenameFlags = false;
    std::function<void(const QString& movedOut)> beforeJudging;
    bool refuseLinks = false;  // a file system without second names (vfat, some shares)
};
class ScopedActHooks {
public:
    explicit ScopedActHooks(ActHooks hooks);
    ~ScopedActHooks();
    ScopedActHooks(const ScopedActHooks&) = delete;
    ScopedActHooks& operator=(const ScopedActHooks&) = delete;
};

// Tests stand in a file system with coarse times while the guard lives: every time a judgement
// reads is cut to whole steps, and the step is that.
class ScopedCoarseFileTimes {
public:
    explicit ScopedCoarseFileTimes(std::chrono::nanoseconds step);
    ~ScopedCoarseFileTimes();
    ScopedCoarseFileTimes(const ScopedCoarseFileTimes&) = delete;
    ScopedCoarseFileTimes& operator=(const ScopedCoarseFileTimes&) = delete;

private:
    qint64 previous_;
};

}  // namespace klv::fso
