// What a relocation does to files: looking at a document and its destination, placing it there,
// flushing the folders it went into and removing what it left. Logic only, called on a reading
// thread inside the run's watched item step (WatchedRead.h); none of it asks anything or touches
// the catalogue, and what it is given it owns (a work given up may still run after its caller left).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/FileIdentity.h"
#include "app/common/SeenFile.h"
#include "app/storage/relocation/DestinationFolder.h"

namespace klv::relocation {

// The document of a row and the place it is to go.
struct LookAsked {
    QString resolved;     // the plain stored path its row names
    QString destination;  // its plain destination
    QString destPath;     // the folder it goes into
    bool flat = false;
    QString destCanonical;  // destPath's real path when known already (it is looked for once)
    bool sourceFolderKnownWritable = false;
    std::shared_ptr<const CatalogueFiles> catalogue;
    // destPath held open: what lies at the destination is looked at through it.
    std::shared_ptr<const DestinationFolder> dest;
};

struct Look {
    QString found;  // the stored file as it lies (its layers included); empty: none
    SeenFile seen;
    QString whyNot;          // not a document (a FIFO, a device...): why
    bool catalogue = false;  // the open catalogue's own file
    bool plain = false;      // it carries no layers
    bool readOnly = false;
    bool sourceFolderWritable = false;
    QString destCanonical;
    dev_t destDev = 0;  // the destination folder's file system (a second name is had only there)
    // Already done: the document is its own destination, or, keeping folders, lies below the
    // destination folder.
    bool alreadyThere = false;
    // At the destination: the stored file there, whether it is one of the catalogue's files,
    // whether it is this very document (a second name, or a complete copy an earlier run left),
    // and read-only.
    QString there;
    bool thereIsCatalogue = false;
    bool thereHoldsIt = false;
    bool thereReadOnly = false;
    SeenFile thereSeen;  // the file at the destination itself, which a placing may replace
};
Look LookAt(const LookAsked& asked);

// A name beside the destination, for when the destination is another document's: the stored
// file there, whether it is one of the catalogue's files, whether it already holds this very
// document (an earlier run's copy, left when it was stopped before its records), and read-only.
struct CandidateLook {
    QString there;
    bool catalogue = false;
    bool holdsIt = false;
    bool readOnly = false;
    SeenFile seen;  // the file at the candidate itself
};
CandidateLook LookAtCandidate(const QString& candidate, const QString& found,
                              const std::shared_ptr<const CatalogueFiles>& catalogue,
                              const std::shared_ptr<const DestinationFolder>& dest);

// Whether the drive of folder is ready. Throws FsoError.
bool DriveReady(const QString& folder);

// Places the document found (as seen when looked at) at destination in plain form, through the
// destination folder held open (its folders below made as needed): a second name on the same
// file system for a plain one, else a copy under temporary (layers undone with key) that reaches
// the medium and is then renamed into place; read from the very file seen, checked again right
// before. Nothing is placed when the file changed since it was seen. A placing given up meanwhile
// (givenUp) makes no second name and renames no copy into place; its temporary goes. Throws
// FsoError.
struct PlaceAsked {
    PlaceAsked() = default;
    PlaceAsked(const PlaceAsked&) = default;
    PlaceAsked& operator=(const PlaceAsked&) = default;
    ~PlaceAsked();  // the key is wiped
    QString found;
    SeenFile seen;
    std::shared_ptr<const DestinationFolder> dest;
    QString destination;
    QString temporary;  // in the destination's folder, noted for the start-up's clean-up
    QString key;        // an encrypted document's
    // What lies at the destination was seen and is to be replaced; else a file that came there
    // meanwhile is never replaced (FsoError, file exists).
    bool replace = false;
    // What was seen at the destination: replaced only while it is still that file, unchanged.
    SeenFile replaced;
    std::function<void()> chunkCopied;
};
// What was placed: the file now at the destination (its device and inode), so that what is taken
// away later is that file and nothing that came to its name since.
struct Placing {
    bool placed = false;
    dev_t device = 0;
    ino_t inode = 0;
    // A plain copy's, when the old file's times cannot judge it (its look fell within its file
    // system's time step of its modification): the CRC-32 of the bytes it was made of.
    bool summed = false;
    quint32 checksum = 0;
};
Placing PlaceDocument(const PlaceAsked& asked, const std::function<bool()>& givenUp);

// Takes away what a placing left at destination (dest's), while it is still that file; empty when
// it is gone or was never there, else why not.
QString TakeAway(const DestinationFolder& dest, const QString& destination, const Placing& placed);
// Removes a temporary of the program at its path below dest, when it is there.
void RemoveTemporary(const DestinationFolder& dest, const QString& temporary);

// Flushes the folders, held open below dest, (flush, when given, stands in: 0 or an errno), checks
// that each still is the folder its path names, and reads the identity the label file at each
// one's drive gives (volume name, label; empty texts without one), in the order given; the first
// folder that fails names its errno, or why it is no longer that folder, and nothing after it is
// read.
struct FoldersFlushed {
    int error = 0;
    QString moved;  // the folder is no longer the one held open: why
    QString failed;
    QList<std::pair<QString, QString>> identities;
};
FoldersFlushed FlushFolders(const DestinationFolder& dest, const QStringList& folders,
                            const std::function<int(const QString&)>& flush);

// The identity a document at destination (a file or a folder) gets: the label file at its
// drive's root, else the system disk's own identity, or empty texts.
std::pair<QString, QString> DestinationIdentity(const QString& destination);

// "<size> <modification time in ns>" of a file; empty when it is not there.
QString FileStamp(const QString& path);
// The same of a file as it was seen.
QString FileStamp(const SeenFile& seen);

// Removes a file, unless it was removed already; empty when it is gone, else why not.
QString RemoveFile(const QString& path);
// Removes the source of a document placed only while it is still the file seen (and copied), or
// is another name of the file placed: work saved into it since would be lost. Judged in one step
// with its removal (fso::RemoveIfUnchanged), against the look's identity, size, modification and
// change times, and where those cannot tell, the bytes copied. Empty when it is gone, else why not.
QString RemoveSourceAsSeen(const QString& source, const SeenFile& seen, const Placing& placed);
// Removes the old file a killed run left at path while it is the file stamped then ("<size>
// <modification time>"), judged in one step with its removal; one that is not, or changes
// meanwhile, is left as it is. Empty unless it could not be removed: then why not.
QString RemoveLeftOver(const QString& path, const QString& stamp);

}  // namespace klv::relocation
