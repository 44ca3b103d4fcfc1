/*
 * Runs file and folder operations on top of Qt and a few POSIX calls and turns their failures into
 * numbered FsoStatus values. The public functions check their preconditions first, so a refusal
 * gets its exact number, and then leave the work to the helpers at the top: whole files are
 * written through a QSaveFile and put in place by commitSaveFile, single entries are renamed by
 * renameNoReplace. Read-only and similar bits go through the one process-wide FileAttributes
 * object that attributes() returns. Operations that carry attributes over read them before the
 * entry changes and set them on the result; after a delete or move, forget() drops what was kept
 * for the old path.
 */
#include "platform/fso/Fso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <atomic>

#include "platform/fso/FileActs.h"

namespace klv {

namespace {

QString describe(int number) {
    switch (number) {
        case fsoerr::FileNotFound:
            return QStringLiteral("File not found");
        case fsoerr::DeviceIOError:
            return QStringLiteral("Device I/O error");
        case fsoerr::FileAlreadyExists:
            return QStringLiteral("File already exists");
        case fsoerr::DiskFull:
            return QStringLiteral("Disk full");
        case fsoerr::DeviceUnavailable:
            return QStringLiteral("Device unavailable");
        case fsoerr::PermissionDenied:
            return QStringLiteral("Permission denied");
        case fsoerr::PathFileAccessError:
            return QStringLiteral("Path/File access error");
        case fsoerr::PathNotFound:
            return QStringLiteral("Path not found");
    }
    // A number outside the list keeps its value in the status and only gets this general text.
    return QStringLiteral("Application-defined or object-defined error");
}

// The error a failed write reports: a full device says so, anything else is an I/O error.
FsoStatus writeError(const QFileDevice& f) {
    return FsoStatus::error(f.error() == QFileDevice::ResourceError ? fsoerr::DiskFull
                                                                    : fsoerr::DeviceIOError);
}

// Puts what was written in place of the target. A save file's commit does not see a failure to
// write out its buffer (a full device): it would put the short file in place of the old one. So
// the buffer is written out first, and a failure there leaves the old file.
FsoStatus commitSaveFile(QSaveFile& f) {
    if (!f.flush()) {
        // The status is taken before cancelWriting, which sets the device's error to a plain write
        // error; read later, a full disk would come out as 57 instead of 61.
        const FsoStatus st = writeError(f);
        f.cancelWriting();
        f.commit();  // closes the device; the cancelled write leaves the old file
        return st;
    }
    if (!f.commit()) return writeError(f);
    return {};
}

// Finds out why an open failed. The folder is looked at first, since a missing folder deserves 76
// rather than the general 75. The path is made absolute because GetParentFolderName("a.txt") is
// empty, and a plain file name would otherwise look as if its folder were missing.
FsoStatus openError(const QString& path, const QFileDevice& f) {
    if (!QFileInfo(fso::GetParentFolderName(QFileInfo(path).absoluteFilePath())).isDir())
        return FsoStatus::error(fsoerr::PathNotFound);
    if (f.error() == QFileDevice::PermissionsError) return FsoStatus::error(fsoerr::PermissionDenied);
    return FsoStatus::error(fsoerr::PathFileAccessError);
}

// The one spelling under which the fake tables store and look up a path: absolute, without "." or
// "..", doubled or trailing slashes. "/a//b/../c/" becomes "/a/c"; only the root keeps its slash.
// Links are not resolved, so two names of one file are two keys.
QString tableKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

SystemFileAttributes g_systemAttributes;
// Null stands for g_systemAttributes. The pointer is not owned, and the atomic covers only the
// swap of the pointer, not the use of the object behind it.
std::atomic<FileAttributes*> g_attributes{nullptr};

// The mode bits only: the "User" flags say what the current user may do, which
// for root is everything.
constexpr QFile::Permissions kWriteBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
// Masked off before a mode is stored, so that what the current user may do does not turn into
// permission bits of the file.
constexpr QFile::Permissions kUserBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// A path into Qt's resources (":/..."), which only QFileInfo can look at.
bool isResource(const QString& path) { return path.startsWith(QLatin1Char(':')); }

// Copies one file through a save file, so the target is replaced only once the
// whole copy is on disk. Keeps the source's modification time, as a copy of a
// document is the same version of it.
FsoStatus copyOneFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return openError(source, in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return openError(target, out);
    QByteArray buf;
    while (!in.atEnd()) {
        // Reads at most 1 MiB (1048576 bytes) at a time, so memory use does not grow with the
        // file.
        buf = in.read(1 << 20);
        if (buf.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return FsoStatus::error(fsoerr::DeviceIOError);
        }
        if (out.write(buf) != buf.size()) {
            // Taken before cancelWriting for the same reason as in commitSaveFile.
            FsoStatus st = writeError(out);
            out.cancelWriting();
            return st;
        }
    }
    if (FsoStatus st = commitSaveFile(out); !st) return st;
    QFile done(target);
    const QDateTime modified = QFileInfo(source).lastModified();
    // ReadWrite with ExistingOnly neither truncates nor creates the file. When the open or the
    // time change fails, the copy still counts as done.
    if (done.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        done.setFileTime(modified, QFileDevice::FileModificationTime);
        done.close();
    }
    // Comes last: a source with mode 0444 would make the target unwritable, and the open that sets
    // the time could then fail.
    QFile::setPermissions(target, QFile::permissions(source) & ~kUserBits);
    return {};
}

// For renames, where a missing entry is the source and so gives 53; FsoErrorFromErrno gives 76 for
// the same ENOENT. Codes not listed, such as EXDEV, end as 75.
FsoStatus errnoStatus(int error) {
    switch (error) {
        case EEXIST:
        case ENOTEMPTY:
            return FsoStatus::error(fsoerr::FileAlreadyExists);
        case ENOENT:
            return FsoStatus::error(fsoerr::FileNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
            return FsoStatus::error(fsoerr::PermissionDenied);
        case ENOSPC:
        case EDQUOT:
            return FsoStatus::error(fsoerr::DiskFull);
        case EIO:
            return FsoStatus::error(fsoerr::DeviceIOError);
    }
    return FsoStatus::error(fsoerr::PathFileAccessError);
}

// One rename that never replaces the target, with the fallback of FileActs; errno tells a failure.
bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    // RenameNoReplaceAt hands back the error code, 0 for success. It is put into errno, so callers
    // have to read errno before any other call can change it.
    errno = fso::RenameNoReplaceAt(AT_FDCWD, QFile::decodeName(from), AT_FDCWD, QFile::decodeName(to));
    return errno == 0;
}

// Copies depth first and stops at the first failure, leaving what was copied so far; MoveFile
// clears that away. A link to a folder is not descended into, so a link pointing back up the tree
// cannot make the recursion endless.
FsoStatus copyFolderTree(const QString& source, const QString& target) {
    if (!QDir().mkpath(target)) return FsoStatus::error(fsoerr::PathNotFound);
    QDir dir(source);
    // Hidden and System add dot files and special entries to the listing. Without them they would
    // be missing from the copy, and MoveFile would then delete the only ones with the source.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        const QString to = fso::BuildPath(target, e.fileName());
        FsoStatus st =
            e.isDir() && !e.isSymLink() ? copyFolderTree(e.filePath(), to) : copyOneFile(e.filePath(), to);
        if (!st) return st;
    }
    return {};
}

}  // namespace

