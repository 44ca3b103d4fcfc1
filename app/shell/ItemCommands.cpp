#include "app/shell/ItemCommands.h"

#include "app/explorer/itemops/DeleteItems.h"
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

}  // namespace

void InstallItemDeletion(ItemDeletion deletion) { installedDeletion() = std::move(deletion); }

void DeleteItem(qint32 objectId, bool deleteFiles, bool removeReferences) {
    if (const ItemDeletion& deletion = installedDeletion()) {
        deletion(objectId, deleteFiles, removeReferences);
        return;
    }
    // The window that asked shows nothing itself: what was kept and why is told here.
    const QString report = DeleteObjectEntry(objectId, deleteFiles, removeReferences).report();
    if (!report.isEmpty()) MsgBox(report, MsgButtons::OK, MsgIcon::Information);
}

void InstallPropertiesDialog(PropertiesDialog dialog) { installedProperties() = std::move(dialog); }

bool HasPropertiesDialog() { return bool(installedProperties()); }

void ShowPropertiesDialog() {
    if (const PropertiesDialog& dialog = installedProperties()) dialog();
}

}  // namespace klv
