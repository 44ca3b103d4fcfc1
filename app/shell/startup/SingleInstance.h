// The guard that keeps a second Klv from starting: a lock file named after the guard, held for
// the whole run.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace klv {

class ClsLimitSingleInstance {
public:
    // Takes the lock "<name>.lock" in the user's runtime folder (or the folder set for tests).
    void LimitSingleInstance(const QString& strMutexName);
    // True when another instance holds the lock, and also when the lock could not be taken
    // for any other reason: starting twice is worse than refusing once.
    bool IsAnotherInstanceRunning() const;

    // Where the lock files lie; an empty folder restores the runtime folder.
    static void SetLockFolder(const QString& folder);
    static QString LockFolder();

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace klv
