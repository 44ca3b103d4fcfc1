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

    // In order: a flushed file or folder as its path when its flush began, a held one's end as
    // "done <path>", a rename as "rename <new path>".
    QStringList paths() const;
    // The path the last rename to path (as realpath gives it) came from; empty when none was seen.
    QString renamedFrom(const QString& path) const;
    void clear();
    // From now on a flush of the file at path (as a descriptor names it) fails with error, as a
    // medium that fails its writes makes it fail; 0 lets it through again.
    void failFlushesOf(const QString& path, int error);
    // From now on a flush of the folder, or of a file directly in it, once begun is held until the
    // process makes a rename or begins a flush outside the held folders (or, when it does neither,
    // for a second and a half), and its end is logged: a next step that did not wait for it then
    // shows as begun before it was done, whichever thread came first and in whatever order flushes
    // made side by side in those folders began.
    void holdFlushesIn(const QString& folder);
    // From now on a flush of the folder, or of a file directly in it, once begun is held until
    // letHeldGo() (or, when nobody lets it go, for ten seconds): a medium slow to take its pages.
    void holdFlushesUntilLetGo(const QString& folder);
    // The flushes held now.
    int holding() const;
    // Every flush held goes on, and none is held from now on.
    void letHeldGo();
};

}  // namespace daotest
