#include "app/archive/CopyBatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <utility>

#include "app/archive/CopyPipeline.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFiles.h"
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
    QString target;
    bool mustBeFree = false;
    // Written by the copying side, read once the copies were waited for.
    QString staging;
    std::exception_ptr failed;
    // Written by place().
    QString placed;
    bool taken = false;
    ~Copy() {
        if (placed.isEmpty() && !staging.isEmpty()) DeleteFileQuietly(staging);
    }
};

// Writes copy's file from plain (the document stored at storedSource made plain) under a
// temporary name beside its target and starts its flush. Throws, leaving nothing behind.
void CopyBatch::makeCopy(Copy& copy, const QString& plain, const QString& storedSource,
                         FlushSideBySide& flushing, const std::function<void()>& pump) {
    struct stat before {};
    Fd in(OpenDocumentForReading(plain, before));
    const QString staging =
        fso::BuildPath(fso::GetParentFolderName(copy.target), QString::fromStdString(fileio::TempFileName()));
    const QByteArray stagingName = native(staging);
    Fd out(::open(stagingName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) throwErrno(errno, copy.target);
    try {
        // Checked as it is written: the copy holds every byte the source had when it was opened.
        const qint64 copied = CopyFileBytes(in.get(), out.get(), plain, staging, pump);
        struct stat after {};
        if (::fstat(out.get(), &after) != 0) throwErrno(errno, staging);
        if (copied != before.st_size || after.st_size != before.st_size)
            throw FsoError(fsoerr::DeviceIOError,
                           QStringLiteral("The copy does not hold the whole document: ") + copy.target);
        // The document's own time, from the stored file as the user knows it.
        struct stat times {};
        if (::stat(native(storedSource).constData(), &times) == 0) {
            const struct timespec ts[2] = {times.st_atim, times.st_mtim};
            if (::futimens(out.get(), ts) != 0) throwErrno(errno, staging);
        }
        // Private while written; whole now, it takes the mode it will have in place.
        if (const unsigned mode = PlacedMode(storedSource, copy.target))
            if (::fchmod(out.get(), mode) != 0) throwErrno(errno, staging);
        // Closed at once: a batch may hold many copies, each flushed later by its name.
        if (::close(out.release()) != 0) throwErrno(errno, copy.target);
    } catch (...) {
        out.reset();
        ::unlink(stagingName.constData());
        RethrowNamingFile(staging, copy.target);
    }
    copy.staging = staging;
    // On its way to the medium while the next copies are made; waited for in place().
    flushing.file(staging, copy.target);
}

CopyBatch::CopyBatch()
    : copying_(std::make_unique<SideBySide>(SideBySide::Kind::Copies)),
      flushing_(std::make_unique<FlushSideBySide>()) {}

CopyBatch::~CopyBatch() { clear(); }

int CopyBatch::stage(const QString& storedSource, const QString& target, bool mustBeFree, QString& key,
                     const std::function<void()>& pump) {
    NoteTemporariesIn(fso::GetParentFolderName(target));
    auto copy = std::make_shared<Copy>();
    copy->target = target;
    copy->mustBeFree = mustBeFree;
    if (pump) pump_ = pump;
    if (StoredFileNaming::Layers(storedSource).isEmpty()) {
        // Copied side by side; a failure is kept for the item rather than thrown here.
        // The batch owns the copy and waits for the task before letting it go.
        copying_->run([c = copy.get(), storedSource, flushing = flushing_.get()] {
            try {
                makeCopy(*c, storedSource, storedSource, *flushing, {});
            } catch (...) {
                c->failed = std::current_exception();
            }
        });
        copies_ << copy;
        return int(copies_.size()) - 1;
    }
    // Its layers are undone here, in a private folder, where a key can be asked for.
    ScratchFolder scratch;
    if (scratch.path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
    const QString plain = scratch.filePath(QStringLiteral("document"));
    CopyStoredFile(storedSource, plain, false, false, key);
    if (!fso::FileExists(plain)) return -1;
    makeCopy(*copy, plain, storedSource, *flushing_, pump);
    copies_ << copy;
    return int(copies_.size()) - 1;
}

bool CopyBatch::holds(const QString& target) const {
    for (const auto& c : copies_)
        if (c->placed.isEmpty() && !c->taken && c->target == target) return true;
    return false;
}

bool CopyBatch::isEmpty() const { return copies_.isEmpty(); }

void CopyBatch::place() {
    // The tasks keep their failures on their copies.
    copying_->wait(pump_);
    flushing_->wait();
    QStringList folders;
    for (const auto& c : copies_) {
        if (!c->placed.isEmpty() || c->taken || c->failed) continue;
        if (!PutInPlace(c->staging, c->target, c->mustBeFree)) {
            c->taken = true;
            continue;
        }
        c->placed = c->target;
        const QString folder = fso::GetParentFolderName(c->target);
        if (!folders.contains(folder)) folders << folder;
    }
    // The new names reach the medium too before any row names them, one flush for each folder.
    for (const QString& folder : folders) flushing_->folder(folder);
    flushing_->wait();
}

QString CopyBatch::placed(int index) const {
    return index >= 0 && index < copies_.size() ? copies_[index]->placed : QString();
}

bool CopyBatch::taken(int index) const {
    return index >= 0 && index < copies_.size() && copies_[index]->taken;
}

std::exception_ptr CopyBatch::failure(int index) const {
    return index >= 0 && index < copies_.size() ? copies_[index]->failed : nullptr;
}

void CopyBatch::clear() {
    // No copy or flush may still use what the copies hold.
    copying_->wait();
    try {
        flushing_->wait();
    } catch (...) {
        // The copies not placed go anyway; a failed flush matters only to place().
    }
    copies_.clear();
}

unsigned PlacedMode(const QString& source, const QString& target) {
    struct stat st {};
    const QString there = FindStoredFile(target);
    if (!there.isEmpty() && ::stat(native(there).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    if (::stat(native(source).constData(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return 0;
}

bool PutInPlace(const QString& from, const QString& to, bool mustBeFree) {
    if (!mustBeFree) {
        if (::rename(native(from).constData(), native(to).constData()) != 0) throwErrno(errno, to);
        return true;
    }
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throwErrno(errno, to);
    // A file system without an exclusive rename: a link cannot replace either.
    if (::link(native(from).constData(), native(to).constData()) == 0) {
        ::unlink(native(from).constData());
        return true;
    }
    if (errno == EEXIST) return false;
    throwErrno(errno, to);
}

}  // namespace klv
