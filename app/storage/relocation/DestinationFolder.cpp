/*
 * Reaches places below a destination folder through descriptors held open, so that a later rename
 * does not change where a held place leads. Open finds the deepest existing part, checks its
 * device and makes the rest. find and folder cut a path down to its part below the destination,
 * and below walks that one name at a time with enter. Opened folders are shared between threads in
 * a cache under a mutex. stillAt compares a held folder with what its path names now.
 */
#include "app/storage/relocation/DestinationFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv::relocation {

namespace {

// Folders held open below the destination at most; what a work still uses stays open with it.
constexpr qsizetype kOpenFolders = 64;

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

FsoError notOnTheMedium(const QString& folder) {
    return FsoError(fsoerr::DeviceUnavailable,
                    folder + QStringLiteral(" is no longer on the medium this run began on: it was "
                                            "removed or replaced."));
}

// Opens name in folder as a folder, without following a link.
int openFolderIn(int folder, const QByteArray& name) {
    // O_NOFOLLOW covers only the last part of a path, which is enough because enter passes a
    // single name.
    return ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes name in folder, flushed into it; one that another made meanwhile is as good.
void makeFolderIn(int folder, const QByteArray& name, const QString& path) {
    if (::mkdirat(folder, name.constData(), 0777) != 0) {
        // What exists may be a file or a link; enter finds that out when it opens the name again.
        if (errno == EEXIST) return;
        throwErrno(errno, path);
    }
    // The new entry is recorded in the parent, so the parent is flushed; otherwise a power cut
    // could lose the folder.
    if (::fsync(folder) != 0) throwErrno(errno, path);
}

// The folder at name in folder, made when missing and make; -1 with errno ENOENT when it is
// missing and make is not asked. Checked to be a folder of the file system device.
int enter(int folder, const QString& name, bool make, dev_t device, const QString& path) {
    // ".." is no link, so O_NOFOLLOW would let it lead out of the destination.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FsoError(fsoerr::PathFileAccessError, path + QStringLiteral(": not a folder name"));
    const QByteArray native = QFile::encodeName(name);
    int fd = openFolderIn(folder, native);
    if (fd < 0 && errno == ENOENT && make) {
        makeFolderIn(folder, native, path);
        fd = openFolderIn(folder, native);
    }
    if (fd < 0) {
        // The one failure that is no exception: below turns it into a null pointer and find into
        // nullopt.
        if (errno == ENOENT && !make) return -1;
        // A link opened with these flags may be reported as either error, a file as ENOTDIR.
        if (errno == ELOOP || errno == ENOTDIR)
            throw FsoError(fsoerr::PathFileAccessError,
                           path + QStringLiteral(": a link or a file is there, not a folder"));
        throwErrno(errno, path);
    }
    // Closes the descriptor if a check below throws; release hands it to the caller once all have
    // passed.
    fileio::Fd held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, path);
    // A medium mounted below the destination is another medium.
    if (st.st_dev != device) throw notOnTheMedium(path);
    return held.release();
}

}  // namespace

