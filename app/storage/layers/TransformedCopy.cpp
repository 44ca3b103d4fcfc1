/*
 * Guards the two ends of a layer transform: the output, until it is checked, and the source, until
 * it may go. CheckCopyPlace comes before the component runs, and a TransformedCopy is built before
 * it too, so that its first stamp shows what stood at the path. After the run, written() must
 * precede accept(), because it records which file may be removed on failure. Only then is the
 * source given up through RemoveTransformedSource.
 */
#include "app/storage/layers/TransformedCopy.h"

#include "app/common/Temporaries.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"

namespace klv {

void CheckCopyPlace(const QString& path) {
    if (!CanWriteToPath(path)) {
        const QString folder = fso::GetParentFolderName(path);
        if (!folder.isEmpty() && !fso::FolderExists(folder))
            throw FsoError(fsoerr::PathNotFound, QStringLiteral("Path not found: ") + folder);
        throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + path);
    }
    if (fso::FolderExists(path) || fso::IsReadOnly(path)) FsoStatus::error(fsoerr::PermissionDenied).check();
}

void TakeAttributes(const QString& path, const QString& from) {
    const int a = fso::GetAttributes(from);
    // A negative value means the attributes could not be read; a failure to set them is ignored,
    // so the finished copy still stands.
    if (a >= 0) (void)fso::SetAttributes(path, a & attr::Settable);
}

void RemoveTransformedSource(const QString& source, const fso::JudgedFile& read, const QString& output,
                             const QString& what) {
    // Stamped before the removal is tried, so that a file put at the path meanwhile is told apart
    // from this output and kept.
    const FileStamp made = FileStamp::Of(output);
    const fso::ActResult removed = fso::RemoveIfUnchanged(source, read);
    if (removed.done() || removed.outcome == fso::Acted::Gone) return;
    // The document stays: its transformed form is not its form.
    const FileStamp now = FileStamp::Of(output);
    if (made.exists && now.exists && now.device == made.device && now.inode == made.inode)
        DeleteFileQuietly(output);
    if (removed.outcome == fso::Acted::GivenUp) throw DoorCancelled{};
    throw ChangedSinceJudged(ChangedWhile(source, what, removed.keptAs));
}

void RethrowUnlessChanged(const QString& source, const SeenFile& read, const QString& what) {
    // Without an earlier look at the source no change can be shown, and the bare rethrow below
    // passes the original error on.
    if (read.seen() && !UnchangedSince(read, source)) throw ChangedSinceJudged(ChangedWhile(source, what));
    throw;
}

// before_ is stamped from path_, not from the moved-out parameter, which relies on path_ being
// declared first.
TransformedCopy::TransformedCopy(QString path) : path_(std::move(path)), before_(FileStamp::Of(path_)) {
    NoteTemporariesIn(fso::GetParentFolderName(path_));
}

TransformedCopy::~TransformedCopy() {
    if (!accepted_) removeOwnOutput();
}

bool TransformedCopy::written(qint64 size) {
    const FileStamp after = FileStamp::Of(path_);
    // When the path still names the earlier file, made_ stays empty: the result is false and that
    // file is not removed.
    if (before_.replacedBy(after)) made_ = after;
    return made_.exists && made_.size == size;
}

void TransformedCopy::accept(bool ok) {
    if (ok) {
        accepted_ = true;
        return;
    }
    removeOwnOutput();
    accepted_ = true;  // nothing of ours is left to remove
    throw FsoError(fsoerr::DeviceIOError, FsoStatus::error(fsoerr::DeviceIOError).description());
}

void TransformedCopy::removeOwnOutput() const {
    // Only the file the component left there: what stood at the path before, or what another
    // process put there since, is not ours.
    if (!made_.exists) return;
    const FileStamp now = FileStamp::Of(path_);
    if (now.exists && now.device == made_.device && now.inode == made_.inode) DeleteFileQuietly(path_);
}

}  // namespace klv
