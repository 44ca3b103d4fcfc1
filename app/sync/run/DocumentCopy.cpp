#include "app/sync/run/DocumentCopy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/FileIdentity.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyBytes.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void failWith(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

constexpr std::size_t kBuffer = 1 << 20;

// Why a file that a row names cannot be a document: it lies among the kernel's or the devices'
// files; empty when it may be one.
QString systemFileReason(const QString& found) {
    QString real = QFileInfo(found).canonicalFilePath();
    if (real.isEmpty()) real = QDir::cleanPath(QFileInfo(found).absoluteFilePath());
    for (const QString& top : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")}) {
        if (real == top || real.startsWith(top + QLatin1Char('/')))
            return QStringLiteral(" lies in ") + top + QStringLiteral(", which holds no documents.");
    }
    return {};
}

// The same told by the file system of what was opened.
QString systemFileSystemReason(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 &&
        (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC || fs.f_type == DEVPTS_SUPER_MAGIC))
        return QStringLiteral(" lies among the system's own files, which hold no documents.");
    return {};
}

[[noreturn]] void notADocument(const CopyOrigin& origin, const QString& why) {
    throw FsoError(fsoerr::PathFileAccessError,
                   origin.place + QStringLiteral(" is not a document: it") + why);
}

// The folder of the file at relative below the folder dir, reached following no link, and the
// file's name in it. -1 with errno when it cannot be: ELOOP when a component is a link, ENOENT
// when one is not there, EXDEV when relative climbs.
int folderBeneath(int dir, const QString& relative, QByteArray& name) {
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))) {
        errno = EXDEV;
        return -1;
    }
    fileio::Fd held(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (held.get() < 0) return -1;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray part = native(parts[i]);
        const int next =
            ::openat(held.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st {};
            const int error =
                errno == ENOTDIR && ::fstatat(held.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode)
                    ? ELOOP
                    : errno;
            errno = error;
            return -1;
        }
        held.reset(next);
    }
    name = native(parts.back());
    return held.release();
}

std::shared_ptr<int> shared(int fd) {
    return std::shared_ptr<int>(new int(fd), [](int* p) {
        if (*p >= 0) ::close(*p);
        delete p;
    });
}

// The stored forms of a plain place, each below the folder origin.beneath as relative paths.
QString relativeBelow(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path);
    if (!volumes::IsUnder(clean, folder) || clean.size() == folder.size()) return QString();
    return clean.mid(folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1));
}

[[noreturn]] void throughLink(const QString& path) {
    throw FsoError(fsoerr::PathFileAccessError,
                   path + QStringLiteral(" is reached through a link; it was not read."));
}

