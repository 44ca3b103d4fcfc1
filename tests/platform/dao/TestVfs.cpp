/*
 * Lays thin SQLite file layers over the default one, so that a test can have a database opened
 * read-only, a disk reported full, statement journals counted, or a callback run before a flush or
 * a lock. A guard's constructor sets up one file-wide shim and registers it as the default VFS;
 * its destructor makes the earlier default the default again. The open functions decide per file
 * whether the shim acts on it, and all but the read-only one then route calls through a wrapper
 * that forwards to the real file. Because this state is global, guards of one kind must not
 * overlap, and nested guards of different kinds must end in reverse order.
 */
#include "TestVfs.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <cstring>

namespace daotest {

namespace {

// A VFS over the default one; installed as the default while a guard lives.
struct ShimVfs {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    QByteArray path;  // the file, or the folder, the shim acts on (none: temporary files)
    qint64 limit = 0;

    void install(const char* name, decltype(sqlite3_vfs::xOpen) open, int extraFileBytes) {
        // The base is whatever is default now, so shims of different kinds stack. The same shim
        // installed twice would find itself here, and its open would call itself without end.
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = name;
        vfs.pNext = nullptr;
        vfs.xOpen = open;
        // SQLite allocates szOsFile bytes for a file before it calls xOpen, so the wrapper's size
        // has to be added to what the base needs.
        vfs.szOsFile = base->szOsFile + extraFileBytes;
        sqlite3_vfs_register(&vfs, 1);
    }
    void remove() {
        sqlite3_vfs_unregister(&vfs);
        // Registering a VFS that is already registered only makes it the default again.
        sqlite3_vfs_register(base, 1);
    }
};

ShimVfs readOnly;
ShimVfs full;
ShimVfs journals;
int journalFiles = 0;
qint64 journalBytes = 0;

int openReadOnly(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // A temporary file has no name, hence the null test. The match is exact, so the database's own
    // journal still opens for writing.
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && std::strcmp(name, readOnly.path.constData()) == 0) {
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return readOnly.base->xOpen(readOnly.base, name, file, flags, outFlags);
}

// A file of the full disk: our methods first, the real file behind them.
struct FullFile {
    // Must stay the first member: SQLite's sqlite3_file pointer is cast to FullFile.
    sqlite3_file shim;
    bool limited;
    // The real file begins right after this struct, in the extra bytes that install asked for.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
FullFile* ff(sqlite3_file* f) { return reinterpret_cast<FullFile*>(f); }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return ff(f)->real()->pMethods; }

int fWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    // The limit holds for each file by itself, not for their sum. With 1048576, a write of 4096
    // bytes at 1044480 ends on the limit and passes; the next one, at 1048576, fails with nothing
    // written.
    if (ff(f)->limited && at + n > full.limit) return SQLITE_FULL;
    return realMethods(f)->xWrite(ff(f)->real(), p, n, at);
}
int fClose(sqlite3_file* f) { return realMethods(f)->xClose(ff(f)->real()); }
int fRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return realMethods(f)->xRead(ff(f)->real(), p, n, at);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 n) { return realMethods(f)->xTruncate(ff(f)->real(), n); }
int fSync(sqlite3_file* f, int flags) { return realMethods(f)->xSync(ff(f)->real(), flags); }
int fSize(sqlite3_file* f, sqlite3_int64* n) { return realMethods(f)->xFileSize(ff(f)->real(), n); }
int fLock(sqlite3_file* f, int l) { return realMethods(f)->xLock(ff(f)->real(), l); }
int fUnlock(sqlite3_file* f, int l) { return realMethods(f)->xUnlock(ff(f)->real(), l); }
int fReserved(sqlite3_file* f, int* r) { return realMethods(f)->xCheckReservedLock(ff(f)->real(), r); }
int fControl(sqlite3_file* f, int op, void* arg) {
    return realMethods(f)->xFileControl(ff(f)->real(), op, arg);
}
int fSector(sqlite3_file* f) { return realMethods(f)->xSectorSize(ff(f)->real()); }
int fDevice(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(ff(f)->real()); }

// Version 1 methods: no shared memory (no WAL) and no memory mapping, which the layer does not use.
const sqlite3_io_methods fullMethods = {1,       fClose,  fRead,     fWrite,   fTruncate, fSync,   fSize,
                                        fLock,   fUnlock, fReserved, fControl, fSector,   fDevice, nullptr,
                                        nullptr, nullptr, nullptr,   nullptr,  nullptr};

int openFull(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    FullFile* f = ff(file);
    // SQLite takes non-null methods as a file to be closed, even when the open failed, so they
    // stay null until the real file is open.
    f->shim.pMethods = nullptr;
    // With a folder set, named files under it are limited and temporary ones are not; with none
    // set, only unnamed temporary files are.
    f->limited = name ? !full.path.isEmpty() &&
                            std::strncmp(name, full.path.constData(), size_t(full.path.size())) == 0
                      : full.path.isEmpty();
    const int rc = full.base->xOpen(full.base, name, f->real(), flags, outFlags);
    if (rc == SQLITE_OK && f->real()->pMethods) f->shim.pMethods = &fullMethods;
    return rc;
}

// A statement journal written to the disk: counted, then passed on as it is.
int jWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    // Adds up what is asked to be written, not the file's size: a range written twice counts
    // twice.
    journalBytes += n;
    return realMethods(f)->xWrite(ff(f)->real(), p, n, at);
}
const sqlite3_io_methods journalMethods = [] {
    sqlite3_io_methods methods = fullMethods;
    methods.xWrite = jWrite;
    return methods;
}();

