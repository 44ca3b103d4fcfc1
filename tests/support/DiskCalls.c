// The file-system calls of the process on the files of one folder, seen at the C library's door:
// each call that names a path under the folder is recorded with the thread that made it, and
// while the folder is stalled it is held there, as a share that stopped answering holds it.
//
// Linked into a test program itself (klv_test_disk_calls in tests/CMakeLists.txt), these
// definitions stand in for the C library's for the program and every library it loads, Qt and
// the layer components included; each passes the call on to the library's own function.
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "support/DiskCalls.h"

enum { kMaxCalls = 100000, kPathBytes = 512, kHoldSeconds = 5 };

struct DiskCall {
    pid_t thread;
    const char* op;
    char path[kPathBytes];
};

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_answered = PTHREAD_COND_INITIALIZER;
static int g_watching;  // read without the lock first: most calls are of no concern
static char g_folder[PATH_MAX];
static size_t g_folderLength;
static int g_stalled;
static int g_holding;
static int g_held;
static struct DiskCall* g_calls;
static int g_count;
// A slow disk: each call on a path under the folder, and each read of a file opened there, first
// waits this long.
static int g_slowMs;
// Only the reads are slow, the calls on paths answer at once.
static int g_slowReadsOnly;
enum { kMaxFd = 65536 };
static unsigned char g_watchedFd[kMaxFd];

static int watching(void) { return __atomic_load_n(&g_watching, __ATOMIC_ACQUIRE); }

// The library's own function of that name.
static void* real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) abort();
    return f;
}
#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))real(#name)

static int under(const char* path) {
    return strncmp(path, g_folder, g_folderLength) == 0 &&
           (path[g_folderLength] == '/' || path[g_folderLength] == '\0');
}

// The path as absolute text: relative ones joined to the folder dirfd stands for.
static void absolute(int dirfd, const char* path, char* out, size_t size) {
    if (path[0] == '/' || size < 2) {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX] = "";
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) base[0] = '\0';
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        REAL(readlink);
        const ssize_t n = real_readlink(link, base, sizeof base - 1);
        base[n > 0 ? n : 0] = '\0';
    }
    snprintf(out, size, "%s/%s", base, path);
}

