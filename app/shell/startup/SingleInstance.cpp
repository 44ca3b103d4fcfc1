#include "app/shell/startup/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace klv {

namespace {
QString& lockFolderOverride() {
    static QString folder;
    return folder;
}
}  // namespace

void ClsLimitSingleInstance::SetLockFolder(const QString& folder) { lockFolderOverride() = folder; }

QString ClsLimitSingleInstance::LockFolder() {
    if (!lockFolderOverride().isEmpty()) return lockFolderOverride();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

void ClsLimitSingleInstance::LimitSingleInstance(const QString& strMutexName) {
    QDir().mkpath(LockFolder());
    lock_ =
        std::make_unique<QLockFile>(LockFolder() + QLatin1Char('/') + strMutexName + QStringLiteral(".lock"));
    // Held for the whole run, so never stale by age; a lock left by a crashed run names a
    // process that is gone, and QLockFile takes it over.
    lock_->setStaleLockTime(0);
    held_ = lock_->tryLock(0);
}

bool ClsLimitSingleInstance::IsAnotherInstanceRunning() const { return !held_; }

}  // namespace klv
