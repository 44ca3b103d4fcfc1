#include "FlushLog.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <cstring>
#include <string>

namespace daotest {

namespace {

QMutex mutex;
QWaitCondition moved;  // told at each step that lets held flushes go
// Renames made and flushes begun outside the held folders, counted while a FlushLog lives: the
// steps a run takes after its flushes. A flush in a held folder is not one: two flushes made side
// by side would otherwise let each other go, and which began first would decide what is seen.
quint64 events = 0;
QStringList* recorded = nullptr;  // set while a FlushLog lives
QHash<QString, QString> sources;  // renames by new path, while a FlushLog lives
QStringList held;                 // folders whose flushes are held
bool heldUntilLetGo = false;      // they wait for letHeldGo() alone
int heldNow = 0;                  // flushes held now
QString failing;                  // the file whose flushes fail, and how
int failingWith = 0;
constexpr int kHoldMs = 1500;
constexpr int kHoldUntilLetGoMs = 10000;

void noteLocked(const QString& entry, bool step) {
    if (!recorded) return;
    recorded->append(entry);
    if (!step) return;
    ++events;
    moved.wakeAll();
}

void note(const QString& entry) {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->append(entry);
}

// A path made absolute, its folder's links resolved, while it still exists.
QString located(const char* path) {
    char* full = ::realpath(path, nullptr);
    if (full) {
        const QString out = QFile::decodeName(full);
        ::free(full);
        return out;
    }
    const QFileInfo info(QFile::decodeName(path));
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// The same of a path relative to the folder dir stands for.
QString locatedAt(int dir, const char* path) {
    if (dir == AT_FDCWD || path[0] == '/') return located(path);
    char folder[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), folder, sizeof folder - 1);
    if (n <= 0) return located(path);
    return located((std::string(folder, std::size_t(n)) + '/' + path).c_str());
}

// Notes a rename that took place, from the path the source had before it.
void noteRename(const QString& from, const QString& now) {
    QMutexLocker lock(&mutex);
    if (!recorded) return;
    noteLocked(QStringLiteral("rename ") + now, true);
    sources.insert(now, from);
}

struct Flush {
    QString path;
    int error = 0;  // the error it is to fail with, or 0
    bool held = false;
};

bool isHeld(const QString& path) {
    for (const QString& folder : held)
        if (path == folder || QFileInfo(path).path() == folder) return true;
    return false;
}

// Records the beginning of the flush of fd. A held one then waits until the process does
// something else the log sees, or for a while when it does nothing.
Flush begin(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    Flush f;
    f.path = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?");
    QMutexLocker lock(&mutex);
    if (!recorded) return f;
    f.held = isHeld(f.path);
    noteLocked(f.path, !f.held);
    f.error = failingWith != 0 && f.path == failing ? failingWith : 0;
    if (f.held) {
        ++heldNow;
        const quint64 at = events;
        QDeadlineTimer deadline(heldUntilLetGo ? kHoldUntilLetGoMs : kHoldMs);
        while (recorded && (heldUntilLetGo ? isHeld(f.path) : events == at) && moved.wait(&mutex, deadline)) {
        }
        --heldNow;
    }
    return f;
}

void end(const Flush& f) {
    if (f.held) note(QStringLiteral("done ") + f.path);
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
    events = 0;
}

FlushLog::~FlushLog() {
    QMutexLocker lock(&mutex);
    delete recorded;
    recorded = nullptr;
    sources.clear();
    held.clear();
    heldUntilLetGo = false;
    failingWith = 0;
    moved.wakeAll();
}

QStringList FlushLog::paths() const {
    QMutexLocker lock(&mutex);
    return recorded ? *recorded : QStringList();
}

QString FlushLog::renamedFrom(const QString& path) const {
    QMutexLocker lock(&mutex);
    return sources.value(path);
}

void FlushLog::clear() {
    QMutexLocker lock(&mutex);
    if (recorded) recorded->clear();
    sources.clear();
}

void FlushLog::failFlushesOf(const QString& path, int error) {
    const QString real = QFileInfo(path).canonicalFilePath();
    QMutexLocker lock(&mutex);
    failing = real.isEmpty() ? path : real;
    failingWith = error;
}

void FlushLog::holdFlushesIn(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    QMutexLocker lock(&mutex);
    held << (real.isEmpty() ? folder : real);
}

void FlushLog::holdFlushesUntilLetGo(const QString& folder) {
    holdFlushesIn(folder);
    QMutexLocker lock(&mutex);
    heldUntilLetGo = true;
}

int FlushLog::holding() const {
    QMutexLocker lock(&mutex);
    return heldNow;
}

void FlushLog::letHeldGo() {
    QMutexLocker lock(&mutex);
    held.clear();
    moved.wakeAll();
}

}  // namespace daotest

// The test program's own flushes stand in for the C library's, for the engine and for our layers.
extern "C" int fsync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fsync");
    const daotest::Flush f = daotest::begin(fd);
    if (f.error) {
        errno = f.error;
        return -1;
    }
    const int rc = next(fd);
    daotest::end(f);
    return rc;
}

extern "C" int fdatasync(int fd) {
    static const auto next = daotest::real<int (*)(int)>("fdatasync");
    const daotest::Flush f = daotest::begin(fd);
    if (f.error) {
        errno = f.error;
        return -1;
    }
    const int rc = next(fd);
    daotest::end(f);
    return rc;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = daotest::real<int (*)(const char*, const char*)>("rename");
    const QString source = daotest::located(from);
    const int rc = next(from, to);
    if (rc == 0) daotest::noteRename(source, daotest::located(to));
    return rc;
}

// The exclusive rename a copy takes a free place with, and the exchange it replaces a file with:
// either way the place holds what was at the source's name.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next =
        daotest::real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const QString source = daotest::locatedAt(fromDir, from);
    const int rc = next(fromDir, from, toDir, to, flags);
    if (rc == 0) daotest::noteRename(source, daotest::locatedAt(toDir, to));
    return rc;
}