std::shared_ptr<const DestinationFolder> DestinationFolder::Open(const QString& folder, dev_t device) {
    std::shared_ptr<DestinationFolder> d(new DestinationFolder);
    d->path_ = QDir::cleanPath(folder);
    d->device_ = device;
    // The deepest part that exists, as the user named it; the rest is made below it.
    QString existing = d->path_;
    QStringList missing;
    struct stat st {};
    // Climbs until something exists. With only "/media/usb" there, "/media/usb/A/B" leaves missing
    // as A, B, outermost first. An error other than ENOENT, such as a denied permission, does not
    // count as missing.
    while (::stat(QFile::encodeName(existing).constData(), &st) != 0) {
        if (errno != ENOENT) throwErrno(errno, existing);
        const QString parent = QFileInfo(existing).path();
        // The root is its own parent, so the climb would never end without this stop.
        if (parent == existing) throwErrno(ENOENT, d->path_);
        missing.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    fileio::Fd fd(::open(QFile::encodeName(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throwErrno(errno, existing);
    if (::fstat(fd.get(), &st) != 0) throwErrno(errno, existing);
    // The device is read from the open descriptor, not from the path, and before anything is made,
    // so no folder is created on the wrong medium.
    if (st.st_dev != device) throw notOnTheMedium(existing);
    for (const QString& name : std::as_const(missing)) {
        existing = fso::BuildPath(existing, name);
        // enter is done with the old descriptor by the time reset closes it.
        fd.reset(enter(fd.get(), name, true, device, existing));
    }
    // st still describes the deepest part that existed before; the inode kept must be that of the
    // destination itself.
    if (::fstat(fd.get(), &st) != 0) throwErrno(errno, d->path_);
    d->inode_ = st.st_ino;
    d->root_ = std::make_shared<const fileio::Fd>(fd.release());
    return d;
}

std::shared_ptr<const fileio::Fd> DestinationFolder::below(const QString& relative, bool make) const {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto at = opened_.constFind(relative); at != opened_.cend()) return *at;
    }
    // Not under the lock: another thread's look need not wait for a folder being made.
    fileio::Fd fd;
    // at only borrows a descriptor. fd owns the folders opened on the way and closes each when the
    // next replaces it, while root_ is never closed here.
    int at = root_->get();
    QString reached = path_;
    for (const QString& name : relative.split(QLatin1Char('/'))) {
        reached = fso::BuildPath(reached, name);
        const int next = enter(at, name, make, device_, reached);
        if (next < 0) return nullptr;
        fd.reset(next);
        at = next;
    }
    auto held = std::make_shared<const fileio::Fd>(fd.release());
    const std::lock_guard<std::mutex> lock(mutex_);
    // The cache is emptied as a whole at 64 entries. Two threads may have opened the same folder
    // at once; the later insert replaces the earlier entry, and both descriptors stay usable for
    // their holders.
    if (opened_.size() >= kOpenFolders) opened_.clear();
    opened_.insert(relative, held);
    return held;
}

std::optional<PlaceIn> DestinationFolder::find(const QString& destination, bool make) const {
    const QString clean = QDir::cleanPath(destination);
    // The destination itself is refused as well, since a place needs a name inside a folder.
    if (clean == path_ || !volumes::IsUnder(clean, path_))
        throw FsoError(fsoerr::PathFileAccessError,
                       destination + QStringLiteral(": not below the destination folder ") + path_);
    // Below "/media/usb/Docs" the separator is skipped too, so "/media/usb/Docs/L/a.doc" gives
    // "L/a.doc". A destination of "/" already ends with it.
    const QString relative = clean.mid(path_.endsWith(QLatin1Char('/')) ? path_.size() : path_.size() + 1);
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    PlaceIn place;
    place.name = QFile::encodeName(relative.mid(slash + 1));
    // Only the folder is opened or made. The name is not looked up, so a document that is not
    // there yet still gets its place.
    place.folder = slash < 0 ? root_ : below(relative.left(slash), make);
    if (!place.folder) return std::nullopt;
    return place;
}

std::shared_ptr<const fileio::Fd> DestinationFolder::folder(const QString& folder) const {
    const QString clean = QDir::cleanPath(folder);
    if (clean == path_) return root_;
    if (!volumes::IsUnder(clean, path_))
        throw FsoError(fsoerr::PathFileAccessError,
                       folder + QStringLiteral(": not below the destination folder ") + path_);
    return below(clean.mid(path_.endsWith(QLatin1Char('/')) ? path_.size() : path_.size() + 1), false);
}

QString DestinationFolder::stillAt(const QString& folder) const {
    const QString clean = QDir::cleanPath(folder);
    const QString moved =
        folder + QStringLiteral(
                     " is no longer the folder this run placed documents in: it was moved or "
                     "replaced, or its medium went.");
    std::shared_ptr<const fileio::Fd> held;
    try {
        // A folder still in the cache comes back as the one opened earlier, even if its path now
        // leads elsewhere; that difference is what the comparison below detects.
        held = this->folder(clean);
    } catch (const FsoError&) {
        return moved;
    }
    if (!held) return moved;
    struct stat open {
    }, named{};
    // Inode numbers repeat between file systems, so a folder is the same only when device and
    // inode both agree.
    if (::fstat(held->get(), &open) != 0 || ::stat(QFile::encodeName(clean).constData(), &named) != 0 ||
        open.st_dev != named.st_dev || open.st_ino != named.st_ino)
        return moved;
    return QString();
}

QString DestinationFolder::pathThrough(const PlaceIn& place) {
    // Lets functions that take only a path work through the held descriptor. The path means
    // something in this process alone, and only while the place keeps its folder open.
    return QStringLiteral("/proc/self/fd/%1/").arg(place.fd()) + QFile::decodeName(place.name);
}

bool EntryAt(const PlaceIn& place, struct stat& st) {
    // A link is described as itself, not as its target. False covers every failure, so a caller
    // that must tell a missing entry from another error reads errno at once.
    return ::fstatat(place.fd(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace klv::relocation
