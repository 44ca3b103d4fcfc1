#include "app/explorer/itemops/ContainerPaths.h"

#include <QStringList>

#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeModel.h"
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

bool LiesInAny(const QString& path, const QSet<QString>& foldedPaths) {
    const QString folded = FoldedPath(path);
    for (qsizetype end = folded.indexOf(QLatin1Char('\\')); end >= 0;
         end = folded.indexOf(QLatin1Char('\\'), end + 1)) {
        if (foldedPaths.contains(folded.left(end + 1))) return true;
    }
    return false;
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
                                        "WHERE ObjectContainer LIKE [pPattern]"),
                         {{QStringLiteral("pNew"), newPath},
                          {QStringLiteral("pOld"), oldPath},
                          {QStringLiteral("pPattern"), pattern}}});
    return ids;
}

CommandRows ReadCommandRows(const dao::DatabasePtr& db, const QList<NamedObject>& objects) {
    CommandRows read;
    for (const NamedObject& o : objects) {
        if (std::optional<ObjectRecord> row = ReadObjectByID(db, o.id))
            read.rows << *row;
        else
            read.missing << QStringLiteral("Item: '") + o.name + QStringLiteral("' does not exist.");
    }
    read.rows = Outermost(
        read.rows, [](const ObjectRecord& r) { return r.ObjectID; },
        [](const ObjectRecord& r) { return IsContainerType(r.ObjectType) ? OwnPath(r) : QString(); },
        [](const ObjectRecord& r) { return r.ObjectContainer; });
    return read;
}

}  // namespace klv
