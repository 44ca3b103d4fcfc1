#include "app/archive/CopyBatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <optional>
#include <utility>

#include "app/archive/CopyPipeline.h"
#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyBytes.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/Fd.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

using fileio::Fd;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void throwErrno(int error, const QString& path) { throw FsoErrorFromErrno(error, path); }

}  // namespace

struct CopyBatch::Copy {
    QString source;  // the stored file as found: what a message names
    QString target;
    SeenFile replaced;  // nothing seen: the target must be free
    // Written by the copy's work, read once its read finished.
    QString staging;
    std::exception_ptr failed;
    // Written by the batch.
    std::exception_ptr gaveUp;  // its read was given up
    QString gaveUpWhy;
    QString placed;
    bool taken = false;
    // What tells, once its read was given up, whether it was writing the copy then.
    std::weak_ptr<const WatchedWork> work;
    // The copy's work holds it too: a copy whose read was given up goes when the read returns.
    ~Copy() {
        if (placed.isEmpty() && !staging.isEmpty()) DeleteFileQuietly(staging);
    }
};

// One copy on a reading thread: the document opened, made plain when it has layers, and
// written under a temporary name beside its target, whose flush then starts.
class CopyBatch::Work : public WatchedWork {
public:
    Work(std::shared_ptr<Copy> copy, QString key, std::shared_ptr<FlushSideBySide> flushing)
        : copy_(std::move(copy)), key_(std::move(key)), flushing_(std::move(flushing)) {}
    ~Work() override { WipeText(key_); }

