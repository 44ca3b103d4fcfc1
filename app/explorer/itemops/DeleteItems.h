// Deleting cabinets, folders and entries with what hangs on them: their archived and migrated
// versions, annotations and associations, their rows in every open list and, when the user asks
// for it, their stored documents.
#pragma once

// A document is filed once as a master row and may be filed again as reference rows sharing
// its masterID: a master that still has references is kept ("<container><name> is referenced
// and cannot be deleted.") unless references are removed, and then the master and every
// reference go together. A cabinet or folder that still holds something it kept stays too,
// and so do the folders above it. A non-empty cabinet not confirmed before asks "Cabinet is not
// empty.  Do you wish to delete it anyways?" (No keeps it whole).
//
// A command is worked out and written inside one write transaction, so rows another process
// adds meanwhile count, and nothing of it is deleted when the database fails part-way; what
// must be asked (a cabinet, a medium) is asked before, outside it. Stored documents are deleted
// only after the commit, and only when no row left in the database (another master of the same
// file, an item re-linked to it, a version whose copy it is) names the file, checked inside the
// transaction and again just before the delete (StoredFileUse). A document on a medium that is
// not mounted is asked for first (the media layer's prompt), and an entry whose medium the user
// does not mount is kept whole. Stored files are deleted through the storage layer, every stored
// variant; never the open catalogue; a read-only one only when the user agrees, and files
// outside the catalogue's folder (and the medium it lies on) only after the user saw them as
// they lie (a.doc.klc) and said Yes (No is the default). A file kept is named in the result.

#include <QList>

#include "app/common/AppState.h"
#include "app/explorer/itemops/ItemOpResult.h"

namespace klv {

// Deletes the items in order: a "Cabinet" or "Folder" with everything below it, anything else
// as an entry. deleteFiles: delete the stored documents too; removeReferences: delete a
// master's references with it and a reference's master with its family. The rows deleted are
// announced, the cabinets and folders deleted as hierarchy news. Nothing without a current
// database; rows that are gone are passed over. Engine errors go to the caller and nothing is
// deleted then. The documents are looked up, their media asked for and they are deleted through
// the FileDoor: a disk that does not answer while the rows are worked out ends the command the same
// way (DiskDidNotAnswer); once the rows are gone, it keeps the documents not yet deleted, each
// named in the result.
ItemOpResult DeleteItems(const QList<SelectedItem>& items, bool deleteFiles, bool removeReferences);

// One object by its ObjectID: the shared item deletion of the reminder windows and the
// Properties dialog. It goes by what the row is, so a folder never goes without what lies in it.
ItemOpResult DeleteObjectEntry(qint32 objectId, bool deleteFiles, bool removeReferences);

}  // namespace klv
