/*
 * Supplies SQLite with a file system that holds statement journals in a byte vector and hands
 * other files to the default one. The engine opens a journal through openFile, which installs
 * journalMethods, and from then on its reads, writes and truncations arrive at the functions of
 * that table. Each of them first looks at whether the journal has spilled: if so the call is
 * forwarded to the temporary file, otherwise it is answered from memory. The first write reaching
 * past kJournalInMemory moves the bytes over, and nothing moves them back. JournalInMemoryVfs
 * registers the file system once per process, and a connection has to be opened with the name it
 * returns.
 */
#include "platform/dao/JournalInMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace dao::detail {

namespace {

// SQLite keeps the pointer given to sqlite3_vfs_register, so this must live as long as the
// process.
sqlite3_vfs outer;
// Room for a file system put before the system's own as the default (tests do, to fail writes).
constexpr int kRoom = 512;

// The default file system, asked anew each time: it may have been replaced since.
sqlite3_vfs* under() { return sqlite3_vfs_find(nullptr); }

// A statement journal: its bytes in memory, or, once it outgrew them, the temporary file it
// spilled into. Made in the memory SQLite gives the file (the engine knows only its size).
struct JournalFile {
    // Must stay the first member: the engine's sqlite3_file pointer is cast to JournalFile and
    // back.
    sqlite3_file base;
    // Owned. Between open and close exactly one of bytes and spilled is set.
    std::vector<char>* bytes;
    // Owned, from sqlite3_malloc; it has to be closed through its own methods before it is freed.
    sqlite3_file* spilled;
    sqlite3_vfs* system;  // the one it spills through
    // The flags the engine opened the journal with, kept so that the spill file is opened with the
    // same ones.
    int flags;
};

JournalFile* journal(sqlite3_file* f) { return reinterpret_cast<JournalFile*>(f); }

constexpr size_t kSpillPiece = 64 << 10;

// Copies the bytes into a new temporary file and switches the journal over only after every piece
// is written. On failure the bytes and the null spilled are left as they were, so the journal
// still reads from memory.
int spill(JournalFile* j) {
    sqlite3_vfs* system = j->system;
    auto* file = static_cast<sqlite3_file*>(sqlite3_malloc(system->szOsFile));
    if (!file) return SQLITE_NOMEM;
    // Zeroed so that pMethods is null unless xOpen sets it; the failure path below relies on that
    // to know whether there is something to close.
    std::memset(file, 0, size_t(system->szOsFile));
    // A null name asks the file system to pick a temporary name itself.
    int rc = system->xOpen(system, nullptr, file, j->flags, nullptr);
    // In pieces the system's layer takes: it writes at most 128 KiB in one call and reports the rest
    // as a full disk (the engine itself never writes more than a page at once).
    const size_t size = j->bytes->size();
    // 150,000 bytes go out as 65,536, 65,536 and 18,928.
    for (size_t at = 0; rc == SQLITE_OK && at < size; at += kSpillPiece) {
        rc = file->pMethods->xWrite(file, j->bytes->data() + at, int(std::min(kSpillPiece, size - at)),
                                    sqlite3_int64(at));
    }
    if (rc != SQLITE_OK) {
        if (file->pMethods) file->pMethods->xClose(file);
        sqlite3_free(file);
        return rc;
    }
    delete j->bytes;
    j->bytes = nullptr;
    j->spilled = file;
    return SQLITE_OK;
}

int closeJournal(sqlite3_file* f) {
    JournalFile* j = journal(f);
    delete j->bytes;
    j->bytes = nullptr;
    int rc = SQLITE_OK;
    if (j->spilled) {
        // The memory is released even when xClose fails; its code is still passed on.
        rc = j->spilled->pMethods->xClose(j->spilled);
        sqlite3_free(j->spilled);
        j->spilled = nullptr;
    }
    return rc;
}

int readJournal(sqlite3_file* f, void* to, int amount, sqlite3_int64 at) {
    JournalFile* j = journal(f);
    if (j->spilled) return j->spilled->pMethods->xRead(j->spilled, to, amount, at);
    const auto size = sqlite3_int64(j->bytes->size());
    // With 100 bytes held, a read of 50 at 80 has 20, and one at 120 has 0 rather than -20.
    const sqlite3_int64 have = std::clamp<sqlite3_int64>(size - at, 0, amount);
    if (have > 0) std::memcpy(to, j->bytes->data() + at, size_t(have));
    if (have == amount) return SQLITE_OK;
    // As a file reads past its end.
    std::memset(static_cast<char*>(to) + have, 0, size_t(amount - have));
    // The engine expects the missing part zeroed along with this code: in the read of 50 at 80,
    // the last 30 bytes.
    return SQLITE_IOERR_SHORT_READ;
}

int writeJournal(sqlite3_file* f, const void* from, int amount, sqlite3_int64 at) {
    JournalFile* j = journal(f);
    // Tested on the end of the write, before anything is stored, so the vector never grows past
    // the limit. A failed spill fails the write and leaves the contents unchanged.
    if (!j->spilled && at + amount > kJournalInMemory) {
        if (const int rc = spill(j); rc != SQLITE_OK) return rc;
    }
    if (j->spilled) return j->spilled->pMethods->xWrite(j->spilled, from, amount, at);
    // Grows only; a write beginning past the end leaves zeros in the gap.
    if (sqlite3_int64(j->bytes->size()) < at + amount) j->bytes->resize(size_t(at + amount));
    std::memcpy(j->bytes->data() + at, from, size_t(amount));
    return SQLITE_OK;
}

int truncateJournal(sqlite3_file* f, sqlite3_int64 size) {
    JournalFile* j = journal(f);
    if (j->spilled) return j->spilled->pMethods->xTruncate(j->spilled, size);
    // Only shrinks: a size beyond the end changes nothing.
    if (sqlite3_int64(j->bytes->size()) > size) j->bytes->resize(size_t(size));
    return SQLITE_OK;
}

int syncJournal(sqlite3_file* f, int flags) {
    JournalFile* j = journal(f);
    return j->spilled ? j->spilled->pMethods->xSync(j->spilled, flags) : SQLITE_OK;
}

int journalSize(sqlite3_file* f, sqlite3_int64* size) {
    JournalFile* j = journal(f);
    if (j->spilled) return j->spilled->pMethods->xFileSize(j->spilled, size);
    *size = sqlite3_int64(j->bytes->size());
    return SQLITE_OK;
}

int noLock(sqlite3_file*, int) { return SQLITE_OK; }

int checkReservedLock(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file* f, int op, void* arg) {
    JournalFile* j = journal(f);
    // SQLITE_NOTFOUND is the customary answer to an operation a file does not handle.
    return j->spilled ? j->spilled->pMethods->xFileControl(j->spilled, op, arg) : SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*) { return 4096; }

int deviceCharacteristics(sqlite3_file*) { return 0; }

// Version 1 tells the engine that the shared-memory and memory-mapping entries do not exist, which
// is why the last six may be null.
const sqlite3_io_methods journalMethods = {1,
                                           closeJournal,
                                           readJournal,
                                           writeJournal,
                                           truncateJournal,
                                           syncJournal,
                                           journalSize,
                                           noLock,
                                           noLock,
                                           checkReservedLock,
                                           fileControl,
                                           sectorSize,
                                           deviceCharacteristics,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    sqlite3_vfs* system = under();
    // The default file system fills f with its own methods, so later calls on such a file bypass
    // this code.
    if ((flags & SQLITE_OPEN_SUBJOURNAL) == 0) return system->xOpen(system, name, f, flags, outFlags);
    JournalFile* j = journal(f);
    j->bytes = new (std::nothrow) std::vector<char>();
    if (!j->bytes) return SQLITE_NOMEM;
    j->spilled = nullptr;
    j->system = system;
    j->flags = flags;
    j->base.pMethods = &journalMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

}  // namespace

const char* JournalInMemoryVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* system = under();
        outer = sqlite3_vfs{};
        outer.iVersion = 2;
        // The engine allocates this many bytes for each file, whichever kind it turns out to be,
        // so the larger of the two must fit.
        outer.szOsFile = std::max(system->szOsFile, int(sizeof(JournalFile))) + kRoom;
        outer.mxPathname = system->mxPathname;
        outer.zName = "klv-journal-in-memory";
        outer.xOpen = openFile;
        // The rest is the system's own, asked as itself.
        outer.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
            return under()->xDelete(under(), name, syncDir);
        };
        outer.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return under()->xAccess(under(), name, flags, out);
        };
        outer.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            return under()->xFullPathname(under(), name, size, out);
        };
        outer.xDlOpen = [](sqlite3_vfs*, const char* name) { return under()->xDlOpen(under(), name); };
        outer.xDlError = [](sqlite3_vfs*, int size, char* out) { under()->xDlError(under(), size, out); };
        outer.xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol) {
            return under()->xDlSym(under(), handle, symbol);
        };
        outer.xDlClose = [](sqlite3_vfs*, void* handle) { under()->xDlClose(under(), handle); };
        outer.xRandomness = [](sqlite3_vfs*, int size, char* out) {
            return under()->xRandomness(under(), size, out);
        };
        outer.xSleep = [](sqlite3_vfs*, int micros) { return under()->xSleep(under(), micros); };
        outer.xCurrentTime = [](sqlite3_vfs*, double* out) { return under()->xCurrentTime(under(), out); };
        outer.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
            return under()->xGetLastError(under(), size, out);
        };
        outer.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
            return under()->xCurrentTimeInt64(under(), out);
        };
        // Registered as non-default: were it the default, under() would find it and openFile would
        // call itself without end.
        sqlite3_vfs_register(&outer, 0);
    });
    // A default whose files would not fit is used as it is.
    return under()->szOsFile <= outer.szOsFile ? outer.zName : nullptr;
}

}  // namespace dao::detail
