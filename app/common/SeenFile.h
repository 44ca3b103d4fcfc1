// What a look saw of a file (a comparison, a copy's read), so that a run acts on a file only while
// it is still the one that was seen: the same file (device and inode), of the same size and times.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QtGlobal>

#include "platform/fso/FileActs.h"
#include "platform/fso/Fso.h"

namespace klv {

struct SeenFile {
    QString path;  // the stored form seen, as reached; empty: nothing was there
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds since the epoch (fso::TimesOf)
    qint64 changed = 0;   // the inode's last change, the same
    nlink_t links = 0;
    qint64 lookedAt = 0;  // when the look was made, the same; 0: not known

    bool seen() const { return !path.isEmpty(); }
};

// What st, seen at path by a look made at lookedAt (fso::ClockNow() read right before it), is.
SeenFile SeenFileOf(const QString& path, const struct stat& st, qint64 lookedAt = 0);
// The file at path now, links followed; nothing seen when there is none. A file saved within its
// file system's time step is looked at again once the step has passed (fso::SettledLook), so that
// a save after the look shows in its times.
SeenFile LookAtFile(const QString& path);
// Whether st is the file seen: the same file, neither written nor changed since.
bool UnchangedSince(const SeenFile& seen, const struct stat& st);
// Whether st is the file seen, not written since: the same file, of the same size and modification
// time. A new name or link changes the inode but not this.
bool NotWrittenSince(const SeenFile& seen, const struct stat& st);
// The same for what lies at path now: nothing there when nothing was seen, else the file seen.
bool UnchangedSince(const SeenFile& seen, const QString& path);

// The file seen as the acts judge it (fso::RemoveIfUnchanged, fso::ReplaceIfUnchanged): its bytes
// not known; nothing judged when nothing was seen.
fso::JudgedFile JudgedAs(const SeenFile& seen);

// What a run says when it leaves the file at path as it is, for it is no longer what was judged:
// "<path> changed after the comparison; it was left as it is.", "... after you were asked; ...",
// "... after it was copied; ...". When a new file took its name meanwhile, the file judged stays
// beside it, under keptAs: "<path> changed after ...; it was kept as <keptAs>, as a new file took
// its name."
QString ChangedAfterComparison(const QString& path, const QString& keptAs = QString());
QString ChangedAfterAsked(const QString& path, const QString& keptAs = QString());
QString ChangedAfterCopied(const QString& path, const QString& keptAs = QString());
// The same for a document that changed while a layer was made of it (what: "compressed",
// "encrypted"): "<path> changed while it was compressed; it was left as it is."
QString ChangedWhile(const QString& path, const QString& what, const QString& keptAs = QString());

// Why a file is not acted on: it is no longer the file that was judged (another took its place,
// it was written, or one came where none was). Nothing is done with it, and nothing is wrong.
class ChangedSinceJudged : public FsoError {
public:
    explicit ChangedSinceJudged(const QString& description)
        : FsoError(fsoerr::PathFileAccessError, description) {}
};

}  // namespace klv
