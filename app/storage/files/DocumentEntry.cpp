/*
 * Judges by stat and open whether a path leads to a regular file, and opens it when it does. The
 * checks return a reason as text, empty when they find none, and OpenDocumentForReading throws
 * such a reason as an FsoError with the path in front. The type checks share kindOf, and a name
 * that cannot be found gets its reason from gone. To open a document, the file is claimed first,
 * then opened, then compared with what was claimed.
 */
#include "app/storage/files/DocumentEntry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>

#include "app/common/Temporaries.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/media/MediaLabelFile.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// Expects a mode from stat or fstat, which follow links. With lstat's mode a link to a good
// document would fail the last test.
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("it is a device, not a regular file");
    if (!S_ISREG(mode)) return QStringLiteral("it is not a regular file");
    return QString();
}

// An entry that a listing named but that cannot be found under that name.
QString gone(const QString& path, const QByteArray& native) {
    struct stat st {};
    // lstat does not follow links, so it still succeeds on a link whose target is missing, where
    // stat and open fail.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a link to nothing");
    } else if (path.contains(QChar::ReplacementCharacter)) {
        // Bytes the encoding has no character for were read as U+FFFD: that name finds nothing.
        return QString::fromLatin1(kNameNotInEncoding);
    }
    return QStringLiteral("it is gone");
}

}  // namespace

QString WhyNotADocument(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return gone(path, native);
    return kindOf(st.st_mode);
}

QString WhyNotADocumentToOpen(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int error = errno;
        if (error == ENOENT) return gone(path, native);
        return QStringLiteral("it could not be opened: ") + QString::fromLocal8Bit(std::strerror(error));
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return QStringLiteral("it could not be read");
    return kindOf(st.st_mode);
}

int OpenDocumentForReading(const QString& path, struct stat& st) {
    const QByteArray native = QFile::encodeName(path);
    // Nobody else reads the file while this does: claimed before it is opened.
    struct stat before {};
    // When this stat fails nothing is claimed yet; if the file appears before the open, the branch
    // below claims it by what fstat saw.
    const bool claimed = ::stat(native.constData(), &before) == 0;
    if (claimed) ClaimDocumentRead(path, before);
    const int fd = CurrentDocumentFileCalls().open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw FsoErrorFromErrno(errno, path);
    QString why;
    if (::fstat(fd, &st) != 0) {
        why = QStringLiteral("it could not be read");
    } else if (!S_ISREG(st.st_mode)) {
        why = kindOf(st.st_mode);
    } else if (!claimed || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
        // Another file came to the name meanwhile: it is claimed too.
        try {
            // Device and inode together identify a file: if stat saw inode 10 and the descriptor
            // shows 11, the claim made on 10 does not cover what would be read.
            ClaimDocumentRead(path, st);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    if (why.isEmpty()) {
        // F_SETFL replaces the status flags as a set, so the present ones are read first and only
        // O_NONBLOCK is taken out.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            why = QStringLiteral("it could not be read");
    }
    if (why.isEmpty()) return fd;
    ::close(fd);
    throw FsoError(fsoerr::PathFileAccessError, path + QStringLiteral(": ") + why);
}

QStringList NamesNotInEncoding(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // A name passes only if decoding and encoding return the same bytes. Under UTF-8 a lone
        // byte E9 decodes to U+FFFD, which encodes as EF BF BD, so it is listed.
        if (QFile::encodeName(name) != QByteArrayView(entry->d_name)) names << name;
    }
    ::closedir(dir);
    return names;
}

QString WhyNotADocumentName(const QString& name) {
    if (name.compare(kMediaLabelFileName, Qt::CaseInsensitive) == 0 || IsProgramFileName(name))
        return QStringLiteral("it is a file Klv keeps for itself");
    return QString();
}

}  // namespace klv
