// The names a stored document has on disk: its plain name and the names its layers give it.
#pragma once

// The database keeps the plain path of a document; on disk the file may carry ".klc"
// (compressed) and ".kle" (encrypted), at most one of each, in the order the layers were
// applied (report.doc.klc.kle was compressed, then encrypted). Layers are read from the end
// of a name only, so a plain name that merely contains a suffix text (x.klc.doc) has none.

#include <QList>
#include <QString>
#include <QStringList>

namespace klv::StoredFileNaming {

inline constexpr QLatin1StringView kCompressedSuffix{".klc"};
inline constexpr QLatin1StringView kEncryptedSuffix{".kle"};

enum class Layer { Compressed, Encrypted };

QLatin1StringView SuffixOf(Layer layer);

// The layers a name carries, innermost first: its last extension (compared without regard to
// case) when that is a layer suffix, and the extension before it when that is the other one.
QList<Layer> Layers(const QString& name);
bool HasLayer(const QString& name, Layer layer);
// True when the layer is the outermost one of the name (its last extension).
bool IsOuterLayer(const QString& name, Layer layer);
// The name less the layer's suffix when that layer is the outermost; other names unchanged.
QString WithoutOuterLayer(const QString& name, Layer layer);

// The name with the layer's suffix appended; a name that already carries that layer comes
// back unchanged, so a file never gets two layers of one kind.
QString WithLayer(const QString& name, Layer layer);

// The plain name: the name without the suffixes of the layers it carries.
QString WithoutLayers(const QString& name);

// The names under which the document of a plain path may be stored, in the order they are
// looked up: P, P.klc, P.klc.kle, P.kle, P.kle.klc (each once).
QStringList Candidates(const QString& plainPath);

}  // namespace klv::StoredFileNaming
