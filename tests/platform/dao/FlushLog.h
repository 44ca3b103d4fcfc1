// What this process flushed to the medium (fsync and fdatasync), by the path each descriptor named
// at the time, and the names it gave by rename, seen from below every layer: the engine's and ours.
#pragma once

#include <QStringList>

namespace daotest {

// While it lives, every flush of the process is recorded in order.
class FlushLog {
public:
    FlushLog();
    ~FlushLog();
    FlushLog(const FlushLog&) = delete;
    FlushLog& operator=(const FlushLog&) = delete;

    // In order: a flushed file or folder as its path, a rename as "rename <new path>".
    QStringList paths() const;
    // The path the file at path had before its last rename (a copy flushed under a temporary
    // name and then renamed into place); empty when it was not renamed.
    QString renamedFrom(const QString& path) const;
    void clear();
    // From now on a flush of the file at path (as a descriptor names it) fails with error, as a
    // medium that fails its writes makes it fail; 0 lets it through again.
    void failFlushesOf(const QString& path, int error);
};

}  // namespace daotest
