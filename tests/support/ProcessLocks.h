// Whether another process finds bytes of a file locked: the locks SQLite holds on a database file, as
// another program meets them. A process never sees its own locks, so a child looks.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include "support/ForkChild.h"

namespace klvtest {

// The bytes SQLite locks in a database file: the reserved byte a writer holds, and the range every
// reader holds a part of.
inline constexpr off_t kReservedByte = 0x40000001;
inline constexpr off_t kSharedFirst = 0x40000002;
inline constexpr off_t kSharedSize = 510;

// Whether another process finds bytes [from, from + length) of the file locked; false also when the
// child could not look (it ends with 2 then).
inline bool LockedForOthers(const QString& path, off_t from, off_t length) {
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ForkChild([&] {
        const int fd = ::open(native.constData(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = from;
        probe.l_len = length;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
        ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
    });
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    return WEXITSTATUS(status) == 1;
}

}  // namespace klvtest
