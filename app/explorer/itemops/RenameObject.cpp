/*
 * Renames objects and keeps the stored paths below a cabinet or folder in step, because each row
 * holds its container as text. RenameObject is the full command: it checks the name, looks for
 * clashes and writes in one transaction, tells the user what went wrong, then announces or hands
 * over the news. RenameContainerAt finds a container by path and passes it on to RenameObject,
 * RenameContainerPath rewrites just the paths below, and CreateContainerPath builds the folders
 * that mirror a file's directories.
 */
#include "app/explorer/itemops/RenameObject.h"

#include <optional>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/itemops/ItemOpsCommon.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DataType.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Another row than self among the rows of a lookup.
bool anyOther(const dao::RecordsetPtr& rs, qint32 self) {
    // The lookup can return the row being renamed, as when report becomes Report, and that is no
    // clash.
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (rs->Field(QStringLiteral("ObjectID")).toInt() != self) return true;
    }
    return false;
}

bool containerClash(const dao::DatabasePtr& db, const ObjectRecord& row, const QString& newName,
                    const QString& newPath) {
    // A cabinet is checked against the cabinets of that name, a folder against the rows of its own
    // container.
    const bool cabinet = row.ObjectType == QLatin1String(objtype::Cabinet);
    const dao::RecordsetPtr siblings =
        cabinet ? QueryObjectsByNameAndType(db, newName, QLatin1String(objtype::Cabinet), QString())
                : QueryObjectsByContainerAndName(db, row.ObjectContainer, newName, QString());
    for (; !siblings->IsEOF(); siblings->MoveNext()) {
        const QString type = siblings->Field(QStringLiteral("ObjectType")).toString();
        // A plain item of the same name does not block a container, but a second container would
        // share its path, and the rows below the two could not be told apart.
        if (siblings->Field(QStringLiteral("ObjectID")).toInt() != row.ObjectID && IsContainer(type))
            return true;
    }
    // Rows filed below the new path without a row of their own would merge into this one. Its
    // own rows lie there only when the new path is its own with another case.
    if (AtOrBelow(newPath, OwnPath(row))) return false;
    return !QueryObjectsByContainerLike(db, SubtreePattern(newPath), QString(), QString(), false)->IsEOF();
}

void execute(const dao::DatabasePtr& db, const QString& sql,
             const QList<std::pair<QString, QVariant>>& values) {
    ExecuteComposed(db, ComposedQuery{sql, values});
}

}  // namespace

// A plain item has no path of its own to report, so moved is empty and only the object news goes
// out.
void AnnounceRename(const RenameNews& news) {
    AnnounceObjects(news.changed, ItemChange::Changed);
    if (news.moved) AnnounceContainers({*news.moved});
}

