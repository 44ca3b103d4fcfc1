// The service class that makes, checks and upgrades document databases and finds or adds
// rows of table Object. It keeps no state: create one for each use. Every member opens the
// database named by its path through OpenKlvDatabase, which makes it the current one. Rows
// added and removed are announced (AnnounceObjects).
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "app/database/QueryStrings.h"

namespace klv {

class dbclass {
public:
    // Creates a document database at path (where no file may exist yet) with the full schema,
    // the version row and the database password. Failures show an error box and leave no
    // new file behind. Afterwards the database that was current before is current again;
    // when none was, the new one is. Never throws.
    void createDB(const QString& path);

    // Checks the version row and brings an older database up to this release's layout.
    // False when the database cannot be opened or holds another version than expected.
    // A database opened read-only is not upgraded. Engine errors of the check go to the caller.
    bool ValidateDbVersion(const QString& path, const QString& connect, const QString& version);

    // Adds table ScanDirs; false when the database does not open or the addition fails (an
    // error box is shown for the latter).
    bool AddScanDirsTable(const QString& path, const QString& connect);

    // Finds or adds the cabinet (parent 0) or the folder under the cabinet or folder whose
    // ObjectID is parent, and returns its ObjectID. 0 when the database does not open or on
    // any error, which is shown in an error box (also a clash with an item of that name).
    // Never throws.
    qint32 CreateContainer(const QString& path, qint32 parent, const QString& name,
                           const QString& description, const QString& keywords);

    // The next free ObjectID (greatest plus 1, 1 in an empty table); 0 on failure.
    qint32 autoCabID(const QString& path);

    // Adds a memo row in the cabinet or folder parent. Does nothing for parent 0 or when the
    // database does not open. Always returns 0; engine errors go to the caller.
    qint32 CreateMiscObject(const QString& path, qint32 parent, const QString& name,
                            const QString& description, const QString& keywords, const QString& subtype,
                            const QDateTime& date1, const QDateTime& date2, qint32 reschedule,
                            const QString& storage);

    // The ObjectID of the row with that name and kind (and subtype, and container, when not
    // empty); with a subtype, the first row whose Type matches it exactly, case included,
    // else the first row. 0 when there is none. Engine errors go to the caller.
    qint32 LocateObjectByNameAndType(const QString& path, const QString& name, const QString& kind,
                                     const QString& subtype, const QString& container);

    // Deletes the Object row; when that was the last row of its item, the item's annotations
    // and associations go with it, so a later item that gets the same number inherits nothing.
    // Engine errors go to the caller.
    void RemoveRecord(const QString& path, qint32 objectId);

    // The query LocateObjectByNameAndType runs.
    static ComposedQuery LocateQuery(const QString& name, const QString& kind, const QString& subtype,
                                     const QString& container);

    // What the long steps call between tables to keep the windows responsive: the message
    // loop by default. Returns the previous hook; an empty hook restores the default.
    using YieldHook = std::function<void()>;
    static YieldHook setYieldHook(YieldHook hook);
};

}  // namespace klv