FsoStatus FsoStatus::error(int number) { return FsoStatus(number, describe(number)); }

void FsoStatus::check() const {
    if (!ok()) throw FsoError(number_, description_);
}

FileAttributes::~FileAttributes() = default;
// Nothing to drop by default: the real attributes live in the file system and go with the entry.
// Only a table kept beside it has to override this.
void FileAttributes::forget(const QString&) {}

bool FileAttributes::writable(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    // A file system mounted read-only refuses every write, also root's, whatever the mode bits say.
    struct statvfs vfs {};
    if (::statvfs(native.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
    // AT_EACCESS asks for the effective user, the one the kernel checks on a real write, where
    // plain access() would ask for the real user. A missing entry fails here and so gives false.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0;
}

// Follows links, so a link reports its target's type and mode, but Hidden comes from the name in
// the path. A folder ".cache" with mode 0555 gives 16 + 1 + 2 = 19.
int SystemFileAttributes::get(const QString& path) {
    const QFileInfo fi(path);
    int a = attr::Normal;
    struct stat st {};
    if (isResource(path)) {
        if (!fi.exists()) return -1;
        if (fi.isDir()) a |= attr::Directory;
        if (!(fi.permissions() & kWriteBits)) a |= attr::ReadOnly;
    } else {
        // One stat: QFileInfo would ask again for each answer, and the system again for the
        // user's permissions, which the attributes do not need.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
        if (S_ISDIR(st.st_mode)) a |= attr::Directory;
        if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= attr::ReadOnly;
    }
    const QString name = fi.fileName();
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        a |= attr::Hidden;
    return a;
}

// Only ReadOnly has an effect. Setting it turns mode 0664 into 0444; clearing it turns 0444 into
// 0644, as the group and other write bits are not remembered. When the mode already agrees,
// nothing is changed and the call succeeds, even where this user could not change the mode.
bool SystemFileAttributes::set(const QString& path, int attributes) {
    QFileInfo fi(path);
    if (!fi.exists()) return false;
    const QFile::Permissions perms = fi.permissions() & ~kUserBits;
    if (attributes & attr::ReadOnly) {
        if (perms & kWriteBits) return QFile::setPermissions(path, perms & ~kWriteBits);
        return true;
    }
    if (!(perms & kWriteBits)) return QFile::setPermissions(path, perms | QFile::WriteOwner);
    return true;
}

void FakeFileAttributes::setAttributes(const QString& path, int attributes) {
    // The mask keeps Directory out of the table: 17 is stored as 1, and get() adds 16 again when
    // the entry really is a folder. The path need not exist yet.
    table_.insert(tableKey(path), attributes & attr::Settable);
}

void FakeFileAttributes::clear(const QString& path) { table_.remove(tableKey(path)); }

void FakeFileAttributes::setUnwritable(const QString& place, bool unwritable) {
    if (unwritable)
        unwritable_.insert(tableKey(place));
    else
        unwritable_.remove(tableKey(place));
}

bool FakeFileAttributes::writable(const QString& path) {
    const QString key = tableKey(path);
    for (const QString& place : unwritable_) {
        // The slash is added so that only whole path parts match: "/mnt/ro" covers "/mnt/ro/a" but
        // not "/mnt/rock". The root already ends in one, and "//" would match nothing.
        if (key == place ||
            key.startsWith(place.endsWith(QLatin1Char('/')) ? place : place + QLatin1Char('/')))
            return false;
    }
    return FileAttributes::writable(path);
}

int FakeFileAttributes::get(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return -1;
    const int dir = fi.isDir() ? attr::Directory : 0;
    auto it = table_.constFind(tableKey(path));
    if (it != table_.constEnd()) return *it | dir;
    return (SystemFileAttributes().get(path) & ~attr::ReadOnly) | dir;
}

// Changes the table only; the mode bits on disk stay as they are.
bool FakeFileAttributes::set(const QString& path, int attributes) {
    if (!QFileInfo::exists(path)) return false;
    setAttributes(path, attributes);
    return true;
}

void FakeFileAttributes::forget(const QString& path) {
    const QString key = tableKey(path);
    // With the slash, forgetting "/a/b" also drops "/a/b/c" but keeps "/a/bc".
    const QString under = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    for (auto it = table_.begin(); it != table_.end();) {
        if (it.key() == key || it.key().startsWith(under))
            it = table_.erase(it);
        else
            ++it;
    }
}

// Joins the system's text and the path, so ENOSPC on "/d/x" gives 61 with a text like "No space
// left on device: /d/x". EFBIG, a file over the size limit, counts as a full disk too.
FsoError FsoErrorFromErrno(int error, const QString& path) {
    const int number = error == ENOSPC || error == EFBIG || error == EDQUOT  ? fsoerr::DiskFull
                       : error == EACCES || error == EPERM || error == EROFS ? fsoerr::PermissionDenied
                       : error == ENOENT                                     ? fsoerr::PathNotFound
                       : error == ENODEV || error == ENXIO                   ? fsoerr::DeviceUnavailable
                                                                             : fsoerr::DeviceIOError;
    return FsoError(number, QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path);
}

namespace fso {

// Hands out a reference, so an installed object has to outlive every operation that may still be
// using it.
FileAttributes& attributes() {
    FileAttributes* a = g_attributes.load();
    return a ? *a : g_systemAttributes;
}

// The returned pointer lets ScopedAttributes guards nest: a guard puts back what it found, so
// guards have to end in the reverse order of their start. Null as the previous one restores the
// real attributes.
FileAttributes* installAttributes(FileAttributes* a) { return g_attributes.exchange(a); }

// Follows links, so a dangling link does not exist here. Whatever is not a folder counts as a
// file, devices and pipes included.
bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    if (isResource(path)) {
        const QFileInfo fi(path);
        return fi.exists() && !fi.isDir();
    }
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The checks run from the source to the target, and nothing is written before they have passed. A
// folder as target means "into it": "/a/x.txt" to "/b" becomes "/b/x.txt".
FsoStatus CopyFile(const QString& source, const QString& target, bool overwrite) {
    if (!FileExists(source)) return FsoStatus::error(fsoerr::FileNotFound);
    QString to = target;
    if (FolderExists(to)) to = BuildPath(to, GetFileName(source));
    if (!FolderExists(GetParentFolderName(QFileInfo(to).absoluteFilePath())))
        return FsoStatus::error(fsoerr::PathNotFound);
    if (QFileInfo::exists(to)) {
        // The name may belong to a folder even after the file name was added, as when "/b/x.txt"
        // is itself a folder.
        if (QFileInfo(to).isDir()) return FsoStatus::error(fsoerr::PermissionDenied);
        // Canonical paths have links resolved, so a file is not copied onto itself under another
        // name. This comes before the overwrite check, so the answer is 70 with or without
        // overwrite.
        if (QFileInfo(to).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
            return FsoStatus::error(fsoerr::PermissionDenied);
        if (!overwrite) return FsoStatus::error(fsoerr::FileAlreadyExists);
        if (IsReadOnly(to)) return FsoStatus::error(fsoerr::PermissionDenied);
    }
    const int sourceAttributes = attributes().get(source);
    FsoStatus st = copyOneFile(source, to);
    // The -1 of a missing entry must not reach the mask: -1 & 39 is 39, which would set every
    // settable bit. The result is ignored, as the copy itself is complete.
    if (st && sourceAttributes >= 0) attributes().set(to, sourceAttributes & attr::Settable);
    return st;
}

// Force needs no change of mode first, because removing a file takes write permission on its
// folder, not on the file. Attributes are forgotten only once the file is gone.
FsoStatus DeleteFile(const QString& path, bool force) {
    if (!FileExists(path)) return FsoStatus::error(fsoerr::FileNotFound);
    if (!force && IsReadOnly(path)) return FsoStatus::error(fsoerr::PermissionDenied);
    if (!QFile::remove(path)) return FsoStatus::error(fsoerr::PermissionDenied);
    attributes().forget(path);
    return {};
}

FsoStatus DeleteFolder(const QString& path, bool force) {
    if (!FolderExists(path)) return FsoStatus::error(fsoerr::PathNotFound);
    if (!force) {
        // Refuse before anything is gone rather than stop half-way.
        if (IsReadOnly(path)) return FsoStatus::error(fsoerr::PermissionDenied);
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (IsReadOnly(it.next())) return FsoStatus::error(fsoerr::PermissionDenied);
        }
    }
    if (!QDir(path).removeRecursively()) return FsoStatus::error(fsoerr::PermissionDenied);
    attributes().forget(path);
    return {};
}

// Tries a rename first and copies only when that cannot work. The attributes are read at the start
// because the source is gone by the time they are set on the target.
FsoStatus MoveFile(const QString& source, const QString& target) {
    QFileInfo src(source);
    if (source.isEmpty() || !src.exists()) return FsoStatus::error(fsoerr::FileNotFound);
    if (QFileInfo::exists(target)) return FsoStatus::error(fsoerr::FileAlreadyExists);
    if (!FolderExists(GetParentFolderName(QFileInfo(target).absoluteFilePath())))
        return FsoStatus::error(fsoerr::PathNotFound);
    const int a = attributes().get(source);
    if (src.isDir()) {
        if (!QDir().rename(source, target)) {
            // Another file system: copy the tree, and remove the source only when that worked.
            FsoStatus st = copyFolderTree(source, target);
            if (!st) {
                // Removes the partial copy, so the untouched source stays the only one.
                QDir(target).removeRecursively();
                return st;
            }
            if (!QDir(source).removeRecursively()) return FsoStatus::error(fsoerr::PermissionDenied);
        }
    } else if (!renameNoReplace(QFile::encodeName(source), QFile::encodeName(target))) {
        // EXDEV is the one failure that a copy can get round; the others are reported with the
        // source still in place.
        if (errno != EXDEV) return errnoStatus(errno);
        // Another file system: the source goes only once its whole copy is in place.
        if (FsoStatus st = CopyFile(source, target, false); !st) return st;
        // Forced, because a read-only source would otherwise be refused here and the file would be
        // left in both places.
        if (FsoStatus st = DeleteFile(source, true); !st) return st;
    }
    attributes().forget(source);
    if (a >= 0) attributes().set(target, a & attr::Settable);
    return {};
}

FsoStatus RenameEntry(const QString& source, const QString& target) {
    if (source.isEmpty() || target.isEmpty()) return FsoStatus::error(fsoerr::FileNotFound);
    const int a = attributes().get(source);
    // Across file systems the rename fails with EXDEV, which is reported as 75.
    if (!renameNoReplace(QFile::encodeName(source), QFile::encodeName(target))) return errnoStatus(errno);
    attributes().forget(source);
    if (a >= 0) attributes().set(target, a & attr::Settable);
    return {};
}

FsoStatus CreateFolder(const QString& path) {
    if (path.isEmpty()) return FsoStatus::error(fsoerr::PathNotFound);
    QFileInfo fi(path);
    // Asked before exists(), so that 58 is left for entries that are not folders.
    if (fi.isDir()) return {};
    if (fi.exists()) return FsoStatus::error(fsoerr::FileAlreadyExists);
    if (!QDir().mkpath(path)) return FsoStatus::error(fsoerr::PathNotFound);
    return {};
}

int GetAttributes(const QString& path) { return path.isEmpty() ? -1 : attributes().get(path); }

FsoStatus SetAttributes(const QString& path, int a) {
    // Checked on its own because set() answers false both for a missing entry and for a refused
    // change; after this, false can be reported as 70.
    if (!QFileInfo::exists(path)) return FsoStatus::error(fsoerr::FileNotFound);
    if (!attributes().set(path, a & attr::Settable)) return FsoStatus::error(fsoerr::PermissionDenied);
    return {};
}

bool IsReadOnly(const QString& path) {
    const int a = GetAttributes(path);
    // The sign test is needed because -1 has every bit set and a missing entry would look
    // read-only. WriteTextFile and AppendTextLine rely on the false to create new files.
    return a >= 0 && (a & attr::ReadOnly);
}

bool IsWritable(const QString& path) { return !path.isEmpty() && attributes().writable(path); }

QDateTime DateCreated(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return {};
    QDateTime t = fi.birthTime();
    return t.isValid() ? t : fi.metadataChangeTime();
}

QDateTime DateLastModified(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() ? fi.lastModified() : QDateTime();
}

QDateTime DateLastAccessed(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() ? fi.lastRead() : QDateTime();
}

// For a folder, adds up the files at every depth: 100 bytes in it and 50 in a subfolder give 150.
// An empty folder gives 0, a missing one -1. Linked folders are not entered.
qint64 FileSize(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return -1;
    if (!fi.isDir()) return fi.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString GetTempName() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = QStringLiteral("rad");
    // The array has 36 characters and a closing null; sizeof minus 1 leaves the null out, and
    // bounded() stops below its argument, so the index runs from 0 to 35.
    for (int i = 0; i < 5; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))]);
    return name + QStringLiteral(".tmp");
}

