#include "app/explorer/StoredAtPlaces.h"

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"

namespace klv {

QStringList StoredAtPlaces(const QString& subtype) {
    QStringList places;
    if (subtype != QLatin1String(memotype::PaperDocs) && subtype != QLatin1String(memotype::MiscItems) &&
        subtype != QLatin1String(memotype::Notes) && subtype != QLatin1String("*"))
        return places;
    const QString path = dbstate().CurrentDbPath;
    if (path.isEmpty()) return places;
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return places;
    try {
        const dao::RecordsetPtr rs = QueryStorageLocations(db, subtype);
        const ObjectColumns columns(*rs);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const ObjectRecord place = columns.read(*rs);
            if (!place.FilePathIsNull) places << place.FilePath;
        }
    } catch (const NumberedError&) {
        // What was read is offered.
    }
    return places;
}

}  // namespace klv
