#include "app/storage/paths/StoredFileNaming.h"

namespace klv::StoredFileNaming {

namespace {

// The layer a name's last extension stands for, if any; the name without that extension.
bool lastLayer(const QString& name, Layer* layer, QString* rest) {
    for (Layer l : {Layer::Compressed, Layer::Encrypted}) {
        const QLatin1StringView suffix = SuffixOf(l);
        // A bare ".klc" is a hidden file's name, not a layer of an empty name.
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) {
            const QChar before = name.at(name.size() - suffix.size() - 1);
            if (before == QLatin1Char('/')) continue;
            *layer = l;
            *rest = name.left(name.size() - suffix.size());
            return true;
        }
    }
    return false;
}

}  // namespace

QLatin1StringView SuffixOf(Layer layer) {
    return layer == Layer::Compressed ? kCompressedSuffix : kEncryptedSuffix;
}

QList<Layer> Layers(const QString& name) {
    Layer outer;
    QString rest;
    if (!lastLayer(name, &outer, &rest)) return {};
    Layer inner;
    QString plain;
    if (lastLayer(rest, &inner, &plain) && inner != outer) return {inner, outer};
    return {outer};
}

bool HasLayer(const QString& name, Layer layer) { return Layers(name).contains(layer); }

bool IsOuterLayer(const QString& name, Layer layer) {
    const QList<Layer> layers = Layers(name);
    return !layers.isEmpty() && layers.last() == layer;
}

QString WithoutOuterLayer(const QString& name, Layer layer) {
    return IsOuterLayer(name, layer) ? name.left(name.size() - SuffixOf(layer).size()) : name;
}

QString WithLayer(const QString& name, Layer layer) {
    return HasLayer(name, layer) ? name : name + SuffixOf(layer);
}

QString WithoutLayers(const QString& name) {
    QString plain = name;
    for (Layer l : Layers(name)) plain.chop(SuffixOf(l).size());
    return plain;
}

QStringList Candidates(const QString& plainPath) {
    // The name's layers are read once: a suffix put on a name that lacks its layer leaves the
    // name's other layer as it was.
    const QList<Layer> layers = Layers(plainPath);
    const bool isCompressed = layers.contains(Layer::Compressed);
    const bool isEncrypted = layers.contains(Layer::Encrypted);
    const QString compressed = isCompressed ? plainPath : plainPath + kCompressedSuffix;
    const QString encrypted = isEncrypted ? plainPath : plainPath + kEncryptedSuffix;
    QStringList out;
    for (const QString& c : {plainPath, compressed, isEncrypted ? compressed : compressed + kEncryptedSuffix,
                             encrypted, isCompressed ? encrypted : encrypted + kCompressedSuffix}) {
        if (!out.contains(c)) out << c;
    }
    return out;
}

}  // namespace klv::StoredFileNaming
