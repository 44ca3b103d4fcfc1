#include "app/storage/layers/TransformedCopy.h"

#include "app/storage/files/StoredFiles.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"

namespace klv {

bool CanReplaceWithCopy(const QString& path) {
    if (!CanWriteToPath(path)) return false;
    if (fso::FolderExists(path) || fso::IsReadOnly(path)) FsoStatus::error(fsoerr::PermissionDenied).check();
    return true;
}

void TakeAttributes(const QString& path, const QString& from) {
    const int a = fso::GetAttributes(from);
    if (a >= 0) (void)fso::SetAttributes(path, a & attr::Settable);
}

TransformedCopy::TransformedCopy(QString path) : path_(std::move(path)), before_(FileStamp::Of(path_)) {}

TransformedCopy::~TransformedCopy() {
    if (!accepted_) removeOwnOutput();
}

bool TransformedCopy::written(qint64 size) const {
    const FileStamp after = FileStamp::Of(path_);
    return before_.replacedBy(after) && after.size == size;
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
    // Only a file the component put there: what stood at the path before is not ours.
    if (before_.replacedBy(FileStamp::Of(path_))) DeleteFileQuietly(path_);
}

}  // namespace klv
