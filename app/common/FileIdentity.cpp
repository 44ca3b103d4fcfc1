#include "app/common/FileIdentity.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

CatalogueFiles::CatalogueFiles() {
    const DbState& state = dbstate();
    for (const QString& db : {state.CurrentDbPath, state.WorkingDbPath}) {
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

bool CatalogueFiles::contains(const QString& path) const {
    if (path.isEmpty() || files_.empty()) return false;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    QString clean;
    for (const File& f : files_) {
        struct stat now {};
        // One absent when this was made may have been made since (a journal).
        const bool there = f.exists || (exists && ::stat(QFile::encodeName(f.path).constData(), &now) == 0);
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
