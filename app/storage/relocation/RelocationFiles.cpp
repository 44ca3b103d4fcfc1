#include "app/storage/relocation/RelocationFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <utility>
#include <vector>

#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/Sync.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv::relocation {

namespace {

constexpr std::size_t kChunk = 1 << 20;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool statOf(const QString& path, struct stat& st) { return ::stat(native(path).constData(), &st) == 0; }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

// Two names of one file (one of them possibly a link left by an earlier run).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return statOf(a, sa) && statOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Equal bytes: an earlier run's complete copy, left when the run was killed before its records.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        if (ca.isEmpty() || ca != fb.read(kChunk)) return false;
        NoteReadProgress(ca.size());
    }
    return true;
}

bool holds(const QString& there, const QString& found) {
    return sameFile(there, found) || sameContent(there, found);
}

// Renames temporary to destination, over what lies there only when replace, and then only while
// it is still the file seen there: a document saved there since it was looked at stays.
void putInPlace(const QString& temporary, const QString& destination, bool replace,
                const SeenFile& replaced) {
    const bool over = replace && replaced.seen();
    if (over && !UnchangedSince(replaced, destination)) {
        ::unlink(native(temporary).constData());
        throw FsoError(fsoerr::PathFileAccessError, ChangedAfterComparison(destination));
    }
    if (::renameat2(AT_FDCWD, native(temporary).constData(), AT_FDCWD, native(destination).constData(),
                    over ? 0 : RENAME_NOREPLACE) != 0) {
        const int error = errno;
        ::unlink(native(temporary).constData());
        throwErrno(error, destination);
    }
}

// The open file fd under a new name. /proc's link to a descriptor, followed, is the file opened
// whatever lies at its path now; AT_EMPTY_PATH would need a privilege.
int linkFrom(int fd, const QString& to) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(to).constData(), AT_SYMLINK_FOLLOW);
}

// A second name, on the same file system, for the file judged (open as fd). False when there is
// none to be had (another file system, one without links, linking refused); nothing is left
// behind then.
bool linkInto(int fd, const QString& destination, const QString& temporary, bool replace,
              const SeenFile& replaced) {
    // A free name takes the link at once; a file there is replaced by a rename, when it may be.
    if (linkFrom(fd, destination) == 0) return true;
    if (const int error = errno; error != EEXIST) return false;
    if (!replace) throwErrno(EEXIST, destination);
    if (linkFrom(fd, temporary) != 0) return false;
    putInPlace(temporary, destination, true, replaced);
    return true;
}

// A copy of the document's bytes under the temporary name, read from the descriptor that was
// judged (st), renamed into place once it holds as many bytes as the source and is on the medium.
void copyPlain(const PlaceAsked& a, int in, const struct stat& st, const std::function<bool()>& givenUp) {
    const QByteArray tmp = native(a.temporary);
    fileio::Fd out(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) throwErrno(errno, a.destination);
    try {
        const DocumentFileCalls calls = CurrentDocumentFileCalls();
        std::vector<char> buffer(kChunk);
        qint64 copied = 0;
        for (;;) {
            const ssize_t n = calls.read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throwErrno(errno, a.found);
            }
            if (n == 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.get(), buffer.data() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    throwErrno(errno, a.destination);
                }
                done += w;
            }
            copied += n;
            NoteReadProgress(n);
            if (a.chunkCopied) a.chunkCopied();
        }
        struct stat written {};
        if (::fstat(out.get(), &written) != 0) throwErrno(errno, a.destination);
        if (copied != st.st_size || written.st_size != st.st_size)
            throw FsoError(fsoerr::DeviceIOError, QStringLiteral("The copy is incomplete: ") + a.destination);
        ::fchmod(out.get(), st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        if (const int error = calls.flush(out.get(), a.temporary, a.destination))
            throwErrno(error, a.destination);
        if (::close(out.release()) != 0) throwErrno(errno, a.destination);
        // A copy whose caller has gone no longer counts: it never takes the destination's place.
        if (givenUp()) throw FsoError(fsoerr::DeviceIOError, a.destination);
    } catch (...) {
        ::unlink(tmp.constData());
        throw;
    }
    putInPlace(a.temporary, a.destination, a.replace, a.replaced);
}