// Seen before the call is made: recorded, and held while the folder is stalled. True when the
// path lies under the folder.
static int see(const char* op, int dirfd, const char* path) {
    if (!watching() || !path) return 0;
    const int saved = errno;
    char full[PATH_MAX];
    absolute(dirfd, path, full, sizeof full);
    pthread_mutex_lock(&g_lock);
    const int seen = g_watching && under(full);
    if (seen) {
        if (g_calls && g_count < kMaxCalls) {
            struct DiskCall* c = &g_calls[g_count++];
            c->thread = (pid_t)syscall(SYS_gettid);
            c->op = op;
            snprintf(c->path, sizeof c->path, "%.*s", (int)sizeof c->path - 1, full);
        }
        if (g_stalled) {
            ++g_holding;
            ++g_held;
            struct timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += kHoldSeconds;
            while (g_stalled && pthread_cond_timedwait(&g_answered, &g_lock, &until) == 0) {
            }
            --g_holding;
        }
    }
    pthread_mutex_unlock(&g_lock);
    const int ms = __atomic_load_n(&g_slowReadsOnly, __ATOMIC_RELAXED)
                       ? 0
                       : __atomic_load_n(&g_slowMs, __ATOMIC_RELAXED);
    if (seen && ms > 0) {
        const struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    errno = saved;
    return seen;
}

// A descriptor opened on a file under the folder: its reads are slow while the disk is.
static int opened(int seen, int fd) {
    if (fd >= 0 && fd < kMaxFd) __atomic_store_n(&g_watchedFd[fd], (unsigned char)seen, __ATOMIC_RELAXED);
    return fd;
}

static void readWait(int fd) {
    if (fd < 0 || fd >= kMaxFd || !__atomic_load_n(&g_watchedFd[fd], __ATOMIC_RELAXED)) return;
    const int ms = __atomic_load_n(&g_slowMs, __ATOMIC_RELAXED);
    if (ms <= 0 || !watching()) return;
    const int saved = errno;
    const struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
    errno = saved;
}

void klv_disk_watch(const char* folder) {
    pthread_mutex_lock(&g_lock);
    snprintf(g_folder, sizeof g_folder, "%s", folder);
    g_folderLength = strlen(g_folder);
    while (g_folderLength > 1 && g_folder[g_folderLength - 1] == '/') g_folder[--g_folderLength] = '\0';
    if (!g_calls) g_calls = calloc(kMaxCalls, sizeof *g_calls);
    g_count = 0;
    g_held = 0;
    g_stalled = 0;
    __atomic_store_n(&g_watching, 1, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&g_lock);
}

void klv_disk_unwatch(void) {
    pthread_mutex_lock(&g_lock);
    __atomic_store_n(&g_watching, 0, __ATOMIC_RELEASE);
    g_stalled = 0;
    __atomic_store_n(&g_slowMs, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_slowReadsOnly, 0, __ATOMIC_RELAXED);
    pthread_cond_broadcast(&g_answered);
    pthread_mutex_unlock(&g_lock);
}

void klv_disk_slow(int ms) {
    __atomic_store_n(&g_slowReadsOnly, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_slowMs, ms, __ATOMIC_RELAXED);
}

void klv_disk_slow_reads(int ms) {
    __atomic_store_n(&g_slowReadsOnly, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&g_slowMs, ms, __ATOMIC_RELAXED);
}

void klv_disk_stall(int stalled) {
    pthread_mutex_lock(&g_lock);
    g_stalled = stalled;
    if (!stalled) pthread_cond_broadcast(&g_answered);
    pthread_mutex_unlock(&g_lock);
}

int klv_disk_holding(void) {
    pthread_mutex_lock(&g_lock);
    const int n = g_holding;
    pthread_mutex_unlock(&g_lock);
    return n;
}

int klv_disk_held(void) {
    pthread_mutex_lock(&g_lock);
    const int n = g_held;
    pthread_mutex_unlock(&g_lock);
    return n;
}

int klv_disk_call_count(void) {
    pthread_mutex_lock(&g_lock);
    const int n = g_count;
    pthread_mutex_unlock(&g_lock);
    return n;
}

int klv_disk_call(int index, pid_t* thread, const char** op, char* path, size_t size) {
    pthread_mutex_lock(&g_lock);
    const int ok = index >= 0 && index < g_count;
    if (ok) {
        *thread = g_calls[index].thread;
        *op = g_calls[index].op;
        snprintf(path, size, "%s", g_calls[index].path);
    }
    pthread_mutex_unlock(&g_lock);
    return ok;
}

// The calls that name a path, as the C library declares them.

static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const int seen = see("open", AT_FDCWD, path);
    REAL(open);
    return opened(seen, real_open(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const int seen = see("open", AT_FDCWD, path);
    REAL(open64);
    return opened(seen, real_open64(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const int seen = see("openat", dirfd, path);
    REAL(openat);
    return opened(seen, real_openat(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const int seen = see("openat", dirfd, path);
    REAL(openat64);
    return opened(seen, real_openat64(dirfd, path, flags, mode));
}

int creat(const char* path, mode_t mode) {
    see("creat", AT_FDCWD, path);
    REAL(creat);
    return real_creat(path, mode);
}

FILE* fopen(const char* path, const char* mode) {
    see("fopen", AT_FDCWD, path);
    REAL(fopen);
    return real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    see("fopen", AT_FDCWD, path);
    REAL(fopen64);
    return real_fopen64(path, mode);
}

DIR* opendir(const char* path) {
    see("opendir", AT_FDCWD, path);
    REAL(opendir);
    return real_opendir(path);
}

#define PATH_CALL(name, ret, params, args, dirfd, path) \
    ret name params {                                   \
        see(#name, dirfd, path);                        \
        REAL(name);                                     \
        return real_##name args;                        \
    }

PATH_CALL(stat, int, (const char* p, struct stat* b), (p, b), AT_FDCWD, p)
PATH_CALL(stat64, int, (const char* p, struct stat64* b), (p, b), AT_FDCWD, p)
PATH_CALL(lstat, int, (const char* p, struct stat* b), (p, b), AT_FDCWD, p)
PATH_CALL(lstat64, int, (const char* p, struct stat64* b), (p, b), AT_FDCWD, p)
PATH_CALL(fstatat, int, (int d, const char* p, struct stat* b, int f), (d, p, b, f), d, p)
PATH_CALL(fstatat64, int, (int d, const char* p, struct stat64* b, int f), (d, p, b, f), d, p)
PATH_CALL(statx, int, (int d, const char* p, int f, unsigned int m, struct statx* b), (d, p, f, m, b), d, p)
PATH_CALL(access, int, (const char* p, int m), (p, m), AT_FDCWD, p)
PATH_CALL(faccessat, int, (int d, const char* p, int m, int f), (d, p, m, f), d, p)
PATH_CALL(readlink, ssize_t, (const char* p, char* b, size_t n), (p, b, n), AT_FDCWD, p)
PATH_CALL(readlinkat, ssize_t, (int d, const char* p, char* b, size_t n), (d, p, b, n), d, p)
PATH_CALL(realpath, char*, (const char* p, char* r), (p, r), AT_FDCWD, p)
PATH_CALL(unlink, int, (const char* p), (p), AT_FDCWD, p)
PATH_CALL(unlinkat, int, (int d, const char* p, int f), (d, p, f), d, p)
PATH_CALL(mkdir, int, (const char* p, mode_t m), (p, m), AT_FDCWD, p)
PATH_CALL(mkdirat, int, (int d, const char* p, mode_t m), (d, p, m), d, p)
PATH_CALL(rmdir, int, (const char* p), (p), AT_FDCWD, p)
PATH_CALL(chmod, int, (const char* p, mode_t m), (p, m), AT_FDCWD, p)
PATH_CALL(fchmodat, int, (int d, const char* p, mode_t m, int f), (d, p, m, f), d, p)
PATH_CALL(chown, int, (const char* p, uid_t u, gid_t g), (p, u, g), AT_FDCWD, p)
PATH_CALL(lchown, int, (const char* p, uid_t u, gid_t g), (p, u, g), AT_FDCWD, p)
PATH_CALL(truncate, int, (const char* p, off_t n), (p, n), AT_FDCWD, p)
PATH_CALL(truncate64, int, (const char* p, off64_t n), (p, n), AT_FDCWD, p)
PATH_CALL(statfs, int, (const char* p, struct statfs* b), (p, b), AT_FDCWD, p)
PATH_CALL(statfs64, int, (const char* p, struct statfs64* b), (p, b), AT_FDCWD, p)
PATH_CALL(statvfs, int, (const char* p, struct statvfs* b), (p, b), AT_FDCWD, p)
PATH_CALL(statvfs64, int, (const char* p, struct statvfs64* b), (p, b), AT_FDCWD, p)
PATH_CALL(utimensat, int, (int d, const char* p, const struct timespec t[2], int f), (d, p, t, f), d, p)
PATH_CALL(symlink, int, (const char* t, const char* p), (t, p), AT_FDCWD, p)

int rename(const char* from, const char* to) {
    see("rename", AT_FDCWD, from);
    see("rename", AT_FDCWD, to);
    REAL(rename);
    return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    see("renameat", fromDir, from);
    see("renameat", toDir, to);
    REAL(renameat);
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    see("renameat2", fromDir, from);
    see("renameat2", toDir, to);
    REAL(renameat2);
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    see("link", AT_FDCWD, from);
    see("link", AT_FDCWD, to);
    REAL(link);
    return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    see("linkat", fromDir, from);
    see("linkat", toDir, to);
    REAL(linkat);
    return real_linkat(fromDir, from, toDir, to, flags);
}

// Reads of a descriptor opened under the folder, slow while the disk is.

ssize_t read(int fd, void* buffer, size_t size) {
    readWait(fd);
    REAL(read);
    return real_read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    readWait(fd);
    REAL(pread);
    return real_pread(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    readWait(fd);
    REAL(pread64);
    return real_pread64(fd, buffer, size, offset);
}

int close(int fd) {
    opened(0, fd);
    REAL(close);
    return real_close(fd);
}
