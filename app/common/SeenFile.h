// What a look saw of a file (a comparison, a copy's read), so that a run acts on a file only while
// it is still the one that was seen: the same file (device and inode), of the same size and times.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QtGlobal>

namespace klv {

struct SeenFile {
    QString path;  // the stored form seen, as reached; empty: nothing was there
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds since the epoch
    qint64 changed = 0;   // the inode's last change, the same
    nlink_t links = 0;

    bool seen() const { return !path.isEmpty(); }
};

// What st, seen at path, is.
SeenFile SeenFileOf(const QString& path, const struct stat& st);
// The file at path now, links followed; nothing seen when there is none.
SeenFile LookAtFile(const QString& path);
// Whether st is the file seen: the same file, neither written nor changed since.
bool UnchangedSince(const SeenFile& seen, const struct stat& st);
// Whether st is the file seen, not written since: the same file, of the same size and modification
// time. A new name or link changes the inode but not this.
bool NotWrittenSince(const SeenFile& seen, const struct stat& st);
// What a run says when it leaves the file at path as it is, for it is no longer what was judged:
// "<path> changed after the comparison; it was left as it is."
QString ChangedAfterComparison(const QString& path);
// The same for what lies at path now: nothing there when nothing was seen, else the file seen.
bool UnchangedSince(const SeenFile& seen, const QString& path);

}  // namespace klv
