#include "app/explorer/itemops/MoveItems.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "platform/dao/Recordset.h"

namespace klv {

ItemOpResult MoveItems(const QList<SelectedItem>& items, const QString& targetContainer) {
    ItemOpResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    QList<PathChange> changes;
    QStringList touched;
    InWriteTransaction(db, [&] {
        const std::optional<QString> target = TargetPath(db, targetContainer, result);
        if (!target) return;
        const CommandRows read = ReadCommandRows(db, NamedObjects(items));
        result.missing = read.missing;
        for (const ObjectRecord& row : read.rows) {
            if (const QString why = RefusalFor(row, *target, QStringLiteral("move")); !why.isEmpty()) {
                result.refused << why;
                continue;
            }
            if (SamePath(row.ObjectContainer, *target)) continue;
            if (NameTaken(db, *target, row.ObjectName)) {
                result.refused << NameTakenText(row.ObjectName);
                continue;
            }
            ExecuteComposed(db, {QStringLiteral("PARAMETERS [pContainer] string, [pObjID] Long;"
                                                "UPDATE Object SET ObjectContainer = [pContainer] "
                                                "WHERE ObjectID = [pObjID]"),
                                 {{QStringLiteral("pContainer"), *target},
                                  {QStringLiteral("pObjID"), int(row.ObjectID)}}});
            result.changed << row.ObjectID;
            if (!touched.contains(row.ObjectContainer, Qt::CaseInsensitive)) touched << row.ObjectContainer;
            if (IsContainerType(row.ObjectType)) {
                const QString oldPath = OwnPath(row);
                const QString newPath = *target + row.ObjectName + QLatin1Char('\\');
                result.changed << RewriteContainerPaths(db, oldPath, newPath);
                changes << PathChange{oldPath, newPath};
            }
        }
        if (!result.changed.isEmpty()) touched << *target;
    });
    if (result.changed.isEmpty()) return result;
    for (const QString& path : std::as_const(touched)) changes << PathChange{path, path};
    dbstate().RefreshNeeded = true;
    AnnounceObjects(result.changed, ItemChange::Changed);
    AnnounceContainers(changes);
    return result;
}

}  // namespace klv
