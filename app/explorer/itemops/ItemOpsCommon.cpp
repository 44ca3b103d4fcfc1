#include "app/explorer/itemops/ItemOpsCommon.h"

#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"

namespace klv {

std::optional<QString> TargetPath(const dao::DatabasePtr& db, const QString& target, ItemOpResult& result) {
    if (const std::optional<ObjectRecord> row = FindContainerRow(db, target)) return OwnPath(*row);
    result.refused << QStringLiteral("Folder: '") + target + QStringLiteral("' does not exist.");
    return std::nullopt;
}

QList<NamedObject> NamedObjects(const QList<SelectedItem>& items) {
    QList<NamedObject> named;
    for (const SelectedItem& i : items) named << NamedObject{i.ObjectID, i.ObjectName};
    return named;
}

QString RefusalFor(const ObjectRecord& row, const QString& target, const QString& verb) {
    const QString head = QStringLiteral("Can not ") + verb + QLatin1Char(' ') + row.ObjectName;
    if (row.ObjectType == QLatin1String(objtype::Cabinet)) return head + QStringLiteral(", it is a cabinet.");
    if (row.ObjectType == QLatin1String(objtype::Folder) && AtOrBelow(target, OwnPath(row)))
        return head + QStringLiteral(", the destination folder is a subfolder of the source.");
    return QString();
}

bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool NameTaken(const dao::DatabasePtr& db, const QString& container, const QString& name) {
    return !QueryObjectsByContainerAndName(db, container, name, QString())->IsEOF();
}

QString NameTakenText(const QString& name) {
    return name + QStringLiteral(" ") + QStringLiteral(" already exists.");
}

}  // namespace klv
