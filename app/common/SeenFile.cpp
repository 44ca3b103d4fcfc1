#include "app/common/SeenFile.h"

#include <QFile>

namespace klv {

namespace {

qint64 nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

SeenFile SeenFileOf(const QString& path, const struct stat& st) {
    SeenFile f;
    f.path = path;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.size = st.st_size;
    f.modified = nanoseconds(st.st_mtim);
    f.changed = nanoseconds(st.st_ctim);
    f.links = st.st_nlink;
    return f;
}

QString ChangedAfterComparison(const QString& path) {
    return path + QStringLiteral(" changed after the comparison; it was left as it is.");
}

SeenFile LookAtFile(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return SeenFileOf(path, st);
}

bool UnchangedSince(const SeenFile& seen, const struct stat& st) {
    return NotWrittenSince(seen, st) && nanoseconds(st.st_ctim) == seen.changed;
}

bool NotWrittenSince(const SeenFile& seen, const struct stat& st) {
    return seen.seen() && st.st_dev == seen.device && st.st_ino == seen.inode && st.st_size == seen.size &&
           nanoseconds(st.st_mtim) == seen.modified;
}

bool UnchangedSince(const SeenFile& seen, const QString& path) {
    struct stat st {};
    const bool there = !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (!seen.seen()) return !there;
    return there && ::stat(QFile::encodeName(path).constData(), &st) == 0 && UnchangedSince(seen, st);
}

}  // namespace klv
