// Copies of documents for a synchronization: the origin opened and judged on what was opened,
// read from that descriptor, written under a temporary name beside its place on a thread of its
// own, flushed to the medium and only then renamed into place.
#pragma once

// A document is read, its open included, as every run reads one (WatchedRead.h): on a reading
// thread while the caller's keeps the window answering, so a read that never returns cannot
// hold the run. The origin is looked for, opened and judged there too: what cannot be a document
// is never opened, the other catalogue's document is opened from that catalogue's folder down
// following no link, and what was opened must be the file the comparison saw. A copy given up is
// left to its thread, which removes its temporary whenever its read returns. The temporary is
// readable by the user alone until it is complete and flushed; the placed document then takes the
// mode of the file it replaces, or the origin's. A file is replaced, or a stored form it supersedes
// removed, only while it is still the file that was judged.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <memory>
#include <vector>

#include "app/common/SeenFile.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"

namespace klv {

class CatalogueFiles;

// Where a copy reads from, and what it must still be there.
struct CopyOrigin {
    QString place;  // the document's plain place; its stored form (layers and all) is looked for there
    SeenFile seen;  // what the comparison saw; nothing seen: taken as found
    // Set for the other catalogue's document judged a file of that catalogue's folder: place lies
    // below this folder and is opened from it down, following no link on the way.
    QString beneath;
    // Never documents: the catalogues and the files the engine keeps beside them.
    std::shared_ptr<const CatalogueFiles> catalogues;
};

// The origin opened and judged: the descriptor every read of it goes through, and what it is.
struct OpenedOrigin {
    std::shared_ptr<int> fd;  // closed with its last holder
    struct stat st {};
    QString found;  // the stored form opened
};

// Looks for the origin's stored form, judges it and opens it: on a reading thread, for the open may
// block. Throws FsoError naming the place when it is no document (" is not a document: it ..."),
// is gone, or is reached through a link where none may be; ChangedSinceJudged when it is another
// file than the one seen.
OpenedOrigin OpenCopyOrigin(const CopyOrigin& origin);
// The same, on a reading thread under the watch (a read given up throws its FsoError).
OpenedOrigin OpenCopyOriginWatched(const CopyOrigin& origin, const ReadWatch& watch);

// A copy of a stored file under a temporary name in its destination's folder, written but not
// yet renamed into place.
struct StagedCopy {
    QString temp;
    QString placed;      // the plain destination with the source's layers
    SeenFile replaced;   // the stored form there that the copy replaces, as judged; nothing seen: none
    bool same = false;   // the place holds the origin itself: nothing was copied
    bool asked = false;  // replaced was judged when the user was asked to replace it
    int fd = -1;
    struct timespec times[2]{};
    mode_t mode = 0600;  // the placed document's
    qint64 size = 0;
};

// Puts a staged copy in place once it is on the medium, with the source's times and the mode it
// is to have, renamed over the file it replaces; the stored form that file had, when the copy
// takes another, goes. Throws FsoError, and then the copy is gone and the old file stays;
// ChangedSinceJudged when what lies there is no longer what was judged.
void FinishStagedCopy(StagedCopy& c);
void DiscardStagedCopy(StagedCopy& c);
// Copies read on the reading threads while the run goes on, then waited for together: the
// window answers meanwhile, and each copy is judged by its own read (WatchedRead.h), so one
// that stalls is given up alone and never holds or fails another. What is not taken is
// discarded with the batch.
class StagedCopies {
public:
    explicit StagedCopies(const ReadWatch& watch);
    ~StagedCopies();
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // Starts a copy of the origin (opened and judged on the reading thread, or opened already)
    // beside the plain name target, to replace the stored form judged there, and returns its
    // number.
    int start(const CopyOrigin& origin, const QString& target, const SeenFile& replaced);
    int start(const OpenedOrigin& origin, const QString& target, const SeenFile& replaced);
    // Waits until every copy started is read or given up.
    void wait();
    // The copy, written and not yet in place (waited for first); throws FsoError when it failed
    // or was given up (then nothing of it is left).
    StagedCopy take(int index);

private:
    class Work;
    int start(std::shared_ptr<Work> work);
    WatchedReads reads_;
    std::vector<std::shared_ptr<Work>> works_;
    std::vector<bool> taken_;
};

// The new names in a folder reach the medium with the folder. Throws FsoError.
void SyncDocumentFolder(const QString& folder);
// Copies an opened origin at once: staged, flushed, renamed into place and its folder flushed;
// the placed path. The file replaced was judged when the user was asked to replace it.
QString PlaceStoredCopy(const OpenedOrigin& origin, const QString& target, const ReadWatch& watch,
                        const SeenFile& replaced);

// Whether two files hold the same bytes, read as documents are (a read given up: false); the
// second read from its opened descriptor.
bool SameDocumentBytes(const QString& a, const QString& b, const ReadWatch& watch);
bool SameDocumentBytes(const QString& a, const OpenedOrigin& b, const ReadWatch& watch);

}  // namespace klv