// The other catalogue's stored form at candidate below its folder, opened following no link,
// claimed; an empty descriptor when it is not there.
std::shared_ptr<int> openBelow(int folder, const CopyOrigin& origin, const QString& candidate,
                               struct stat& st) {
    const QString relative = relativeBelow(candidate, origin.beneath);
    if (relative.isEmpty())
        throw FsoError(fsoerr::PathFileAccessError, origin.place +
                                                        QStringLiteral(" no longer lies in the folder ") +
                                                        origin.beneath + QLatin1Char('.'));
    QByteArray name;
    const fileio::Fd parent(folderBeneath(folder, relative, name));
    if (parent.get() < 0) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP || errno == EXDEV) throughLink(candidate);
        failWith(errno, candidate);
    }
    // Nobody else reads the file while this does: claimed before it is opened.
    struct stat before {};
    if (::fstatat(parent.get(), name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        failWith(errno, candidate);
    }
    if (S_ISLNK(before.st_mode)) throughLink(candidate);
    if (S_ISREG(before.st_mode)) ClaimDocumentRead(candidate, before);
    // Without waiting: a FIFO would hold the open for ever.
    std::shared_ptr<int> fd = shared(
        ::openat(parent.get(), name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (*fd < 0) {
        if (errno == ELOOP) throughLink(candidate);
        failWith(errno, candidate);
    }
    if (::fstat(*fd, &st) != 0) failWith(errno, candidate);
    if (!S_ISREG(st.st_mode)) return fd;  // judged by the caller
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino) ClaimDocumentRead(candidate, st);
    const int flags = ::fcntl(*fd, F_GETFL);
    if (flags < 0 || ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0) failWith(errno, candidate);
    return fd;
}

// Opened, judged, claimed, ready for reads that wait; nothing when no stored form is there.
std::optional<OpenedOrigin> openJudged(const CopyOrigin& origin) {
    std::optional<fileio::Fd> folder;
    if (!origin.beneath.isEmpty()) {
        folder.emplace(::open(native(origin.beneath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder->get() < 0) failWith(errno, origin.beneath);
    }
    const QString catalogueWhy = QStringLiteral(" is a catalogue, or a file the engine keeps beside one.");
    for (const QString& candidate : StoredFileNaming::Candidates(origin.place)) {
        OpenedOrigin o;
        o.found = candidate;
        if (folder) {
            o.fd = openBelow(folder->get(), origin, candidate, o.st);
            if (!o.fd) continue;
            if (const QString why = systemFileSystemReason(*o.fd); !why.isEmpty()) notADocument(origin, why);
            if (!S_ISREG(o.st.st_mode)) notADocument(origin, QStringLiteral(" is no regular file."));
            if (origin.catalogues && origin.catalogues->contains(candidate))
                notADocument(origin, catalogueWhy);
        } else {
            // What cannot be a document is never opened.
            struct stat st {};
            if (::stat(native(candidate).constData(), &st) != 0) {
                if (errno == ENOENT || errno == ENOTDIR) continue;
                failWith(errno, candidate);
            }
            if (const QString why = systemFileReason(candidate); !why.isEmpty()) notADocument(origin, why);
            if (origin.catalogues && origin.catalogues->contains(candidate))
                notADocument(origin, catalogueWhy);
            o.fd = shared(OpenDocumentForReading(candidate, o.st));
        }
        if (const QString why = systemFileSystemReason(*o.fd); !why.isEmpty()) notADocument(origin, why);
        // The very file that was compared, or none of it.
        if (origin.seen.seen() && (o.st.st_dev != origin.seen.device || o.st.st_ino != origin.seen.inode))
            throw ChangedSinceJudged(candidate + QStringLiteral(" is another file than the one compared."));
        return o;
    }
    return std::nullopt;
}

}  // namespace

OpenedOrigin OpenCopyOrigin(const CopyOrigin& origin) {
    std::optional<OpenedOrigin> o = openJudged(origin);
    if (!o) throw FsoError(fsoerr::FileNotFound, origin.place + QStringLiteral(" no longer exists."));
    return *o;
}

namespace {

class OpenWork : public WatchedWork {
public:
    explicit OpenWork(CopyOrigin origin) : origin_(std::move(origin)) {}
    void run() override {
        try {
            opened_ = OpenCopyOrigin(origin_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    const CopyOrigin origin_;
    OpenedOrigin opened_;
    std::exception_ptr error_;
};

// Reads a file opened before from its start: the descriptor's offset may have been moved by a
// read before this one.
int rewound(const OpenedOrigin& o) {
    if (::lseek(*o.fd, 0, SEEK_SET) != 0) failWith(errno, o.found);
    return *o.fd;
}

class CompareWork : public WatchedWork {
public:
    CompareWork(QString pathA, QString pathB, std::optional<OpenedOrigin> b)
        : pathA_(std::move(pathA)), pathB_(std::move(pathB)), openedB_(std::move(b)) {}
    void run() override {
        try {
            struct stat sa {};
            struct stat sb {};
            fileio::Fd a(OpenDocumentForReading(pathA_, sa));
            fileio::Fd own;
            int bfd = -1;
            if (openedB_) {
                ClaimDocumentRead(openedB_->found, openedB_->st);
                if (::fstat(*openedB_->fd, &sb) != 0) return;
                bfd = rewound(*openedB_);
            } else {
                own.reset(OpenDocumentForReading(pathB_, sb));
                bfd = own.get();
            }
            if (sa.st_size != sb.st_size) return;
            thread_local std::vector<char> other(kBuffer);
            bool same = true;
            ReadDocumentChunks(a.get(), pathA_, [&](const char* data, std::size_t n) {
                advance(qint64(n));
                if (!same) return;
                std::size_t got = 0;
                while (got < n) {
                    const ssize_t r = calls_.read(bfd, other.data() + got, n - got);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += std::size_t(r);
                }
                same = got == n && std::memcmp(data, other.data(), n) == 0;
            });
            char extra = 0;
            ssize_t r;
            while ((r = calls_.read(bfd, &extra, 1)) < 0 && errno == EINTR) {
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
    std::optional<OpenedOrigin> openedB_;
};

}  // namespace

OpenedOrigin OpenCopyOriginWatched(const CopyOrigin& origin, const ReadWatch& watch) {
    auto work = std::make_shared<OpenWork>(origin);
    if (const ReadGivenUp why = RunWatched(work, watch); why != ReadGivenUp::No)
        throw ReadGivenUpError(origin.place, why, watch);
    if (work->error_) std::rethrow_exception(work->error_);
    return work->opened_;
}

// A copy's work on its reading thread: the origin opened and judged (unless it was before), the
// temporary made beside its place (the user's alone until it is complete and flushed), and every
// byte copied into it from the descriptor judged.
class StagedCopies::Work : public WatchedWork {
public:
    Work(CopyOrigin origin, std::optional<OpenedOrigin> opened, QString temp, QString target,
         SeenFile replaced)
        : origin_(std::move(origin)), opened_(std::move(opened)), target_(std::move(target)) {
        copy_.temp = std::move(temp);
        copy_.placed = target_;
        copy_.replaced = std::move(replaced);
    }

    void run() override {
        try {
            OpenedOrigin from;
            if (opened_) {
                from = *opened_;
                ClaimDocumentRead(from.found, from.st);
            } else {
                from = OpenCopyOrigin(origin_);
            }
            // The copy keeps the layers of the stored form opened.
            for (StoredFileNaming::Layer l : StoredFileNaming::Layers(from.found))
                copy_.placed = StoredFileNaming::WithLayer(copy_.placed, l);
            // The place holds the origin itself: there is nothing to copy.
            if (copy_.replaced.seen() && copy_.replaced.device == from.st.st_dev &&
                copy_.replaced.inode == from.st.st_ino) {
                copy_.same = true;
                copy_.temp.clear();
                return;
            }
            const int in = rewound(from);
            const QByteArray temp = native(copy_.temp);
            copy_.fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (copy_.fd < 0) failWith(errno, copy_.placed);
            made_ = true;
            if (::fchmod(copy_.fd, 0600) != 0) failWith(errno, copy_.placed);
            // A replaced file keeps its permissions, a new one takes the origin's.
            struct stat there {};
            const bool replacing =
                copy_.replaced.seen() && ::stat(native(copy_.replaced.path).constData(), &there) == 0;
            copy_.mode = (replacing ? there.st_mode : from.st.st_mode) & 07777;
            copy_.times[0] = from.st.st_atim;
            copy_.times[1] = from.st.st_mtim;
            copy_.size = CopyFileBytes(in, copy_.fd, from.found, copy_.placed);
            // The medium starts writing now; the copies of a run are flushed together.
            const WritingTo writing(copy_.placed);
            ::sync_file_range(copy_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        } catch (...) {
            error_ = std::current_exception();
            discard();
        }
    }
    void givenUp() override { discard(); }
    // The copy read and never taken, to be discarded by the caller: its temporary and descriptor
    // if it made them, else nothing.
    StagedCopy leftOver() {
        if (!made_) return {};
        made_ = false;
        return std::exchange(copy_, StagedCopy{});
    }
    void discard() {
        if (copy_.fd >= 0) ::close(copy_.fd);
        copy_.fd = -1;
        if (made_) ::unlink(native(copy_.temp).constData());
        made_ = false;
    }
    // Names the document in errors.
    QString name() const { return opened_ ? opened_->found : origin_.place; }

    StagedCopy copy_;
    std::exception_ptr error_;

private:
    const CopyOrigin origin_;
    const std::optional<OpenedOrigin> opened_;
    const QString target_;
    bool made_ = false;
};

StagedCopies::StagedCopies(const ReadWatch& watch) : reads_(watch) {}

StagedCopies::~StagedCopies() {
    struct Left {
        std::vector<StagedCopy> copies;
        ~Left() {
            for (StagedCopy& c : copies) DiscardStagedCopy(c);
        }
    };
    auto left = std::make_unique<Left>();
    for (std::size_t i = 0; i < works_.size(); ++i) {
        if (taken_[i]) continue;
        // A copy read and never taken goes with the others; one still read goes with its thread.
        if (reads_.release(int(i)))
            if (StagedCopy c = works_[i]->leftOver(); !c.temp.isEmpty() || c.fd >= 0)
                left->copies.push_back(c);
    }
    if (left->copies.empty()) return;
    // Their temporaries lie at the destination, which may have stopped answering: removed on a
    // reading thread under the run's watch, the window served; given up, they go whenever the calls
    // return, or, never started, on a thread of their own (their folders are in the ledger of
    // temporaries meanwhile).
    (void)HeldOffTheWindow(left.release(), reads_.watch());
}

namespace {

// A temporary beside the plain target.
QString temporaryFor(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    NoteTemporariesIn(folder);
    return folder + QLatin1Char('/') + QString::fromStdString(fileio::TempFileName());
}

}  // namespace

int StagedCopies::start(const CopyOrigin& origin, const QString& target, const SeenFile& replaced) {
    return start(std::make_shared<Work>(origin, std::nullopt, temporaryFor(target), target, replaced));
}

int StagedCopies::start(const OpenedOrigin& origin, const QString& target, const SeenFile& replaced) {
    return start(std::make_shared<Work>(CopyOrigin{}, origin, temporaryFor(target), target, replaced));
}

int StagedCopies::start(std::shared_ptr<Work> work) {
    works_.push_back(work);
    taken_.push_back(false);
    return reads_.start(std::move(work));
}

void StagedCopies::wait() { reads_.waitAll(); }

StagedCopy StagedCopies::take(int index) {
    const std::size_t i = std::size_t(index);
    if (taken_.at(i))
        throw FsoError(fsoerr::DeviceIOError, works_[i]->name() + QStringLiteral(": taken twice."));
    taken_[i] = true;
    Work& work = *works_[i];
    if (const ReadGivenUp why = reads_.wait(index); why != ReadGivenUp::No)
        throw ReadGivenUpError(work.name(), why, reads_.watch(), work);
    if (work.error_) std::rethrow_exception(work.error_);
    return std::exchange(work.copy_, StagedCopy{});
}

void DiscardStagedCopy(StagedCopy& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    if (!c.temp.isEmpty()) ::unlink(native(c.temp).constData());
    c.temp.clear();
}

void FinishStagedCopy(StagedCopy& c) {
    if (c.same) return;
    try {
        if (const int error = CurrentDocumentFileCalls().flush(c.fd, c.temp, c.placed); error != 0)
            failWith(error, c.placed);
        if (::fchmod(c.fd, c.mode) != 0) failWith(errno, c.placed);
        const int fd = c.fd;
        c.fd = -1;
        if (::close(fd) != 0) failWith(errno, c.placed);
        if (::utimensat(AT_FDCWD, native(c.temp).constData(), c.times, 0) != 0) failWith(errno, c.placed);
        // Replaced in one step with its judgement: a document saved there since it was judged stays,
        // and so does one that came where there was none.
        const bool other = c.replaced.path != c.placed;
        const auto leftAsItIs = [&](const fso::ActResult& r, const QString& path) {
            if (r.outcome == fso::Acted::GivenUp)
                throw FsoError(fsoerr::DeviceIOError, path + QStringLiteral(": the copy was given up."));
            throw ChangedSinceJudged(c.asked ? ChangedAfterAsked(path, r.keptAs)
                                             : ChangedAfterComparison(path, r.keptAs));
        };
        const fso::ActResult placed =
            fso::ReplaceIfUnchanged(c.temp, c.placed, other ? fso::JudgedFile() : JudgedAs(c.replaced));
        if (!placed.done()) leftAsItIs(placed, c.placed);
        c.temp.clear();
        // The stored form the copy supersedes (another set of layers) would otherwise be found
        // before it; it goes only while it is still the file judged, else the copy goes again.
        if (c.replaced.seen() && other) {
            const fso::ActResult removed = fso::RemoveIfUnchanged(c.replaced.path, JudgedAs(c.replaced));
            if (!removed.done() && removed.outcome != fso::Acted::Gone) {
                ::unlink(native(c.placed).constData());
                leftAsItIs(removed, c.replaced.path);
            }
        }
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

QString PlaceStoredCopy(const OpenedOrigin& origin, const QString& target, const ReadWatch& watch,
                        const SeenFile& replaced) {
    StagedCopies one(watch);
    const int index = one.start(origin, target, replaced);
    StagedCopy c = one.take(index);
    c.asked = replaced.seen();
    // The rename and the folder's flush may wait on a destination that stopped answering: on a
    // reading thread too, which, given up, finishes or drops the copy whenever its calls return.
    return RunWatchedCall(c.placed, watch, [c]() mutable {
        FinishStagedCopy(c);
        SyncDocumentFolder(QFileInfo(c.placed).absolutePath());
        return c.placed;
    });
}

bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch) {
    auto work = std::make_shared<CompareWork>(a, b, std::nullopt);
    if (RunWatched(work, watch) != ReadGivenUp::No) return false;
    return work->same_;
}

bool SameDocumentBytes(const QString& a, const OpenedOrigin& b, const ReadWatch& watch) {
    auto work = std::make_shared<CompareWork>(a, b.found, b);
    if (RunWatched(work, watch) != ReadGivenUp::No) return false;
    return work->same_;
}

}  // namespace klv
