// How the item shown in the Properties dialog is tied to other rows, as logic: its filings (the
// Location list and the "References" page) and its associations ("Associated With" and
// "Associated To"), and the commands of those pages.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

class ImageList;

// The Location list: the container path of every row that shares the master, in the order the
// database gives them; the master's own carries a leading "*" and is the one selected.
struct LocationList {
    QStringList paths;
    int selected = -1;
};
LocationList ReadLocations(const dao::DatabasePtr& db, qint32 masterId);

struct ReferenceRow {
    qint32 id = 0;
    QString location;  // container path and name: the filing's full place in the tree
    QString iconKey;
};
struct ReferenceLists {
    QList<ReferenceRow> master;      // "Referenced Item"
    QList<ReferenceRow> references;  // "References"
    // An item filed more than once has a "References" page.
    bool shown() const { return master.size() + references.size() > 1; }
};
// The filings of the master row masterId; a row whose type has no icon rule is left out.
ReferenceLists ReadReferenceLists(const dao::DatabasePtr& db, qint32 masterId, ImageList* images);

struct AssociationRow {
    qint32 id = 0;
    QString name;
    QString iconKey;
    QString association;  // the association's type
    QString description;  // a preview of the item's description
};
// The items associated with masterId on the current database: those pasted onto it (primary)
// or those it was pasted onto; an item without a row, or of a type without an icon rule, is
// left out. Errors are silent: what was read before is returned.
QList<AssociationRow> ReadAssociationList(qint32 masterId, bool primary, ImageList* images);

// What a command of the association and reference pages came to. Engine errors (a read-only
// database among them) go to the caller, and then nothing was changed.
enum class LinkOutcome {
    Done,
    NoDatabase,  // the current database does not open: the dialog closes
    Gone,        // the row is gone already: nothing was written
    Refused,     // the row is no reference: a master is never deleted from the references
};

// The open button of an association list for the item objectId, by the item's kind and the
// list's direction: a note is edited from "Associated With" ("Edit") and not opened from
// "Associated To"; other memos are never opened; anything else opens ("Open"). Disabled when
// the row is gone; nothing when the database does not open (the button stays as it was).
struct OpenButtonState {
    bool enabled = false;
    QString caption;  // empty: the caption stays as it was
};
std::optional<OpenButtonState> AssociationOpenButton(qint32 objectId, bool primary);

// Whether opening the item makes another catalogue current: an electronic file whose document is a
// catalogue (".klv"). The dialog's pending edits are settled first then, as they would be lost.
bool OpensACatalogue(qint32 objectId);

// The description column of an association row after its item was opened: the preview of a
// note's text, which the note editor may have changed; nothing for other kinds, a gone row or
// no database.
std::optional<QString> NoteDescriptionPreview(qint32 objectId);

// Removes the association between the item shown (currentId) and a row's item: on "Associated
// With" (primary) the pair currentId-rowId, else rowId-currentId; a pair that is gone already
// is no error. rows: the list as it is afterwards.
struct AssociationRemoval {
    LinkOutcome outcome = LinkOutcome::NoDatabase;
    QList<AssociationRow> rows;
};
AssociationRemoval RemoveAssociation(qint32 currentId, qint32 rowId, bool primary, ImageList* images);

// The container path of a filing from its location text: up to and including the last "\",
// or the whole text when it has none.
QString FilingContainer(const QString& location);

// Deletes the reference row objectId: its Object row alone (the item's annotations,
// associations and versions belong to its master), announced as removed.
LinkOutcome DeleteReference(qint32 objectId);

}  // namespace klv
