// Writing the Properties dialog's edits back, as logic: the fields of the one item shown
// (ApplyChanges) and the description, keywords and flags of several items (ApplyToAllSelected).
#pragma once

// Every write of one apply is one transaction: the item's row, a new name with the container
// path of every row below a renamed cabinet or folder, the version shown and the annotation
// being edited are written together or not at all. A failure leaves the rows as they were,
// is shown in the standard error box, and the dialog keeps the user's edits. Nothing is written
// on a read-only database. Each item written is announced (the explorer's rows and the reminder
// lists follow); a reminder or to-do written brings the states of its subtype up to date.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/properties/Annotations.h"
#include "app/registration/MemoFields.h"

namespace klv {

// The version shown on the Status page, with its two fields that can be edited.
struct VersionEdits {
    QString type;  // "A" or "M"
    QString version;
    QString label;
    QString comment;
};

// The edits of the item shown.
struct ItemEdits {
    qint32 objectId = 0;  // CurrentObjectID: the master row shown
    qint32 listId = 0;    // the ObjectID its Select Item row was opened by
    // The name box's text while it is enabled; nothing leaves the name alone.
    std::optional<QString> name;
    // The body (a note's as rich text) when it was edited; nothing keeps the stored text.
    std::optional<QString> body;
    QString keywords;
    bool quickLink = false;
    bool asTemplate = false;
    QString fileLabel;  // electronic files
    QString fileType;
    QString url;  // internet links
    MemoEdits memo;
    std::optional<VersionEdits> version;
    std::optional<PendingAnnotation> annotation;
};

enum class ApplyOutcome {
    Applied,
    NoDatabase,     // the database does not open: nothing written, the edits stay pending
    Gone,           // the row is gone: nothing written
    ReadOnly,       // nothing written
    RenameRefused,  // the user was told why; nothing written
    Failed,         // an engine error, shown; nothing written
};

struct ApplyResult {
    ApplyOutcome outcome = ApplyOutcome::Failed;
    // After a refused rename: the stored name, to go back into the name box.
    QString storedName;
    // The row as stored afterwards (a reminder's or to-do's states brought up to date).
    std::optional<ObjectRecord> stored;
    // The annotation written, for its list row.
    std::optional<AnnotationText> annotation;
};

// Writes the edits to the master row edits.objectId of the current database.
ApplyResult ApplyChanges(const ItemEdits& edits);

// The edits Apply to All writes to every selected item.
struct ApplyToAllEdits {
    QList<qint32> listIds;  // the selected rows' "ID" columns; each is written to its master
    // The plain description box's text, for every item but notes; nothing: not written.
    std::optional<QString> plainBody;
    // A note's rich text, for notes only.
    std::optional<QString> noteBody;
    std::optional<QString> keywords;
    std::optional<bool> quickLink;
    std::optional<bool> asTemplate;  // electronic files only
};

struct ApplyToAllResult {
    bool ok = true;         // false: nothing was written (the database did not open, or an error was shown)
    QList<qint32> written;  // the master rows written, in order
};

// Writes the edits to each selected item's master row, with Modified and LastAccessed set to
// now. An item is left out when its row is gone or nothing of the edits is for it; the body
// goes only to items of its kind (a note's rich text to notes, the plain text to the others).
ApplyToAllResult ApplyToAllSelected(const ApplyToAllEdits& edits);

}  // namespace klv
