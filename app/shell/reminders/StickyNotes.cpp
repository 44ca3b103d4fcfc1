/*
 * Keeps one process-wide registry of opened notes and reads a note's content from its database.
 */
#include "app/shell/reminders/StickyNotes.h"

#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"

namespace klv {

StickyNoteRegistry& OpenStickyNotes() {
    static StickyNoteRegistry registry;
    return registry;
}

std::optional<StickyNoteContent> ReadStickyNote(const QString& dbPath, qint32 objectId) {
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return std::nullopt;
    std::optional<ObjectRecord> memo = ReadObjectByID(db, objectId);
    // Follows one level only; a missing master empties memo, so the null check must come after
    // this.
    if (memo && memo->isReference()) memo = ReadObjectByID(db, memo->masterID);
    if (!memo) return std::nullopt;
    return StickyNoteContent{memo->ObjectName, memo->Description, memo->ObjectType, memo->Type};
}

}  // namespace klv
