#include "app/explorer/RowRefresh.h"

#include <QSet>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/explorer/ContainerRows.h"
#include "app/explorer/ItemListModel.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

QString RefreshObjectRow(qint32 objectId, int viewMask) {
    const QString path = dbstate().CurrentDbPath;
    if (path.isEmpty()) return QString();
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return QString();
    try {
        ObjectRecord row;
        ObjectRecord master;
        if (!ReadRowAndMaster(db, objectId, row, master)) {
            if (viewMask) AnnounceObjects({objectId}, ItemChange::Removed);
            return QString();
        }
        const QString status = ItemStatusText(master, path);
        if (viewMask) AnnounceObjects({objectId}, ItemChange::Changed);
        return status;
    } catch (const NumberedError& e) {
        Quietly([&] { MsgBox(e.description()); });
    } catch (const std::exception& e) {
        Quietly([&] { MsgBox(QString::fromUtf8(e.what())); });
    }
    return QString();
}

void RefreshListRows(const dao::DatabasePtr& db, ItemListModel& list, const QList<qint32>& ids,
                     const RowContext& context) {
    const QSet<qint32> named(ids.begin(), ids.end());
    QList<RefreshedObject> shown;
    for (const ItemRow& r : list.rows()) {
        if (named.contains(r.id) || named.contains(r.masterId))
            shown.append(RefreshedObject{r.id, {}, {}, false, context.dbPath});
    }
    if (shown.isEmpty()) return;
    QList<qint32> masters;
    QList<qint32> gone;
    for (RefreshedObject& o : shown) {
        if (ReadRowAndMaster(db, o.objectId, o.row, o.master))
            masters << o.master.ObjectID;
        else
            gone << o.objectId;
    }
    QSet<qint32> associated;
    if (!masters.isEmpty()) {
        try {
            associated = QueryAssociatedAmong(db, masters);
        } catch (const NumberedError&) {
            // No associations in this database.
        }
    }
    for (RefreshedObject& o : shown) {
        const QString key = ListItemKey(o.objectId);
        if (gone.contains(o.objectId)) {
            list.removeObjectRow(key);
            continue;
        }
        o.associated = associated.contains(o.master.ObjectID);
        list.refreshObjectRow(key, o);
    }
}

}  // namespace klv
