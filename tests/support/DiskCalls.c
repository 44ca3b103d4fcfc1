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
// While stalled, only the opens are held: the looks at a file answer, its opening does not.
static int g_opensOnly;
// While stalled, only the writes into files opened under the folder are held (1), or only the
// making of files there (2): with a suffix, into or of those whose name ends with it.
static int g_writesOnly;
static char g_writeSuffix[64];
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
// The reads and writes of the files opened under the folder are seen as calls on them too.
static int g_seeIo;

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

// Under g_lock: the call waits until the disk answers again (at most kHoldSeconds), counted as
// held meanwhile.
static void holdWhileStalled(void) {
    ++g_holding;
    ++g_held;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kHoldSeconds;
    while (g_stalled && pthread_cond_timedwait(&g_answered, &g_lock, &until) == 0) {
    }
    --g_holding;
}

// Under g_lock: the call on full, made now on this thread, is recorded.
static void record(const char* op, const char* full) {
    if (!g_calls || g_count >= kMaxCalls) return;
    struct DiskCall* c = &g_calls[g_count++];
    c->thread = (pid_t)syscall(SYS_gettid);
    c->op = op;
    snprintf(c->path, sizeof c->path, "%.*s", (int)sizeof c->path - 1, full);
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
        record(op, full);
        if (g_stalled && !g_writesOnly && (!g_opensOnly || strstr(op, "open"))) {
            holdWhileStalled();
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

// A read or write of a descriptor opened under the folder, while those are seen (klv_disk_see_io):
// recorded as a call on its file, and held while the folder is stalled (wholly, not for its opens,
// writes or makings alone).
static void seeIo(const char* op, int fd) {
    if (fd < 0 || fd >= kMaxFd || !watching() || !__atomic_load_n(&g_seeIo, __ATOMIC_RELAXED) ||
        !__atomic_load_n(&g_watchedFd[fd], __ATOMIC_RELAXED))
        return;
    const int saved = errno;
    char link[64];
    char full[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    REAL(readlink);
    const ssize_t n = real_readlink(link, full, sizeof full - 1);
    full[n > 0 ? n : 0] = '\0';
    pthread_mutex_lock(&g_lock);
    if (g_watching && under(full)) {
        record(op, full);
        if (g_stalled && !g_writesOnly && !g_opensOnly) holdWhileStalled();
    }
    pthread_mutex_unlock(&g_lock);
    errno = saved;
}

// 2 when path ends with the suffix whose writes are held.
static int suffixed(const char* path) {
    const size_t n = strlen(path);
    const size_t k = strlen(g_writeSuffix);
    return k > 0 && n >= k && strcmp(path + n - k, g_writeSuffix) == 0 ? 2 : 0;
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

// A write into a file opened under the folder, held while its writes are stalled.
static void writeHold(int fd) {
    if (fd < 0 || fd >= kMaxFd || !watching()) return;
    const unsigned char watched = __atomic_load_n(&g_watchedFd[fd], __ATOMIC_RELAXED);
    if (!watched) return;
    const int saved = errno;
    pthread_mutex_lock(&g_lock);
    if (g_stalled && g_writesOnly == 1 && (!g_writeSuffix[0] || (watched & 2))) {
        holdWhileStalled();
    }
    pthread_mutex_unlock(&g_lock);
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
    g_opensOnly = 0;
    g_writesOnly = 0;
    __atomic_store_n(&g_seeIo, 0, __ATOMIC_RELAXED);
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

void klv_disk_see_io(int seen) { __atomic_store_n(&g_seeIo, seen, __ATOMIC_RELAXED); }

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
    g_opensOnly = 0;
    g_writesOnly = 0;
    if (!stalled) pthread_cond_broadcast(&g_answered);
    pthread_mutex_unlock(&g_lock);
}

void klv_disk_stall_opens(void) {
    pthread_mutex_lock(&g_lock);
    g_stalled = 1;
    g_opensOnly = 1;
    pthread_mutex_unlock(&g_lock);
}

void klv_disk_stall_writes(const char* suffix) {
    pthread_mutex_lock(&g_lock);
    snprintf(g_writeSuffix, sizeof g_writeSuffix, "%s", suffix ? suffix : "");
    g_stalled = 1;
    g_opensOnly = 0;
    g_writesOnly = 1;
    pthread_mutex_unlock(&g_lock);
}

void klv_disk_stall_creates(const char* suffix) {
    pthread_mutex_lock(&g_lock);
    snprintf(g_writeSuffix, sizeof g_writeSuffix, "%s", suffix ? suffix : "");
    g_stalled = 1;
    g_opensOnly = 0;
    g_writesOnly = 2;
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

// A call that names one path: seen (under the name seenAs), then made.
#define PATH_CALL_AS(name, seenAs, ret, params, args, dirfd, path) \
    ret name params {                                              \
        see(seenAs, dirfd, path);                                  \
        REAL(name);                                                \
        return real_##name args;                                   \
    }
#define PATH_CALL(name, ret, params, args, dirfd, path) \
    PATH_CALL_AS(name, #name, ret, params, args, dirfd, path)

// A file made under the folder, held while the making of files is stalled.
static void createHold(int seen, int flags, const char* path) {
    if (!seen || !(flags & O_CREAT)) return;
    const int saved = errno;
    pthread_mutex_lock(&g_lock);
    if (g_stalled && g_writesOnly == 2 && (!g_writeSuffix[0] || suffixed(path))) holdWhileStalled();
    pthread_mutex_unlock(&g_lock);
    errno = saved;
}

// The opens, whose mode comes only with O_CREAT or O_TMPFILE; their descriptors are followed.
#define OPEN_CALL(name, seenAs, params, dirfd, args)                    \
    int name params {                                                   \
        va_list modeArg;                                                \
        va_start(modeArg, flags);                                       \
        const mode_t mode = modeOf(flags, modeArg);                     \
        va_end(modeArg);                                                \
        const int seen = see(seenAs, dirfd, path);                      \
        createHold(seen, flags, path);                                  \
        REAL(name);                                                     \
        return opened(seen ? 1 | suffixed(path) : 0, real_##name args); \
    }

OPEN_CALL(open, "open", (const char* path, int flags, ...), AT_FDCWD, (path, flags, mode))
OPEN_CALL(open64, "open", (const char* path, int flags, ...), AT_FDCWD, (path, flags, mode))
OPEN_CALL(openat, "openat", (int dirfd, const char* path, int flags, ...), dirfd, (dirfd, path, flags, mode))
OPEN_CALL(openat64, "openat", (int dirfd, const char* path, int flags, ...), dirfd,
          (dirfd, path, flags, mode))

PATH_CALL(creat, int, (const char* p, mode_t m), (p, m), AT_FDCWD, p)
PATH_CALL(fopen, FILE*, (const char* p, const char* m), (p, m), AT_FDCWD, p)
PATH_CALL_AS(fopen64, "fopen", FILE*, (const char* p, const char* m), (p, m), AT_FDCWD, p)
PATH_CALL(opendir, DIR*, (const char* p), (p), AT_FDCWD, p)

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

// A call that names two paths: both seen, then made.
#define TWO_PATH_CALL(name, params, args, fromDir, from, toDir, to) \
    int name params {                                               \
        see(#name, fromDir, from);                                  \
        see(#name, toDir, to);                                      \
        REAL(name);                                                 \
        return real_##name args;                                    \
    }

TWO_PATH_CALL(rename, (const char* f, const char* t), (f, t), AT_FDCWD, f, AT_FDCWD, t)
TWO_PATH_CALL(renameat, (int fd, const char* f, int td, const char* t), (fd, f, td, t), fd, f, td, t)
TWO_PATH_CALL(renameat2, (int fd, const char* f, int td, const char* t, unsigned int fl), (fd, f, td, t, fl),
              fd, f, td, t)
TWO_PATH_CALL(link, (const char* f, const char* t), (f, t), AT_FDCWD, f, AT_FDCWD, t)
TWO_PATH_CALL(linkat, (int fd, const char* f, int td, const char* t, int fl), (fd, f, td, t, fl), fd, f, td,
              t)

// Reads of a descriptor opened under the folder, slow while the disk is.
#define READ_CALL(name, params, args) \
    ssize_t name params {             \
        seeIo("read", fd);            \
        readWait(fd);                 \
        REAL(name);                   \
        return real_##name args;      \
    }

READ_CALL(read, (int fd, void* b, size_t n), (fd, b, n))
READ_CALL(pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
READ_CALL(pread64, (int fd, void* b, size_t n, off64_t o), (fd, b, n, o))

ssize_t write(int fd, const void* b, size_t n) {
    seeIo("write", fd);
    writeHold(fd);
    REAL(write);
    return real_write(fd, b, n);
}

// The other writes and flushes of a descriptor: seen only while reads and writes are.
#define IO_CALL(name, seenAs, ret, params, args) \
    ret name params {                            \
        seeIo(seenAs, fd);                       \
        REAL(name);                              \
        return real_##name args;                 \
    }

IO_CALL(pwrite, "write", ssize_t, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))
IO_CALL(pwrite64, "write", ssize_t, (int fd, const void* b, size_t n, off64_t o), (fd, b, n, o))
IO_CALL(fsync, "fsync", int, (int fd), (fd))
IO_CALL(fdatasync, "fsync", int, (int fd), (fd))
IO_CALL(ftruncate, "ftruncate", int, (int fd, off_t n), (fd, n))
IO_CALL(ftruncate64, "ftruncate", int, (int fd, off64_t n), (fd, n))

// The folder stands for a share, a file system of its own: the kernel copies nothing into or out
// of its files, so a copy reads and writes them through the calls above.
ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t n, unsigned int flags) {
    if (watching() && ((in >= 0 && in < kMaxFd && __atomic_load_n(&g_watchedFd[in], __ATOMIC_RELAXED)) ||
                       (out >= 0 && out < kMaxFd && __atomic_load_n(&g_watchedFd[out], __ATOMIC_RELAXED)))) {
        errno = EXDEV;
        return -1;
    }
    REAL(copy_file_range);
    return real_copy_file_range(in, inAt, out, outAt, n, flags);
}

int close(int fd) {
    opened(0, fd);
    REAL(close);
    return real_close(fd);
}
