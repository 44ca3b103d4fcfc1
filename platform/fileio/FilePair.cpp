#include "platform/fileio/FilePair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace klv::fileio {

namespace {

Check Refused(Refusal refusal, int error = 0) { return Check{refusal, error}; }

Check ResolveOutput(const std::string& path, Output& out) {
    if (path.empty()) return Refused(Refusal::OutputUnnamed);
    out.path = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0)
        return errno == ENOENT ? Check{} : Refused(Refusal::OutputUnreachable, errno);
    out.st = link;
    if (S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) return Refused(Refusal::OutputUnreachable, errno);
        out.path = real;
        std::free(real);
        if (::stat(out.path.c_str(), &out.st) != 0) return Refused(Refusal::OutputUnreachable, errno);
    }
    out.exists = true;
    // A directory or device stays as it is.
    if (!S_ISREG(out.st.st_mode)) return Refused(Refusal::OutputNotAFile);
    // A file without write permission is read-only for everyone, a privileged caller
    // included; one this caller may not write is left alone too.
    if ((out.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Refused(Refusal::OutputReadOnly);
    if (::faccessat(AT_FDCWD, out.path.c_str(), W_OK, AT_EACCESS) != 0)
        return Refused(Refusal::OutputReadOnly, errno);
    return Check{};
}

}  // namespace

Check OpenFilePair(const FileOperation& operation, Input& in, Output& out) {
    in.path = operation.inPath;
    // Without waiting: the open of a FIFO or a device may block until someone else acts, and
    // only a regular file is read.
    in.fd.reset(::open(in.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.fd.get() < 0) return Refused(Refusal::InputMissing, errno);
    if (::fstat(in.fd.get(), &in.st) != 0) return Refused(Refusal::InputUnreadable, errno);
    if (!S_ISREG(in.st.st_mode)) return Refused(Refusal::InputNotAFile);
    const int flags = ::fcntl(in.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(in.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refused(Refusal::InputUnreadable, errno);
    out.calls = operation.outputCalls;
    {
        const AtOutput at(out.calls);
        if (const Check output = ResolveOutput(operation.outPath, out); !output) return output;
    }
    // One file under two names (a link, "..", a hard link) is one device and inode.
    if (out.exists && out.st.st_dev == in.st.st_dev && out.st.st_ino == in.st.st_ino)
        return Refused(Refusal::SameFile);
    return Check{};
}

void CopyFileTimes(const struct stat& from, const Output& to) {
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    const AtOutput at(to.calls);
    ::utimensat(AT_FDCWD, to.path.c_str(), times, 0);
}

}  // namespace klv::fileio