// Returns the same folder on each call while it stays usable, such as "/tmp/klv-1000" for user
// 1000, and an empty string when no folder can be had. lstat is used because stat would follow a
// link and describe its target.
QString PrivateTempFolder() {
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    const uid_t uid = ::getuid();
    const QString path = base + QStringLiteral("/klv-") + QString::number(uid);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        // EEXIST means another process made the entry since the first lstat. The second lstat then
        // looks at whatever is there, and it goes through the same checks below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return QString();
        if (::lstat(native.constData(), &st) != 0) return QString();
    }
    // Another user's folder, or a link planted in its place, is never used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid) {
        static QString fallback;
        // Kept for the life of the process so that later calls share one folder; a new one is made
        // when it has been deleted meanwhile.
        if (fallback.isEmpty() || !QFileInfo(fallback).isDir()) {
            QByteArray templ = native + "-XXXXXX";
            // mkdtemp writes the chosen letters over the X's in templ and creates the folder with
            // mode 0700.
            if (!::mkdtemp(templ.data())) return QString();
            fallback = QFile::decodeName(templ);
        }
        return fallback;
    }
    if ((st.st_mode & 0777) != 0700) ::chmod(native.constData(), 0700);
    return path;
}

QString CreateTempFile(const QString& prefix, const QString& suffix) {
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) return QString();
    QTemporaryFile f(BuildPath(folder, prefix + QStringLiteral("XXXXXX") + suffix));
    // The file has to outlive f, so deleting it is up to the caller. The six X's in the name are
    // what QTemporaryFile replaces to make it unique.
    f.setAutoRemove(false);
    if (!f.open()) return QString();
    return f.fileName();
}

