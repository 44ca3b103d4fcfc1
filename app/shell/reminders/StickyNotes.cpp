#include "app/shell/reminders/StickyNotes.h"

#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"

namespace klv {

StickyNoteRegistry& OpenStickyNotes() {
    static StickyNoteRegistry registry;
    return registry;
}

std::optional<StickyNoteContent> ReadStickyNote(const QString& dbPath, qint32 objectId) {
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return std::nullopt;
    dao::RecordsetPtr rs = QueryObjectByID(db, objectId);
    if (rs->IsEOF()) return std::nullopt;
    const qint32 master = rs->Field(QStringLiteral("MasterID")).toInt();
    if (master != objectId) {
        rs = QueryObjectByID(db, master);
        if (rs->IsEOF()) return std::nullopt;
    }
    return StickyNoteContent{rs->Field(QStringLiteral("ObjectName")).toString(),
                             rs->Field(QStringLiteral("Description")).toString(),
                             rs->Field(QStringLiteral("ObjectType")).toString(),
                             rs->Field(QStringLiteral("Type")).toString()};
}

}  // namespace klv
