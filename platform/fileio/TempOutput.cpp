#include "platform/fileio/TempOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace klv::fileio {

namespace {

[[noreturn]] void Fail(FileError::Step step, const std::string& path, int error) {
    throw FileError(step, path, error);
}

}  // namespace

TempOutput::~TempOutput() {
    fd_.reset();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

int TempOutput::open() {
    const auto slash = target_.path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.path.substr(0, slash + 1);
    // A file replaced may have been private: the data stays so until its mode is restored.
    // A new file gets 0666 less the umask, as a file created afresh does.
    const mode_t mode = target_.exists ? 0600 : 0666;
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%s%08x.tmp", prefix_, static_cast<unsigned>(rd()));
        std::string temp = dir + name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_.reset(fd);
            temp_ = std::move(temp);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void TempOutput::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_.get(), bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(FileError::Step::Write, target_.path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += static_cast<std::int64_t>(size);
}

void TempOutput::commit() {
    using Step = FileError::Step;
    if (target_.exists) {
        // The owner first: a change of owner clears set-id bits that the mode then restores.
        // Only a privileged caller can give a file away; otherwise it stays ours.
        if (target_.st.st_uid != ::geteuid() || target_.st.st_gid != ::getegid())
            (void)!::fchown(fd_.get(), target_.st.st_uid, target_.st.st_gid);
        if (::fchmod(fd_.get(), target_.st.st_mode & 07777) != 0) Fail(Step::Write, target_.path, errno);
    }
    if (::fsync(fd_.get()) != 0) Fail(Step::Write, target_.path, errno);
    if (::close(fd_.release()) != 0) Fail(Step::Write, target_.path, errno);
    if (::rename(temp_.c_str(), target_.path.c_str()) != 0) Fail(Step::Replace, target_.path, errno);
    committed_ = true;
}

}  // namespace klv::fileio