// The text is set only on success. A null pointer is allowed and makes this a test of whether the
// file can be read. Invalid UTF-8 is no error: it decodes to replacement characters.
FsoStatus ReadTextFile(const QString& path, QString* text) {
    if (!FileExists(path)) return FsoStatus::error(fsoerr::FileNotFound);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return openError(path, f);
    const QByteArray bytes = f.readAll();
    // readAll returns what it got before a failure, so only the error state tells a short result
    // from a whole file.
    if (f.error() != QFileDevice::NoError) return FsoStatus::error(fsoerr::DeviceIOError);
    QStringDecoder decode(QStringDecoder::Utf8);
    if (text) *text = decode(bytes);
    return {};
}

FsoStatus WriteTextFile(const QString& path, const QString& text) {
    if (FolderExists(path)) return FsoStatus::error(fsoerr::PermissionDenied);
    // Asks the attribute interface, because an installed table may call a file read-only while its
    // mode bits allow the write.
    if (IsReadOnly(path)) return FsoStatus::error(fsoerr::PermissionDenied);
    QSaveFile f(path);
    return WriteTextFile(f, text);
}

// An open device is used as it stands, a closed one is opened here. On success and on a failed
// write alike the file ends up closed.
FsoStatus WriteTextFile(QSaveFile& f, const QString& text) {
    if (!f.isOpen() && !f.open(QIODevice::WriteOnly)) return openError(f.fileName(), f);
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        FsoStatus st = writeError(f);
        f.cancelWriting();
        f.commit();  // closes the device; the cancelled write leaves the old file
        return st;
    }
    return commitSaveFile(f);
}

