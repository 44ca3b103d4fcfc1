/*
 * Records a file's identity, size and times from a stat result, and later compares a fresh stat
 * with that record to tell whether the file is still the one seen. An empty path in the record
 * means nothing was seen, a case the comparisons handle apart. JudgedAs hands the record on to the
 * file acts, and the message builders share one wording.
 */
#include "app/common/SeenFile.h"

#include <QFile>

namespace klv {

namespace {

QString leftAsItIs(const QString& path, const QString& when, const QString& keptAs) {
    if (keptAs.isEmpty())
        return path + QStringLiteral(" changed ") + when + QStringLiteral("; it was left as it is.");
    return path + QStringLiteral(" changed ") + when + QStringLiteral("; it was kept as ") + keptAs +
           QStringLiteral(", as a new file took its name.");
}

}  // namespace

SeenFile SeenFileOf(const QString& path, const struct stat& st, qint64 lookedAt) {
    SeenFile f;
    const fso::FileTimes times = fso::TimesOf(st);
    f.path = path;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.size = st.st_size;
    f.modified = times.modified;
    f.changed = times.changed;
    f.links = st.st_nlink;
    f.lookedAt = lookedAt;
    return f;
}

QString ChangedAfterComparison(const QString& path, const QString& keptAs) {
    return leftAsItIs(path, QStringLiteral("after the comparison"), keptAs);
}

QString ChangedAfterAsked(const QString& path, const QString& keptAs) {
    return leftAsItIs(path, QStringLiteral("after you were asked"), keptAs);
}

QString ChangedAfterCopied(const QString& path, const QString& keptAs) {
    return leftAsItIs(path, QStringLiteral("after it was copied"), keptAs);
}

QString ChangedWhile(const QString& path, const QString& what, const QString& keptAs) {
    return leftAsItIs(path, QStringLiteral("while it was ") + what, keptAs);
}

SeenFile LookAtFile(const QString& path) {
    struct stat st {};
    qint64 at = 0;
    if (path.isEmpty() || !fso::SettledLook(path, false, st, at)) return {};
    return SeenFileOf(path, st, at);
}

// Stricter than NotWrittenSince by the inode change time: a chmod alters only that, so it fails
// here and passes there.
bool UnchangedSince(const SeenFile& seen, const struct stat& st) {
    return NotWrittenSince(seen, st) && fso::TimesOf(st).changed == seen.changed;
}

// A record of nothing matches no st, so the answer is then false.
bool NotWrittenSince(const SeenFile& seen, const struct stat& st) {
    return seen.seen() && st.st_dev == seen.device && st.st_ino == seen.inode && st.st_size == seen.size &&
           fso::TimesOf(st).modified == seen.modified;
}

bool UnchangedSince(const SeenFile& seen, const QString& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as something there: if nothing was
    // seen before, its arrival is a change. The stat below follows the link, because the record
    // describes the target.
    const bool there = !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (!seen.seen()) return !there;
    return there && ::stat(QFile::encodeName(path).constData(), &st) == 0 && UnchangedSince(seen, st);
}

// The path and link count are not carried over; a record of nothing gives a default JudgedFile.
fso::JudgedFile JudgedAs(const SeenFile& seen) {
    fso::JudgedFile j;
    if (!seen.seen()) return j;
    j.device = seen.device;
    j.inode = seen.inode;
    j.size = seen.size;
    j.modified = seen.modified;
    j.changed = seen.changed;
    j.lookedAt = seen.lookedAt;
    return j;
}

}  // namespace klv
