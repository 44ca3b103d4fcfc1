// The lock a transform holds on a stored document, so two processes never change it at once.
#pragma once

#include <QString>

namespace klv {

// Held while it lives: a lock file beside the document (StoredFileLockName of its plain name),
// the same for every stored name of it. A lock left by a process that is gone is taken over,
// also one it left before it could write its owner into it.
// Within one process the lock is shared: a transform that holds it may call others that take
// it again, and it goes with the last of them. Any thread may take and let go locks (a run's
// reading threads do): one asking for a lock another thread is taking or letting go at that
// moment waits for it, and a folder that does not answer holds no lock of another folder.
class StoredFileLock {
public:
    // What becomes of a lock that cannot be made because the folder cannot be written.
    enum class IfUnwritable {
        Refuse,  // FsoError 70, as for any write there
        GoOn     // nothing is held: for a run that, there, can only find nothing to change
    };

    // Takes the lock of the document stored under path (its plain name or a layered one).
    // Throws FsoError 70 when another process holds it ("Permission denied: another process is
    // changing <plain path>") or, unless told to go on, when no lock file can be made in the
    // folder ("Permission denied: <plain path>"); FsoError 61 when the medium has no room for it.
    explicit StoredFileLock(const QString& path, IfUnwritable ifUnwritable = IfUnwritable::Refuse);
    ~StoredFileLock();
    StoredFileLock(const StoredFileLock&) = delete;
    StoredFileLock& operator=(const StoredFileLock&) = delete;

    // While one lives, a run that locks many documents in turn makes few files (on some file
    // systems each new file costs more than the last while many were recently removed): a lock
    // is a further name (a link, which never replaces a file) of one lock file this process
    // keeps open and held on that file system under a temporary name, removed when let go. Where
    // no link can be made, a lock file let go is kept under a temporary name beside where it was
    // and the next lock there takes it with a rename that never replaces a file. The kept files
    // go with the last of these (one still named by a lock, with that lock).
    class Reuse {
    public:
        Reuse();
        ~Reuse();
        Reuse(const Reuse&) = delete;
        Reuse& operator=(const Reuse&) = delete;
    };

private:
    QString lockPath_;
};

}  // namespace klv
