#include "app/sync/run/DocumentCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/common/Temporaries.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void failWith(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

constexpr std::size_t kBuffer = 1 << 20;

// Reads every byte of fd through the read call, handing each block to take; EINTR is retried.
template <typename Take>
void readAll(int fd, const QString& path, const DocumentFileCalls& c, WatchedWork& work, Take take) {
    thread_local std::vector<char> buffer(kBuffer);
    for (;;) {
        const ssize_t n = c.read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno, path);
        }
        if (n == 0) return;
        take(buffer.data(), std::size_t(n));
        work.advance(n);
    }
}

class CompareWork : public WatchedWork {
public:
    CompareWork(QString pathA, QString pathB) : pathA_(std::move(pathA)), pathB_(std::move(pathB)) {}
    void run() override {
        try {
            struct stat sa {};
            struct stat sb {};
            fileio::Fd a(OpenDocumentForReading(pathA_, sa));
            fileio::Fd b(OpenDocumentForReading(pathB_, sb));
            if (sa.st_size != sb.st_size) return;
            thread_local std::vector<char> other(kBuffer);
            bool same = true;
            readAll(a.get(), pathA_, calls_, *this, [&](const char* data, std::size_t n) {
                if (!same) return;
                std::size_t got = 0;
                while (got < n) {
                    const ssize_t r = calls_.read(b.get(), other.data() + got, n - got);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += std::size_t(r);
                }
                same = got == n && std::memcmp(data, other.data(), n) == 0;
            });
            char extra = 0;
            ssize_t r;
            while ((r = calls_.read(b.get(), &extra, 1)) < 0 && errno == EINTR) {
            }
            same_ = same && r == 0;
        } catch (...) {
            same_ = false;
        }
    }

    bool same_ = false;

private:
    DocumentFileCalls calls_ = CurrentDocumentFileCalls();
    QString pathA_;
    QString pathB_;
};

}  // namespace

// A copy's work on its reading thread: the origin opened, the temporary made beside its place
// (the user's alone until it is complete and flushed), and every byte copied into it.
class StagedCopies::Work : public WatchedWork {
public:
    Work(QString found, QString temp, QString placed, QString old)
        : found_(std::move(found)), old_(std::move(old)) {
        copy_.temp = std::move(temp);
        copy_.placed = std::move(placed);
    }

    void run() override {
        try {
            struct stat from {};
            // Without waiting, and only a regular file: a FIFO would hold the run for ever.
            fileio::Fd in(OpenDocumentForReading(found_, from));
            const QByteArray temp = native(copy_.temp);
            copy_.fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (copy_.fd < 0) failWith(errno, copy_.placed);
            made_ = true;
            if (::fchmod(copy_.fd, 0600) != 0) failWith(errno, copy_.placed);
            // A replaced file keeps its permissions, a new one takes the origin's.
            struct stat there {};
            copy_.mode =
                (::stat(native(old_).constData(), &there) == 0 ? there.st_mode : from.st_mode) & 07777;
            copy_.times[0] = from.st_atim;
            copy_.times[1] = from.st_mtim;
            copy_.size = 0;
            readAll(in.get(), found_, calls_, *this, [&](const char* data, std::size_t n) {
                for (std::size_t done = 0; done < n;) {
                    const ssize_t w = ::write(copy_.fd, data + done, n - done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        failWith(errno, copy_.placed);
                    }
                    done += std::size_t(w);
                }
                copy_.size += qint64(n);
            });
            // The medium starts writing now; the copies of a run are flushed together.
            ::sync_file_range(copy_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        } catch (...) {
            error_ = std::current_exception();
            discard();
        }
    }
    void givenUp() override { discard(); }
    void discard() {
        if (copy_.fd >= 0) ::close(copy_.fd);
        copy_.fd = -1;
        if (made_) ::unlink(native(copy_.temp).constData());
        made_ = false;
    }

    const QString found_;
    StagedCopy copy_;
    std::exception_ptr error_;

private:
    DocumentFileCalls calls_ = CurrentDocumentFileCalls();
    QString old_;
    bool made_ = false;
};

StagedCopies::StagedCopies(const ReadWatch& watch) : reads_(watch) {}

StagedCopies::~StagedCopies() {
    for (std::size_t i = 0; i < works_.size(); ++i) {
        if (taken_[i]) continue;
        // A copy read and never taken goes here; one still read goes with its thread.
        if (reads_.release(int(i))) works_[i]->discard();
    }
}

int StagedCopies::start(const QString& found, const QString& target, const QString& replaced) {
    QString placed = target;
    for (StoredFileNaming::Layer l : StoredFileNaming::Layers(found))
        placed = StoredFileNaming::WithLayer(placed, l);
    const QString folder = QFileInfo(placed).absolutePath();
    NoteTemporariesIn(folder);
    const QString temp = folder + QLatin1Char('/') + QString::fromStdString(fileio::TempFileName());
    auto work = std::make_shared<Work>(found, temp, placed, replaced.isEmpty() ? placed : replaced);
    works_.push_back(work);
    taken_.push_back(false);
    return reads_.start(std::move(work));
}

void StagedCopies::wait() { reads_.waitAll(); }

StagedCopy StagedCopies::take(int index) {
    const std::size_t i = std::size_t(index);
    if (taken_.at(i))
        throw FsoError(fsoerr::DeviceIOError, works_[i]->found_ + QStringLiteral(": taken twice."));
    taken_[i] = true;
    Work& work = *works_[i];
    if (const ReadGivenUp why = reads_.wait(index); why != ReadGivenUp::No)
        throw ReadGivenUpError(work.found_, why, reads_.watch());
    if (work.error_) std::rethrow_exception(work.error_);
    return std::exchange(work.copy_, StagedCopy{});
}

StagedCopy StageStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                           const QString& replaced) {
    StagedCopies one(watch);
    const int index = one.start(found, target, replaced);
    return one.take(index);
}

void DiscardStagedCopy(StagedCopy& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    if (!c.temp.isEmpty()) ::unlink(native(c.temp).constData());
    c.temp.clear();
}

void FinishStagedCopy(StagedCopy& c) {
    try {
        if (const int error = CurrentDocumentFileCalls().flush(c.fd, c.temp, c.placed); error != 0)
            failWith(error, c.placed);
        if (::fchmod(c.fd, c.mode) != 0) failWith(errno, c.placed);
        const int fd = c.fd;
        c.fd = -1;
        if (::close(fd) != 0) failWith(errno, c.placed);
        if (::utimensat(AT_FDCWD, native(c.temp).constData(), c.times, 0) != 0) failWith(errno, c.placed);
        if (::rename(native(c.temp).constData(), native(c.placed).constData()) != 0)
            failWith(errno, c.placed);
        c.temp.clear();
    } catch (...) {
        DiscardStagedCopy(c);
        throw;
    }
}

void SyncDocumentFolder(const QString& folder) {
    fileio::Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) failWith(errno, folder);
    if (::fsync(fd.get()) != 0) failWith(errno, folder);
}

QString PlaceStoredCopy(const QString& found, const QString& target, const ReadWatch& watch,
                        const QString& replaced) {
    StagedCopy c = StageStoredCopy(found, target, watch, replaced);
    FinishStagedCopy(c);
    SyncDocumentFolder(QFileInfo(c.placed).absolutePath());
    return c.placed;
}

bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch) {
    auto work = std::make_shared<CompareWork>(a, b);
    if (RunWatched(work, watch) != ReadGivenUp::No) return false;
    return work->same_;
}

}  // namespace klv
