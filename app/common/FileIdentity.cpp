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

// The catalogue's files: each database with the journals the engine keeps beside it.
template <typename Each>
void forEachCatalogueFile(Each each) {
    const DbState& state = dbstate();
    for (const QString& db : {state.CurrentDbPath, state.WorkingDbPath}) {
        if (db.isEmpty()) continue;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            if (each(db + QLatin1String(suffix))) return;
        }
    }
}

}  // namespace

bool IsCatalogueFile(const QString& path) {
    if (path.isEmpty()) return false;
    bool found = false;
    forEachCatalogueFile([&](const QString& file) { return found = IsSameFile(path, file); });
    return found;
}

CatalogueFiles::CatalogueFiles() {
    forEachCatalogueFile([&](const QString& path) {
        File f;
        f.clean = cleanAbsolute(path);
        struct stat st {};
        f.exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        if (f.exists) {
            f.device = st.st_dev;
            f.inode = st.st_ino;
        }
        files_ << f;
        return false;
    });
}

bool CatalogueFiles::contains(const QString& path) const {
    if (path.isEmpty() || files_.isEmpty()) return false;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    QString clean;
    for (const File& f : files_) {
        // As IsSameFile: the same file when both exist, else the same path.
        if (exists && f.exists) {
            if (quint64(st.st_dev) == f.device && quint64(st.st_ino) == f.inode) return true;
            continue;
        }
        if (clean.isEmpty()) clean = cleanAbsolute(path);
        if (clean == f.clean) return true;
    }
    return false;
}

}  // namespace klv
