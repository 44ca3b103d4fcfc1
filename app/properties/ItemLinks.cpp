#include "app/properties/ItemLinks.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/properties/SelectItemList.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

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
            list.selected = int(list.paths.size());
            list.paths << QLatin1Char('*') + r.ObjectContainer;
        }
    }
    return list;
}

ReferenceLists ReadReferenceLists(const dao::DatabasePtr& db, qint32 masterId, ImageList* images) {
    ReferenceLists lists;
    const QList<ObjectRecord> rows = filings(db, masterId);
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
    const QString path = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = path.isEmpty() ? dao::DatabasePtr() : OpenKlvDatabase(path);
    if (!db) return rows;
    const QList<AssociatedObject> associated =
        ClsAssociate().GetAssociatedObjIDs(path, QString(), masterId, primary);
    for (const AssociatedObject& a : associated) {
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

}  // namespace klv
