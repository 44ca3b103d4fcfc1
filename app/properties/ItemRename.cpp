#include "app/properties/ItemRename.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/properties/SelectItemList.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

bool isContainer(const ObjectRecord& row) {
    return row.ObjectType == QLatin1String(objtype::Folder) ||
           row.ObjectType == QLatin1String(objtype::Cabinet);
}

// A cabinet's or folder's own path: the path of the rows inside it.
QString ownPath(const ObjectRecord& row, const QString& name) {
    return row.ObjectContainer + name + QLatin1Char('\\');
}

bool clashes(const dao::DatabasePtr& db, const ObjectRecord& row, const QString& name) {
    const bool cabinet = row.ObjectType == QLatin1String(objtype::Cabinet);
    const dao::RecordsetPtr siblings =
        cabinet ? QueryObjectsByNameAndType(db, name, row.ObjectType, QString())
                : QueryObjectsByContainerAndName(db, row.ObjectContainer, name, QString());
    for (; !siblings->IsEOF(); siblings->MoveNext()) {
        if (siblings->Field(QStringLiteral("ObjectID")).toInt() == row.ObjectID) continue;
        const ObjectRecord other = ReadObjectRecord(*siblings);
        // Items may share a name with a folder beside them; two folders may not.
        if (isContainer(row) == isContainer(other)) return true;
    }
    if (!isContainer(row)) return false;
    // Rows filed below the new path without a folder of their own would merge into this one.
    const QString newPath = ownPath(row, name);
    if (newPath.compare(ownPath(row, row.ObjectName), Qt::CaseInsensitive) == 0) return false;
    return !QueryObjectsByContainerLike(db, LikeLiteral(newPath) + QLatin1Char('*'), QString(), QString(),
                                        false)
                ->IsEOF();
}

// Gives every row below oldPath the same place below newPath; their IDs.
QList<qint32> rewritePaths(const dao::DatabasePtr& db, const QString& oldPath, const QString& newPath) {
    QList<qint32> moved;
    const dao::RecordsetPtr rs =
        QueryObjectsByContainerLike(db, LikeLiteral(oldPath) + QLatin1Char('*'), QString(), QString(), false);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QString container = rs->Field(QStringLiteral("ObjectContainer")).toString();
        rs->Edit();
        rs->SetField(QStringLiteral("ObjectContainer"), newPath + container.mid(oldPath.size()));
        rs->Update();
        moved << rs->Field(QStringLiteral("ObjectID")).toInt();
    }
    return moved;
}

}  // namespace

bool RenameItem(qint32 objectId, const QString& newName) {
    const QString path = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = path.isEmpty() ? dao::DatabasePtr() : OpenKlvDatabase(path);
    if (!db) return false;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return false;
    const bool container = isContainer(*row);
    const QString name = container ? newName.trimmed() : newName;
    if (name == row->ObjectName) return true;
    if (name.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("A name cannot be empty."), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    if (container && name.contains(QLatin1Char('\\'))) {
        MsgBox(QStringLiteral("The name of a cabinet or folder cannot contain \"\\\"."), MsgButtons::OK,
               MsgIcon::Exclamation);
        return false;
    }
    QList<qint32> changed{objectId};
    const bool done = InWriteTransaction(db, [&] {
        if (clashes(db, *row, name)) return false;
        const dao::RecordsetPtr rs = QueryObjectByID(db, objectId);
        rs->Edit();
        rs->SetField(QStringLiteral("ObjectName"), name);
        rs->Update();
        if (container) changed << rewritePaths(db, ownPath(*row, row->ObjectName), ownPath(*row, name));
        return true;
    });
    if (!done) {
        MsgBox((container ? QStringLiteral("Error Renaming Cabinet/Folder - ")
                          : QStringLiteral("Error Renaming Object - ")) +
               name + QStringLiteral(" exists"));
        return false;
    }
    dbstate().RefreshNeeded = true;
    AnnounceObjects(changed, ItemChange::Changed);
    return true;
}

}  // namespace klv
