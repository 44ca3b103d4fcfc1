#include "app/storage/files/StoredFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/common/Temporaries.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/ProcessId.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// What a lock file of this process holds, as Qt's lock writes it (process id, program, host, machine and
// boot), learnt from a lock of Qt's own once per process (a forked child learns its own): every reader of
// locks, Qt's judgement of a stale one and the start-up clean-up among them, then reads ours as Qt's.
QByteArray lockContents() {
    static std::mutex learning;
    static pid_t learntBy = 0;
    static QByteArray contents;
    const std::lock_guard<std::mutex> hold(learning);
    if (learntBy == fileio::ProcessId()) return contents;
    learntBy = fileio::ProcessId();
    contents.clear();
    ScratchFolder scratch;
    if (scratch.path().isEmpty()) return contents;
    QLockFile probe(scratch.filePath(QStringLiteral("probe.lock")));
    if (!probe.tryLock(0)) return contents;
    QFile written(scratch.filePath(QStringLiteral("probe.lock")));
    if (written.open(QIODevice::ReadOnly)) contents = written.readAll();
    return contents;
}

// The lock file made as Qt's lock makes it (created only when absent, held by flock against a
// take-over), but not flushed to the medium: a lock only ever excludes processes that are running,
// which all see the file as soon as it is made, so the flush Qt pays for each one buys nothing.
// Returns the open descriptor, or -1 with errno (EEXIST: a lock file is there).
int makeLockFile(const QString& path) {
    const QByteArray contents = lockContents();
    if (contents.isEmpty()) {
        errno = EIO;
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // One judging it stale meanwhile holds the flock before it removes the file: it is not ours.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (qsizetype done = 0; ok && done < contents.size();) {
        const ssize_t w = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += w;
    }
    if (!ok) {
        const int error = errno == 0 ? EIO : errno;
        if (error != EWOULDBLOCK) ::unlink(name.constData());
        ::close(fd);
        errno = error == EWOULDBLOCK ? EEXIST : error;
        return -1;
    }
    return fd;
}

// Lock files let go while a Reuse lives: open, flocked, under a temporary name.
struct Spare {
    int fd = -1;
    QString path;
    dev_t dev = 0;
};

// A lock file of this process under a temporary name, whose further names are the locks taken
// on its file system while a Reuse lives: a lock is then a link made and removed, and makes no
// file. Every name of it is held, by the one flock on it.
struct Anchor {
    int id = 0;
    int fd = -1;
    QString path;
    dev_t dev = 0;
    int names = 0;          // locks now named after it
    bool linkable = false;  // false: this file system makes no links (or no anchor could be made)
    bool ended = false;     // the last Reuse ended: it goes with the last lock named after it
    std::chrono::steady_clock::time_point touched;
};

struct Spares {
    pid_t owner = 0;
    int users = 0;
    std::vector<Spare> kept;
    std::vector<Anchor> anchors;
    QHash<QString, dev_t> devices;  // of the folders locks were asked for in
};

constexpr std::size_t kMostSpares = 512;

// The locks of this process are taken and let go on any thread (a run's reading threads, the
// window's): one mutex guards what the process keeps of them, and is never held across a call
// on a disk, so a folder that stops answering holds only the lock asked for there.
std::mutex& registry() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// A lock being taken or let go on another thread is waited for here.
std::condition_variable& settled() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}
using Registry = std::unique_lock<std::mutex>;

// Never destroyed: a lock let go at exit still finds it.
Spares& spares() {
    static Spares* s = new Spares;
    return *s;
}

// This process's spares while a Reuse lives; a forked child has none (they are its parent's).
// Under the registry's lock.
Spares* activeSpares() {
    Spares& s = spares();
    return s.users > 0 && s.owner == fileio::ProcessId() ? &s : nullptr;
}

void dropSpare(const Spare& spare) {
    ::unlink(QFile::encodeName(spare.path).constData());
    ::close(spare.fd);
}

