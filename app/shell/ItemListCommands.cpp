#include "app/shell/ItemListCommands.h"

#include <QSet>

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

void sayGone(const ListRow& row) {
    MsgBox(QStringLiteral("Item: '") + row.text + QStringLiteral("' does not exist."));
}

// The selected rows of the chosen list, each item once.
QList<ListRow> selectedRows(const ItemListReader& lists, std::initializer_list<int> order) {
    const int bit = ChooseItemList(dbstate().OpenWindowFlags, order);
    QList<ListRow> rows;
    if (!bit || !lists) return rows;
    QSet<qint32> seen;
    for (const ListRow& row : lists(bit)) {
        if (!row.selected || seen.contains(row.objectId)) continue;
        seen.insert(row.objectId);
        rows << row;
    }
    return rows;
}

// The rows whose items are still there; the others are named.
QList<ListRow> existingRows(const dao::DatabasePtr& db, const QList<ListRow>& rows) {
    QList<ListRow> existing;
    for (const ListRow& row : rows) {
        if (ReadObjectByID(db, row.objectId))
            existing << row;
        else
            sayGone(row);
    }
    return existing;
}

void transformSelected(const ItemListReader& lists, TransformOperation operation, LayerKind kind) {
    const QList<ListRow> chosen =
        selectedRows(lists, {openwindow::QuickSearch, openwindow::AdvancedSearch, openwindow::Explorer});
    if (chosen.isEmpty()) return;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    const QList<ListRow> rows = existingRows(db, chosen);
    TransformServices services;
    services.mountMediaForFile = MountMediaForFile;
    services.restore = openServices().restore;
    TransformSelectedDocuments(rows, operation, kind, services);
    QList<qint32> ids;
    for (const ListRow& row : rows) ids << row.objectId;
    AnnounceObjects(ids, ItemChange::Changed);
}

void markQuickLinks(const ItemListReader& lists, bool master) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    const QList<ListRow> rows =
        selectedRows(lists, {openwindow::AdvancedSearch, openwindow::QuickSearch, openwindow::Explorer});
    QList<qint32> marked;
    for (const ListRow& row : rows) {
        const std::optional<ObjectRecord> record = ReadObjectByID(db, row.objectId);
        // Folder rows are passed over.
        if (record && record->ObjectType == QLatin1String(objtype::Folder)) continue;
        const qint32 target = record && master ? record->masterID : row.objectId;
        if (!record || (target != row.objectId && !ReadObjectByID(db, target))) {
            sayGone(row);
            continue;
        }
        if (!marked.contains(target)) marked << target;
    }
    if (marked.isEmpty()) return;
    InWriteTransaction(db, [&] {
        for (const qint32 id : marked) {
            const dao::RecordsetPtr rs = QueryObjectByID(db, id);
            rs->Edit();
            rs->SetField(QStringLiteral("Favourite"), QStringLiteral("Yes"));
            rs->Update();
        }
    });
    AnnounceObjects(marked, ItemChange::Changed);
}

}  // namespace

int ChooseItemList(int flags, std::initializer_list<int> order) {
    for (const int bit : order) {
        if (flags & bit) return bit;
    }
    return 0;
}

void OpenDoc_click(const ItemListReader& lists) {
    const QList<ListRow> rows = selectedRows(lists, {openwindow::QuickSearch, openwindow::AdvancedSearch,
                                                     openwindow::ScanCommand, openwindow::Explorer});
    if (!rows.isEmpty()) OpenSelectedObjects(rows);
}

void CompressDoc_click(const ItemListReader& lists, LayerKind kind) {
    transformSelected(lists, TransformOperation::ApplyLayers, kind);
}

void DecompressDoc_click(const ItemListReader& lists, LayerKind kind) {
    transformSelected(lists, TransformOperation::RemoveLayers, kind);
}

void AddToFavourites_click(const ItemListReader& lists) { markQuickLinks(lists, true); }

void Add_Fav_Click(const ItemListReader& lists) { markQuickLinks(lists, false); }

}  // namespace klv