// Writes at the end of the existing file instead of replacing it, so the cost does not grow with
// the file's length.
FsoStatus AppendTextLine(const QString& path, const QString& line) {
    if (IsReadOnly(path)) return FsoStatus::error(fsoerr::PermissionDenied);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return openError(path, f);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // The write only fills QFile's buffer; a full disk shows when it is flushed.
    if (f.write(bytes) != bytes.size() || !f.flush()) return writeError(f);
    return {};
}

namespace {
// Stops at one character, so "/a/b//" becomes "/a/b" while "///" stays the root "/".
QString withoutTrailingSeparators(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}
}  // namespace

QString GetParentFolderName(const QString& path) {
    const QString p = withoutTrailingSeparators(path);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || p == QLatin1String("/")) return QString();
    // left(0) would be empty, which means "no parent"; the parent of "/a" is the root.
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

QString GetFileName(const QString& path) {
    const QString p = withoutTrailingSeparators(path);
    if (p == QLatin1String("/")) return QString();
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString GetBaseName(const QString& path) {
    const QString name = GetFileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden name, not an extension: ".profile" is all base name, and
    // GetExtensionName gives "" for it by the same test.
    return dot > 0 ? name.left(dot) : name;
}

QString GetExtensionName(const QString& path) {
    const QString name = GetFileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString BuildPath(const QString& folder, const QString& name) {
    // No slash is added to an empty folder, which would turn a relative name into one under the
    // root.
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString WithTrailingSeparator(const QString& path) {
    // An empty path stays empty, as "/" would make it the root.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

}  // namespace fso
}  // namespace klv
