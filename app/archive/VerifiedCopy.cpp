#include "app/archive/VerifiedCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "app/archive/CopyBatch.h"
#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyBytes.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/WatchedRead.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/Sync.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

using StoredFileNaming::Layer;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

using fileio::Fd;

void step(const VerifiedCopyRequest& r, ArchiveStep s) {
    if (r.onStep) r.onStep(s);
}

// The source as read, noted when it is the same file with the same size and times at path after
// the read as before it: then the bytes read are its bytes.
void noteIfUnchanged(std::optional<CopiedSource>& noted, const QString& path, const struct stat& before,
                     const FileChecksum& bytes) {
    const SeenFile seen = SeenFileOf(path, before);
    if (UnchangedSince(seen, path)) noted = CopiedSource{seen, bytes};
}

// Copies a plain file by the kernel and returns the checksum of the source taken from the same
// open file while it is copied. With r.durable the copy is on the medium when this returns.
FileChecksum copyPlain(const QString& source, const QString& destination, const VerifiedCopyRequest& r,
                       std::optional<CopiedSource>& noted) {
    struct stat st {};
    Fd in(OpenDocumentForReading(source, st));
    Fd out;
    {
        // The destination's own calls: a stall in them is the copy's writing, not the document's reading.
        const WritingTo writing(r.target);
        out.reset(::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.get() < 0) throwErrno(errno, destination);
    }
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    PartedChecksum sourceSum(in.get(), source);
    sourceSum.start();
    // Its writes name the copy as the user knows it, not its temporary.
    CopyFileBytes(in.get(), out.get(), source, r.target,
                  {.copied = [&] { step(r, ArchiveStep::CopyChunk); }});
    const FileChecksum sum = sourceSum.finish();
    if (r.noteSource) noteIfUnchanged(noted, source, st, sum);
    const WritingTo writing(r.target);
    if (r.durable) {
        if (::fdatasync(out.get()) != 0) throwErrno(errno, destination);
        // What is read back next comes from the medium, not from what this process just wrote.
        ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    if (::close(out.release()) != 0) throwErrno(errno, destination);
    return sum;
}

// The copy on the medium: written through, and its cached pages dropped before it is read back.
void flushToMedium(const QString& path) {
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throwErrno(errno, path);
    if (::fsync(fd.get()) != 0) throwErrno(errno, path);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

void keepModificationTime(const QString& path, const QString& from) {
    struct stat st {};
    if (::stat(native(from).constData(), &st) != 0) return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, native(path).constData(), times, 0) != 0) throwErrno(errno, path);
}

// The name the layers add to base, in the order they are added.
QString layeredName(const QString& base, bool compress, bool encrypt) {
    QString name = base;
    if (compress) name = StoredFileNaming::WithLayer(name, Layer::Compressed);
    if (encrypt) name = StoredFileNaming::WithLayer(name, Layer::Encrypted);
    return name;
}

// An empty file for the user alone at path. The layers' writers replace a file keeping its mode,
// where a new one would get the mode of a file created afresh: readable by others while it is
// read back and checked.
void reservePrivately(const QString& path) {
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) throwErrno(errno, path);
    if (::fchmod(fd.get(), 0600) != 0) throwErrno(errno, path);
}

// Every stored name a staged copy may have.
void removeStaged(const QString& base) {
    for (const QString& name : StoredFileNaming::Candidates(base)) DeleteFileQuietly(name);
}

// The staged copy renamed into its place, in one step with the look at the file it may replace
// (replaced; nothing judged: the place must be free), and with durable its new name on the medium
// too. What is left under the staging name goes when it was not placed.
VerifiedCopyResult placeCopy(const QString& staged, const QString& staging, const QString& target,
                             const SeenFile& replaced, bool durable) {
    VerifiedCopyResult result;
    struct Cleanup {
        const QString& staging;
        bool keep = false;
        ~Cleanup() {
            if (!keep) removeStaged(staging);
        }
    } cleanup{staging};
    result.compressed = StoredFileNaming::HasLayer(staged, Layer::Compressed);
    result.encrypted = StoredFileNaming::HasLayer(staged, Layer::Encrypted);
    QString placed = target;
    for (Layer l : StoredFileNaming::Layers(staged)) placed = StoredFileNaming::WithLayer(placed, l);
    const bool replacing = replaced.seen() && replaced.path == placed;
    const fso::ActResult put =
        fso::ReplaceIfUnchanged(staged, placed, replacing ? JudgedAs(replaced) : fso::JudgedFile());
    if (put.outcome == fso::Acted::Taken) {
        result.taken = true;
        return result;
    }
    if (!put.done()) throw ChangedSinceJudged(ChangedAfterAsked(placed, put.keptAs));
    // Nothing is left under the staging name.
    cleanup.keep = true;
    // The new name must reach the medium too before any row names the file or anything is removed.
    if (durable) {
        if (const int e = fileio::SyncFileAndFolder(native(placed).toStdString())) throwErrno(e, placed);
    }
    result.placed = placed;
    result.done = true;
    return result;
}

