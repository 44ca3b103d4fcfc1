// Deleting the item the Properties dialog shows, as logic: the entry the shared delete dialog
// works on, read afresh, and the row the dialog goes on with.
#pragma once

// The dialog hands the delete dialog a list of its own: the explorer's item clipboard is never
// touched. Whether the item went is decided by reading its row again once the delete dialog has
// closed, since the user may have answered No or the deletion may have kept it.

#include "app/common/AppState.h"

namespace klv {

enum class DeleteEntryState {
    Present,
    Gone,        // no row has that ObjectID (deleted, here or elsewhere)
    NoDatabase,  // the current database does not open
};

struct DeleteEntry {
    DeleteEntryState state = DeleteEntryState::NoDatabase;
    SelectedItem item;  // ObjectID, ObjectType, ObjectContainer and ObjectName while Present
};

// The row objectId of the current database as the delete dialog takes it. Engine errors go to
// the caller.
DeleteEntry ReadDeleteEntry(qint32 objectId);

// The position of the row to show after the row at position removed left a list that holds
// remaining rows now: the same position, or the last one; -1 when none is left.
int NextRowAfterRemoval(int removed, int remaining);

}  // namespace klv
