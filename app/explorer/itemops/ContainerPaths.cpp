#include "app/explorer/itemops/ContainerPaths.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeModel.h"
#include "platform/dao/IdList.h"
#include "platform/dao/Recordset.h"

namespace klv {

bool IsContainerType(const QString& objectType) {
    return objectType == QLatin1String(objtype::Cabinet) || objectType == QLatin1String(objtype::Folder);
}

QString OwnPath(const ObjectRecord& row) {
    if (row.ObjectType == QLatin1String(objtype::Cabinet)) return row.ObjectName + QLatin1Char('\\');
    return row.ObjectContainer + row.ObjectName + QLatin1Char('\\');
}

QString ParentPath(const QString& path) {
    const int end = path.endsWith(QLatin1Char('\\')) ? int(path.size()) - 2 : int(path.size()) - 1;
    if (end < 0) return QString();
    const int cut = int(path.lastIndexOf(QLatin1Char('\\'), end));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString LastComponent(const QString& path) {
    const QString parent = ParentPath(path);
    QString rest = path.mid(parent.size());
    if (rest.endsWith(QLatin1Char('\\'))) rest.chop(1);
    return rest;
}

bool AtOrBelow(const QString& path, const QString& ancestor) {
    return !ancestor.isEmpty() && path.startsWith(ancestor, Qt::CaseInsensitive);
}

QString SubtreePattern(const QString& path) { return LikeLiteral(path) + QLatin1Char('*'); }

QString NearestNodeKey(const CabinetTreeModel& tree, const QString& key) {
    for (QString k = key; !k.isEmpty(); k = ParentPath(k)) {
        if (tree.contains(k)) return tree.keyOf(k);
    }
    return QString();
}

std::optional<ObjectRecord> FindContainerRow(const dao::DatabasePtr& db, const QString& path) {
    if (!path.endsWith(QLatin1Char('\\'))) return std::nullopt;
    const QString parent = ParentPath(path);
    const QString name = LastComponent(path);
    const dao::RecordsetPtr rs =
        parent.isEmpty() ? QueryObjectsByNameAndType(db, name, QLatin1String(objtype::Cabinet), QString())
                         : QueryObjectsByContainerAndName(db, parent, name, QString());
    if (rs->IsEOF()) return std::nullopt;
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        ObjectRecord row = columns.read(*rs);
        if (parent.isEmpty() || row.ObjectType == QLatin1String(objtype::Folder)) return row;
    }
    return std::nullopt;
}

QList<qint32> RewriteContainerPaths(const dao::DatabasePtr& db, const QString& oldPath,
                                    const QString& newPath) {
    QList<qint32> ids;
    const QString pattern = SubtreePattern(oldPath);
    const dao::RecordsetPtr rows =
        RunComposed(db, {QStringLiteral("PARAMETERS [pPattern] string;"
                                        "select ObjectID from Object where ObjectContainer LIKE [pPattern]"),
                         {{QStringLiteral("pPattern"), pattern}}});
    for (; !rows->IsEOF(); rows->MoveNext()) ids << rows->Field(0).toInt();
    rows->Close();
    if (ids.isEmpty()) return ids;
    // Lengths are counted by the engine, in the characters it cuts by.
    ExecuteComposed(db, {QStringLiteral("PARAMETERS [pNew] string, [pOld] string, [pPattern] string;"
                                        "UPDATE Object SET ObjectContainer = [pNew] & "
                                        "substr(ObjectContainer, length([pOld]) + 1) "
                                        "WHERE ObjectContainer >= klv_likelo([pPattern]) AND "
                                        "ObjectContainer < klv_likehi([pPattern]) AND "
                                        "ObjectContainer LIKE [pPattern]"),
                         {{QStringLiteral("pNew"), newPath},
                          {QStringLiteral("pOld"), oldPath},
                          {QStringLiteral("pPattern"), pattern}}});
    return ids;
}

QHash<qint32, ObjectRecord> ReadObjectsByIds(const dao::DatabasePtr& db, const QList<qint32>& ids,
                                             RowColumns columns) {
    QHash<qint32, ObjectRecord> rows;
    if (ids.isEmpty()) return rows;
    rows.reserve(ids.size());
    if (columns == RowColumns::Place) {
        // Read straight off the statement: a selection of any size keeps five values a row.
        ReadComposed(db,
                     {QStringLiteral("PARAMETERS [pIds] string;select ObjectID, MasterID, ObjectType, "
                                     "ObjectName, ObjectContainer from Object where ObjectID in ") +
                          dao::IdListIn(QStringLiteral("pIds")),
                      {{QStringLiteral("pIds"), dao::IdListText(ids)}}},
                     [&](const dao::RowValues& v) {
                         ObjectRecord row;
                         row.ObjectID = v.Int(0);
                         row.masterID = v.Int(1);
                         row.ObjectType = v.Text(2);
                         row.ObjectName = v.Text(3);
                         row.ObjectContainer = v.Text(4);
                         rows.emplace(row.ObjectID, std::move(row));
                     });
        return rows;
    }
    const dao::RecordsetPtr rs = RunComposed(db, {QStringLiteral("PARAMETERS [pIds] string;"
                                                                 "select * from Object where ObjectID in ") +
                                                      dao::IdListIn(QStringLiteral("pIds")),
                                                  {{QStringLiteral("pIds"), dao::IdListText(ids)}}});
    if (!rs->IsEOF()) {
        const ObjectColumns columns(*rs);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            ObjectRecord row = columns.read(*rs);
            rows.emplace(row.ObjectID, std::move(row));
        }
    }
    return rows;
}

CommandRows ReadCommandRows(const dao::DatabasePtr& db, const QList<NamedObject>& objects,
                            RowColumns columns) {
    CommandRows read;
    // Each object once, every row in one query, whatever their number.
    QList<qint32> ids;
    QSet<qint32> seen;
    for (const NamedObject& o : objects) {
        if (!seen.contains(o.id)) {
            seen.insert(o.id);
            ids << o.id;
        }
    }
    QHash<qint32, ObjectRecord> rows = ReadObjectsByIds(db, ids, columns);
    // Rows are moved along, never copied: a record is large, and a selection may hold 200,000.
    read.rows.reserve(rows.size());
    seen.clear();
    for (const NamedObject& o : objects) {
        if (seen.contains(o.id)) continue;
        seen.insert(o.id);
        if (const auto row = rows.find(o.id); row != rows.end())
            read.rows << std::move(*row);
        else
            read.missing << QStringLiteral("Item: '") + o.name + QStringLiteral("' does not exist.");
    }
    read.rows = Outermost(
        std::move(read.rows), [](const ObjectRecord& r) { return r.ObjectID; },
        [](const ObjectRecord& r) { return IsContainerType(r.ObjectType) ? OwnPath(r) : QString(); },
        [](const ObjectRecord& r) { return r.ObjectContainer; });
    return read;
}

}  // namespace klv