// A call on the copy's destination folder: on a reading thread under the copy's stall limit (what
// it puts on the medium is complete, so Stop keeps it), at once on one. Given up, the destination
// is said not to answer; what the call did is not known.
FsoError DestinationDidNotAnswer(const VerifiedCopyRequest& r) {
    return FsoError(fsoerr::DeviceUnavailable,
                    fso::GetParentFolderName(r.target) + QStringLiteral(": the disk did not answer"));
}

// What a copy may take the place of: nothing judged when its place must be free.
SeenFile ReplacedBy(const VerifiedCopyRequest& r) { return r.mustBeFree ? SeenFile() : r.replaced; }

template <typename F>
auto onDestination(const VerifiedCopyRequest& r, F call) -> std::invoke_result_t<F&> {
    if (OnReadingThread()) return call();
    try {
        return RunWatchedCall(fso::GetParentFolderName(r.target), KeepingWhatIsComplete(r.watch),
                              std::move(call));
    } catch (const ReadWasGivenUp&) {
        throw DestinationDidNotAnswer(r);
    }
}

}  // namespace

FileChecksum ChecksumOf(const QString& path, struct stat* opened) {
    struct stat st {};
    Fd in(OpenDocumentForReading(path, st));
    if (opened) *opened = st;
    PartedChecksum sum(in.get(), path);
    sum.start();
    return sum.finish();
}

fso::JudgedFile JudgedAsCopied(const CopiedSource& copied) {
    fso::JudgedFile judged = JudgedAs(copied.seen);
    judged.sameBytes = [bytes = copied.bytes, path = copied.seen.path](int fd) {
        PartedChecksum sum(fd, path);
        sum.start();
        return sum.finish() == bytes;
    };
    return judged;
}

namespace {

// The copy made and proved on a reading thread: the document's plain bytes (its layers undone in
// a private folder), written under the staging name with the layers asked for, read back
// through them and checked, with the mode and time it will have in place. Not yet in place.
class VerifiedCopyWork : public WatchedWork {
public:
    VerifiedCopyWork(const VerifiedCopyRequest& r, QString staging, QString sourceKey)
        : r_(r),
          staging_(std::move(staging)),
          sourceKey_(std::move(sourceKey)),
          runKey_(r.key ? *r.key : QString()) {
        r_.key = nullptr;  // the run's key is the caller's; this work has a copy of its own
    }
    ~VerifiedCopyWork() override {
        WipeText(sourceKey_);
        WipeText(runKey_);
    }

    void run() override {
        try {
            staged_ = make();
        } catch (...) {
            error_ = std::current_exception();
            removeStaged(staging_);
        }
        WipeText(sourceKey_);
        WipeText(runKey_);
        if (!staged_.isEmpty()) placeIfWanted();
    }
    // By the caller, once the copy's job has its turn: a copy still under way is put in place by
    // its own thread as its last step, so the caller's wait is the one hand-over. False when the
    // copy ended before it was asked; the caller places it then.
    bool placeWhenDone() {
        const std::lock_guard lock(placeLock_);
        if (!ended_) placeWanted_ = true;
        return placeWanted_;
    }
    // Given up while it put itself in place: its destination did not answer.
    bool wasPlacing() const { return placing_.load(std::memory_order_acquire); }
    // When placeWhenDone was true and the work finished: what the placing gave or threw.
    VerifiedCopyResult placed_;
    std::exception_ptr placeError_;
    // Given up: nothing of it may stay.
    void givenUp() override { removeStaged(staging_); }
    // The source a failure names: the stored file once the look found it.
    QString shownSource(const QString& asked) const {
        if (looked_.load(std::memory_order_acquire)) return r_.source;
        return r_.destinationLook && !destinationLooked_.load(std::memory_order_acquire) ? r_.destination
                                                                                         : asked;
    }

