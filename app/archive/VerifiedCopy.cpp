#include "app/archive/VerifiedCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "app/archive/CopyBatch.h"
#include "app/common/HandlerGuard.h"
#include "app/common/LongOperation.h"
#include "app/common/Temporaries.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/StoredFiles.h"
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

// Copies a plain file by the kernel, offering the pump, and returns the checksum of the source
// taken from the same open file while it is copied. With r.durable the copy is on the medium
// when this returns.
FileChecksum copyPlain(const QString& source, const QString& destination, const VerifiedCopyRequest& r) {
    struct stat st {};
    Fd in(OpenDocumentForReading(source, st));
    Fd out(::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) throwErrno(errno, destination);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    PartedChecksum sourceSum(in.get(), source);
    sourceSum.start();
    CopyFileBytes(in.get(), out.get(), source, destination, r.pump, [&] { step(r, ArchiveStep::CopyChunk); });
    const FileChecksum sum = sourceSum.finish(r.pump);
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

}  // namespace

FileChecksum ChecksumOf(const QString& path, const std::function<void()>& pump) {
    struct stat st {};
    Fd in(OpenDocumentForReading(path, st));
    PartedChecksum sum(in.get(), path);
    sum.start();
    return sum.finish(pump);
}

namespace {

VerifiedCopyResult copyVerified(const VerifiedCopyRequest& r, const QString& staging) {
    VerifiedCopyResult result;
    // A private folder only for undoing layers: a plain copy of a plain document needs none.
    std::optional<ScratchFolder> scratchFolder;
    const auto scratch = [&]() -> ScratchFolder& {
        if (!scratchFolder) scratchFolder.emplace();
        if (scratchFolder->path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
        return *scratchFolder;
    };
    QString sourceKey;
    QString checkKey;
    struct Cleanup {
        const QString& staging;
        QString& sourceKey;
        QString& checkKey;
        bool keep = false;
        ~Cleanup() {
            if (!keep) removeStaged(staging);
            WipeText(sourceKey);
            WipeText(checkKey);
        }
    } cleanup{staging, sourceKey, checkKey};

    // The document's plain bytes: the source itself, or its layers undone in a private folder.
    QString plain = r.source;
    if (!StoredFileNaming::Layers(r.source).isEmpty()) {
        plain = scratch().filePath(QStringLiteral("document"));
        CopyStoredFile(r.source, plain, false, false, sourceKey);
        if (!fso::FileExists(plain)) return result;
    }

    FileChecksum expected;
    QString staged = staging;
    if (!r.compress && !r.encrypt) {
        expected = copyPlain(plain, staging, r);
    } else {
        expected = ChecksumOf(plain, r.pump);
        reservePrivately(layeredName(staging, r.compress, r.encrypt));
        QString none;
        CopyStoredFile(plain, staging, r.compress, r.encrypt, r.key ? *r.key : none);
        staged = FindStoredFile(staging);
        if (staged.isEmpty()) return result;
        // Otherwise the flush, on another thread, starts as the job adds the copy to its batch.
        if (r.durable) flushToMedium(staged);
    }
    step(r, ArchiveStep::Copied);

    // Read back through its layers: the copy must be the document, byte for byte.
    FileChecksum got;
    if (staged == staging) {
        got = ChecksumOf(staged, r.pump);
    } else {
        const QString check = scratch().filePath(QStringLiteral("check"));
        checkKey = r.key ? *r.key : QString();
        CopyStoredFile(staged, check, false, false, checkKey);
        if (!fso::FileExists(check))
            throw FsoError(fsoerr::DeviceIOError,
                           QStringLiteral("The copy cannot be read back: ") + r.target);
        got = ChecksumOf(check, r.pump);
        DeleteFileQuietly(check);
    }
    if (!(got == expected))
        throw FsoError(fsoerr::DeviceIOError,
                       QStringLiteral("The copy does not read back as the document: ") + r.target);
    // Private while written and checked; the copy now takes the mode it will have in place.
    if (const unsigned mode = PlacedMode(r.source, r.target))
        if (::chmod(native(staged).constData(), mode) != 0) throwErrno(errno, staged);
    keepModificationTime(staged, r.source);
    step(r, ArchiveStep::Verified);

    result.compressed = StoredFileNaming::HasLayer(staged, Layer::Compressed);
    result.encrypted = StoredFileNaming::HasLayer(staged, Layer::Encrypted);
    QString placed = r.target;
    for (Layer l : StoredFileNaming::Layers(staged)) placed = StoredFileNaming::WithLayer(placed, l);
    if (!PutInPlace(staged, placed, r.mustBeFree)) {
        result.taken = true;
        return result;
    }
    // Nothing is left under the staging name.
    cleanup.keep = true;
    // The new name must reach the medium too before any row names the file or anything is removed.
    if (r.durable) {
        if (const int e = fileio::SyncFileAndFolder(native(placed).toStdString())) throwErrno(e, placed);
    }
    result.placed = placed;
    result.done = true;
    return result;
}

}  // namespace

VerifiedCopyResult CopyVerified(const VerifiedCopyRequest& r) {
    const QString folder = fso::GetParentFolderName(r.target);
    NoteTemporariesIn(folder);
    const QString staging = fso::BuildPath(folder, QString::fromStdString(fileio::TempFileName()));
    try {
        return copyVerified(r, staging);
    } catch (...) {
        RethrowNamingFile(staging, r.target);
    }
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
