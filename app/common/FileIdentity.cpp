#include "app/common/FileIdentity.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "app/common/CurrentDatabase.h"

namespace klv {

bool IsSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    struct stat sa {};
    struct stat sb {};
    const bool hasA = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool hasB = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

namespace {

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

bool IsCatalogueFile(const QString& path) { return CatalogueFiles().contains(path); }

bool IsCatalogueFile(const QString& path, const QStringList& furtherCatalogues) {
    return CatalogueFiles(furtherCatalogues).contains(path);
}

CatalogueFiles::CatalogueFiles(const QStringList& furtherCatalogues) {
    const DbState& state = dbstate();
    QStringList catalogues{state.CurrentDbPath, state.WorkingDbPath};
    catalogues += furtherCatalogues;
    for (const QString& db : std::as_const(catalogues)) {
        if (db.isEmpty()) continue;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            File f;
            f.path = db + QLatin1String(suffix);
            f.clean = cleanAbsolute(f.path);
            struct stat st {};
            f.exists = ::stat(QFile::encodeName(f.path).constData(), &st) == 0;
            f.dev = st.st_dev;
            f.ino = st.st_ino;
            files_.push_back(std::move(f));
        }
    }
}

namespace {

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Whether an entry, seen by lstat, may be a file under another name than the one it is reached
// by: a symbolic link, a file with more names, or a name that is no plain file name (".", an
// 8.3 alias "CATKLV~1" of a long name).
bool mayNameAnother(const QString& name, const struct stat& st) {
    return S_ISLNK(st.st_mode) || st.st_nlink > 1 || name.isEmpty() || name == QLatin1String(".") ||
           name == QLatin1String("..") || name.contains(QLatin1Char('~'));
}

}  // namespace

bool CatalogueFiles::contains(const QString& path) const {
    if (path.isEmpty() || files_.empty()) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    bool exists = ::lstat(native.constData(), &st) == 0;
    const QString name = nameOf(path);
    const bool another = exists && mayNameAnother(name, st);
    if (exists && S_ISLNK(st.st_mode)) exists = ::stat(native.constData(), &st) == 0;
    QString clean;
    for (const File& f : files_) {
        struct stat now {};
        bool there = f.exists;
        if (!f.exists && exists) {
            // One absent when this was made may have been made since (a journal). Only an entry of
            // its name, or one that may name another file, can be it: a plain file of another name
            // is its one directory entry.
            if (!another && name.compare(nameOf(f.clean), Qt::CaseInsensitive) != 0) continue;
            there = ::stat(QFile::encodeName(f.path).constData(), &now) == 0;
        }
        if (exists && there) {
            if (f.exists ? st.st_dev == f.dev && st.st_ino == f.ino
                         : st.st_dev == now.st_dev && st.st_ino == now.st_ino)
                return true;
            continue;
        }
        if (clean.isEmpty()) clean = cleanAbsolute(path);
        if (clean == f.clean) return true;
    }
    return false;
}

}  // namespace klv