    QString staged_;  // the checked copy under its staging name (with its layers' suffixes)
    std::optional<CopiedSource> source_;  // with noteSource: the source as read
    bool sourceGone_ = false;
    bool declined_ = false;
    bool keyProvable_ = true;
    std::exception_ptr error_;

private:
    void placeIfWanted() {
        {
            const std::lock_guard lock(placeLock_);
            ended_ = true;
            if (!placeWanted_) return;
        }
        // Given up meanwhile, it is not put in place: what it made goes with it.
        if (givenUpMeanwhile()) return;
        placing_.store(true, std::memory_order_release);
        try {
            placed_ = placeCopy(staged_, staging_, r_.target, ReplacedBy(r_), r_.durable);
        } catch (...) {
            placeError_ = std::current_exception();
        }
    }

    QString make() {
        if (r_.destinationLook) {
            if (!r_.destinationLook()) {
                declined_ = true;
                return QString();
            }
            destinationLooked_.store(true, std::memory_order_release);
        }
        // Let go as the copy's last step, whatever it ends with: on this thread.
        std::optional<StoredFileLock> lock;
        if (!r_.lockDocument.isEmpty()) {
            try {
                lock.emplace(r_.lockDocument);
            } catch (...) {
                // The job that looks first takes it in its turn, and tells why it cannot.
                declined_ = true;
                return QString();
            }
        }
        if (r_.lookFirst) {
            const QString found = r_.lookFirst();
            if (found.isEmpty() ||
                (StoredFileNaming::HasLayer(found, Layer::Encrypted) && sourceKey_.isEmpty())) {
                declined_ = true;
                return QString();
            }
            r_.source = found;
            looked_.store(true, std::memory_order_release);
        }
        // The source as it is now: the stored file last looked at must still be there.
        if (!fso::FileExists(r_.source)) {
            sourceGone_ = true;
            return QString();
        }
        if (StoredFileNaming::HasLayer(r_.source, Layer::Encrypted) &&
            !StoredFileNaming::HasLayer(r_.source, Layer::Compressed))
            keyProvable_ = VeDesInt::CarriesKeyCheck(r_.source);
        // A private folder only for undoing layers: a plain copy of a plain document needs none.
        std::optional<ScratchFolder> scratchFolder;
        const auto scratch = [&]() -> ScratchFolder& {
            if (!scratchFolder) scratchFolder.emplace();
            if (scratchFolder->path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
            return *scratchFolder;
        };
        // The document's plain bytes: the source itself, or its layers undone in a private folder.
        QString plain = r_.source;
        // A layered source as read, when it is to be noted: its own bytes, before they are undone.
        struct stat layeredSeen {};
        FileChecksum layeredBytes;
        if (!StoredFileNaming::Layers(r_.source).isEmpty()) {
            if (r_.noteSource) layeredBytes = ChecksumOf(r_.source, &layeredSeen);
            plain = scratch().filePath(QStringLiteral("document"));
            CopyStoredFile(r_.source, plain, false, false, sourceKey_);
            if (!fso::FileExists(plain))
                throw FsoError(fsoerr::DeviceIOError, r_.source + QStringLiteral(": it could not be read."));
            if (r_.noteSource) noteIfUnchanged(source_, r_.source, layeredSeen, layeredBytes);
        }

        FileChecksum expected;
        QString staged = staging_;
        if (!r_.compress && !r_.encrypt) {
            std::optional<CopiedSource> plainSource;
            expected = copyPlain(plain, staging_, r_, plainSource);
            if (plain == r_.source) source_ = plainSource;
        } else {
            struct stat plainSeen {};
            expected = ChecksumOf(plain, &plainSeen);
            QString key = runKey_;
            const auto wipe = qScopeGuard([&] { WipeText(key); });
            {
                // Read from its scratch copy here, the document's bytes stall only in the writing.
                std::optional<WritingTo> writing;
                if (plain != r_.source) writing.emplace(r_.target);
                {
                    const WritingTo reserving(r_.target);
                    reservePrivately(layeredName(staging_, r_.compress, r_.encrypt));
                }
                // Read straight from the document, only the component's calls on the copy are its writing.
                const ComponentOutputIs output(r_.target);
                CopyStoredFile(plain, staging_, r_.compress, r_.encrypt, key);
            }
            if (r_.noteSource && plain == r_.source) noteIfUnchanged(source_, plain, plainSeen, expected);
            staged = FindStoredFile(staging_);
            if (staged.isEmpty())
                throw FsoError(fsoerr::DeviceIOError,
                               QStringLiteral("The copy could not be made: ") + r_.target);
            // Otherwise the flush, on another thread, starts as the job adds the copy to its batch.
            if (r_.durable) {
                const WritingTo writing(r_.target);
                flushToMedium(staged);
            }
        }
        step(r_, ArchiveStep::Copied);
        // Not wanted any more: the read-back is left out too.
        if (ReadEndAsked()) throw FsoErrorFromErrno(ECANCELED, r_.target);

        // Read back through its layers: the copy must be the document, byte for byte.
        FileChecksum got;
        if (staged == staging_) {
            got = ChecksumOf(staged);
        } else {
            const QString check = scratch().filePath(QStringLiteral("check"));
            QString checkKey = runKey_;
            const auto wipe = qScopeGuard([&] { WipeText(checkKey); });
            CopyStoredFile(staged, check, false, false, checkKey);
            if (!fso::FileExists(check))
                throw FsoError(fsoerr::DeviceIOError,
                               QStringLiteral("The copy cannot be read back: ") + r_.target);
            got = ChecksumOf(check);
            DeleteFileQuietly(check);
        }
        if (!(got == expected))
            throw FsoError(fsoerr::DeviceIOError,
                           QStringLiteral("The copy does not read back as the document: ") + r_.target);
        // Private while written and checked; the copy now takes the mode it will have in place.
        if (const unsigned mode = PlacedMode(r_.source, r_.target))
            if (::chmod(native(staged).constData(), mode) != 0) throwErrno(errno, staged);
        keepModificationTime(staged, r_.source);
        step(r_, ArchiveStep::Verified);
        return staged;
    }

    VerifiedCopyRequest r_;
    QString staging_;
    QString sourceKey_;
    QString runKey_;
    std::atomic<bool> looked_{false};
    std::atomic<bool> destinationLooked_{false};
    std::mutex placeLock_;
    bool ended_ = false;        // the copy ended (under placeLock_)
    bool placeWanted_ = false;  // and puts itself in place (under placeLock_)
    std::atomic<bool> placing_{false};
};

}  // namespace

struct VerifiedCopyUnderWay::State {
    VerifiedCopyRequest request;
    QString staging;
    std::shared_ptr<VerifiedCopyWork> work;
    std::unique_ptr<WatchedReads> reads;  // none when the copy was made at once
    bool keyCancelled = false;
};

VerifiedCopyUnderWay::VerifiedCopyUnderWay(const VerifiedCopyRequest& r, const VerifiedCopyUnderWay* after)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.request = r;
    const QString folder = fso::GetParentFolderName(r.target);
    NoteTemporariesIn(folder);
    s.staging = fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
    // An encrypted source's key is asked for here, where the window is: the copy is made on a
    // reading thread, which never asks anything.
    QString sourceKey;
    if (!r.lookFirst && StoredFileNaming::HasLayer(r.source, Layer::Encrypted)) {
        sourceKey = AskEncryptionKey();
        if (sourceKey.isEmpty()) {
            s.keyCancelled = true;
            return;
        }
    }
    s.work = std::make_shared<VerifiedCopyWork>(r, s.staging, sourceKey);
    WipeText(sourceKey);
    // On a reading thread it is made at once: a read never waits for another read's thread.
    if (OnReadingThread()) {
        s.work->run();
        return;
    }
    s.reads = std::make_unique<WatchedReads>(r.watch);
    if (after && after->state_ && after->state_->reads)
        s.reads->follow(s.work, *after->state_->reads, 0);
    else
        s.reads->start(s.work);
}

