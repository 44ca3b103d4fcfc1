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
    QVector<qint32> shown;
    for (int r = 0; r < list.rowCount(); ++r) {
        if (named.contains(list.objectIdAt(r)) || named.contains(list.masterIdAt(r)))
            shown << list.objectIdAt(r);
    }
    if (shown.isEmpty()) return;
    QHash<qint32, ItemRow> built;
    for (ItemRow& r : BuildListRows(db, shown, context)) built.insert(r.id, std::move(r));
    QList<qint32> gone;
    for (const qint32 id : shown) {
        const auto it = built.constFind(id);
        if (it == built.constEnd())
            gone << id;
        else
            list.replaceRow(list.rowOfId(id), *it);
    }
    list.removeObjectRows(gone);
}

}  // namespace klv
