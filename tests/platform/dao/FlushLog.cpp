#include "FlushLog.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <cstring>
#include <string>

namespace daotest {

namespace {

QMutex mutex;
QStringList* recorded = nullptr;  // set while a FlushLog lives
QString failing;                  // the file whose flushes fail, and how
int failingWith = 0;

void note(const QString& entry) {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->append(entry);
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
    failingWith = 0;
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
    const int rc = next(from, to);
    if (rc == 0) {
        char* full = ::realpath(to, nullptr);
        daotest::note(QStringLiteral("rename ") + QFile::decodeName(full ? full : to));
        ::free(full);
    }
    return rc;
}
