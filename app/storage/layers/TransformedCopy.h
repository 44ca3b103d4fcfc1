// The output of one layer transform, from before the component writes it until it is checked.
#pragma once

#include <QString>

#include "app/common/SeenFile.h"
#include "app/storage/layers/LayerChecks.h"
#include "platform/fso/FileActs.h"

namespace klv {

// Refuses, before any component runs, a place where a transform's output cannot go, one
// number per cause: FsoError 76 when the folder that would hold it is not there, 70 when it
// cannot be written (a read-only medium, no permission) or when a folder or a read-only file
// stands at the path, which the copy must not replace.
void CheckCopyPlace(const QString& path);

// Gives path the settable attributes of `from` (read-only among them), as a copy has them.
void TakeAttributes(const QString& path, const QString& from);

// The document of an in-place transform goes now that its transformed form, output, is in place:
// only while it is still what the component read (read, the look right before the read, as
// fso::RemoveIfUnchanged judges it). A save made meanwhile keeps it as it is: the output goes
// (only the file made there) and ChangedSinceJudged says "<source> changed while it was <what>;
// it was left as it is."; a call given up meanwhile leaves it too and ends with DoorCancelled. A
// source gone meanwhile leaves the output as the document's only form.
void RemoveTransformedSource(const QString& source, const fso::JudgedFile& read, const QString& output,
                             const QString& what);
// Inside the catch of a transform's error: a source no longer what was read (a save while the
// component read it, so that its output cannot check out) is said as such, ChangedSinceJudged;
// otherwise the error passes.
[[noreturn]] void RethrowUnlessChanged(const QString& source, const SeenFile& read, const QString& what);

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