    void run() override {
        // Let go of once run returns: the work itself may go later, on its thread, after the batch
        // heard that the copy was made, and a copy not placed goes with the batch, not after it.
        const auto letGo = qScopeGuard([&] { copy_.reset(); });
        try {
            // Its layers are undone in a private folder: no plain form stands beside the target.
            std::optional<ScratchFolder> scratch;
            QString plain = copy_->source;
            if (!StoredFileNaming::Layers(copy_->source).isEmpty()) {
                scratch.emplace();
                if (scratch->path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
                plain = scratch->filePath(QStringLiteral("document"));
                CopyStoredFile(copy_->source, plain, false, false, key_);
                if (!fso::FileExists(plain))
                    throw FsoError(fsoerr::DeviceIOError,
                                   copy_->source + QStringLiteral(": it could not be read."));
            }
            write(plain);
            // Given up meanwhile: the copy goes with it, unflushed.
            if (givenUpMeanwhile()) return;
            // On its way to the medium while the next copies are made; waited for in place().
            flushing_->file(copy_->staging, copy_->target);
        } catch (...) {
            copy_->failed = std::current_exception();
        }
        WipeText(key_);
    }

private:
    // Writes the copy from plain under a temporary name beside its target. Throws, leaving
    // nothing behind.
    void write(const QString& plain) {
        struct stat before {};
        Fd in(OpenDocumentForReading(plain, before));
        const QString staging = fso::BuildPath(fso::GetParentFolderName(copy_->target),
                                               QString::fromStdString(fileio::TempFileName()));
        const QByteArray stagingName = native(staging);
        Fd out;
        {
            // The destination's own call: a stall in it is the copy's writing, not the document's reading.
            const WritingTo writing(copy_->target);
            out.reset(::open(stagingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (out.get() < 0) throwErrno(errno, copy_->target);
        }
        try {
            // Checked as it is written: the copy holds every byte the source had when it was opened.
            const qint64 copied = CopyFileBytes(in.get(), out.get(), plain, copy_->target);
            struct stat after {};
            if (::fstat(out.get(), &after) != 0) throwErrno(errno, copy_->target);
            if (copied != before.st_size || after.st_size != before.st_size)
                throw FsoError(fsoerr::DeviceIOError,
                               QStringLiteral("The copy does not hold the whole document: ") + copy_->target);
            // The document's own time, from the stored file as the user knows it.
            struct stat times {};
            if (::stat(native(copy_->source).constData(), &times) == 0) {
                const struct timespec ts[2] = {times.st_atim, times.st_mtim};
                if (::futimens(out.get(), ts) != 0) throwErrno(errno, copy_->target);
            }
            // Private while written; whole now, it takes the mode it will have in place.
            if (const unsigned mode = PlacedMode(copy_->source, copy_->target))
                if (::fchmod(out.get(), mode) != 0) throwErrno(errno, copy_->target);
            // Closed at once: a batch may hold many copies, each flushed later by its name.
            if (::close(out.release()) != 0) throwErrno(errno, copy_->target);
        } catch (...) {
            out.reset();
            ::unlink(stagingName.constData());
            throw;
        }
        copy_->staging = staging;
    }

    std::shared_ptr<Copy> copy_;
    QString key_;
    std::shared_ptr<FlushSideBySide> flushing_;
};

CopyBatch::CopyBatch(const ReadWatch& watch)
    : watch_(watch),
      reads_(std::make_unique<WatchedReads>(watch)),
      flushing_(std::make_shared<FlushSideBySide>()) {}

CopyBatch::~CopyBatch() { clear(); }

int CopyBatch::stage(const QString& storedSource, const QString& target, const SeenFile& replaced,
                     QString& key) {
    NoteTemporariesIn(fso::GetParentFolderName(target));
    // Asked here, where the window is: a reading thread never asks anything.
    if (StoredFileNaming::HasLayer(storedSource, StoredFileNaming::Layer::Encrypted) && key.isEmpty()) {
        key = AskEncryptionKey();
        if (key.isEmpty()) return -1;
    }
    auto copy = std::make_shared<Copy>();
    copy->source = storedSource;
    copy->target = target;
    copy->replaced = replaced;
    auto work = std::make_shared<Work>(copy, key, flushing_);
    copy->work = work;
    reads_->start(std::move(work));
    copies_ << copy;
    ++waiting_[target];
    return int(copies_.size()) - 1;
}

void CopyBatch::takeUp(const QString& path) {
    flushing_->file(path);
    const QString folder = fso::GetParentFolderName(path);
    if (!takenUpFolders_.contains(folder)) takenUpFolders_ << folder;
}

bool CopyBatch::holds(const QString& target) const { return waiting_.contains(target); }

bool CopyBatch::isEmpty() const { return copies_.isEmpty() && takenUpFolders_.isEmpty(); }

// The batch put in place on a reading thread, under the run's watch: the copies' data waited for
// on the medium, each copy renamed into place in one step with its look at what it replaces, and
// the folders flushed. Given up meanwhile, it renames nothing more.
class CopyBatch::PlaceWork : public WatchedWork {
public:
    struct Item {
        std::shared_ptr<Copy> copy;
        // The outcome, read once the work finished.
        QString placed{};
        bool taken = false;
        std::exception_ptr failed{};
    };
    std::vector<Item> items;
    QStringList folders;  // of copies taken up
    std::shared_ptr<FlushSideBySide> flushing;
    std::exception_ptr error;  // a flush failed

    void run() override {
        try {
            flushing->wait();
            for (Item& item : items) {
                if (givenUpMeanwhile()) return;
                put(item);
                advance(0);
            }
            // The new names reach the medium too before any row names them, one flush for each folder.
            for (const QString& folder : std::as_const(folders)) flushing->folder(folder);
            flushing->wait();
        } catch (...) {
            error = std::current_exception();
        }
    }

private:
    void put(Item& item) {
        const Copy& c = *item.copy;
        // Put in place in one step with the look at what it replaces: a document saved there since
        // the user was asked stays, and so does one that came where there was none.
        const fso::ActResult put = fso::ReplaceIfUnchanged(c.staging, c.target, JudgedAs(c.replaced));
        if (put.outcome == fso::Acted::Taken && put.keptAs.isEmpty()) {
            item.taken = true;
            return;
        }
        if (put.outcome == fso::Acted::Taken) {
            // The file asked about was moved out of the name when another took it: it stays beside it.
            item.failed = std::make_exception_ptr(
                ChangedSinceJudged(c.target +
                                   QStringLiteral(" was taken meanwhile; the file you were asked about "
                                                  "was kept as ") +
                                   put.keptAs + QLatin1Char('.')));
            return;
        }
        if (!put.done()) {
            item.failed =
                std::make_exception_ptr(ChangedSinceJudged(ChangedAfterAsked(c.target, put.keptAs)));
            return;
        }
        item.placed = c.target;
        const QString folder = fso::GetParentFolderName(c.target);
        if (!folders.contains(folder)) folders << folder;
    }
};

void CopyBatch::place() {
    // Each copy's read is judged on its own; one given up fails alone.
    for (int i = 0; i < copies_.size(); ++i)
        if (const ReadGivenUp why = reads_->wait(i); why != ReadGivenUp::No) {
            const std::shared_ptr<const WatchedWork> work = copies_[i]->work.lock();
            const FsoError error = work ? ReadGivenUpError(copies_[i]->source, why, watch_, *work)
                                        : ReadGivenUpError(copies_[i]->source, why, watch_);
            copies_[i]->gaveUp = std::make_exception_ptr(error);
            copies_[i]->gaveUpWhy = error.description();
        }
    auto work = std::make_shared<PlaceWork>();
    work->flushing = flushing_;
    work->folders = std::exchange(takenUpFolders_, {});
    QString where = work->folders.value(0);  // what a destination that does not answer is named by
    for (const auto& c : copies_) {
        if (!c->placed.isEmpty() || c->taken || c->gaveUp || c->failed) continue;
        if (const auto it = waiting_.find(c->target); it != waiting_.end() && --*it <= 0) waiting_.erase(it);
        work->items.push_back({c});
        if (where.isEmpty()) where = fso::GetParentFolderName(c->target);
    }
    // Under the stall limit alone: what is put in place now is complete, and Stop keeps it.
    if (const ReadGivenUp why = RunWatched(work, KeepingWhatIsComplete(watch_)); why != ReadGivenUp::No) {
        // Nothing it did is known: no copy counts as placed (one renamed meanwhile is whole, and no
        // row names it), and the run hears that the destination did not answer.
        flushing_ = std::make_shared<FlushSideBySide>();
        throw FsoError(fsoerr::DeviceUnavailable, where + QStringLiteral(": the disk did not answer"));
    }
    for (const PlaceWork::Item& item : work->items) {
        item.copy->placed = item.placed;
        item.copy->taken = item.taken;
        item.copy->failed = item.failed;
    }
    // The copies are the batch's alone again: one not placed goes with it, when it is cleared.
    const std::exception_ptr error = work->error;
    work->items.clear();
    if (error) std::rethrow_exception(error);
}

QString CopyBatch::placed(int index) const {
    return index >= 0 && index < copies_.size() ? copies_[index]->placed : QString();
}

bool CopyBatch::taken(int index) const {
    return index >= 0 && index < copies_.size() && copies_[index]->taken;
}

std::exception_ptr CopyBatch::failure(int index) const {
    if (index < 0 || index >= copies_.size()) return nullptr;
    return copies_[index]->gaveUp ? copies_[index]->gaveUp : copies_[index]->failed;
}

QString CopyBatch::readGivenUp(int index) const {
    return index >= 0 && index < copies_.size() ? copies_[index]->gaveUpWhy : QString();
}

void CopyBatch::clear() {
    // A copy still read is given up: it goes with its thread, which no longer uses the batch.
    for (int i = 0; i < reads_->count(); ++i) reads_->release(i);
    // What was not placed goes, and the flushes started are waited for, off the window's thread:
    // both reach the destination. A copy a thread still holds goes with that thread.
    if (!copies_.isEmpty() || !flushing_->idle()) {
        struct Left {
            QList<std::shared_ptr<Copy>> copies;
            std::shared_ptr<FlushSideBySide> flushing;
            // Its reads hold copies too: they go first.
            std::unique_ptr<WatchedReads> reads;
            ~Left() {
                // A failed flush matters only to place().
                Quietly([&] { flushing->wait(); });
            }
        };
        (void)HeldOffTheWindow(new Left{std::exchange(copies_, {}), flushing_, std::move(reads_)});
    }
    copies_.clear();
    waiting_.clear();
    takenUpFolders_.clear();
    reads_ = std::make_unique<WatchedReads>(watch_);
    flushing_ = std::make_shared<FlushSideBySide>();
}

unsigned PlacedMode(const QString& source, const QString& target) {
    struct stat st {};
    const QString there = FindStoredFile(target);
    if (!there.isEmpty() && ::stat(native(there).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    if (::stat(native(source).constData(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return 0;
}

}  // namespace klv
