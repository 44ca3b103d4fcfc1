#include "app/shell/ItemCommands.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

ItemDeletion& installedDeletion() {
    static ItemDeletion deletion;
    return deletion;
}

PropertiesDialog& installedProperties() {
    static PropertiesDialog dialog;
    return dialog;
}

void execute(const dao::DatabasePtr& db, const QString& statement, qint32 id) {
    ExecuteComposed(db, ComposedQuery{QStringLiteral("PARAMETERS [pObjID] Long;") + statement,
                                      {{QStringLiteral("pObjID"), int(id)}}});
}

}  // namespace

void InstallItemDeletion(ItemDeletion deletion) { installedDeletion() = std::move(deletion); }

void DeleteItem(qint32 objectId, bool deleteFiles, bool removeReferences) {
    if (const ItemDeletion& deletion = installedDeletion()) {
        deletion(objectId, deleteFiles, removeReferences);
        return;
    }
    DeleteEntryWithDependants(objectId, removeReferences);
}

void DeleteEntryWithDependants(qint32 objectId, bool removeReferences) {
    const dao::DatabasePtr db = OpenKlvDatabase(dbstate().CurrentDbPath);
    if (!db) return;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    if (!row) return;
    const qint32 master = row->masterID;
    const bool isMaster = master == objectId;
    QList<qint32> gone;
    {
        const dao::RecordsetPtr family = QueryObjectsByMasterID(db, master);
        const ObjectColumns columns(*family);
        for (; !family->IsEOF(); family->MoveNext()) gone << columns.read(*family).ObjectID;
    }
    if (!removeReferences && isMaster && gone.size() >= 2) {
        MsgBox(
            row->ObjectContainer + row->ObjectName + QStringLiteral(" is referenced and cannot be deleted."),
            MsgButtons::OK, MsgIcon::Information);
        return;
    }
    InWriteTransaction(db, [&] {
        if (removeReferences || isMaster) {
            // What hangs on the item would otherwise pass to the next item given its number.
            execute(db, QStringLiteral("DELETE * from Migration where ObjectID = [pObjID]"), master);
            execute(db, QStringLiteral("DELETE * from Annotation where ObjectID = [pObjID]"), master);
            if (db->HasTable(QStringLiteral("Associate")))
                execute(
                    db,
                    QStringLiteral("DELETE * from Associate where PObjID = [pObjID] or AObjID = [pObjID]"),
                    master);
        }
        if (removeReferences) {
            execute(db, QStringLiteral("DELETE * from Object where MasterID = [pObjID]"), master);
        } else {
            execute(db, QStringLiteral("DELETE * from Object where ObjectID = [pObjID]"), objectId);
            gone = {objectId};
        }
    });
    AnnounceObjects(gone, ItemChange::Removed);
}

void InstallPropertiesDialog(PropertiesDialog dialog) { installedProperties() = std::move(dialog); }

bool HasPropertiesDialog() { return bool(installedProperties()); }

void ShowPropertiesDialog() {
    if (const PropertiesDialog& dialog = installedProperties()) dialog();
}

}  // namespace klv