// The device of a folder locks are asked for in, looked at once; false when it cannot be, or
// when no Reuse lives.
bool deviceOf(const QString& folder, dev_t& dev) {
    {
        const Registry hold(registry());
        const Spares* s = activeSpares();
        if (!s) return false;
        if (const auto known = s->devices.constFind(folder); known != s->devices.cend()) {
            dev = *known;
            return true;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    const Registry hold(registry());
    if (Spares* s = activeSpares()) s->devices.insert(folder, st.st_dev);
    dev = st.st_dev;
    return true;
}

void closeAnchor(const Anchor& anchor) {
    if (anchor.fd < 0) return;
    if (!anchor.ended) ::unlink(QFile::encodeName(anchor.path).constData());
    ::close(anchor.fd);
}

std::vector<Anchor>::iterator anchorById(Spares& s, int id) {
    return std::find_if(s.anchors.begin(), s.anchors.end(), [&](const Anchor& a) { return a.id == id; });
}

// One name of the anchor id is given back (under the registry's lock); the anchor, when that
// was its last and no Reuse lives, is handed out to be closed.
std::optional<Anchor> giveBackName(int id) {
    Spares& s = spares();
    if (s.owner != fileio::ProcessId()) return std::nullopt;
    const auto anchor = anchorById(s, id);
    if (anchor == s.anchors.end() || --anchor->names > 0 || !anchor->ended) return std::nullopt;
    Anchor gone = *anchor;
    s.anchors.erase(anchor);
    return gone;
}

// Takes the lock lockPath as a hard link to the anchor of the folder's file system (made the
// first time it is needed). Returns the anchor's id when the lock is held that way; 0 with errno
// EEXIST when someone else holds lockPath; 0 otherwise, and the caller makes a lock file the usual
// way.
int takeLinked(const QString& folder, const QString& lockPath) {
    errno = 0;
    dev_t dev = 0;
    if (!deviceOf(folder, dev)) return 0;
    // The anchor is counted as named before the link is made: the count keeps another thread's
    // release from closing the anchor while the link is being made.
    int id = 0;
    QString anchorPath;
    int anchorFd = -1;
    bool touch = false;
    const auto reserve = [&](Anchor& a) {
        if (!a.linkable) return false;
        ++a.names;
        id = a.id;
        anchorPath = a.path;
        anchorFd = a.fd;
        // Taken now, as far as anyone judging a lock by its age can tell (they allow seconds at least).
        const auto now = std::chrono::steady_clock::now();
        touch = now - a.touched > std::chrono::milliseconds(500);
        if (touch) a.touched = now;
        return true;
    };
    const auto current = [&](Spares& s) {
        return std::find_if(s.anchors.begin(), s.anchors.end(),
                            [&](const Anchor& a) { return a.dev == dev && !a.ended; });
    };
    {
        const Registry hold(registry());
        Spares* s = activeSpares();
        if (!s) return 0;
        if (const auto anchor = current(*s); anchor != s->anchors.end()) {
            if (!reserve(*anchor)) return 0;
        }
    }
    if (id == 0) {
        Anchor made;
        made.dev = dev;
        made.path = fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
        made.fd = makeLockFile(made.path);
        made.linkable = made.fd >= 0;
        made.touched = std::chrono::steady_clock::now();
        bool kept = false;
        {
            const Registry hold(registry());
            if (Spares* s = activeSpares()) {
                // Another thread may have made one meanwhile: the first made is the one.
                if (const auto anchor = current(*s); anchor != s->anchors.end()) {
                    reserve(*anchor);
                } else {
                    static int lastId = 0;
                    made.id = ++lastId;
                    s->anchors.push_back(made);
                    kept = true;
                    reserve(s->anchors.back());
                    touch = false;
                }
            }
        }
        if (!kept) closeAnchor(made);
        if (id == 0) return 0;
    }
    if (::link(QFile::encodeName(anchorPath).constData(), QFile::encodeName(lockPath).constData()) != 0) {
        const int error = errno;
        std::optional<Anchor> gone;
        {
            const Registry hold(registry());
            // No links here (another mount of the same file system, or too many names): the usual way.
            if (error != EEXIST) {
                Spares& s = spares();
                if (const auto anchor = anchorById(s, id); anchor != s.anchors.end())
                    anchor->linkable = false;
            }
            gone = giveBackName(id);
        }
        if (gone) closeAnchor(*gone);
        errno = error;
        return 0;
    }
    if (touch) ::futimens(anchorFd, nullptr);
    return id;
}

// A lock named after an anchor is let go: its name goes (before anything else, so nobody takes
// it for a stale lock), and the anchor with its last name once no Reuse lives.
void releaseLinked(const QString& lockPath, int id) {
    ::unlink(QFile::encodeName(lockPath).constData());
    std::optional<Anchor> gone;
    {
        const Registry hold(registry());
        gone = giveBackName(id);
    }
    if (gone) closeAnchor(*gone);
}

// Puts a kept lock file in the place of a new one; its descriptor, or -1 when there is none on
// the folder's file system or the name is taken (errno EEXIST then).
int takeSpare(const QString& folder, const QString& lockPath) {
    dev_t dev = 0;
    Spare spare;
    {
        const Registry hold(registry());
        Spares* s = activeSpares();
        if (!s || s->kept.empty()) return -1;
    }
    if (!deviceOf(folder, dev)) return -1;
    {
        const Registry hold(registry());
        Spares* s = activeSpares();
        if (!s) return -1;
        const auto it =
            std::find_if(s->kept.rbegin(), s->kept.rend(), [&](const Spare& k) { return k.dev == dev; });
        if (it == s->kept.rend()) return -1;
        spare = *it;
        s->kept.erase(std::next(it).base());
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(spare.path).constData(), AT_FDCWD,
                    QFile::encodeName(lockPath).constData(), RENAME_NOREPLACE) == 0) {
        // Made now, as far as anyone looking at its age can tell.
        ::futimens(spare.fd, nullptr);
        return spare.fd;
    }
    const int error = errno;
    bool back = false;
    if (error == EEXIST) {
        const Registry hold(registry());
        if (Spares* s = activeSpares()) {
            s->kept.push_back(spare);
            back = true;
        }
    }
    if (!back) dropSpare(spare);
    errno = error;
    return -1;
}

// Keeps a lock file let go for the next lock; false when it is not to be kept.
bool keepSpare(int fd, const QString& lockPath) {
    {
        const Registry hold(registry());
        const Spares* s = activeSpares();
        if (!s || s->kept.size() >= kMostSpares) return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const QString path =
        fso::BuildPath(fso::GetParentFolderName(lockPath), QString::fromStdString(fileio::TempFileName()));
    // Away from the lock's name before its flock could go, as a removal would be.
    if (::renameat2(AT_FDCWD, QFile::encodeName(lockPath).constData(), AT_FDCWD,
                    QFile::encodeName(path).constData(), RENAME_NOREPLACE) != 0)
        return false;
    const Spare spare{fd, path, st.st_dev};
    {
        const Registry hold(registry());
        if (Spares* s = activeSpares()) {
            s->kept.push_back(spare);
            return true;
        }
    }
    // The last Reuse ended meanwhile: nothing is kept.
    dropSpare(spare);
    return true;
}

// What the process keeps of one lock file. Its state says whether a thread is taking it or
// letting it go now (outside the registry's lock): another that asks for it meanwhile waits.
struct Held {
    enum class State { Taking, Holding, LettingGo };
    State state = State::Taking;
    int fd = -1;                      // a lock file made here
    std::unique_ptr<QLockFile> lock;  // or one taken over from a holder that is gone
    int anchor = 0;                   // or a name of this anchor
    int holders = 0;
    QString path;
};

// Never destroyed: a lock let go at exit still finds it.
std::map<QString, Held>& held() {
    static std::map<QString, Held>* locks = new std::map<QString, Held>;
    return *locks;
}

// The lock file of a lock let go goes, outside the registry's lock.
void letGo(Held& h) {
    if (h.anchor != 0) {
        releaseLinked(h.path, h.anchor);
        return;
    }
    if (h.lock) {
        h.lock.reset();  // unlocks and removes its file
        return;
    }
    if (h.fd < 0 || keepSpare(h.fd, h.path)) return;
    // Removed before its flock goes, so nobody takes the name for a stale lock meanwhile.
    ::unlink(QFile::encodeName(h.path).constData());
    ::close(h.fd);
}

// The entry of a lock that is taken no more (under the registry's lock); whoever waited for it
// looks again.
void forget(const QString& lockPath) {
    held().erase(lockPath);
    settled().notify_all();
}

// A live maker writes its owner into a new lock file at once; one older than this without an
// owner was left by a maker that died in between.
constexpr std::chrono::milliseconds kOwnerWritten{1000};

bool OwnerReadable(const QString& lockPath) {
    qint64 pid = 0;
    QString host, app;
    return QLockFile(lockPath).getLockInfo(&pid, &host, &app);
}

// A lock file whose maker was killed before it wrote its owner names no one whose end could
// be seen, so it would refuse the document for ever. It goes when no owner can be read in it,
// no one holds it, and it is older than a live maker needs to write one. True when it went.
bool RemoveOwnerlessLock(const QString& lockPath) {
    if (OwnerReadable(lockPath)) return false;
    const QByteArray native = QFile::encodeName(lockPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat st {};
    // Held while it is judged, as a live holder holds it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        using namespace std::chrono;
        const auto made =
            system_clock::time_point(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec));
        const auto age = duration_cast<milliseconds>(system_clock::now() - made);
        // A time ahead of the clock waits the whole while, never longer.
        const auto wait = std::clamp(kOwnerWritten - age, milliseconds(0), kOwnerWritten);
        if (wait.count() > 0) QThread::msleep(static_cast<unsigned long>(wait.count()));
        struct stat now {};
        removed = !OwnerReadable(lockPath) && ::lstat(native.constData(), &now) == 0 &&
                  now.st_ino == st.st_ino && now.st_dev == st.st_dev && ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

// Takes the lock file at lockPath for the document plain, outside the registry's lock: what the
// process then keeps of it, holders 0 when nothing is held (a folder that takes no lock file, told
// to go on). Throws as the constructor does.
Held take(const QString& plain, const QString& folder, const QString& lockPath,
          StoredFileLock::IfUnwritable ifUnwritable) {
    using IfUnwritable = StoredFileLock::IfUnwritable;
    Held h;
    h.path = lockPath;
    const auto refuse = [&](const QString& why) { throw FsoError(fsoerr::PermissionDenied, why); };
    NoteTemporariesIn(folder);
    // A further name of an anchor, or a kept lock file, goes in only where the name is free.
    if (const int anchor = takeLinked(folder, lockPath)) {
        h.anchor = anchor;
        h.holders = 1;
        return h;
    }
    int fd = errno == EEXIST ? -1 : takeSpare(folder, lockPath);
    if (fd < 0) {
        // Judging whether a lock is stale reads it: an entry of that name that is no regular file
        // (a FIFO would block the read for ever) is taken for a lock held, and never opened.
        struct stat st {};
        if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            refuse(QStringLiteral("Permission denied: another process is changing ") + plain);
        fd = makeLockFile(lockPath);
    }
    if (fd >= 0) {
        h.fd = fd;
        h.holders = 1;
        return h;
    }
    // A medium without room is told as it is, not as a lock another process holds.
    if (errno == ENOSPC || errno == EDQUOT) throw FsoErrorFromErrno(errno, plain);
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        if (ifUnwritable == IfUnwritable::GoOn) return h;
        refuse(QStringLiteral("Permission denied: ") + plain);
    }
    // A lock file is there already (or this one could not be made): Qt's lock judges whether its
    // holder is gone and takes it over if so.
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A transform may run long: only a holder that is gone makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && RemoveOwnerlessLock(lockPath))
        taken = lock->tryLock(0);
    if (!taken) {
        const QLockFile::LockError why = lock->error();
        if (why == QLockFile::LockFailedError)
            refuse(QStringLiteral("Permission denied: another process is changing ") + plain);
        if (why == QLockFile::PermissionError && ifUnwritable == IfUnwritable::GoOn) return h;
        refuse(QStringLiteral("Permission denied: ") + plain);
    }
    h.lock = std::move(lock);
    h.holders = 1;
    return h;
}

}  // namespace

