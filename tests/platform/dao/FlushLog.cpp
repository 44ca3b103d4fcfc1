#include "FlushLog.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstring>
#include <string>

namespace daotest {

namespace {

QMutex mutex;
QStringList* recorded = nullptr;  // set while a FlushLog lives

void note(const QString& entry) {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->append(entry);
}

void record(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    note(n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?"));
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
}

QStringList FlushLog::paths() const {
    QMutexLocker lock(&mutex);
    return recorded ? *recorded : QStringList();
}

void FlushLog::clear() {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->clear();
}

}  // namespace daotest

// The test program's own flushes stand in for the C library's, for the engine and for our layers.
extern "C" int fsync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fsync");
    daotest::record(fd);
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fdatasync");
    daotest::record(fd);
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
