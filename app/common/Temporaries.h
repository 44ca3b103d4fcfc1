// Temporary files and folders of the program, and the ledger through which a start-up finds
// and removes what a run that was killed left behind.
#pragma once

// Every temporary the program and its controls make has one form (platform/fileio/TempName.h):
// ".klv-<process id>-<host>-<8 hex digits>.tmp", created for the user alone. Those beside the
// files the program writes (a transform's output, a backup) can lie in any folder, so each process
// notes the folders it may leave them in, and the locks of stored files (".klv-<16 hex
// digits>.lock"), in a ledger of its own in the user's configuration folder. A run that ends
// cleanly removes its ledger; a start-up takes the ledgers of this machine's processes that are
// gone, removes their temporaries and locks in the folders named, and the ledgers. A folder on a
// share may hold another machine's: only those of this machine's host go.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace klv {

// Notes that this process may leave temporaries or stored-file locks in folder (the folder of a
// file given by its path is meant, so pass a folder). Written once per folder and process.
// Never throws: a ledger that cannot be written only means a crash's leftovers there stay.
void NoteTemporariesIn(const QString& folder);

// A new folder of the temporary form in the private temporary folder (mode 0700), noted in the
// ledger; empty text when none can be made. The caller removes it.
QString NewPrivateTempFolder();

// A new private temporary folder that goes with everything in it when the object goes, unless
// it was handed over with keep(). path() is empty when no folder could be made.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // Removes it now; false when something of it is left.
    bool remove();
    void keep() { path_.clear(); }

private:
    QString path_;
};

// Runs call, which looks in folder and removes what it finds there, and says whether it returned:
// false when the folder's disk did not answer in time (call is then left to its thread, and holds
// by value what it uses).
using FolderCall = std::function<bool(const QString& folder, const std::function<void()>& call)>;

// Removes what processes that have ended left: the entries of the temporary form that carry
// their process id, and their stored-file locks, in each folder their ledgers name; then the
// ledgers. Temporaries of running processes stay. Returns the number of entries removed. Each
// folder is looked at through inFolder (at once when it is empty); a folder that did not answer
// keeps its part of the ledger for a later start. ledgerFolder empty: TemporariesLedgerFolder().
int RemoveStaleTemporaries(const FolderCall& inFolder = {}, const QString& ledgerFolder = QString());

// This process's ledger goes, as at a clean end: only when nothing of it is left to find. The look
// runs on a thread of its own and is waited for a moment only: the folders may lie on a share that
// stopped answering, and the end of the process waits on none. Unanswered, the ledger stays and
// the next start takes what is left.
void ForgetTemporaries();

// Rethrows the error being handled. A numbered one met while a file took shape under a
// temporary name names the file instead: a message never shows a temporary's name.
[[noreturn]] void RethrowNamingFile(const QString& temporary, const QString& file);

// The folder of the ledgers: "<user configuration folder>/Velmora/temporaries".
QString TemporariesLedgerFolder();

// The name of the lock file of a stored document (the plain name of the document, no folder):
// ".klv-" and 16 hexadecimal digits of its digest, ".lock". The same for every spelling of the
// name that differs only in case.
QString StoredFileLockName(const QString& plainFileName);

// Whether a name (no folder) is of a temporary, a temporary's journal or a stored-file lock of
// the program: never a document.
bool IsProgramFileName(const QString& name);

}  // namespace klv
