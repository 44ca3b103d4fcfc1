// Item commands that other parts of the program provide and the reminder windows call: the
// shared deletion of one item, and the Properties dialog. Until a part installs its own, the
// deletion is the explorer's (DeleteObjectEntry) and there is no Properties dialog.
#pragma once

#include <QString>
#include <functional>

namespace klv {

// Deletes the entry objectId of the current database with what hangs on it, optionally its
// stored file and, with removeReferences, its master and every reference. Reports its own
// refusals and errors; the caller learns what went by whether the row is still there.
using ItemDeletion = std::function<void(qint32 objectId, bool deleteFiles, bool removeReferences)>;

// Installs the program's deletion of items; an empty function puts the built-in one back.
void InstallItemDeletion(ItemDeletion deletion);
// Runs the installed deletion.
void DeleteItem(qint32 objectId, bool deleteFiles, bool removeReferences);

// Shows the Properties dialog modally for the items of AppState::SelectedObjectIds.
using PropertiesDialog = std::function<void()>;

// Installs the Properties dialog; an empty function means the program has none.
void InstallPropertiesDialog(PropertiesDialog dialog);
bool HasPropertiesDialog();
// Shows the installed dialog; does nothing without one.
void ShowPropertiesDialog();

}  // namespace klv
