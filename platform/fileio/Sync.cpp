#include "platform/fileio/Sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileio/Fd.h"

namespace klv::fileio {

namespace {

int syncOne(const std::string& path, int flags) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    if (fd.get() < 0) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace

int SyncFileAndFolder(const std::string& path) {
    if (const int error = syncOne(path, 0)) return error;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return SyncFolder(folder);
}

int SyncFolder(const std::string& folder) { return syncOne(folder, O_DIRECTORY); }

}  // namespace klv::fileio
