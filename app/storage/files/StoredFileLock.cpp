#include "app/storage/files/StoredFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "app/common/Temporaries.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

struct Held {
    std::unique_ptr<QLockFile> lock;
    int holders = 0;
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
    // Judging whether a lock is stale reads it: an entry of that name that is no regular file (a
    // FIFO would block the read for ever) is taken for a lock held, and never opened.
    struct stat st {};
    if (::lstat(QFile::encodeName(lockPath_).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        held().erase(lockPath_);
        lockPath_.clear();
        throw FsoError(fsoerr::PermissionDenied,
                       QStringLiteral("Permission denied: another process is changing ") + plain);
    }
    NoteTemporariesIn(folder);
    auto lock = std::make_unique<QLockFile>(lockPath_);
    // A transform may run long: only a holder that is gone makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && RemoveOwnerlessLock(lockPath_))
        taken = lock->tryLock(0);
    if (!taken) {
        const QLockFile::LockError why = lock->error();
        held().erase(lockPath_);
        lockPath_.clear();
        if (why == QLockFile::LockFailedError)
            throw FsoError(fsoerr::PermissionDenied,
                           QStringLiteral("Permission denied: another process is changing ") + plain);
        if (why == QLockFile::PermissionError && ifUnwritable == IfUnwritable::GoOn) return;
        throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + plain);
    }
    h.lock = std::move(lock);
    h.holders = 1;
}

StoredFileLock::~StoredFileLock() {
    if (lockPath_.isEmpty()) return;
    auto it = held().find(lockPath_);
    if (it == held().end() || --it->second.holders > 0) return;
    held().erase(it);  // unlocks and removes the lock file
}

}  // namespace klv
