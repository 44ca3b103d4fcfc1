/*
 * Reads the row about to be deleted into a small entry with a state, and picks the list position
 * to show once a row has left.
 */
#include "app/properties/DeleteItem.h"

#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"

namespace klv {

DeleteEntry ReadDeleteEntry(qint32 objectId) {
    DeleteEntry entry;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return entry;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) {
        entry.state = DeleteEntryState::Gone;
        return entry;
    }
    entry.state = DeleteEntryState::Present;
    entry.item.ObjectID = row->ObjectID;
    entry.item.ObjectType = row->ObjectType;
    entry.item.ObjectContainer = row->ObjectContainer;
    entry.item.ObjectName = row->ObjectName;
    return entry;
}

int NextRowAfterRemoval(int removed, int remaining) {
    // An empty list must return early: std::clamp needs an upper bound that is not below 0. With 3
    // rows left, position 3 becomes 2 and position 1 stays 1.
    if (remaining <= 0) return -1;
    return std::clamp(removed, 0, remaining - 1);
}

}  // namespace klv
