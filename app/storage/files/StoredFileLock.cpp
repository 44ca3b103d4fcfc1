#include "app/storage/files/StoredFileLock.h"

#include <sys/stat.h>

#include <QFile>
#include <QLockFile>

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
    if (!lock->tryLock(0)) {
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
