/*
 * Turns an ObjectID into one list row and holds the small rules on type, flag and icon that go
 * with it. The read replaces a reference by its master, asks the icon rule for a key and gives
 * nothing if any step fails.
 */
#include "app/properties/SelectItemList.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/ImageList.h"

namespace klv {

bool FlagSet(const QString& value) { return !value.isEmpty() && value != QLatin1String("No"); }

bool IsNote(const ObjectRecord& row) {
    return row.ObjectType == QLatin1String(objtype::Memo) && row.Type == QLatin1String(memotype::Notes);
}

std::optional<QString> ItemIconKey(const ObjectRecord& row, ImageList* images) {
    const QString& t = row.ObjectType;
    if (t == QLatin1String(objtype::ElectronicFiles)) return GetFileIconKey(row.FilePath, images);
    if (t == QLatin1String(objtype::InternetLinks)) return QString::fromLatin1(iconkey::Internet);
    if (t == QLatin1String(objtype::Memo)) return row.Type.toLower();
    if (t == QLatin1String(objtype::Folder)) return QString::fromLatin1(iconkey::Folder);
    if (t == QLatin1String(objtype::Cabinet)) return QString::fromLatin1(iconkey::Cabinet);
    return std::nullopt;
}

std::optional<SelectItemRow> ReadSelectItemRow(qint32 objectId, ImageList* images) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    std::optional<SelectItemRow> result;
    // The result is assigned last, so an error anywhere in the read leaves it empty.
    Quietly([&] {
        std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
        // From here on the row is the master's, so type, name and icon come from it; objectId
        // still holds the id handed in.
        if (row && row->isReference()) row = ReadObjectByID(db, row->masterID);
        if (!row) return;
        const std::optional<QString> icon = ItemIconKey(*row, images);
        if (!icon) return;
        result = SelectItemRow{row->ObjectID, objectId, row->ObjectName, *icon};
    });
    return result;
}

}  // namespace klv
