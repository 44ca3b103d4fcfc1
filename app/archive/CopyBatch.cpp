#include "app/archive/CopyBatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <optional>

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
    QString staging;
    QString target;
    bool mustBeFree = false;
    Fd fd;
    QString placed;
    bool taken = false;
    ~Copy() {
        fd.reset();
        if (placed.isEmpty() && !staging.isEmpty()) DeleteFileQuietly(staging);
    }
};

CopyBatch::CopyBatch() = default;
CopyBatch::~CopyBatch() = default;

int CopyBatch::stage(const QString& storedSource, const QString& target, bool mustBeFree, QString& key,
                     const std::function<void()>& pump) {
    // The document's plain bytes: the source itself, or its layers undone in a private folder.
    std::optional<ScratchFolder> scratch;
    QString plain = storedSource;
    if (!StoredFileNaming::Layers(storedSource).isEmpty()) {
        scratch.emplace();
        if (scratch->path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
        plain = scratch->filePath(QStringLiteral("document"));
        CopyStoredFile(storedSource, plain, false, false, key);
        if (!fso::FileExists(plain)) return -1;
    }
    const QString folder = fso::GetParentFolderName(target);
    NoteTemporariesIn(folder);
    auto copy = std::make_shared<Copy>();
    copy->target = target;
    copy->mustBeFree = mustBeFree;
    struct stat before {};
    Fd in(OpenDocumentForReading(plain, before));
    copy->staging = fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
    copy->fd.reset(::open(native(copy->staging).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy->fd.get() < 0) {
        const int error = errno;
        copy->staging.clear();
        throwErrno(error, target);
    }
    // Checked as it is written: the copy holds every byte the source had when it was opened.
    const qint64 copied = CopyFileBytes(in.get(), copy->fd.get(), plain, copy->staging, pump);
    struct stat after {};
    if (::fstat(copy->fd.get(), &after) != 0) throwErrno(errno, copy->staging);
    if (copied != before.st_size || after.st_size != before.st_size)
        throw FsoError(fsoerr::DeviceIOError,
                       QStringLiteral("The copy does not hold the whole document: ") + target);
    // The document's own time, from the stored file as the user knows it.
    struct stat times {};
    if (::stat(native(storedSource).constData(), &times) == 0) {
        const struct timespec ts[2] = {times.st_atim, times.st_mtim};
        if (::futimens(copy->fd.get(), ts) != 0) throwErrno(errno, copy->staging);
    }
    // On its way to the medium while the next copies are made; waited for in place().
    ::sync_file_range(copy->fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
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
    FlushSideBySide flush;
    for (const auto& c : copies_)
        if (c->fd.get() >= 0) flush.file(c->fd.get(), c->target);
    flush.wait();
    for (const auto& c : copies_) {
        if (c->fd.get() >= 0 && ::close(c->fd.release()) != 0) throwErrno(errno, c->target);
    }
    QStringList folders;
    for (const auto& c : copies_) {
        if (!c->placed.isEmpty() || c->taken) continue;
        if (!PutInPlace(c->staging, c->target, c->mustBeFree)) {
            c->taken = true;
            continue;
        }
        c->placed = c->target;
        const QString folder = fso::GetParentFolderName(c->target);
        if (!folders.contains(folder)) folders << folder;
    }
    // The new names reach the medium too before any row names them, one flush for each folder.
    for (const QString& folder : folders) flush.folder(folder);
    flush.wait();
}

QString CopyBatch::placed(int index) const {
    return index >= 0 && index < copies_.size() ? copies_[index]->placed : QString();
}

bool CopyBatch::taken(int index) const {
    return index >= 0 && index < copies_.size() && copies_[index]->taken;
}

void CopyBatch::clear() { copies_.clear(); }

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