StoredFileLock::StoredFileLock(const QString& path, IfUnwritable ifUnwritable) {
    const QString plain = StoredFileNaming::WithoutLayers(path);
    const QString folder = fso::GetParentFolderName(plain);
    lockPath_ = fso::BuildPath(folder, StoredFileLockName(fso::GetFileName(plain)));
    {
        Registry hold(registry());
        for (;;) {
            const auto it = held().find(lockPath_);
            if (it == held().end()) {
                held()[lockPath_];  // being taken, by this thread
                break;
            }
            if (it->second.state == Held::State::Holding) {
                ++it->second.holders;
                return;
            }
            // Another thread takes it or lets it go now.
            settled().wait(hold);
        }
    }
    Held made;
    try {
        made = take(plain, folder, lockPath_, ifUnwritable);
    } catch (...) {
        const Registry hold(registry());
        forget(lockPath_);
        lockPath_.clear();
        throw;
    }
    const Registry hold(registry());
    if (made.holders == 0) {
        forget(lockPath_);
        lockPath_.clear();
        return;
    }
    made.state = Held::State::Holding;
    held()[lockPath_] = std::move(made);
    settled().notify_all();
}

StoredFileLock::Reuse::Reuse() {
    const Registry hold(registry());
    Spares& s = spares();
    if (s.owner != fileio::ProcessId()) {
        // A parent's, inherited by a fork: its files are the parent's to remove.
        for (const Spare& spare : s.kept) ::close(spare.fd);
        for (const Anchor& anchor : s.anchors)
            if (anchor.fd >= 0) ::close(anchor.fd);
        s = Spares{};
        s.owner = fileio::ProcessId();
    }
    ++s.users;
}

