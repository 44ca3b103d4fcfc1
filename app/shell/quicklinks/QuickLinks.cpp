#include "app/shell/quicklinks/QuickLinks.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"

namespace klv {

std::optional<QVector<ItemRow>> LoadQuickLinks(ImageList* images) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    RowContext context;
    context.images = images;
    context.dbPath = dbstate().CurrentDbPath;
    QVector<ItemRow> rows;
    const dao::RecordsetPtr rs = RunParamQuery(
        db, QStringLiteral("PARAMETERS [pFavUrl] string;select * from Object where Favourite = [pFavUrl]"),
        {QStringLiteral("Yes")});
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord row = columns.read(*rs);
        AddItemRow(row, row, false, context, rows);
    }
    rs->Close();
    return rows;
}

void RemoveQuickLinks(const QList<qint32>& ids) {
    if (ids.isEmpty()) return;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    // No list shows the mark but the quick links window, which reads it again on Refresh.
    InWriteTransaction(db, [&] { ExecuteComposed(db, UpdateFavourite.text(ids, QString())); });
}

}  // namespace klv
