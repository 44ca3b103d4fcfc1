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

bool IsCatalogueFile(const QString& path) {
    if (path.isEmpty()) return false;
    const DbState& state = dbstate();
    for (const QString& db : {state.CurrentDbPath, state.WorkingDbPath}) {
        if (db.isEmpty()) continue;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            if (IsSameFile(path, db + QLatin1String(suffix))) return true;
        }
    }
    return false;
}

}  // namespace klv