VerifiedCopyUnderWay::VerifiedCopyUnderWay(std::unique_ptr<State> state) : state_(std::move(state)) {}

VerifiedCopyUnderWay::~VerifiedCopyUnderWay() {
    // Never finished: what the copy made goes, now when it is over, else on its thread when it
    // returns (given up with the group).
    // Only a finished copy's is read; one that failed or declined left nothing.
    if (state_ && state_->work && (!state_->reads || state_->reads->release(0)) &&
        !state_->work->staged_.isEmpty())
        Quietly(
            [&] { onDestination(state_->request, [staging = state_->staging] { removeStaged(staging); }); });
}

void VerifiedCopyUnderWay::abandon() {
    // Asked to end at its next chunk, then waited for, so that its claims have ended: whoever
    // reads the document next finds it free. A copy that keeps moving would not end on Stop.
    if (state_ && state_->reads) {
        state_->work->askToEnd();
        state_->reads->wait(0);
    }
    VerifiedCopyUnderWay gone(std::move(state_));
}

VerifiedCopyResult VerifiedCopyUnderWay::finish() {
    VerifiedCopyResult result;
    const std::unique_ptr<State> s = std::move(state_);
    if (!s || s->keyCancelled) return result;
    const VerifiedCopyRequest& r = s->request;
    const QString& staging = s->staging;
    const std::shared_ptr<VerifiedCopyWork>& work = s->work;
    bool placesItself = false;
    if (s->reads) {
        // A copy whose flushes follow its rename is placed by a call that Stop does not give up:
        // a flush that takes a while is no stall, and what it puts on the medium is complete.
        placesItself = !r.durable && work->placeWhenDone();
        if (const ReadGivenUp why = s->reads->wait(0); why != ReadGivenUp::No) {
            if (work->wasPlacing()) throw DestinationDidNotAnswer(r);
            throw ReadGivenUpError(work->shownSource(r.source), why, r.watch, *work);
        }
        // What it made is this call's from here on.
        s->reads.reset();
    }
    if (work->declined_) {
        result.declined = true;
        return result;
    }
    if (work->error_) {
        try {
            std::rethrow_exception(work->error_);
        } catch (...) {
            // Told with the copy's own name, never its temporary one.
            RethrowNamingFile(staging, r.target);
        }
    }
    if (work->sourceGone_) {
        result.sourceGone = true;
        return result;
    }
    result.keyProvable = work->keyProvable_;
    result.source = work->source_;
    if (placesItself && work->placeError_) std::rethrow_exception(work->placeError_);
    // Its place is on the destination: put there on a reading thread, the window served (by the
    // copy's own, when it was still under way).
    const VerifiedCopyResult placed =
        placesItself ? work->placed_
                     : onDestination(r, [staged = work->staged_, staging, target = r.target,
                                         durable = r.durable, replaced = ReplacedBy(r)] {
                           return placeCopy(staged, staging, target, replaced, durable);
                       });
    result.taken = placed.taken;
    result.done = placed.done;
    result.placed = placed.placed;
    result.compressed = placed.compressed;
    result.encrypted = placed.encrypted;
    return result;
}

