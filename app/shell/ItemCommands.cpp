#include "app/shell/ItemCommands.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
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
    const dao::RecordsetPtr row = QueryObjectByID(db, objectId);
    if (row->IsEOF()) return;
    const qint32 master = row->Field(QStringLiteral("MasterID")).toInt();
    const bool isMaster = master == objectId;
    QList<qint32> gone;
    const dao::RecordsetPtr family = QueryObjectsByMasterID(db, master);
    for (; !family->IsEOF(); family->MoveNext()) gone << family->Field(QStringLiteral("ObjectID")).toInt();
    if (!removeReferences && isMaster && gone.size() >= 2) {
        MsgBox(row->Field(QStringLiteral("ObjectContainer")).toString() +
                   row->Field(QStringLiteral("ObjectName")).toString() +
                   QStringLiteral(" is referenced and cannot be deleted."),
               MsgButtons::OK, MsgIcon::Information);
        return;
    }
    row->Close();
    family->Close();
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
    emit currentDatabase().objectsChanged(gone);
}

void InstallPropertiesDialog(PropertiesDialog dialog) { installedProperties() = std::move(dialog); }

bool HasPropertiesDialog() { return bool(installedProperties()); }

void ShowPropertiesDialog() {
    if (const PropertiesDialog& dialog = installedProperties()) dialog();
}

}  // namespace klv
