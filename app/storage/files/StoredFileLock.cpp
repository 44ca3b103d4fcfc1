#include "app/storage/files/StoredFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "app/common/Temporaries.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// What a lock file of this process holds, as Qt's lock writes it (process id, program, host, machine and
// boot), learnt from a lock of Qt's own once per process (a forked child learns its own): every reader of
// locks, Qt's judgement of a stale one and the start-up clean-up among them, then reads ours as Qt's.
const QByteArray& lockContents() {
    static pid_t learntBy = 0;
    static QByteArray contents;
    if (learntBy == ::getpid()) return contents;
    learntBy = ::getpid();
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
    const QByteArray& contents = lockContents();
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

// Never destroyed: a lock let go at exit still finds it.
Spares& spares() {
    static Spares* s = new Spares;
    return *s;
}

// This process's spares while a Reuse lives; a forked child has none (they are its parent's).
Spares* activeSpares() {
    Spares& s = spares();
    return s.users > 0 && s.owner == ::getpid() ? &s : nullptr;
}

void dropSpare(const Spare& spare) {
    ::unlink(QFile::encodeName(spare.path).constData());
    ::close(spare.fd);
}

// The device of a folder locks are asked for in, looked at once; false when it cannot be.
bool deviceOf(Spares& s, const QString& folder, dev_t& dev) {
    auto known = s.devices.constFind(folder);
    if (known == s.devices.cend()) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
        known = s.devices.insert(folder, st.st_dev);
    }
    dev = *known;
    return true;
}

void closeAnchor(const Anchor& anchor) {
    if (anchor.fd < 0) return;
    if (!anchor.ended) ::unlink(QFile::encodeName(anchor.path).constData());
    ::close(anchor.fd);
}

// Names the anchor of the folder's file system lockPath (making the anchor the first time);
// the anchor's id when the lock is held so. 0, errno EEXIST, when the name is taken; 0 otherwise
// when a lock file is to be made the usual way.
int takeLinked(const QString& folder, const QString& lockPath) {
    errno = 0;
    Spares* s = activeSpares();
    dev_t dev = 0;
    if (!s || !deviceOf(*s, folder, dev)) return 0;
    auto anchor = std::find_if(s->anchors.begin(), s->anchors.end(),
                               [&](const Anchor& a) { return a.dev == dev && !a.ended; });
    if (anchor == s->anchors.end()) {
        static int lastId = 0;
        Anchor made;
        made.id = ++lastId;
        made.dev = dev;
        made.path = fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
        made.fd = makeLockFile(made.path);
        made.linkable = made.fd >= 0;
        made.touched = std::chrono::steady_clock::now();
        s->anchors.push_back(made);
        anchor = std::prev(s->anchors.end());
    }
    if (!anchor->linkable) return 0;
    if (::link(QFile::encodeName(anchor->path).constData(), QFile::encodeName(lockPath).constData()) != 0) {
        const int error = errno;
        // No links here (another mount of the same file system, or too many names): the usual way.
        if (error != EEXIST) anchor->linkable = false;
        errno = error;
        return 0;
    }
    ++anchor->names;
    // Taken now, as far as anyone judging a lock by its age can tell (they allow seconds at least).
    const auto now = std::chrono::steady_clock::now();
    if (now - anchor->touched > std::chrono::milliseconds(500)) {
        ::futimens(anchor->fd, nullptr);
        anchor->touched = now;
    }
    return anchor->id;
}

// A lock named after an anchor is let go: its name goes (before anything else, so nobody takes
// it for a stale lock), and the anchor with its last name once no Reuse lives.
void releaseLinked(const QString& lockPath, int id) {
    ::unlink(QFile::encodeName(lockPath).constData());
    Spares& s = spares();
    if (s.owner != ::getpid()) return;
    const auto anchor =
        std::find_if(s.anchors.begin(), s.anchors.end(), [&](const Anchor& a) { return a.id == id; });
    if (anchor == s.anchors.end()) return;
    if (--anchor->names == 0 && anchor->ended) {
        closeAnchor(*anchor);
        s.anchors.erase(anchor);
    }
}

// Puts a kept lock file in the place of a new one; its descriptor, or -1 when there is none on
// the folder's file system or the name is taken (errno EEXIST then).
int takeSpare(const QString& folder, const QString& lockPath) {
    Spares* s = activeSpares();
    dev_t dev = 0;
    if (!s || s->kept.empty() || !deviceOf(*s, folder, dev)) return -1;
    for (auto it = s->kept.rbegin(); it != s->kept.rend(); ++it) {
        if (it->dev != dev) continue;
        const Spare spare = *it;
        if (::renameat2(AT_FDCWD, QFile::encodeName(spare.path).constData(), AT_FDCWD,
                        QFile::encodeName(lockPath).constData(), RENAME_NOREPLACE) == 0) {
            s->kept.erase(std::next(it).base());
            // Made now, as far as anyone looking at its age can tell.
            ::futimens(spare.fd, nullptr);
            return spare.fd;
        }
        const int error = errno;
        if (error != EEXIST) {
            s->kept.erase(std::next(it).base());
            dropSpare(spare);
        }
        errno = error;
        return -1;
    }
    return -1;
}