int openWatched(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    FullFile* f = ff(file);
    f->shim.pMethods = nullptr;
    f->limited = false;
    const int rc = journals.base->xOpen(journals.base, name, f->real(), flags, outFlags);
    if (rc == SQLITE_OK && f->real()->pMethods) {
        const bool journal = (flags & SQLITE_OPEN_SUBJOURNAL) != 0;
        if (journal) ++journalFiles;
        f->shim.pMethods = journal ? &journalMethods : &fullMethods;
    }
    return rc;
}

ShimVfs flushes;
std::function<void()> flushHook;

int hSync(sqlite3_file* f, int flags) {
    // Runs before the real flush, when earlier writes have been passed on but this flush has not.
    if (ff(f)->limited) flushHook();
    return realMethods(f)->xSync(ff(f)->real(), flags);
}
// The flag of a hooked file says it is hooked, not that its disk is full.
int hWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    return realMethods(f)->xWrite(ff(f)->real(), p, n, at);
}
const sqlite3_io_methods hookedMethods = [] {
    sqlite3_io_methods methods = fullMethods;
    // The inherited fWrite would hold a hooked file to full.limit, which is 0 if no full-disk
    // guard ever set it, and so refuse its writes.
    methods.xWrite = hWrite;
    methods.xSync = hSync;
    return methods;
}();

// Opens a file through a shim's methods, the real file behind them; hooked says whether the hook
// acts on it.
int openThrough(const ShimVfs& shim, const sqlite3_io_methods* methods, bool hooked, sqlite3_filename name,
                sqlite3_file* file, int flags, int* outFlags) {
    FullFile* f = ff(file);
    f->shim.pMethods = nullptr;
    f->limited = hooked;
    const int rc = shim.base->xOpen(shim.base, name, f->real(), flags, outFlags);
    if (rc == SQLITE_OK && f->real()->pMethods) f->shim.pMethods = methods;
    return rc;
}

int openHooked(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // A prefix match, so for a.db the hook acts on a.db-journal too.
    const bool hooked =
        name && std::strncmp(name, flushes.path.constData(), size_t(flushes.path.size())) == 0;
    return openThrough(flushes, &hookedMethods, hooked, name, file, flags, outFlags);
}

ShimVfs locks;
std::function<void(int)> lockHook;

int kLock(sqlite3_file* f, int level) {
    // Called before the lock is tried, and so also for one that is then refused; unlocking does
    // not call it.
    if (ff(f)->limited) lockHook(level);
    return realMethods(f)->xLock(ff(f)->real(), level);
}
const sqlite3_io_methods lockedMethods = [] {
    sqlite3_io_methods methods = fullMethods;
    methods.xWrite = hWrite;
    methods.xLock = kLock;
    return methods;
}();

int openLocked(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // Only the main database file itself is hooked, not its journals.
    const bool hooked =
        name && (flags & SQLITE_OPEN_MAIN_DB) && std::strcmp(name, locks.path.constData()) == 0;
    return openThrough(locks, &lockedMethods, hooked, name, file, flags, outFlags);
}

}  // namespace

ScopedReadOnlyFile::ScopedReadOnlyFile(const QString& path) {
    readOnly.path = QFile::encodeName(path);
    readOnly.install("klv-test-readonly", openReadOnly, 0);
}

ScopedReadOnlyFile::~ScopedReadOnlyFile() { readOnly.remove(); }

ScopedFullDisk::ScopedFullDisk(const QString& folder, qint64 bytes) {
    // The closing slash keeps a sibling out: /tmp/x/ does not match /tmp/xy/a.db.
    full.path = QFile::encodeName(folder) + '/';
    full.limit = bytes;
    full.install("klv-test-full", openFull, int(sizeof(FullFile)));
}

ScopedFullDisk::ScopedFullDisk(qint64 bytes) {
    // An earlier guard may have left its folder here, which would turn the limit away from
    // temporary files.
    full.path.clear();
    full.limit = bytes;
    full.install("klv-test-full", openFull, int(sizeof(FullFile)));
}

ScopedFullDisk::~ScopedFullDisk() { full.remove(); }

ScopedStatementJournalWatch::ScopedStatementJournalWatch() {
    journalFiles = 0;
    journalBytes = 0;
    journals.install("klv-test-journals", openWatched, int(sizeof(FullFile)));
}

ScopedStatementJournalWatch::~ScopedStatementJournalWatch() { journals.remove(); }

ScopedFlushHook::ScopedFlushHook(const QString& path, std::function<void()> hook) {
    flushes.path = QFile::encodeName(path);
    flushHook = std::move(hook);
    flushes.install("klv-test-flushes", openHooked, int(sizeof(FullFile)));
}

ScopedFlushHook::~ScopedFlushHook() {
    flushes.remove();
    // Connections opened under the guard must be closed by now: a hooked file flushed later would
    // call an empty std::function, which throws.
    flushHook = nullptr;
}

ScopedLockHook::ScopedLockHook(const QString& path, std::function<void(int)> hook) {
    locks.path = QFile::encodeName(path);
    lockHook = std::move(hook);
    locks.install("klv-test-locks", openLocked, int(sizeof(FullFile)));
}

ScopedLockHook::~ScopedLockHook() {
    locks.remove();
    lockHook = nullptr;
}

int ScopedStatementJournalWatch::files() const { return journalFiles; }

qint64 ScopedStatementJournalWatch::bytes() const { return journalBytes; }

}  // namespace daotest
