// Copying a document to its version's place and proving the copy before anything relies on it.
#pragma once

// The copy takes shape under a temporary name in the target's folder (noted for the start-up
// clean-up), with the layers asked for. It counts only once its plain bytes, read back through
// its layers from the medium, have the source's size and checksum; then it gets the source's
// modification time and is renamed into place. A failed or cancelled copy leaves nothing new
// behind and never touches what was at the target before. The document is read, its open
// included, and the copy made, checked and put in place on reading threads while the window
// answers (WatchedRead.h): a read that stalls, or does not move once Stop is asked, fails the
// copy, and what it made goes when the read returns; a destination that stops answering as the
// copy is put in place is said not to answer. A key is only ever asked for on the caller's thread.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/archive/ArchMigItem.h"
#include "app/archive/CopyPipeline.h"
#include "app/common/SeenFile.h"
#include "app/storage/files/WatchedRead.h"

namespace klv {

struct VerifiedCopyRequest {
    QString source;  // the stored file as found (layers included)
    QString target;  // the plain name of the copy; layer suffixes are added to it
    bool compress = false;
    bool encrypt = false;
    QString* key = nullptr;  // the run's key for encrypting; asked for when empty
    // The target's name may be taken only while it is free (a freshly generated name, a new
    // place): the copy is never renamed over a file that turned up there meanwhile.
    bool mustBeFree = false;
    // Else the file judged at the target (under any of its stored names) that the copy may take the
    // place of: it is replaced only while it is still so (fso::ReplaceIfUnchanged; ChangedSinceJudged
    // otherwise). A file found under the copy's name that was not judged there is never replaced.
    SeenFile replaced;
    // The copy is on the medium before it is read back (written through, its cached pages
    // dropped), so the read-back proves the medium: asked when the original is to go. Without
    // it the copy's writing to the medium is only started; whoever records it flushes it
    // before a row names it (DurableBatch).
    bool durable = true;
    // The source as it was read is noted (CopiedSource): for an original that is to go, which may
    // go only while it is still what was copied.
    bool noteSource = false;
    // How long the document's read may go without progress, and what asks it to stop.
    ReadWatch watch;
    // Told on the reading thread, the copy's chunks too.
    std::function<void(ArchiveStep)> onStep;
    // The look at the source, made as the copy's first step on its reading thread, so that a job
    // hands its document over once: it returns the stored file to copy (source only names the
    // document until then), or empty when the caller must judge the source first. An encrypted
    // stored file is declined too, as its key is asked for on the caller's thread.
    std::function<QString()> lookFirst;
    // The look at the destination (destination, the folder the copy goes under), made before
    // lookFirst in the same way: false when the caller must judge the destination first, and the
    // copy is declined. A read given up while it looks names destination.
    std::function<bool()> destinationLook;
    QString destination;
    // The document whose lock (StoredFileLock) the copy takes on its reading thread after the
    // destination's look and before the source's, and lets go there as its last step, once the
    // copy is read back and checked or failed: for a job that does nothing more to the document,
    // so that it hands the document over once. A lock that cannot be taken declines the copy.
    QString lockDocument;
};

// The source as a copy read it: the stored file (layers and all) as the file system showed it
// before the read, its bytes the same all through the read.
struct CopiedSource {
    SeenFile seen;
    FileChecksum bytes;
};

struct VerifiedCopyResult {
    bool done = false;        // false: a key prompt was cancelled, nothing was written
    bool taken = false;       // mustBeFree and the name was taken meanwhile; nothing was written
    bool sourceGone = false;  // the source was no longer there as the copy began; nothing was written
    bool declined = false;    // lookFirst found nothing to copy; nothing was written
    // False for an encrypted source without a key check (nor a compressed inner layer): it
    // decrypts under any key, so no copy of it proves the key right.
    bool keyProvable = true;
    QString placed;  // the copy as it lies now, with its layer suffixes
    bool compressed = false;
    bool encrypted = false;
    // With noteSource: the source as read; empty when it changed while it was read.
    std::optional<CopiedSource> source;
};

// Throws FsoError (57 for a copy that does not read back as the source, or whose read was given
// up, naming the document) and the layers' errors. An encrypted source is decrypted with a key
// of its own, asked for first as the layers ask; done is false when that prompt was cancelled.
VerifiedCopyResult CopyVerified(const VerifiedCopyRequest& request);

// The same copy begun on a reading thread and finished later, so that its caller does other work
// while it is made. One never finished leaves nothing behind.
class VerifiedCopyUnderWay {
public:
    // Hands the copy to a reading thread (an encrypted source's key asked for first); given after,
    // the copy under way there, it is made in order behind it by the same thread when it can be
    // (WatchedReads::follow).
    explicit VerifiedCopyUnderWay(const VerifiedCopyRequest& request,
                                  const VerifiedCopyUnderWay* after = nullptr);
    // Unfinished: the copy is given up without a wait; what it made goes once its call returns.
    ~VerifiedCopyUnderWay();
    VerifiedCopyUnderWay(const VerifiedCopyUnderWay&) = delete;
    VerifiedCopyUnderWay& operator=(const VerifiedCopyUnderWay&) = delete;

    // Waits for the copy and puts it in place: what CopyVerified returns and throws. Once.
    VerifiedCopyResult finish();
    // The copy is not wanted: it is asked to end and waited for (Stop and the stall limit end the
    // wait), and what it made goes.
    void abandon();

private:
    struct State;
    explicit VerifiedCopyUnderWay(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A CRC-32C of the file's bytes and its size, its parts read side by side, on the calling thread
// (inside a watched work); in opened, when given, the file that was read. Throws FsoError when it
// cannot be read, and ECANCELED's at its next chunk once the work is not wanted any more.
FileChecksum ChecksumOf(const QString& path, struct stat* opened = nullptr);

// The stored file a copy read, as the acts judge it (fso::RemoveIfUnchanged): the file seen, and
// where its times cannot tell, its bytes against the copy's checksum, read on the acting thread
// (inside a watched work).
fso::JudgedFile JudgedAsCopied(const CopiedSource& copied);

// The same of the plain document stored at storedPath (its layers undone in a private folder,
// an encrypted one's key asked for first into key when it is empty), read on a reading thread
// while the window answers. Throws FsoError (also for a read given up, naming storedPath) and
// the layers' errors; nothing when the key prompt was cancelled.
std::optional<FileChecksum> PlainChecksumOf(const QString& storedPath, QString& key, const ReadWatch& watch);

// True when path, cleaned, lies under root and the real path of its deepest existing folder
// does too, so neither ".." nor a link (the target itself included) leads a copy out of root.
bool StaysUnder(const QString& path, const QString& root);

}  // namespace klv
