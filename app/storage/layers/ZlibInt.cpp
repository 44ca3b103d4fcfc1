#include "app/storage/layers/ZlibInt.h"

#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/TransformedCopy.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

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
    if (!CanReplaceWithCopy(out)) return false;
    TransformedCopy copy(out);
    const qint64 written = RunZlibTool("Compress", input, out);
    copy.accept(copy.written(written) && CompressedCopyMatches(out, input));
    TakeAttributes(out, input);
    return true;
}

bool ZlibInt::Decompress(const QString& output, const QString& compressed) {
    const QString source = MakeCompressedFileName(compressed);
    // The plain form is written at output, so that is the place that must take it.
    if (!CanReplaceWithCopy(output)) return false;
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
    const QString plain = GetDecompressedFileName(found);
    if (Decompress(plain, found)) {
        DeleteFileQuietly(found);
    } else {
        MsgBox(QStringLiteral("Error Decompressing: ") + plain);
    }
    return plain;
}

QString ZlibInt::GetOriginalFileCompressed(const QString& path) {
    if (IsCompressed(path)) return path;
    const QString out = MakeCompressedFileName(path);
    if (!Compress(path, out)) return QString();
    fso::DeleteFile(path, true).check();
    return out;
}

}  // namespace klv
