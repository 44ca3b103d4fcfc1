#include "app/explorer/ContainerRows.h"

#include <QSet>

#include "app/database/QueryStrings.h"
#include "app/database/associations/ClsAssociate.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

QString direction(bool descending) { return descending ? QStringLiteral("DESC") : QStringLiteral("ASC"); }

ComposedQuery folderQuery(const QString& container, bool descending) {
    return {
        QStringLiteral("PARAMETERS [pContainer] string, [pObjType] string;"
                       "select ObjectID, MasterID, ObjectType, ObjectName, RegisteredOn, Description "
                       "from Object where ObjectContainer = [pContainer] and ObjectType = [pObjType] "
                       "order by ObjectName ") +
            direction(descending),
        {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjType"), QStringLiteral("Folder")}}};
}

// The items with the columns of their master records beside their own ("m" + column), so no
// row costs a query of its own. The Show Items kinds are joined as the menu lists them: each
// further kind wraps what came before, "(" + text + ") OR " + its condition.
ComposedQuery itemQuery(const QString& container, const ShowItemsFilter& filter, bool descending) {
    QString head = QStringLiteral("PARAMETERS [pContainer] string");
    QList<std::pair<QString, QVariant>> bindings{{QStringLiteral("pContainer"), container}};
    QString conditions;
    for (int kind = 1; kind <= 7; ++kind) {
        if (filter.all() || !filter.kinds.contains(kind)) continue;
        const KindCondition c = ConditionOf(kind);
        const QString name = QStringLiteral("pKind%1").arg(kind);
        head += QStringLiteral(", [") + name + QStringLiteral("] string");
        bindings.append({name, c.value});
        const QString condition =
            QStringLiteral("o.") + c.column + QStringLiteral(" = [") + name + QLatin1Char(']');
        conditions = conditions.isEmpty()
                         ? condition
                         : QStringLiteral("(") + conditions + QStringLiteral(") OR ") + condition;
    }
    QString sql =
        head + QStringLiteral(
                   ";select o.ObjectID, o.MasterID, o.ObjectType, o.ObjectName, o.Type, "
                   "m.ObjectID as mObjectID, m.MasterID as mMasterID, m.ObjectType as mObjectType, "
                   "m.ObjectName as mObjectName, m.FilePath as mFilePath, m.Description as mDescription, "
                   "m.Status as mStatus, m.Restored as mRestored, m.Published as mPublished, "
                   "m.RegisteredOn as mRegisteredOn, m.Modified as mModified, m.ObjDate1 as mObjDate1, "
                   "m.ObjDate2 as mObjDate2 "
                   "from Object as o inner join Object as m on m.ObjectID = o.MasterID "
                   "where o.ObjectContainer = [pContainer] and o.ObjectType <> \"Folder\"");
    if (!conditions.isEmpty()) sql += QStringLiteral(" AND (") + conditions + QStringLiteral(") ");
    sql += QStringLiteral(" order by o.ObjectName ") + direction(descending);
    return {sql, bindings};
}

void addFolders(const dao::DatabasePtr& db, const QString& container, bool descending,
                QVector<ItemRow>& rows) {
    try {
        const dao::RecordsetPtr rs = RunComposed(db, folderQuery(container, descending));
        const ObjectColumns columns(*rs);
        QVector<ObjectRecord> folders;
        for (; !rs->IsEOF(); rs->MoveNext()) folders.append(columns.read(*rs));
        AddFolderRows(folders, rows);
    } catch (const NumberedError&) {
        // The folders are left out; the items still come.
    }
}

void addItems(const dao::DatabasePtr& db, const QString& container, const RowContext& context,
              bool descending, QVector<ItemRow>& rows) {
    QVector<std::pair<ObjectRecord, ObjectRecord>> items;
    try {
        const dao::RecordsetPtr rs = RunComposed(db, itemQuery(container, context.filter, descending));
        const ObjectColumns own(*rs);
        const ObjectColumns master(*rs, QStringLiteral("m"));
        items.reserve(rs->RecordCount());
        for (; !rs->IsEOF(); rs->MoveNext()) items.append({own.read(*rs), master.read(*rs)});
    } catch (const NumberedError&) {
        return;
    }
    QList<qint32> masters;
    masters.reserve(items.size());
    for (const auto& item : items) masters.append(item.second.ObjectID);
    QSet<qint32> associated;
    try {
        associated = QueryAssociatedAmong(db, masters);
    } catch (const NumberedError&) {
        // A database without associations (no table yet) marks nothing.
    }
    rows.reserve(rows.size() + items.size());
    for (const auto& [row, master] : items)
        AddItemRow(row, master, associated.contains(master.ObjectID), context, rows);
}

}  // namespace

QVector<ItemRow> LoadContainerRows(const dao::DatabasePtr& db, const QString& containerPath,
                                   const RowContext& context, bool descending) {
    QVector<ItemRow> rows;
    if (!db) return rows;
    if (descending) {
        addItems(db, containerPath, context, true, rows);
        addFolders(db, containerPath, true, rows);
    } else {
        addFolders(db, containerPath, false, rows);
        addItems(db, containerPath, context, false, rows);
    }
    return rows;
}

bool ReadRowAndMaster(const dao::DatabasePtr& db, qint32 objectId, ObjectRecord& row, ObjectRecord& master) {
    const dao::RecordsetPtr rs = QueryObjectByID(db, objectId);
    if (rs->IsEOF()) return false;
    row = ReadObjectRecord(*rs);
    if (!row.isReference()) {
        master = row;
        return true;
    }
    const dao::RecordsetPtr m = QueryObjectByID(db, row.masterID);
    if (m->IsEOF()) return false;
    master = ReadObjectRecord(*m);
    return true;
}

}  // namespace klv
