#include "app/storage/files/CopyBytes.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

constexpr std::size_t kKernelChunk = 4 << 20;
constexpr std::size_t kBuffer = 1 << 20;

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

// Errors by which the kernel says it cannot copy between these two files, so the bytes go by hand.
bool kernelCannot(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

}  // namespace

qint64 CopyFileBytes(int in, int out, const QString& source, const QString& destination,
                     const CopyChunks& chunks) {
    const DocumentFileCalls calls = CurrentDocumentFileCalls();
    qint64 total = 0;
    const auto chunkDone = [&](ssize_t n) {
        total += n;
        NoteReadProgress(n);
        if (chunks.copied) chunks.copied();
        if (ReadEndAsked()) throwErrno(ECANCELED, destination);
    };
    if (calls.copyRange && !chunks.bytes) {
        for (;;) {
            const ssize_t n = calls.copyRange(in, out, kKernelChunk);
            if (n > 0) {
                chunkDone(n);
                continue;
            }
            if (n == 0) return total;
            if (errno == EINTR) continue;
            if (!kernelCannot(errno)) throwErrno(errno, destination);
            break;  // by hand from here on
        }
    }
    ReadDocumentChunks(in, source, [&](const char* data, std::size_t n) {
        if (chunks.bytes) chunks.bytes(data, n);
        {
            const WritingTo writing(destination);
            for (std::size_t done = 0; done < n;) {
                const ssize_t w = ::write(out, data + done, n - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    throwErrno(errno, destination);
                }
                done += std::size_t(w);
            }
        }
        chunkDone(ssize_t(n));
    });
    return total;
}

void ReadDocumentChunks(int fd, const QString& path,
                        const std::function<void(const char* data, std::size_t size)>& take) {
    const auto read = CurrentDocumentFileCalls().read;
    // Kept for the thread: a fresh buffer costs a page fault for each of its pages.
    thread_local std::vector<char> buffer(kBuffer);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, path);
        }
        if (n == 0) return;
        take(buffer.data(), std::size_t(n));
    }
}

}  // namespace klv