// The document's layers undone on the way into the temporary, which reaches the medium before
// it is renamed into place. The layer components read by name: theirs leads, from the user's own
// folder, to the descriptor judged (in), so a file put at the document's name meanwhile is not read.
void copyLayered(const PlaceAsked& a, int in, const std::function<bool()>& givenUp) {
    QString key = a.key;
    try {
        ScratchFolder via;
        if (via.path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
        const QString judged = via.filePath(fso::GetFileName(a.found));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(in);
        if (::symlink(self.constData(), native(judged).constData()) != 0) throwErrno(errno, a.found);
        try {
            CopyStoredFile(StoredFileNaming::WithoutLayers(judged), a.temporary, false, false, key);
        } catch (...) {
            // The user knows the document, not the link to it.
            RethrowNamingFile(judged, a.found);
        }
        if (!QFileInfo(a.temporary).isFile())
            throw FsoError(fsoerr::DeviceIOError, a.found + QStringLiteral(": it could not be read."));
        fileio::Fd fd(::open(native(a.temporary).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fdatasync(fd.get()) != 0) throwErrno(errno, a.destination);
        if (givenUp()) throw FsoError(fsoerr::DeviceIOError, a.destination);
    } catch (...) {
        DeleteFileQuietly(a.temporary);
        throw;
    }
    putInPlace(a.temporary, a.destination, a.replace, a.replaced);
}

}  // namespace

PlaceAsked::~PlaceAsked() { WipeText(key); }

Look LookAt(const LookAsked& a) {
    Look look;
    look.found = FindStoredFile(a.resolved);
    if (look.found.isEmpty()) return look;
    if (a.catalogue->contains(look.found)) {
        look.catalogue = true;
        return look;
    }
    // Only a regular file is a document: a FIFO, a socket or a device is neither moved nor read.
    look.whyNot = WhyNotADocument(look.found);
    struct stat st {};
    if (!look.whyNot.isEmpty() || !statOf(look.found, st)) return look;
    look.seen = SeenFileOf(look.found, st);
    look.plain = StoredFileNaming::Layers(look.found).isEmpty();
    look.there = FindStoredFile(a.destination);
    look.destCanonical = a.destCanonical;
    if (struct stat dest{}; statOf(a.destPath, dest)) look.destDev = dest.st_dev;
    if (!a.flat && look.destCanonical.isEmpty())
        look.destCanonical = QFileInfo(a.destPath).canonicalFilePath();
    const QString foundCanonical = QFileInfo(look.found).canonicalFilePath();
    const bool below =
        !a.flat && !look.destCanonical.isEmpty() && volumes::IsUnder(foundCanonical, look.destCanonical);
    look.alreadyThere =
        below || (!look.there.isEmpty() && QFileInfo(look.there).canonicalFilePath() == foundCanonical);
    if (look.alreadyThere) return look;
    look.thereIsCatalogue = a.catalogue->contains(a.destination);
    if (!look.there.isEmpty()) {
        look.thereSeen = LookAtFile(a.destination);
        look.thereHoldsIt = look.there == a.destination && look.plain && holds(look.there, look.found);
        look.thereReadOnly = fso::IsReadOnly(look.there);
    }
    look.readOnly = fso::IsReadOnly(look.found);
    look.sourceFolderWritable =
        a.sourceFolderKnownWritable || fso::IsWritable(fso::GetParentFolderName(look.found));
    return look;
}

CandidateLook LookAtCandidate(const QString& candidate, const QString& found,
                              const std::shared_ptr<const CatalogueFiles>& catalogue) {
    CandidateLook look;
    look.catalogue = catalogue->contains(candidate);
    look.there = FindStoredFile(candidate);
    if (!look.there.isEmpty()) {
        look.seen = LookAtFile(candidate);
        look.holdsIt = look.there == candidate && holds(look.there, found);
        look.readOnly = fso::IsReadOnly(look.there);
    }
    return look;
}

bool MakeFoldersWhenReady(const QString& folder) {
    if (DriveStateOf(folder) != DriveState::Ready) return false;
    const QString clean = QDir::cleanPath(folder);
    const QStringList made = MissingFolders(clean);
    fso::CreateFolder(clean).check();
    for (const QString& f : made) {
        if (fileio::SyncFolder(native(QFileInfo(f).path()).toStdString()) != 0)
            FsoStatus::error(fsoerr::DeviceIOError).check();
    }
    return true;
}

bool PlaceDocument(const PlaceAsked& a, const std::function<bool()>& givenUp) {
    struct stat st {};
    // Still the file that was judged, right before it is linked or copied.
    if (!statOf(a.found, st) || !NotWrittenSince(a.seen, st)) return false;
    // The link and the copies are all made from the descriptor judged, so a file put at its name
    // meanwhile is none of them. Opened without waiting, and only a regular file: a FIFO put in
    // its place would hold the run for ever.
    fileio::Fd in(OpenDocumentForReading(a.found, st));
    if (!NotWrittenSince(a.seen, st)) return false;
    if (!StoredFileNaming::Layers(a.found).isEmpty())
        copyLayered(a, in.get(), givenUp);
    else if (!linkInto(in.get(), a.destination, a.temporary, a.replace, a.replaced))
        copyPlain(a, in.get(), st, givenUp);
    return true;
}

FoldersFlushed FlushFolders(const QStringList& folders, const std::function<int(const QString&)>& flush) {
    FoldersFlushed out;
    for (const QString& folder : folders) {
        if (const int error = flush ? flush(folder) : 0) {
            out.error = error;
            out.failed = folder;
            return out;
        }
        // One label file read per folder, not per document.
        out.identities << DestinationIdentity(folder);
    }
    return out;
}

std::pair<QString, QString> DestinationIdentity(const QString& destination) {
    VolNameAndLabel identity;
    if (identity.InitializeKLVLabel(destination)) return {identity.VolumeName, identity.MediaLabel};
    // The disk the system runs from takes no label file: it is known by its own identity.
    if (const std::optional<Volume> drive = DriveOf(destination))
        if (const std::optional<SystemDiskIdentity> own = SystemDiskIdentityOf(*drive))
            return {own->volumeName, own->label};
    return {};
}

QString FileStamp(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return QString();
    return FileStamp(SeenFileOf(path, st));
}

QString FileStamp(const SeenFile& seen) { return QStringLiteral("%1 %2").arg(seen.size).arg(seen.modified); }

QString RemoveFile(const QString& path) {
    const FsoStatus removed = fso::DeleteFile(path);
    if (removed.ok() || !QFileInfo::exists(path)) return QString();
    return removed.description();
}

QString RemoveSourceAsSeen(const QString& source, const SeenFile& seen, const QString& placed) {
    struct stat st {};
    if (!statOf(source, st)) return QString();
    if (!NotWrittenSince(seen, st) && !sameFile(source, placed))
        return QStringLiteral("It changed after it was copied; it was left as it is.");
    return RemoveFile(source);
}

}  // namespace klv::relocation
