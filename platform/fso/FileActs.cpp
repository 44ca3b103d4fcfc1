#include "platform/fso/FileActs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fso/Fso.h"

namespace klv::fso {

namespace {

using std::chrono::nanoseconds;

constexpr qint64 kSecond = 1000000000;
// exFAT keeps its modification times in 10 ms, but its other times in 2 s.
constexpr unsigned long kExfatMagic = 0x2011BAB0;
// The longest step a look waits out: beyond it, the bytes or a refusal decide.
constexpr nanoseconds kLongestWait{2 * kSecond + 100000000};

std::atomic<qint64> g_coarseStep{0};

std::mutex g_hooksLock;
std::shared_ptr<const ActHooks> g_hooks;

thread_local std::function<bool()> tGivenUp;

std::shared_ptr<const ActHooks> hooks() {
    const std::lock_guard<std::mutex> hold(g_hooksLock);
    return g_hooks;
}

qint64 nanosecondsOf(const struct timespec& t) { return qint64(t.tv_sec) * kSecond + t.tv_nsec; }

qint64 cut(qint64 t, qint64 step) { return step > 0 ? t - ((t % step) + step) % step : t; }

QByteArray native(const QString& name) { return QFile::encodeName(name); }

// A descriptor closed with its scope.
class Held {
public:
    explicit Held(int fd = -1) : fd_(fd) {}
    ~Held() {
        if (fd_ >= 0) ::close(fd_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The folder dirfd stands for, for messages and the tests' hook.
QString pathIn(int dirfd, const QString& name) {
    if (dirfd == AT_FDCWD || name.startsWith(QLatin1Char('/'))) return name;
    char buffer[4096];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(dirfd);
    const ssize_t n = ::readlink(self.constData(), buffer, sizeof buffer);
    if (n <= 0 || std::size_t(n) >= sizeof buffer) return name;
    return BuildPath(QFile::decodeName(QByteArray(buffer, int(n))), name);
}

[[noreturn]] void fail(int error, int dirfd, const QString& name) {
    throw FsoErrorFromErrno(error, pathIn(dirfd, name));
}

bool refused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

int rename2(int fromDir, const QString& from, int toDir, const QString& to, unsigned flags) {
    if (flags != 0) {
        if (const auto h = hooks(); h && h->refuseRenameFlags) return EINVAL;
    }
    if (::renameat2(fromDir, native(from).constData(), toDir, native(to).constData(), flags) == 0) return 0;
    return errno;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry at name in dirfd is the file st describes (never following a link).
bool holds(int dirfd, const QString& name, const struct stat& st) {
    struct stat there {};
    return ::fstatat(dirfd, native(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(there, st);
}

int link(int fromDir, const QString& from, int toDir, const QString& to) {
    if (const auto h = hooks(); h && h->refuseLinks) return EPERM;
    return ::linkat(fromDir, native(from).constData(), toDir, native(to).constData(), 0) == 0 ? 0 : errno;
}

// What a file system without second names answers a link: vfat EPERM, some shares EOPNOTSUPP,
// ENOSYS or, through a user-space file system that lacks the call, EROFS.
bool noLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EROFS || error == EMLINK;
}

// Neither the flag nor links: the name is taken first by an empty file made only where nothing was,
// and the rename replaces that file alone, while it is still there.
int renameOverPlaceholder(int fromDir, const QString& from, int toDir, const QString& to) {
    const int fd =
        ::openat(toDir, native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat placeholder {};
    const bool seen = ::fstat(fd, &placeholder) == 0;
    ::close(fd);
    if (!seen || !holds(toDir, to, placeholder)) return EEXIST;
    if (::renameat(fromDir, native(from).constData(), toDir, native(to).constData()) == 0) return 0;
    const int error = errno;
    if (holds(toDir, to, placeholder)) ::unlinkat(toDir, native(to).constData(), 0);
    return error;
}

// A private name beside name in its folder, of no form a clean-up removes.
QString asideName(const QString& name) {
    const QString tail = name.left(100);
    return QStringLiteral(".klv-aside-%1-")
               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
           tail;
}

// "Plan (2).doc", "Plan (2).doc.klc" for n 2: the number goes before the name's first extension.
QString numberedName(const QString& name, int n) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString rest = dot > 0 ? name.mid(dot) : QString();
    return base + QStringLiteral(" (%1)").arg(n) + rest;
}

// Moves name out of the way under a private name; the private name, or empty with errno.
QString moveAside(int dirfd, const QString& name, int& error) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString aside = asideName(name);
        error = RenameNoReplaceAt(dirfd, name, dirfd, aside);
        if (error == 0) return aside;
        if (error != EEXIST) return QString();
    }
    return QString();
}

// Puts what lies at aside back at name, never replacing anything: when a new file took the name, it
// stays beside it under a numbered name of its own, which is returned (empty: it is back).
QString putBack(int dirfd, const QString& aside, const QString& name) {
    int error = RenameNoReplaceAt(dirfd, aside, dirfd, name);
    if (error == 0) return QString();
    for (int n = 2; error == EEXIST && n < 1000; ++n) {
        const QString own = numberedName(name, n);
        error = RenameNoReplaceAt(dirfd, aside, dirfd, own);
        if (error == 0) return own;
    }
    // The file stays where it is: the error names that place.
    fail(error, dirfd, aside);
}

// The file name of a path given to the descriptor forms: they take single names; a path form passes
// its file name with its folder opened.
struct Place {
    explicit Place(int fd, QString n) : folder(fd), name(std::move(n)) {}
    Held folder;
    QString name;
};

std::unique_ptr<Place> placeOf(const QString& path) {
    const QString folder = GetParentFolderName(path);
    const int fd = ::open(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FsoErrorFromErrno(errno, path);
    return std::make_unique<Place>(fd, GetFileName(path));
}

// The file at name opened for judging, following no link and never waiting (a FIFO put there would
// hold the open). -1 with errno.
int openForJudging(int dirfd, const QString& name) {
    return ::openat(dirfd, native(name).constData(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// What a look right before the act must find: the file judged, or, when its bytes are known, any
// file of their size (the bytes decide after the move).
bool worthMoving(const JudgedFile& judged, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return false;
    if (judged.sameBytes && st.st_size == judged.size) return true;
    const FileTimes t = TimesOf(st);
    return st.st_dev == judged.device && st.st_ino == judged.inode && st.st_size == judged.size &&
           t.modified == judged.modified && (judged.changed == 0 || t.changed == judged.changed);
}

// The judgement of the file moved out of its name, open as fd: before, as it was right before the
// move (its change time, which the move itself moves).
bool unchanged(const JudgedFile& judged, int fd, const struct stat& before) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    const FileTimes t = TimesOf(now);
    const FileTimes b = TimesOf(before);
    const bool times = now.st_dev == judged.device && now.st_ino == judged.inode &&
                       now.st_size == judged.size && t.modified == judged.modified &&
                       (judged.changed == 0 || b.changed == judged.changed);
    const bool unseen = judged.lookedAt == 0 || MayHaveChangedUnseen(judged, TimeStepOf(fd, now), ClockNow());
    if (times && !unseen) return true;
    if (!judged.sameBytes || now.st_size != judged.size) return false;
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (!judged.sameBytes(fd)) return false;
    // Not written while its bytes were read.
    struct stat after {};
    return ::fstat(fd, &after) == 0 && after.st_size == now.st_size && TimesOf(after).modified == t.modified;
}

void tellHook(int dirfd, const QString& movedOut) {
    if (const auto h = hooks(); h && h->beforeJudging) h->beforeJudging(pathIn(dirfd, movedOut));
}

}  // namespace

FileTimes TimesOf(const struct stat& st) {
    const qint64 step = g_coarseStep.load(std::memory_order_relaxed);
    return {cut(nanosecondsOf(st.st_mtim), step), cut(nanosecondsOf(st.st_ctim), step)};
}

qint64 ClockNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now);
}

JudgedFile JudgedOf(const struct stat& st, qint64 lookedAt) {
    JudgedFile j;
    const FileTimes t = TimesOf(st);
    j.device = st.st_dev;
    j.inode = st.st_ino;
    j.size = st.st_size;
    j.modified = t.modified;
    j.changed = t.changed;
    j.lookedAt = lookedAt;
    return j;
}

namespace {

// The step on a file system of that type (0: not known) for the file st describes.
nanoseconds stepOf(unsigned long fsType, const struct stat& st) {
    struct timespec tick {};
    const nanoseconds clockTick{::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 ? nanosecondsOf(tick)
                                                                                  : 10000000};
    if (const qint64 step = g_coarseStep.load(std::memory_order_relaxed))
        return nanoseconds(step) + clockTick;
    if (fsType == MSDOS_SUPER_MAGIC || fsType == kExfatMagic) return nanoseconds(2 * kSecond) + clockTick;
    if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0) return nanoseconds(kSecond) + clockTick;
    return clockTick;
}

}  // namespace

nanoseconds TimeStepOf(int fd, const struct stat& st) {
    struct statfs fs {};
    return stepOf(fd >= 0 && ::fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0, st);
}

bool MayHaveChangedUnseen(const JudgedFile& judged, nanoseconds step, qint64 now) {
    return judged.modified >= judged.lookedAt - step.count() && judged.modified <= now;
}

bool SettledLook(const QString& path, bool noFollow, struct stat& st, qint64& lookedAt) {
    return SettledLookAt(AT_FDCWD, path, noFollow, st, lookedAt);
}

bool SettledLookAt(int dirfd, const QString& name, bool noFollow, struct stat& st, qint64& lookedAt) {
    const QByteArray entry = native(name);
    const auto look = [&] {
        lookedAt = ClockNow();
        return ::fstatat(dirfd, entry.constData(), &st, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    };
    if (!look()) return false;
    if (!S_ISREG(st.st_mode)) return true;
    // In a folder held open, the folder's file system: the entry's own, unless it is a link.
    struct statfs fs {};
    const bool typed = (dirfd == AT_FDCWD ? ::statfs(entry.constData(), &fs) : ::fstatfs(dirfd, &fs)) == 0;
    const nanoseconds step = stepOf(typed ? static_cast<unsigned long>(fs.f_type) : 0, st);
    const JudgedFile first = JudgedOf(st, lookedAt);
    if (step > kLongestWait || !MayHaveChangedUnseen(first, step, lookedAt)) return true;
    // Until the step has passed since the file's time: a save after the next look moves its times.
    const qint64 wait = first.modified + step.count() - ClockNow() + 1000000;
    if (wait > 0) std::this_thread::sleep_for(nanoseconds(wait));
    return look();
}

int RenameNoReplaceAt(int fromDir, const QString& from, int toDir, const QString& to) {
    const int error = rename2(fromDir, from, toDir, to, RENAME_NOREPLACE);
    if (!refused(error)) return error;
    // A file system without the flag: a second name never replaces either, and the first goes only
    // once the second is there.
    const int linked = link(fromDir, from, toDir, to);
    if (linked != 0) return noLinks(linked) ? renameOverPlaceholder(fromDir, from, toDir, to) : linked;
    if (::unlinkat(fromDir, native(from).constData(), 0) == 0) return 0;
    const int unlinked = errno;
    ::unlinkat(toDir, native(to).constData(), 0);
    return unlinked;
}

ActResult RemoveIfUnchangedAt(int dirfd, const QString& name, const JudgedFile& judged) {
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    if (!judged.judged()) return {Acted::Changed, {}};
    const Held fd(openForJudging(dirfd, name));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {Acted::Gone, {}};
        if (errno == ELOOP || errno == ENXIO) return {Acted::Changed, {}};
        fail(errno, dirfd, name);
    }
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) fail(errno, dirfd, name);
    if (!worthMoving(judged, before)) return {Acted::Changed, {}};
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    int error = 0;
    const QString aside = moveAside(dirfd, name, error);
    if (aside.isEmpty()) {
        if (error == ENOENT) return {Acted::Gone, {}};
        fail(error, dirfd, name);
    }
    tellHook(dirfd, aside);
    // What was moved is the file opened: another that took the name meanwhile was not judged.
    const bool same = holds(dirfd, aside, before);
    if (!same || !unchanged(judged, fd.get(), before)) return {Acted::Changed, putBack(dirfd, aside, name)};
    if (ActGivenUp() || !holds(dirfd, aside, before)) return {Acted::GivenUp, putBack(dirfd, aside, name)};
    if (::unlinkat(dirfd, native(aside).constData(), 0) == 0) return {Acted::Done, {}};
    const int unlinked = errno;
    const QString kept = putBack(dirfd, aside, name);
    fail(unlinked, dirfd, kept.isEmpty() ? name : kept);
}

ActResult RemoveIfUnchanged(const QString& path, const JudgedFile& judged) {
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    const std::unique_ptr<Place> p = placeOf(path);
    ActResult r = RemoveIfUnchangedAt(p->folder.get(), p->name, judged);
    if (!r.keptAs.isEmpty()) r.keptAs = BuildPath(GetParentFolderName(path), r.keptAs);
    if (r.done()) attributes().forget(path);
    return r;
}

namespace {

// The replacement without an exchange: the file judged is moved aside, judged, and the replacement
// then takes its free name.
ActResult replaceInSteps(int dirfd, const QString& replacement, const QString& target,
                         const JudgedFile& judged, int fd, const struct stat& before) {
    int error = 0;
    const QString aside = moveAside(dirfd, target, error);
    if (aside.isEmpty()) {
        if (error == ENOENT) return {Acted::Gone, {}};
        fail(error, dirfd, target);
    }
    tellHook(dirfd, aside);
    if (!holds(dirfd, aside, before) || !unchanged(judged, fd, before))
        return {Acted::Changed, putBack(dirfd, aside, target)};
    if (ActGivenUp()) return {Acted::GivenUp, putBack(dirfd, aside, target)};
    error = RenameNoReplaceAt(dirfd, replacement, dirfd, target);
    if (error == EEXIST) {
        // A file came to the free name meanwhile: it stays, and so does the one judged, beside it.
        return {Acted::Taken, putBack(dirfd, aside, target)};
    }
    if (error != 0) {
        const QString kept = putBack(dirfd, aside, target);
        fail(error, dirfd, kept.isEmpty() ? target : kept);
    }
    if (holds(dirfd, aside, before)) ::unlinkat(dirfd, native(aside).constData(), 0);
    return {Acted::Done, {}};
}

}  // namespace

ActResult ReplaceIfUnchangedAt(int dirfd, const QString& replacement, const QString& target,
                               const JudgedFile& judged) {
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    if (!judged.judged()) {
        const int error = RenameNoReplaceAt(dirfd, replacement, dirfd, target);
        if (error == EEXIST) return {Acted::Taken, {}};
        if (error != 0) fail(error, dirfd, target);
        return {Acted::Done, {}};
    }
    const Held fd(openForJudging(dirfd, target));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {Acted::Gone, {}};
        if (errno == ELOOP || errno == ENXIO) return {Acted::Changed, {}};
        fail(errno, dirfd, target);
    }
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) fail(errno, dirfd, target);
    if (!worthMoving(judged, before)) return {Acted::Changed, {}};
    struct stat copy {};
    if (::fstatat(dirfd, native(replacement).constData(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, dirfd, replacement);
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    const int error = rename2(dirfd, replacement, dirfd, target, RENAME_EXCHANGE);
    if (refused(error)) return replaceInSteps(dirfd, replacement, target, judged, fd.get(), before);
    if (error == ENOENT) return {Acted::Gone, {}};
    if (error != 0) fail(error, dirfd, target);
    // The replacement's name holds what came out of the target's now.
    tellHook(dirfd, replacement);
    const auto swapBack = [&](Acted outcome) -> ActResult {
        // Only while the target still holds the replacement: a save that took the name since stays,
        // and the file judged then keeps a name of its own.
        if (holds(dirfd, target, copy) && rename2(dirfd, replacement, dirfd, target, RENAME_EXCHANGE) == 0)
            return {outcome, {}};
        // Never left under the replacement's name, which its maker removes.
        return {outcome, putBack(dirfd, replacement, target)};
    };
    if (!holds(dirfd, replacement, before) || !unchanged(judged, fd.get(), before))
        return swapBack(Acted::Changed);
    if (ActGivenUp()) return swapBack(Acted::GivenUp);
    if (holds(dirfd, replacement, before)) ::unlinkat(dirfd, native(replacement).constData(), 0);
    return {Acted::Done, {}};
}

ActResult ReplaceIfUnchanged(const QString& replacement, const QString& target, const JudgedFile& judged) {
    if (ActGivenUp()) return {Acted::GivenUp, {}};
    if (GetParentFolderName(replacement) != GetParentFolderName(target))
        throw FsoError(fsoerr::PathFileAccessError,
                       QStringLiteral("A replacement lies beside what it replaces: ") + replacement);
    const std::unique_ptr<Place> p = placeOf(target);
    ActResult r = ReplaceIfUnchangedAt(p->folder.get(), GetFileName(replacement), p->name, judged);
    if (!r.keptAs.isEmpty()) r.keptAs = BuildPath(GetParentFolderName(target), r.keptAs);
    return r;
}

bool ActGivenUp() { return tGivenUp && tGivenUp(); }

ScopedGivenUpQuestion::ScopedGivenUpQuestion(std::function<bool()> question)
    : previous_(std::exchange(tGivenUp, std::move(question))) {}

ScopedGivenUpQuestion::~ScopedGivenUpQuestion() { tGivenUp = std::move(previous_); }

ScopedActHooks::ScopedActHooks(ActHooks h) {
    const std::lock_guard<std::mutex> hold(g_hooksLock);
    g_hooks = std::make_shared<const ActHooks>(std::move(h));
}

ScopedActHooks::~ScopedActHooks() {
    const std::lock_guard<std::mutex> hold(g_hooksLock);
    g_hooks.reset();
}

ScopedCoarseFileTimes::ScopedCoarseFileTimes(nanoseconds step)
    : previous_(g_coarseStep.exchange(step.count())) {}

ScopedCoarseFileTimes::~ScopedCoarseFileTimes() { g_coarseStep.store(previous_); }

}  // namespace klv::fso