// Gives 0 when the object was renamed or already has the name, and 1 in every other case, after a
// message where there is something the user can be told. heldNews is filled only when a rename was
// written.
int RenameObject(qint32 objectId, const QString& newName, RenameNews* heldNews) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return 1;
    bool tooLong = false;  // a path below would not fit: said in words, not as the engine's error
    try {
        std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
        // A reference is renamed through its master: from here on row is the master's, and so is
        // the ID in the news.
        if (row && row->isReference()) row = ReadObjectByID(db, row->masterID);
        if (!row) return 1;
        if (newName == row->ObjectName) return 0;
        const bool container = IsContainer(row->ObjectType);
        // A container's name loses its outer blanks, an item's is kept as typed. That is why the
        // comparison with the present name comes twice: "Plan " differs from Plan at first, but
        // for a folder it is the same name once trimmed.
        const QString name = container ? newName.trimmed() : newName;
        if (name.trimmed().isEmpty()) {
            MsgBox(QStringLiteral("A name cannot be empty."), MsgButtons::OK, MsgIcon::Exclamation);
            return 1;
        }
        if (name == row->ObjectName) return 0;
        if (!dao::FitsTextColumn(name)) {
            MsgBox(QStringLiteral("A name can be at most %1 characters long.").arg(dao::kDefaultTextSize),
                   MsgButtons::OK, MsgIcon::Exclamation);
            return 1;
        }
        // The backslash separates the levels of a path, so a folder named A\B would read as a
        // folder B inside A.
        if (container && name.contains(QLatin1Char('\\'))) {
            MsgBox(QStringLiteral("The name of a cabinet or folder cannot contain \"\\\"."), MsgButtons::OK,
                   MsgIcon::Exclamation);
            return 1;
        }
        const QString oldPath = container ? OwnPath(*row) : QString();
        ObjectRecord renamed = *row;
        renamed.ObjectName = name;
        const QString newPath = container ? OwnPath(renamed) : QString();
        QList<qint32> changed{row->ObjectID};
        // Held outside the transaction's function, so it is set up before the transaction begins
        // and is still there when it ends.
        std::optional<LargeChangeCache> cache;
        if (container) cache.emplace(db);
        const bool done = InWriteTransaction(db, [&] {
            // Looked up under the write lock, so nobody files a clashing row meanwhile.
            if (container
                    ? containerClash(db, *row, name, newPath)
                    : anyOther(QueryObjectsByContainerAndName(db, row->ObjectContainer, name, QString()),
                               row->ObjectID)) {
                // Nothing has been written at this point. The message waits until the transaction
                // is over, so no write lock is held while the user reads it.
                return false;
            }
            execute(db,
                    QStringLiteral("PARAMETERS [pName] string, [pObjID] Long;"
                                   "UPDATE Object SET ObjectName = [pName] WHERE ObjectID = [pObjID]"),
                    {{QStringLiteral("pName"), name}, {QStringLiteral("pObjID"), int(row->ObjectID)}});
            if (container) {
                // The paths below take the new name too; the longest of them must still fit.
                try {
                    changed << RewriteContainerPaths(db, oldPath, newPath);
                } catch (const dao::DaoError& e) {
                    // Noted before the error travels on, because the handler at the end has to
                    // tell this case from the others. Throwing again makes the whole transaction
                    // fail, so the new name is not kept without its paths.
                    tooLong = e.number() == dao::jet::FieldTooSmall;
                    throw;
                }
            }
            return true;
        });
        if (!done) {
            MsgBox((container ? QStringLiteral("Error Renaming Cabinet/Folder - ")
                              : QStringLiteral("Error Renaming Object - ")) +
                   name + QStringLiteral(" exists"));
            return 1;
        }
        RenameNews news{changed, std::nullopt};
        if (container) news.moved = PathChange{oldPath, newPath};
        // A caller that passes heldNews takes over the announcing and can hand the news to
        // AnnounceRename later.
        if (heldNews)
            *heldNews = news;
        else
            AnnounceRename(news);
        return 0;
    } catch (...) {
        if (tooLong) {
            MsgBox(QStringLiteral("Renamed, the path of a cabinet or folder below it would be longer than %1 "
                                  "characters. Choose a shorter name.")
                       .arg(dao::kDefaultTextSize),
                   MsgButtons::OK, MsgIcon::Exclamation);
            return 1;
        }
        // Has to be called inside the handler, where there still is a current exception to report.
        ReportCurrentException(QStringLiteral("RenameObject"));
    }
    return 1;
}

// An error during the lookup gives 1 without a message, as does a path that no cabinet or folder
// has; from then on RenameObject does the talking.
int RenameContainerAt(const QString& path, const QString& newName) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return 1;
    std::optional<ObjectRecord> row;
    try {
        row = FindContainerRow(db, path);
    } catch (...) {
        return 1;
    }
    return row ? RenameObject(row->masterID, newName) : 1;
}

QString RenameContainerPath(qint32 objectId, const QString& newName) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return QString();
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row || newName == row->ObjectName || row->ObjectName.isEmpty()) return QString();
    ObjectRecord renamed = *row;
    renamed.ObjectName = newName;
    const QString oldPath = OwnPath(*row);
    const QString newPath = OwnPath(renamed);
    const LargeChangeCache cache(db);
    const QList<qint32> changed =
        InWriteTransaction(db, [&] { return RewriteContainerPaths(db, oldPath, newPath); });
    AnnounceObjects(changed, ItemChange::Changed);
    AnnounceContainers({PathChange{oldPath, newPath}});
    return newPath;
}

// With containerPath K\, a filePath C:/a/b/f.txt and the drive C:, the levels are a and b, and the
// result is K\a\b\. Where there is nothing to create, containerPath comes back as it was.
QString CreateContainerPath(const QString& containerPath, const QString& filePath) {
    const QString dbPath = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return containerPath;
    qint32 parentId = 0;
    if (const std::optional<ObjectRecord> container = FindContainerRow(db, containerPath))
        parentId = container->ObjectID;
    QString result = containerPath;
    QString path = containerPath;
    const QString drive = GetDriveName(filePath);
    if (drive.isEmpty() || !filePath.startsWith(drive)) return result;
    // Empty parts are skipped, so a leading or doubled slash makes no level. The split is at
    // forward slashes, and filePath has to use them.
    QStringList levels = filePath.mid(drive.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (levels.isEmpty()) return result;
    levels.removeLast();  // the file itself
    for (const QString& level : levels) {
        if (parentId == 0) path.clear();
        parentId = dbclass().CreateContainer(dbPath, parentId, level, QString(), QString());
        // The empty result tells the caller that a level could not be made, as opposed to
        // containerPath coming back unchanged.
        if (parentId == 0) return QString();
        path += level + QLatin1Char('\\');
        result = path;
    }
    return result;
}

}  // namespace klv