VerifiedCopyResult CopyVerified(const VerifiedCopyRequest& r) { return VerifiedCopyUnderWay(r).finish(); }

std::optional<FileChecksum> PlainChecksumOf(const QString& storedPath, QString& key, const ReadWatch& watch) {
    if (StoredFileNaming::HasLayer(storedPath, Layer::Encrypted) && key.isEmpty()) {
        key = AskEncryptionKey();
        if (key.isEmpty()) return std::nullopt;
    }
    class Work : public WatchedWork {
    public:
        Work(QString path, QString key) : path_(std::move(path)), key_(std::move(key)) {}
        ~Work() override { WipeText(key_); }
        void run() override {
            try {
                if (StoredFileNaming::Layers(path_).isEmpty()) {
                    sum_ = ChecksumOf(path_);
                    return;
                }
                ScratchFolder scratch;
                if (scratch.path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
                const QString plain = scratch.filePath(QStringLiteral("document"));
                CopyStoredFile(path_, plain, false, false, key_);
                if (!fso::FileExists(plain))
                    throw FsoError(fsoerr::DeviceIOError, path_ + QStringLiteral(": it could not be read."));
                sum_ = ChecksumOf(plain);
            } catch (...) {
                error_ = std::current_exception();
            }
        }
        const QString path_;
        QString key_;
        FileChecksum sum_;
        std::exception_ptr error_;
    };
    auto work = std::make_shared<Work>(storedPath, key);
    if (const ReadGivenUp why = RunWatched(work, watch); why != ReadGivenUp::No)
        throw ReadGivenUpError(storedPath, why, watch);
    if (work->error_) std::rethrow_exception(work->error_);
    return work->sum_;
}

bool StaysUnder(const QString& path, const QString& root) {
    const QString clean = QDir::cleanPath(path);
    if (clean.split(QLatin1Char('/')).contains(QLatin1String(".."))) return false;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty() || !volumes::IsUnder(clean, QDir::cleanPath(root))) return false;
    QString existing = clean;
    while (!QFileInfo::exists(existing) && existing != QDir::cleanPath(root))
        existing = fso::GetParentFolderName(existing);
    QFileInfo info(existing);
    // A link at the target itself counts too: the copy would be written through it.
    if (info.isSymLink()) return false;
    const QString real = info.canonicalFilePath();
    return !real.isEmpty() && volumes::IsUnder(real, realRoot);
}

}  // namespace klv
