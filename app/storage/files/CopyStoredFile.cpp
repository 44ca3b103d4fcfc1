#include "app/storage/files/CopyStoredFile.h"

#include <QList>

#include <optional>

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

using StoredFileNaming::Layer;

namespace {

// The name a copy with these layers (innermost first) has at the destination.
QString NameWithLayers(const QString& destination, const QList<Layer>& layers) {
    QString name = destination;
    for (Layer l : layers) name = StoredFileNaming::WithLayer(name, l);
    return name;
}

// Adds or removes one layer: input to output. False when the step wrote nothing.
bool RunStep(bool add, Layer layer, const QString& input, const QString& output, QString& key) {
    if (layer == Layer::Compressed)
        return add ? ZlibInt().Compress(input, output) : ZlibInt().Decompress(output, input);
    return add ? VeDesInt().Encrypt(input, output, key) : VeDesInt().Decrypt(input, output, key);
}

}  // namespace

void CopyStoredFile(const QString& source, const QString& destination, bool compress, bool encrypt,
                    QString& key) {
    const QString found = FindStoredFile(source);
    if (found.isEmpty()) return;
    const QList<Layer> layers = StoredFileNaming::Layers(found);
    QList<Layer> wanted;
    if (compress) wanted << Layer::Compressed;
    if (encrypt) wanted << Layer::Encrypted;

    // Keep the inner layers that are wanted, peel the others from the outside, then add
    // what is still missing.
    int keep = 0;
    while (keep < layers.size() && wanted.contains(layers.at(keep))) ++keep;
    QList<Layer> current = layers.mid(0, keep);
    QList<Layer> missing;
    for (Layer l : wanted)
        if (!current.contains(l)) missing << l;

    if (keep == layers.size() && missing.isEmpty()) {
        fso::CopyFile(found, NameWithLayers(destination, layers), true).check();
        return;
    }

    struct Step {
        bool add;
        Layer layer;
        QList<Layer> after;
    };
    QList<Step> steps;
    QList<Layer> state = layers;
    while (state.size() > keep) {
        const Layer outer = state.takeLast();
        steps.append({false, outer, state});
    }
    for (Layer l : missing) {
        state << l;
        steps.append({true, l, state});
    }

    // Each step but the last writes into a private folder: no plain or half-layered form of
    // the document ever stands in the destination's folder.
    std::optional<ScratchFolder> scratch;
    if (steps.size() > 1) {
        scratch.emplace();
        if (scratch->path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
    }
    QString input = found;
    for (const Step& step : steps) {
        const bool last = &step == &steps.last();
        const QString output =
            NameWithLayers(last ? destination : scratch->filePath(fso::GetFileName(destination)), step.after);
        const bool written = RunStep(step.add, step.layer, input, output, key);
        // An intermediate goes as soon as the step that reads it is over.
        if (input != found && !DeleteFileQuietly(input))
            throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + input);
        if (!written) return;
        input = output;
    }
}

}  // namespace klv
