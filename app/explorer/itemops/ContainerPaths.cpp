#include "app/explorer/itemops/ContainerPaths.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeModel.h"
#include "platform/dao/IdList.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

QString ownPath(const QString& type, const QString& name, const QString& container) {
    if (type == QLatin1String(objtype::Cabinet)) return name + QLatin1Char('\\');
    return container + name + QLatin1Char('\\');
}

}  // namespace

QString OwnPath(const ObjectRecord& row) {
    return ownPath(row.ObjectType, row.ObjectName, row.ObjectContainer);
}

QString OwnPath(const ObjectPlace& place) {
    return ownPath(place.ObjectType, place.ObjectName, place.ObjectContainer);
}

QString SharedTexts::shared(QString text) {
    if (const auto kept = texts_.constFind(text); kept != texts_.cend()) return *kept;
    texts_.insert(text);
    return text;
}

ObjectPlace PlaceOf(const ObjectRecord& row) {
    return ObjectPlace{row.ObjectID, row.ObjectType, row.ObjectName, row.ObjectContainer};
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

QList<std::optional<ObjectPlace>> ReadPlaces(const dao::DatabasePtr& db, const QList<qint32>& ids) {
    QList<std::optional<ObjectPlace>> places(ids.size());
    if (ids.isEmpty()) return places;
    // Each id's first slot; the rows are put straight into their slots as they come.
    QHash<qint32, qsizetype> slotOf;
    slotOf.reserve(ids.size());
    QList<qint32> unique;
    unique.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (slotOf.contains(ids[i])) continue;
        slotOf.insert(ids[i], i);
        unique << ids[i];
    }
    SharedTexts shared;
    ReadComposed(db,
                 {QStringLiteral("PARAMETERS [pIds] string;select ObjectID, ObjectType, ObjectName, "
                                 "ObjectContainer from Object where ObjectID in ") +
                      dao::IdListIn(QStringLiteral("pIds")),
                  {{QStringLiteral("pIds"), dao::IdListText(unique)}}},
                 [&](const dao::RowValues& v) {
                     const qsizetype slot = slotOf.value(v.Int(0), -1);
                     if (slot < 0) return;
                     places[slot] =
                         ObjectPlace{v.Int(0), shared.shared(v.Text(1)), v.Text(2), shared.shared(v.Text(3))};
                 });
    if (unique.size() != ids.size()) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const qsizetype first = slotOf.value(ids[i]);
            if (first != i) places[i] = places[first];
        }
    }
    return places;
}

CommandRows ReadCommandRows(const dao::DatabasePtr& db, const QList<NamedObject>& objects) {
    CommandRows read;
    // Each object once, in the order given, with the entry that named it first.
    QList<qint32> ids;
    QList<qsizetype> namedBy;
    QSet<qint32> seen;
    seen.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (seen.contains(objects[i].id)) continue;
        seen.insert(objects[i].id);
        ids << objects[i].id;
        namedBy << i;
    }
    seen = {};
    QList<std::optional<ObjectPlace>> found = ReadPlaces(db, ids);
    QList<ObjectPlace> places;
    places.reserve(found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found[i])
            places << std::move(*found[i]);
        else
            read.missing << QStringLiteral("Item: '") + objects[namedBy[i]].name +
                                QStringLiteral("' does not exist.");
    }
    found = {};
    read.rows = Outermost(
        std::move(places), [](const ObjectPlace& r) { return r.ObjectID; },
        [](const ObjectPlace& r) { return IsContainer(r.ObjectType) ? OwnPath(r) : QString(); },
        [](const ObjectPlace& r) { return r.ObjectContainer; });
    return read;
}

}  // namespace klv