// Keeps a lock file let go for the next lock; false when it is not to be kept.
bool keepSpare(int fd, const QString& lockPath) {
    Spares* s = activeSpares();
    if (!s || s->kept.size() >= kMostSpares) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const QString path =
        fso::BuildPath(fso::GetParentFolderName(lockPath), QString::fromStdString(fileio::TempFileName()));
    // Away from the lock's name before its flock could go, as a removal would be.
    if (::renameat2(AT_FDCWD, QFile::encodeName(lockPath).constData(), AT_FDCWD,
                    QFile::encodeName(path).constData(), RENAME_NOREPLACE) != 0)
        return false;
    s->kept.push_back({fd, path, st.st_dev});
    return true;
}

struct Held {
    int fd = -1;                      // a lock file made here
    std::unique_ptr<QLockFile> lock;  // or one taken over from a holder that is gone
    int anchor = 0;                   // or a name of this anchor
    int holders = 0;
    QString path;
    ~Held() {
        if (anchor != 0) {
            releaseLinked(path, anchor);
            return;
        }
        if (fd < 0 || keepSpare(fd, path)) return;
        // Removed before its flock goes, so nobody takes the name for a stale lock meanwhile.
        ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
};

std::map<QString, Held>& held() {
    static std::map<QString, Held> locks;
    return locks;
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

}  // namespace

StoredFileLock::StoredFileLock(const QString& path, IfUnwritable ifUnwritable) {
    const QString plain = StoredFileNaming::WithoutLayers(path);
    const QString folder = fso::GetParentFolderName(plain);
    lockPath_ = fso::BuildPath(folder, StoredFileLockName(fso::GetFileName(plain)));
    Held& h = held()[lockPath_];
    if (h.holders > 0) {
        ++h.holders;
        return;
    }
    const auto refuse = [&](const QString& why) {
        held().erase(lockPath_);
        lockPath_.clear();
        throw FsoError(fsoerr::PermissionDenied, why);
    };
    NoteTemporariesIn(folder);
    // A further name of an anchor, or a kept lock file, goes in only where the name is free.
    if (const int anchor = takeLinked(folder, lockPath_)) {
        h.anchor = anchor;
        h.path = lockPath_;
        h.holders = 1;
        return;
    }
    int fd = errno == EEXIST ? -1 : takeSpare(folder, lockPath_);
    if (fd < 0) {
        // Judging whether a lock is stale reads it: an entry of that name that is no regular file
        // (a FIFO would block the read for ever) is taken for a lock held, and never opened.
        struct stat st {};
        if (::lstat(QFile::encodeName(lockPath_).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            refuse(QStringLiteral("Permission denied: another process is changing ") + plain);
        fd = makeLockFile(lockPath_);
    }
    if (fd >= 0) {
        h.fd = fd;
        h.path = lockPath_;
        h.holders = 1;
        return;
    }
    // A medium without room is told as it is, not as a lock another process holds.
    if (errno == ENOSPC || errno == EDQUOT) {
        const int error = errno;
        held().erase(lockPath_);
        lockPath_.clear();
        throw FsoErrorFromErrno(error, plain);
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        if (ifUnwritable == IfUnwritable::GoOn) {
            held().erase(lockPath_);
            lockPath_.clear();
            return;
        }
        refuse(QStringLiteral("Permission denied: ") + plain);
    }
    // A lock file is there already (or this one could not be made): Qt's lock judges whether its
    // holder is gone and takes it over if so.
    auto lock = std::make_unique<QLockFile>(lockPath_);
    // A transform may run long: only a holder that is gone makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && RemoveOwnerlessLock(lockPath_))
        taken = lock->tryLock(0);
    if (!taken) {
        const QLockFile::LockError why = lock->error();
        if (why == QLockFile::LockFailedError)
            refuse(QStringLiteral("Permission denied: another process is changing ") + plain);
        if (why == QLockFile::PermissionError && ifUnwritable == IfUnwritable::GoOn) {
            held().erase(lockPath_);
            lockPath_.clear();
            return;
        }
        refuse(QStringLiteral("Permission denied: ") + plain);
    }
    h.lock = std::move(lock);
    h.holders = 1;
}

StoredFileLock::Reuse::Reuse() {
    Spares& s = spares();
    if (s.owner != ::getpid()) {
        // A parent's, inherited by a fork: its files are the parent's to remove.
        for (const Spare& spare : s.kept) ::close(spare.fd);
        for (const Anchor& anchor : s.anchors)
            if (anchor.fd >= 0) ::close(anchor.fd);
        s = Spares{};
        s.owner = ::getpid();
    }
    ++s.users;
}

StoredFileLock::Reuse::~Reuse() {
    Spares& s = spares();
    if (s.owner != ::getpid() || s.users == 0 || --s.users > 0) return;
    for (const Spare& spare : s.kept) dropSpare(spare);
    s.kept.clear();
    s.devices.clear();
    // An anchor's own name goes now; its file with the last lock still named after it.
    for (auto it = s.anchors.begin(); it != s.anchors.end();) {
        if (it->names > 0) {
            ::unlink(QFile::encodeName(it->path).constData());
            it->ended = true;
            ++it;
        } else {
            closeAnchor(*it);
            it = s.anchors.erase(it);
        }
    }
}

StoredFileLock::~StoredFileLock() {
    if (lockPath_.isEmpty()) return;
    auto it = held().find(lockPath_);
    if (it == held().end() || --it->second.holders > 0) return;
    held().erase(it);  // unlocks and removes the lock file
}

}  // namespace klv
