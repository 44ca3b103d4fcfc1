#include "FlushLog.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cstring>
#include <string>

namespace daotest {

namespace {

QMutex mutex;
QStringList* recorded = nullptr;  // set while a FlushLog lives
QHash<QString, QString> renames;  // new path -> the one it had before, while a FlushLog lives
QString failing;                  // the file whose flushes fail, and how
int failingWith = 0;

void note(const QString& entry) {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->append(entry);
}

// The real path of a file that may go: its folder's real path and its name.
QString realPathOf(const char* path) {
    const QFileInfo info(QFile::decodeName(path));
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// Records the flush of fd; the error it is to fail with, or 0.
int record(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    const QString path = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?");
    note(path);
    QMutexLocker lock(&mutex);
    return recorded && failingWith != 0 && path == failing ? failingWith : 0;
}

template <typename Fn>
Fn real(const char* name) {
    static_assert(sizeof(Fn) == sizeof(void*));
    void* f = ::dlsym(RTLD_NEXT, name);
    Fn fn;
    memcpy(&fn, &f, sizeof fn);
    return fn;
}

}  // namespace

FlushLog::FlushLog() {
    QMutexLocker lock(&mutex);
    recorded = new QStringList;
}

FlushLog::~FlushLog() {
    QMutexLocker lock(&mutex);
    delete recorded;
    recorded = nullptr;
    renames.clear();
    failingWith = 0;
}

QString FlushLog::renamedFrom(const QString& path) const {
    QMutexLocker lock(&mutex);
    return renames.value(path);
}

QStringList FlushLog::paths() const {
    QMutexLocker lock(&mutex);
    return recorded ? *recorded : QStringList();
}

void FlushLog::clear() {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->clear();
}

void FlushLog::failFlushesOf(const QString& path, int error) {
    const QString real = QFileInfo(path).canonicalFilePath();
    QMutexLocker lock(&mutex);
    failing = real.isEmpty() ? path : real;
    failingWith = error;
}

}  // namespace daotest

// The test program's own flushes stand in for the C library's, for the engine and for our layers.
extern "C" int fsync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fsync");
    if (const int error = daotest::record(fd)) {
        errno = error;
        return -1;
    }
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fdatasync");
    if (const int error = daotest::record(fd)) {
        errno = error;
        return -1;
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = daotest::real<int (*)(const char*, const char*)>("rename");
    const QString before = daotest::realPathOf(from);
    const int rc = next(from, to);
    if (rc == 0) {
        char* full = ::realpath(to, nullptr);
        const QString after = QFile::decodeName(full ? full : to);
        ::free(full);
        {
            QMutexLocker lock(&daotest::mutex);
            if (daotest::recorded) daotest::renames.insert(after, before);
        }
        daotest::note(QStringLiteral("rename ") + after);
    }
    return rc;
}
