#include "app/storage/layers/ZlibInt.h"

#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/TransformedCopy.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

using StoredFileNaming::Layer;

namespace {

// One file operation of the compression control, at its default level.
qint64 RunZlibTool(const char* member, const QString& in, const QString& out) {
    return RunLayerComponent(kZlibToolProgId, {{"InputFile", in}, {"OutputFile", out}, {"Level", QString()}},
                             member);
}

}  // namespace

bool ZlibInt::Compress(const QString& input, const QString& compressed) {
    const QString out = MakeCompressedFileName(compressed);
    CheckCopyPlace(out);
    TransformedCopy copy(out);
    const qint64 written = RunZlibTool("Compress", input, out);
    const bool whole = copy.written(written);
    copy.accept(whole && CompressedCopyMatches(out, input));
    TakeAttributes(out, input);
    return true;
}

bool ZlibInt::Decompress(const QString& output, const QString& compressed) {
    const QString source = MakeCompressedFileName(compressed);
    // The plain form is written at output, so that is the place that must take it.
    CheckCopyPlace(output);
    TransformedCopy copy(output);
    const qint64 written = RunZlibTool("Decompress", source, output);
    copy.accept(copy.written(written));
    return true;
}

bool ZlibInt::IsCompressed(const QString& path) {
    return StoredFileNaming::IsOuterLayer(path, Layer::Compressed);
}

QString ZlibInt::MakeCompressedFileName(const QString& name) {
    return StoredFileNaming::WithLayer(name, Layer::Compressed);
}

QString ZlibInt::GetDecompressedFileName(const QString& name) {
    return StoredFileNaming::WithoutOuterLayer(name, Layer::Compressed);
}

QString ZlibInt::GetOriginalFileDecompressed(const QString& path) {
    const QString found = FindStoredFile(path);
    if (!IsCompressed(found)) return path;
    StoredFileLock lock(found);
    // Another process may have changed it before the lock was had.
    if (FindStoredFile(path) != found) return GetOriginalFileDecompressed(path);
    const QString plain = GetDecompressedFileName(found);
    Decompress(plain, found);
    DeleteFileQuietly(found);
    return plain;
}

QString ZlibInt::GetOriginalFileCompressed(const QString& path) {
    if (IsCompressed(path)) return path;
    StoredFileLock lock(path);
    const QString out = MakeCompressedFileName(path);
    // What the tool reads, as seen right before: the document goes only while it is still that.
    const SeenFile read = LookAtFile(path);
    try {
        Compress(path, out);
    } catch (const FsoError&) {
        RethrowUnlessChanged(path, read, QStringLiteral("compressed"));
    }
    fso::JudgedFile judged = JudgedAs(read);
    judged.sameBytes = [out](int fd) { return HoldsPlainOf(fd, out); };
    RemoveTransformedSource(path, judged, out, QStringLiteral("compressed"));
    return out;
}

}  // namespace klv
