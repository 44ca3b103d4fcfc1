#include "app/storage/relocation/RelocationFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <utility>
#include <vector>

#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyBytes.h"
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
#include "platform/fso/FileActs.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv::relocation {

namespace {

constexpr std::size_t kChunk = 1 << 20;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool statOf(const QString& path, struct stat& st) { return ::stat(native(path).constData(), &st) == 0; }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

// Equal bytes: an earlier run's complete copy, left when the run was killed before its records.
// The file at the destination is read through the folder held open, never through a link.
bool sameContent(const QString& a, const PlaceIn& b, const struct stat& there) {
    QFile fa(a);
    const int fd =
        ::openat(b.fd(), b.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    QFile fb;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != there.st_dev || st.st_ino != there.st_ino ||
        !fb.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    if (!fa.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        if (ca.isEmpty() || ca != fb.read(kChunk)) return false;
        NoteReadProgress(ca.size());
    }
    return true;
}

// Whether the file at place holds the document found (st): another name of it (a link left by an
// earlier run) or a regular file of equal bytes.
bool holds(const PlaceIn& place, const QString& found, const struct stat& st) {
    struct stat there {};
    if (!EntryAt(place, there) || !S_ISREG(there.st_mode)) return false;
    if (there.st_dev == st.st_dev && there.st_ino == st.st_ino) return true;
    return there.st_size == st.st_size && sameContent(found, place, there);
}

// The name of a file in the destination's folder, and what it is now: the stored file of plain
// (under any of its names) as it lies there, and what was seen of the plain name itself.
struct There {
    QString there;
    PlaceIn place;  // of there
    SeenFile seen;  // the file at plain itself, links followed
};
There thereAt(const PlaceIn& plain, const QString& plainPath) {
    There t;
    const QString folder = fso::GetParentFolderName(plainPath);
    for (const QString& candidate : StoredFileNaming::Candidates(plainPath)) {
        PlaceIn at{plain.folder, QFile::encodeName(fso::GetFileName(candidate))};
        struct stat st {};
        // A folder of that name is no file there, as a look by name would have it.
        if (::fstatat(at.fd(), at.name.constData(), &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
        t.there = fso::BuildPath(folder, fso::GetFileName(candidate));
        t.place = at;
        break;
    }
    // Settled, as every look that an act is judged against: a save right after it moves its times.
    struct stat st {};
    qint64 lookedAt = 0;
    if (fso::SettledLookAt(plain.fd(), QFile::decodeName(plain.name), false, st, lookedAt))
        t.seen = SeenFileOf(plainPath, st, lookedAt);
    return t;
}

// Renames the temporary to the place, over what lies there only when replace, and then only while
// it is still the file seen there, unchanged: a document saved there since it was looked at stays.
// Either way in one step with its judgement (fso's acts), never replacing anything otherwise.
void putInPlace(const PlaceIn& place, const QByteArray& temporary, const QString& destination, bool replace,
                const SeenFile& replaced) {
    const auto dropTemporary = [&] { ::unlinkat(place.fd(), temporary.constData(), 0); };
    // Nothing judged: the place must be free.
    const fso::JudgedFile judged = replace && replaced.seen() ? JudgedAs(replaced) : fso::JudgedFile();
    fso::ActResult put;
    try {
        put = fso::ReplaceIfUnchangedAt(place.fd(), QFile::decodeName(temporary),
                                        QFile::decodeName(place.name), judged);
    } catch (...) {
        dropTemporary();
        throw;
    }
    if (put.done()) return;
    // The copy stays under its temporary name when it did not take the place.
    dropTemporary();
    switch (put.outcome) {
        case fso::Acted::GivenUp:
            throw FsoError(fsoerr::DeviceIOError, destination);
        case fso::Acted::Taken:
            throwErrno(EEXIST, destination);
        default: {
            const QString keptAs = put.keptAs.isEmpty()
                                       ? QString()
                                       : fso::BuildPath(fso::GetParentFolderName(destination), put.keptAs);
            throw FsoError(fsoerr::PathFileAccessError, ChangedAfterComparison(destination, keptAs));
        }
    }
}

// The open file fd under a new name. /proc's link to a descriptor, followed, is the file opened
// whatever lies at its path now; AT_EMPTY_PATH would need a privilege.
int linkFrom(int fd, const PlaceIn& to) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), to.fd(), to.name.constData(), AT_SYMLINK_FOLLOW);
}

// A second name, on the same file system, for the file judged (open as fd). False when there is
// none to be had (another file system, one without links, linking refused); nothing is left
// behind then. None is made once the placing was given up.
bool linkInto(int fd, const PlaceAsked& a, const PlaceIn& place, const QByteArray& temporary,
              const std::function<bool()>& givenUp) {
    if (givenUp()) throw FsoError(fsoerr::DeviceIOError, a.destination);
    // A free name takes the link at once; a file there is replaced by a rename, when it may be.
    if (linkFrom(fd, place) == 0) return true;
    if (const int error = errno; error != EEXIST) return false;
    if (!a.replace) throwErrno(EEXIST, a.destination);
    if (linkFrom(fd, {place.folder, temporary}) != 0) return false;
    if (givenUp()) {
        ::unlinkat(place.fd(), temporary.constData(), 0);
        throw FsoError(fsoerr::DeviceIOError, a.destination);
    }
    putInPlace(place, temporary, a.destination, true, a.replaced);
    return true;
}

// A copy of the document's bytes under the temporary name, read from the descriptor that was
// judged (st), renamed into place once it holds as many bytes as the source and is on the medium.
// The copy's identity is what was placed.
void copyPlain(const PlaceAsked& a, const PlaceIn& place, const QByteArray& tmp, int in,
               const struct stat& st, const std::function<bool()>& givenUp, Placing& placing) {
    fileio::Fd out(
        ::openat(place.fd(), tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) throwErrno(errno, a.destination);
    try {
        // The bytes copied, by which the old file is known when its times cannot tell (saved within
        // its file system's time step of the look): summed only then, as the removal judges it.
        const bool sum =
            fso::MayHaveChangedUnseen(JudgedAs(a.seen), fso::TimeStepOf(in, st), fso::ClockNow());
        uLong crc = ::crc32_z(0L, Z_NULL, 0);
        CopyChunks chunks{.copied = a.chunkCopied};
        if (sum)
            chunks.bytes = [&](const char* data, std::size_t n) {
                crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(data), z_size_t(n));
            };
        const qint64 copied = CopyFileBytes(in, out.get(), a.found, a.destination, chunks);
        struct stat written {};
        if (::fstat(out.get(), &written) != 0) throwErrno(errno, a.destination);
        if (copied != st.st_size || written.st_size != st.st_size)
            throw FsoError(fsoerr::DeviceIOError, QStringLiteral("The copy is incomplete: ") + a.destination);
        placing.device = written.st_dev;
        placing.inode = written.st_ino;
        placing.summed = sum;
        placing.checksum = quint32(crc);
        ::fchmod(out.get(), st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        if (const int error = CurrentDocumentFileCalls().flush(out.get(), a.temporary, a.destination))
            throwErrno(error, a.destination);
        if (::close(out.release()) != 0) throwErrno(errno, a.destination);
        // A copy whose caller has gone no longer counts: it never takes the destination's place.
        if (givenUp()) throw FsoError(fsoerr::DeviceIOError, a.destination);
    } catch (...) {
        ::unlinkat(place.fd(), tmp.constData(), 0);
        throw;
    }
    putInPlace(place, tmp, a.destination, a.replace, a.replaced);
}

// The document's layers undone on the way into the temporary, which reaches the medium before
// it is renamed into place. The layer components read by name: theirs leads, from the user's own
// folder, to the descriptor judged (in), so a file put at the document's name meanwhile is not
// read; and they write through the folder held open, so the copy lands on no other medium.
void copyLayered(const PlaceAsked& a, const PlaceIn& place, const QByteArray& tmp, int in,
                 const std::function<bool()>& givenUp, Placing& placing) {
    QString key = a.key;
    const PlaceIn temporary{place.folder, tmp};
    const QString through = DestinationFolder::pathThrough(temporary);
    try {
        ScratchFolder via;
        if (via.path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
        const QString judged = via.filePath(fso::GetFileName(a.found));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(in);
        if (::symlink(self.constData(), native(judged).constData()) != 0) throwErrno(errno, a.found);
        try {
            try {
                CopyStoredFile(StoredFileNaming::WithoutLayers(judged), through, false, false, key);
            } catch (...) {
                // The user knows the document, not the link to it.
                RethrowNamingFile(judged, a.found);
            }
        } catch (...) {
            // Nor the temporary's way through the folder held open.
            RethrowNamingFile(through, a.destination);
        }
        struct stat written {};
        if (!EntryAt(temporary, written) || !S_ISREG(written.st_mode))
            throw FsoError(fsoerr::DeviceIOError, a.found + QStringLiteral(": it could not be read."));
        placing.device = written.st_dev;
        placing.inode = written.st_ino;
        fileio::Fd fd(::openat(place.fd(), tmp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || ::fdatasync(fd.get()) != 0) throwErrno(errno, a.destination);
        if (givenUp()) throw FsoError(fsoerr::DeviceIOError, a.destination);
    } catch (...) {
        ::unlinkat(place.fd(), tmp.constData(), 0);
        throw;
    }
    putInPlace(place, tmp, a.destination, a.replace, a.replaced);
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
    qint64 lookedAt = 0;
    if (!look.whyNot.isEmpty() || !fso::SettledLook(look.found, false, st, lookedAt)) return look;
    look.seen = SeenFileOf(look.found, st, lookedAt);
    look.plain = StoredFileNaming::Layers(look.found).isEmpty();
    look.destDev = a.dest->device();
    // What lies at the destination, looked at in the folder held open: nothing while its folder
    // is not there.
    const std::optional<PlaceIn> place = a.dest->find(a.destination);
    There there;
    if (place) there = thereAt(*place, a.destination);
    look.there = there.there;
    look.destCanonical = a.destCanonical;
    if (!a.flat && look.destCanonical.isEmpty())
        look.destCanonical = QFileInfo(a.destPath).canonicalFilePath();
    const QString foundCanonical = QFileInfo(look.found).canonicalFilePath();
    const bool below =
        !a.flat && !look.destCanonical.isEmpty() && volumes::IsUnder(foundCanonical, look.destCanonical);
    // The document is its own destination: the same entry, in the same folder under the same name.
    const auto itself = [&] {
        struct stat entry {
        }, folder{}, parent{};
        return !look.there.isEmpty() && fso::GetFileName(look.there) == fso::GetFileName(look.found) &&
               ::fstatat(there.place.fd(), there.place.name.constData(), &entry, 0) == 0 &&
               entry.st_dev == st.st_dev && entry.st_ino == st.st_ino &&
               ::fstat(there.place.fd(), &folder) == 0 &&
               statOf(fso::GetParentFolderName(look.found), parent) && folder.st_dev == parent.st_dev &&
               folder.st_ino == parent.st_ino;
    };
    look.alreadyThere = below || itself();
    if (look.alreadyThere) return look;
    look.thereIsCatalogue = a.catalogue->contains(a.destination);
    if (!look.there.isEmpty()) {
        look.thereSeen = there.seen;
        look.thereHoldsIt = look.there == a.destination && look.plain && holds(there.place, look.found, st);
        look.thereReadOnly = fso::IsReadOnly(look.there);
    }
    look.readOnly = fso::IsReadOnly(look.found);
    look.sourceFolderWritable =
        a.sourceFolderKnownWritable || fso::IsWritable(fso::GetParentFolderName(look.found));
    return look;
}

CandidateLook LookAtCandidate(const QString& candidate, const QString& found,
                              const std::shared_ptr<const CatalogueFiles>& catalogue,
                              const std::shared_ptr<const DestinationFolder>& dest) {
    CandidateLook look;
    look.catalogue = catalogue->contains(candidate);
    const std::optional<PlaceIn> place = dest->find(candidate);
    if (!place) return look;
    const There there = thereAt(*place, candidate);
    look.there = there.there;
    if (!look.there.isEmpty()) {
        look.seen = there.seen;
        struct stat st {};
        look.holdsIt = look.there == candidate && statOf(found, st) && holds(there.place, found, st);
        look.readOnly = fso::IsReadOnly(look.there);
    }
    return look;
}

bool DriveReady(const QString& folder) { return DriveStateOf(folder) == DriveState::Ready; }

Placing PlaceDocument(const PlaceAsked& a, const std::function<bool()>& givenUp) {
    Placing placing;
    struct stat st {};
    // Still the file that was judged, right before it is linked or copied.
    if (!statOf(a.found, st) || !NotWrittenSince(a.seen, st)) return placing;
    // The link and the copies are all made from the descriptor judged, so a file put at its name
    // meanwhile is none of them. Opened without waiting, and only a regular file: a FIFO put in
    // its place would hold the run for ever.
    fileio::Fd in(OpenDocumentForReading(a.found, st));
    if (!NotWrittenSince(a.seen, st)) return placing;
    // Its folder is reached, and made, through the destination held open.
    const PlaceIn place = a.dest->place(a.destination);
    const QByteArray temporary = native(fso::GetFileName(a.temporary));
    if (!StoredFileNaming::Layers(a.found).isEmpty()) {
        copyLayered(a, place, temporary, in.get(), givenUp, placing);
    } else if (linkInto(in.get(), a, place, temporary, givenUp)) {
        placing.device = st.st_dev;
        placing.inode = st.st_ino;
    } else {
        copyPlain(a, place, temporary, in.get(), st, givenUp, placing);
    }
    placing.placed = true;
    return placing;
}

QString TakeAway(const DestinationFolder& dest, const QString& destination, const Placing& placed) {
    if (!placed.placed) return QString();
    std::optional<PlaceIn> place;
    try {
        place = dest.find(destination);
    } catch (const FsoError& e) {
        return e.description();
    }
    struct stat st {};
    if (!place || !EntryAt(*place, st) || st.st_dev != placed.device || st.st_ino != placed.inode)
        return QString();
    if (::unlinkat(place->fd(), place->name.constData(), 0) != 0 && errno != ENOENT)
        return FsoErrorFromErrno(errno, destination).description();
    return QString();
}

void RemoveTemporary(const DestinationFolder& dest, const QString& temporary) {
    if (const std::optional<PlaceIn> place = dest.find(temporary))
        ::unlinkat(place->fd(), place->name.constData(), 0);
}

FoldersFlushed FlushFolders(const DestinationFolder& dest, const QStringList& folders,
                            const std::function<int(const QString&)>& flush) {
    FoldersFlushed out;
    for (const QString& folder : folders) {
        int error = 0;
        if (flush) {
            error = flush(folder);
        } else {
            // The folder as it is held open: its entries reach the medium it lies on.
            try {
                const std::shared_ptr<const fileio::Fd> in = dest.folder(folder);
                if (!in || ::fsync(in->get()) != 0) error = in ? errno : ENOENT;
            } catch (const FsoError&) {
                error = ENOENT;
            }
        }
        if (error == 0) out.moved = dest.stillAt(folder);
        if (error != 0 || !out.moved.isEmpty()) {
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

namespace {

// Whether the file read through fd from its start holds the bytes summed.
bool holdsBytes(int fd, qint64 size, quint32 checksum) {
    std::vector<char> buffer(kChunk);
    uLong crc = ::crc32_z(0L, Z_NULL, 0);
    qint64 read = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // What cannot be read is not known to be the same.
        if (n < 0) return false;
        if (n == 0) break;
        crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), z_size_t(n));
        read += n;
    }
    return read == size && quint32(crc) == checksum;
}

}  // namespace

QString RemoveSourceAsSeen(const QString& source, const SeenFile& seen, const Placing& placed) {
    struct stat st {};
    if (::lstat(native(source).constData(), &st) != 0) return QString();
    // A link to the document: only the link goes, the file it leads to stays as it is.
    if (S_ISLNK(st.st_mode)) return RemoveFile(source);
    if (fso::IsReadOnly(source)) return FsoStatus::error(fsoerr::PermissionDenied).description();
    fso::JudgedFile judged;
    if (placed.placed && st.st_dev == placed.device && st.st_ino == placed.inode) {
        // Another name of the file placed: whatever was saved into it is at the destination too, so
        // it goes while it is that file, and is not being written as it goes.
        judged = fso::JudgedOf(st, 0);
        judged.changed = 0;
        judged.sameBytes = [](int) { return true; };
    } else {
        // The file looked at and copied, neither written nor changed since (a tool that puts the
        // modification time back moves the change time); where the times cannot tell, the bytes
        // copied decide.
        judged = JudgedAs(seen);
        if (placed.summed)
            judged.sameBytes = [size = seen.size, sum = placed.checksum](int fd) {
                return holdsBytes(fd, size, sum);
            };
    }
    try {
        const fso::ActResult removed = fso::RemoveIfUnchanged(source, judged);
        switch (removed.outcome) {
            case fso::Acted::Done:
            case fso::Acted::Gone:
                return QString();
            case fso::Acted::GivenUp:
                return QStringLiteral("Its removal was given up; it was left as it is.");
            default:
                break;
        }
        if (!removed.keptAs.isEmpty())
            return QStringLiteral("It changed after it was copied; it was kept as ") + removed.keptAs +
                   QStringLiteral(", as a new file took its name.");
        return QStringLiteral("It changed after it was copied; it was left as it is.");
    } catch (const NumberedError& e) {
        return e.description();
    }
}

QString RemoveLeftOver(const QString& path, const QString& stamp) {
    struct stat st {};
    qint64 lookedAt = 0;
    if (!fso::SettledLook(path, true, st, lookedAt) || !S_ISREG(st.st_mode) ||
        FileStamp(SeenFileOf(path, st)) != stamp)
        return QString();
    if (fso::IsReadOnly(path)) return FsoStatus::error(fsoerr::PermissionDenied).description();
    try {
        // Changed since this look: someone's work, left as it is.
        (void)fso::RemoveIfUnchanged(path, fso::JudgedOf(st, lookedAt));
        return QString();
    } catch (const NumberedError& e) {
        return e.description();
    }
}

}  // namespace klv::relocation
