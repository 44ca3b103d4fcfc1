// Copying items: a paste after Copy files each clipboard item again in the target container,
// a folder with everything below it; publishing copies one item into another database.
#pragma once

// A copy within the database is a further filing of the same document: a copied entry keeps
// the masterID of its source (it becomes a reference of the source's master), so its document,
// versions, annotations and associations are the source's; no file is copied. A copied folder
// is a new folder of its own, registered today (the date itself, no text round trip). New rows
// take increasing ObjectIDs in the order they are written: the folder, each sub-folder with
// its whole subtree, then the folder's entries. Each command is one transaction, and the new
// rows are announced after it.

#include <QList>
#include <QString>
#include <memory>

#include "app/common/AppState.h"
#include "app/database/ObjectRecord.h"
#include "app/explorer/itemops/ItemOpResult.h"
#include "platform/dao/Database.h"

namespace klv {

// Copies each item into the cabinet or folder targetContainer (ending in "\"). An item whose
// name the target already holds is left out without a word (ItemOpResult::skipped); a cabinet,
// or a folder that holds the target ("Can not copy " name ", the destination folder is a
// subfolder of the source."), is refused; a target that is no cabinet or folder refuses the
// whole command. Nothing without a current database. Engine errors go to the caller, and
// nothing is copied then; so does a next ObjectID that cannot be read.
ItemOpResult PasteCopiedItems(const QList<SelectedItem>& items, const QString& targetContainer);

// Copies one object of the current database, a folder with its subtree, into container of the
// database at targetDbPath (container empty: the source's own container). Within the current
// database this is a paste of one item (nothing at all with an empty container). With
// publishing the copy becomes an item of its own in the target: its stored path cut after its
// drive, StoreType that of the target's drive, Published, Migrated, Archived and Restored "No",
// Status 1, VolName and Label the given ones when not empty, a reference row's masterID that of
// its master's copy when the target holds one; an entry whose master row the target already
// holds under the same container and name only gets that row's Modified, ObjDate1 and ObjDate2.
// connect opens the target. Nothing when either database does not open. Engine and file
// errors go to the caller; the target keeps nothing of a failed copy.
ItemOpResult CopyObjectTree(qint32 objectId, const QString& objectType, bool publishing,
                            const QString& container, const QString& targetDbPath, const QString& connect,
                            const QString& volName, const QString& label);

// Publishing as above into a target database that is open already (a run that publishes many
// items keeps one connection): targetDb at targetDbPath, never the current database.
ItemOpResult CopyObjectTree(qint32 objectId, const QString& objectType, const QString& container,
                            const dao::DatabasePtr& targetDb, const QString& targetDbPath,
                            const QString& volName, const QString& label);
// The same for an item whose row the caller has read already.
ItemOpResult CopyObjectTree(const ObjectRecord& row, const QString& objectType, const QString& container,
                            const dao::DatabasePtr& targetDb, const QString& targetDbPath,
                            const QString& volName, const QString& label);

// Publishing as above for a run that copies many items into one open target: what the copies
// need of the target is made once, and the source rows of a batch can be read in one query.
class PublishCopier {
public:
    PublishCopier(dao::DatabasePtr targetDb, QString targetDbPath, QString volName, QString label);
    ~PublishCopier();
    PublishCopier(const PublishCopier&) = delete;
    PublishCopier& operator=(const PublishCopier&) = delete;

    // The current database's rows of these items, read now, serve their copies until forget().
    void readAhead(const QList<qint32>& ids);
    // Called once the target's transaction ended: what was read or opened is not kept beyond it.
    void forget();
    // CopyObjectTree of row into container (empty: the row's own) of the target. filePath, when
    // given, is where the row's document was published (relative to the target's folder) in
    // place of its own path: a place another item's document held.
    ItemOpResult copy(const ObjectRecord& row, const QString& objectType, const QString& container,
                      const QString& filePath = {});

    // copy() in two halves, for a target written on another thread than the one that reads the
    // current database: what the copy takes from the current database, read now (on its thread),
    // and then the rows written into the target from that alone. Nothing when there is no
    // current database or target.
    struct Rows;
    std::shared_ptr<const Rows> read(const ObjectRecord& row, const QString& objectType,
                                     const QString& container, const QString& filePath = {});
    ItemOpResult write(const Rows& rows);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace klv
