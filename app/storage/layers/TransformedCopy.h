// The output of one layer transform, from before the component writes it until it is checked.
#pragma once

#include <QString>

#include "app/storage/layers/LayerChecks.h"

namespace klv {

// Refuses, before any component runs, a place where a transform's output cannot go, one
// number per cause: FsoError 76 when the folder that would hold it is not there, 70 when it
// cannot be written (a read-only medium, no permission) or when a folder or a read-only file
// stands at the path, which the copy must not replace.
void CheckCopyPlace(const QString& path);

// Gives path the settable attributes of `from` (read-only among them), as a copy has them.
void TakeAttributes(const QString& path, const QString& from);

// Takes the stamp of the output's path before the component runs, and notes the folder as one
// the component's temporary file may be left in. What the component wrote and is not accepted,
// or is left when an error passes through, is removed again; nothing else ever is: what stays
// at the path is a checked copy or what was there before.
class TransformedCopy {
public:
    explicit TransformedCopy(QString path);
    ~TransformedCopy();
    Q_DISABLE_COPY(TransformedCopy)

    // To be called once the component returned: notes the file it left at the path, when a new
    // one stands there, as its own. True when that file has the size the component reported.
    bool written(qint64 size);
    // Keeps the output when ok; otherwise removes it and throws FsoError 57.
    void accept(bool ok);

private:
    void removeOwnOutput() const;

    QString path_;
    FileStamp before_;
    FileStamp made_;
    bool accepted_ = false;
};

}  // namespace klv