StoredFileLock::Reuse::~Reuse() {
    std::vector<Spare> kept;
    std::vector<Anchor> closed;
    QStringList unnamed;
    {
        const Registry hold(registry());
        Spares& s = spares();
        if (s.owner != fileio::ProcessId() || s.users == 0 || --s.users > 0) return;
        kept = std::exchange(s.kept, {});
        s.devices.clear();
        // An anchor's own name goes now; its file with the last lock still named after it.
        for (auto it = s.anchors.begin(); it != s.anchors.end();) {
            if (it->names > 0) {
                unnamed << it->path;
                it->ended = true;
                ++it;
            } else {
                closed.push_back(*it);
                it = s.anchors.erase(it);
            }
        }
    }
    for (const Spare& spare : kept) dropSpare(spare);
    for (const QString& path : std::as_const(unnamed)) ::unlink(QFile::encodeName(path).constData());
    for (const Anchor& anchor : closed) closeAnchor(anchor);
}

StoredFileLock::~StoredFileLock() {
    if (lockPath_.isEmpty()) return;
    Held going;
    {
        const Registry hold(registry());
        const auto it = held().find(lockPath_);
        if (it == held().end() || --it->second.holders > 0) return;
        going = std::move(it->second);
        it->second.state = Held::State::LettingGo;
    }
    letGo(going);
    const Registry hold(registry());
    forget(lockPath_);
}

}  // namespace klv
