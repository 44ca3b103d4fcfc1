#include "platform/fileio/TempOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileio/TempName.h"

namespace klv::fileio {

namespace {

[[noreturn]] void Fail(FileError::Step step, const std::string& path, int error) {
    throw FileError(step, path, error);
}

}  // namespace

TempOutput::~TempOutput() {
    const AtOutput at(target_.calls);
    fd_.reset();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

int TempOutput::open() {
    const auto slash = target_.path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.path.substr(0, slash + 1);
    // Private while it is written: the data may be what the user keeps from others. The
    // finished file gets its mode at commit.
    const AtOutput at(target_.calls);
    const int fd = CreateTempFile(dir, &temp_);
    if (fd < 0) return errno;
    fd_.reset(fd);
    return 0;
}

void TempOutput::write(const void* data, std::size_t size) {
    const AtOutput at(target_.calls);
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
    commit([this](const std::string& temporary) {
        return ::rename(temporary.c_str(), target_.path.c_str()) == 0 ? 0 : errno;
    });
}

void TempOutput::commit(const std::function<int(const std::string& temporary)>& place) {
    using Step = FileError::Step;
    const AtOutput at(target_.calls);
    if (target_.exists) {
        // The owner first: a change of owner clears set-id bits that the mode then restores.
        // Only a privileged caller can give a file away; otherwise it stays ours.
        if (target_.st.st_uid != ::geteuid() || target_.st.st_gid != ::getegid())
            (void)!::fchown(fd_.get(), target_.st.st_uid, target_.st.st_gid);
        if (::fchmod(fd_.get(), target_.st.st_mode & 07777) != 0) Fail(Step::Write, target_.path, errno);
    } else if (::fchmod(fd_.get(), NewFileMode()) != 0) {
        // A new file gets the mode of a file created afresh.
        Fail(Step::Write, target_.path, errno);
    }
    if (::fsync(fd_.get()) != 0) Fail(Step::Write, target_.path, errno);
    if (::close(fd_.release()) != 0) Fail(Step::Write, target_.path, errno);
    if (const int error = place(temp_)) Fail(Step::Replace, target_.path, error);
    committed_ = true;
}

}  // namespace klv::fileio
