/*
 * Reads and changes the ties between a master row and other rows. The location and reference lists
 * both come from filings, which fetches the rows sharing a master; association lists start from
 * ids and look up each item's row. The commands open the current database anew and check the row
 * as it is now, since a list on screen may be out of date. ItemIconKey decides which rows appear
 * in the reference and association lists: without an icon key a row is dropped.
 */
#include "app/properties/ItemLinks.h"

#include <QFileInfo>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/database/dbclass.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/properties/SelectItemList.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// The column lookup is built once from the recordset and reused for each row; an empty recordset
// gives an empty list.
QList<ObjectRecord> filings(const dao::DatabasePtr& db, qint32 masterId) {
    QList<ObjectRecord> rows;
    const dao::RecordsetPtr rs = QueryObjectsByMasterID(db, masterId);
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) rows << columns.read(*rs);
    return rows;
}

}  // namespace

LocationList ReadLocations(const dao::DatabasePtr& db, qint32 masterId) {
    LocationList list;
    for (const ObjectRecord& r : filings(db, masterId)) {
        if (r.isReference()) {
            list.paths << r.ObjectContainer;
        } else {
            // Taken before the append, so it is the index the starred path is about to get: after
            // two references it is 2. Without a master among the rows it stays -1.
            list.selected = int(list.paths.size());
            list.paths << QLatin1Char('*') + r.ObjectContainer;
        }
    }
    return list;
}

ReferenceLists ReadReferenceLists(const dao::DatabasePtr& db, qint32 masterId, ImageList* images) {
    ReferenceLists lists;
    const QList<ObjectRecord> rows = filings(db, masterId);
    // Counts the rows before any is dropped for lack of an icon, so two filings can still end as
    // one listed row, and shown() is then false.
    if (rows.size() < 2) return lists;
    for (const ObjectRecord& r : rows) {
        const std::optional<QString> icon = ItemIconKey(r, images);
        if (!icon) continue;
        ReferenceRow row{r.ObjectID, r.ObjectContainer + r.ObjectName, *icon};
        (r.isReference() ? lists.references : lists.master) << row;
    }
    return lists;
}

QList<AssociationRow> ReadAssociationList(qint32 masterId, bool primary, ImageList* images) {
    QList<AssociationRow> rows;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return rows;
    const QList<AssociatedObject> associated =
        ClsAssociate().GetAssociatedObjIDs(dbstate().CurrentDbPath, QString(), masterId, primary);
    for (const AssociatedObject& a : associated) {
        // One guard per item: an error in one row costs that row alone, and the loop goes on.
        Quietly([&] {
            const std::optional<ObjectRecord> row = ReadObjectByID(db, a.id);
            if (!row) return;
            const std::optional<QString> icon = ItemIconKey(*row, images);
            if (!icon) return;
            rows << AssociationRow{row->ObjectID, row->ObjectName, *icon, a.type,
                                   GetPlainTextPreview(row->Description)};
        });
    }
    return rows;
}

// Three results to keep apart: nullopt leaves the button alone, a default state disables it, and a
// filled one enables it with a caption.
std::optional<OpenButtonState> AssociationOpenButton(qint32 objectId, bool primary) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return OpenButtonState{};
    if (row->ObjectType != QLatin1String(objtype::Memo)) return OpenButtonState{true, QStringLiteral("Open")};
    // Reached by memos alone, so a note in the other direction, or a memo of another kind, falls
    // through to the disabled state.
    if (IsNote(*row) && primary) return OpenButtonState{true, QStringLiteral("Edit")};
    return OpenButtonState{};
}

bool OpensACatalogue(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return false;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    // suffix() takes the text after the last dot: "Old.KLV" matches, while "a.klv.zip" gives "zip"
    // and does not.
    return row && row->ObjectType == QLatin1String(objtype::ElectronicFiles) &&
           QFileInfo(row->FilePath).suffix().compare(QLatin1String("klv"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> NoteDescriptionPreview(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row || !IsNote(*row)) return std::nullopt;
    return GetPlainTextPreview(row->Description);
}

// The order of the two ids carries the direction, so primary must match the list the row was taken
// from. The list is read again after the removal, and an exception from the removal leaves before
// Done is set.
AssociationRemoval RemoveAssociation(qint32 currentId, qint32 rowId, bool primary, ImageList* images) {
    AssociationRemoval removal;
    if (!OpenCurrentDatabase()) return removal;
    if (primary)
        ClsAssociate().AssociationRemove(currentId, rowId);
    else
        ClsAssociate().AssociationRemove(rowId, currentId);
    removal.outcome = LinkOutcome::Done;
    removal.rows = ReadAssociationList(currentId, primary, images);
    return removal;
}

QString FilingContainer(const QString& location) {
    const qsizetype slash = location.lastIndexOf(QLatin1Char('\\'));
    // The +1 keeps the backslash: in "A\B\Doc" the last one is at 3, so left(4) gives "A\B\".
    return slash < 0 ? location : location.left(slash + 1);
}

LinkOutcome DeleteReference(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return LinkOutcome::NoDatabase;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return LinkOutcome::Gone;
    // This check must come before RemoveRecord, as objectId might name a master, whose row has to
    // stay.
    if (!row->isReference()) return LinkOutcome::Refused;
    dbclass().RemoveRecord(dbstate().CurrentDbPath, objectId);
    return LinkOutcome::Done;
}

}  // namespace klv
