#include "app/storage/files/CopyStoredFile.h"

#include <QList>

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

// The file a step reads when it is not the source: removed once the step is over, however
// it ended.
class Intermediate {
public:
    ~Intermediate() { DeleteFileQuietly(path_); }
    void set(const QString& path) { path_ = path; }
    // Removes it now; false when it is still there.
    bool remove() {
        const bool gone = DeleteFileQuietly(path_);
        path_.clear();
        return gone;
    }

private:
    QString path_;
};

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

    QString input = found;
    Intermediate intermediate;
    for (const Step& step : steps) {
        const QString output = NameWithLayers(destination, step.after);
        const bool written = RunStep(step.add, step.layer, input, output, key);
        if (input != found && !intermediate.remove())
            throw FsoError(fsoerr::PermissionDenied, QStringLiteral("Permission denied: ") + input);
        if (!written) return;
        input = output;
        if (&step != &steps.last()) intermediate.set(output);
    }
}

}  // namespace klv
