// The output of one layer transform, from before the component writes it until it is checked.
#pragma once

#include <QString>

#include "app/storage/layers/LayerChecks.h"

namespace klv {

// Whether a transform may write its output at path: false when the place cannot be written
// (the transform then writes nothing and says nothing); FsoError 70 when a folder or a
// read-only file stands at the path, which the copy must not replace.
bool CanReplaceWithCopy(const QString& path);

// Gives path the settable attributes of `from` (read-only among them), as a copy has them.
void TakeAttributes(const QString& path, const QString& from);

// Takes the stamp of the output's path before the component runs. An output that the
// component wrote but that is not accepted, or that is left when an error passes through, is
// removed again: what stays at the path is a checked copy or what was there before.
class TransformedCopy {
public:
    explicit TransformedCopy(QString path);
    ~TransformedCopy();
    Q_DISABLE_COPY(TransformedCopy)

    // True when a new file stands at the path and has the size the component reported.
    bool written(qint64 size) const;
    // Keeps the output when ok; otherwise removes it and throws FsoError 57.
    void accept(bool ok);

private:
    void removeOwnOutput() const;

    QString path_;
    FileStamp before_;
    bool accepted_ = false;
};

}  // namespace klv
