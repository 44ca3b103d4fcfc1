/*
 * Moves a command's rows by giving them a new ObjectContainer, with all checks and writes in one
 * transaction. The rows are sorted into refused, already in place and moving; the moving ones are
 * written by a single UPDATE, after which each moved container has the paths of the rows below it
 * rewritten. Along the way the function gathers the changed IDs and touched containers, and
 * announces them once the transaction is over.
 */
#include "app/explorer/itemops/MoveItems.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "platform/dao/IdList.h"
#include "platform/dao/Recordset.h"

namespace klv {

ItemOpResult MoveItems(const QList<SelectedItem>& items, const QString& targetContainer) {
    ItemOpResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return result;
    QList<PathChange> changes;
    QStringList touched;
    QSet<QString> touchedKeys;  // each container once, as SamePath compares them
    InWriteTransaction(db, [&] {
        const std::optional<QString> target = TargetPath(db, targetContainer, result);
        // TargetPath has already put the refusal into the result. With changed still empty, the
        // function then ends without any news.
        if (!target) return;
        CommandRows read = ReadCommandRows(db, NamedObjects(items));
        result.missing = std::move(read.missing);
        const auto refusal = [&](const ObjectPlace& row) {
            return RefusalFor(row, *target, QStringLiteral("move"));
        };
        // NamesTakenIn answers for all rows in one query and needs their IDs beforehand, so the
        // rows are walked twice with the same tests: here to gather the IDs, below to decide.
        QList<qint32> candidateIds;
        for (const ObjectPlace& row : std::as_const(read.rows)) {
            if (refusal(row).isEmpty() && !SamePath(row.ObjectContainer, *target))
                candidateIds << row.ObjectID;
        }
        // A name moved in by an earlier row of the command is taken for the later ones.
        QSet<QString> taken = NamesTakenIn(db, *target, candidateIds);
        taken.reserve(taken.size() + candidateIds.size());
        // Points into read.rows, which must not change while this list is in use.
        QList<const ObjectPlace*> moving;
        QList<qint32> movingIds;
        for (const ObjectPlace& row : std::as_const(read.rows)) {
            if (const QString why = refusal(row); !why.isEmpty()) {
                result.refused << why;
                continue;
            }
            if (SamePath(row.ObjectContainer, *target)) continue;
            const QString key = NameKey(row.ObjectName);
            if (taken.contains(key)) {
                result.refused << NameTakenText(row.ObjectName);
                continue;
            }
            taken.insert(key);
            moving << &row;
            movingIds << row.ObjectID;
        }
        if (moving.isEmpty()) return;
        // This changes the database and not the rows in memory, whose ObjectContainer still names
        // the old place. The loop below relies on that for the old paths and the touched
        // containers.
        ExecuteComposed(
            db, {QStringLiteral("PARAMETERS [pContainer] string, [pIds] string;"
                                "UPDATE Object SET ObjectContainer = [pContainer] WHERE ObjectID IN ") +
                     dao::IdListIn(QStringLiteral("pIds")),
                 {{QStringLiteral("pContainer"), *target},
                  {QStringLiteral("pIds"), dao::IdListText(movingIds)}}});
        result.changed.reserve(moving.size());
        QSet<QString> spellings;  // many rows share a container: each spelling is folded once
        for (const ObjectPlace* row : std::as_const(moving)) {
            result.changed << row->ObjectID;
            if (!spellings.contains(row->ObjectContainer)) {
                spellings.insert(row->ObjectContainer);
                const QString key = row->ObjectContainer.toCaseFolded();
                if (!touchedKeys.contains(key)) {
                    touchedKeys.insert(key);
                    touched << row->ObjectContainer;
                }
            }
            if (IsContainer(row->ObjectType)) {
                const QString oldPath = OwnPath(*row);
                const QString newPath = *target + row->ObjectName + QLatin1Char('\\');
                result.changed << RewriteContainerPaths(db, oldPath, newPath);
                changes << PathChange{oldPath, newPath};
            }
        }
        // The target cannot be in the list yet, since rows that already lay in it were passed
        // over.
        if (!result.changed.isEmpty()) touched << *target;
    });
    if (result.changed.isEmpty()) return result;
    // The same path on both sides says that the container stayed where it is while its contents
    // changed.
    for (const QString& path : std::as_const(touched)) changes << PathChange{path, path};
    AnnounceObjects(result.changed, ItemChange::Changed);
    AnnounceContainers(changes);
    return result;
}

}  // namespace klv
