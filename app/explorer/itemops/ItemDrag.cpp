/*
 * Packs a drag's database path and ObjectIDs into compact JSON under one private MIME type and
 * unpacks it again at the drop. The two functions share the key names "database" and "objects";
 * reading gives either a database with at least one usable ID or nothing.
 */
#include "app/explorer/itemops/ItemDrag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace klv {

QMimeData* MakeItemDragData(const QString& dbPath, const QList<qint32>& ids) {
    QJsonArray list;
    for (const qint32 id : ids) list.append(id);
    const QJsonObject object{{QStringLiteral("database"), dbPath}, {QStringLiteral("objects"), list}};
    auto* data = new QMimeData;
    data->setData(QLatin1String(kItemMimeType), QJsonDocument(object).toJson(QJsonDocument::Compact));
    return data;
}

std::optional<DraggedItems> ReadItemDragData(const QMimeData* data) {
    if (!data || !data->hasFormat(QLatin1String(kItemMimeType))) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(data->data(QLatin1String(kItemMimeType))).object();
    DraggedItems items;
    items.database = object.value(QStringLiteral("database")).toString();
    for (const QJsonValue& v : object.value(QStringLiteral("objects")).toArray()) {
        // A value that is no whole number reads as 0 and is dropped by the range test, so [5, 0,
        // "7", 3000000000] gives just 5.
        const qint64 id = v.toInteger(0);
        if (id > 0 && id <= std::numeric_limits<qint32>::max()) items.ids << qint32(id);
    }
    if (items.database.isEmpty() || items.ids.isEmpty()) return std::nullopt;
    return items;
}

}  // namespace klv
