#include "app/database/WorkingCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

const QString kPrefix = QStringLiteral("klvdb-");
const QString kSuffix = QStringLiteral(".tmp");

bool hasCopyName(const QString& fileName) {
    return fileName.startsWith(kPrefix) && fileName.endsWith(kSuffix);
}

QString& folderOverride() {
    static QString folder;
    return folder;
}

// A new empty file of the user's alone in the folder; empty when none can be made.
QString newCopyFile() {
    const QString folder = WorkingCopyFolder();
    if (folder.isEmpty()) return QString();
    QTemporaryFile f(fso::BuildPath(folder, kPrefix + QStringLiteral("XXXXXX") + kSuffix));
    f.setAutoRemove(false);
    if (!f.open()) return QString();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.fileName();
}

}  // namespace

QString CreateWorkingCopy(const QString& databasePath, QString* error) {
    const QString copy = newCopyFile();
    if (copy.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("No working copy of %1 could be made: the temporary folder cannot be used.")
                    .arg(databasePath);
        return QString();
    }
    // Through the engine, under a read lock: a plain file copy can catch a writer halfway. What the
    // engine does not take for a sound document database is copied as it is, so that opening the
    // copy reports it as opening the file would.
    QString failure;
    try {
        dao::DBEngine::CopyDatabase(databasePath, copy);
    } catch (const dao::DaoError& e) {
        failure = e.description();
        if (e.number() == dao::jet::UnrecognizedFormat) {
            const FsoStatus st = fso::CopyFile(databasePath, copy, true);
            failure = st ? QString() : st.description();
        }
    }
    if (!failure.isEmpty()) {
        DeleteDatabaseFiles(copy);
        if (error)
            *error = QStringLiteral("No working copy of %1 could be made: %2").arg(databasePath, failure);
        return QString();
    }
    return copy;
}

bool IsWorkingCopy(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!hasCopyName(info.fileName())) return false;
    const QString folder = WorkingCopyFolder();
    if (folder.isEmpty()) return false;
    return QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

void DeleteDatabaseFiles(const QString& path) {
    (void)fso::DeleteFile(path, true);
    // The engine's journal of an interrupted write goes with it.
    (void)fso::DeleteFile(path + QStringLiteral("-journal"), true);
}

void DeleteWorkingCopy(const QString& path) {
    if (IsWorkingCopy(path)) DeleteDatabaseFiles(path);
}

QString WorkingCopyFolder() {
    return folderOverride().isEmpty() ? fso::PrivateTempFolder() : folderOverride();
}

void SetWorkingCopyFolder(const QString& folder) { folderOverride() = folder; }

int CleanStaleWorkingCopies() {
    const QString folder = WorkingCopyFolder();
    if (folder.isEmpty()) return 0;
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList({kPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = fso::BuildPath(folder, name);
        if (hasCopyName(name)) {
            if (fso::DeleteFile(path, true)) ++removed;
        } else if (name.endsWith(kSuffix + QStringLiteral("-journal"))) {
            (void)fso::DeleteFile(path, true);
        }
    }
    return removed;
}

}  // namespace klv
