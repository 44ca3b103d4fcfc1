/*
 * Turns the shared rename's result code into a bool, where zero means success.
 */
#include "app/properties/ItemRename.h"

#include "app/explorer/itemops/RenameObject.h"

namespace klv {

bool RenameItem(qint32 objectId, const QString& newName) { return RenameObject(objectId, newName) == 0; }

}  // namespace klv
