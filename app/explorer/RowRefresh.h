// Bringing an item's rows up to date in every open list after its record changed: the one
// routine every part of the program calls, and the interface through which lists take part.
#pragma once

// A list that shows object rows registers while it is open (the explorer's list, the quick
// search's, the advanced search's), under the OpenWindowFlags bit that names it. Each list
// rebuilds its own row from the records, so a refreshed row looks as it does after a fill.

#include <QString>

#include "app/database/ObjectRecord.h"
#include "app/explorer/ItemRows.h"

namespace klv {

// What a list is told about an object whose row it shows.
struct RefreshedObject {
    qint32 objectId = 0;  // the ID the refresh was asked for: the row's key
    ObjectRecord row;     // the object's own record
    ObjectRecord master;  // the record it shows (row itself for a master row)
    bool associated = false;
    QString status;  // the status text (ItemStatusText of master)
    QString dbPath;  // the database the records come from
};

class ObjectRowList {
public:
    virtual ~ObjectRowList();
    // The OpenWindowFlags bit of the list: openwindow::Explorer, QuickSearch or AdvancedSearch.
    virtual int viewBit() const = 0;
    // The key of the object's row: "O:" + ID; the advanced search puts its database's file name
    // and ":" in front.
    virtual QString objectRowKey(qint32 objectId) const { return ListItemKey(objectId); }
    virtual bool hasObjectRow(const QString& key) const = 0;
    virtual void refreshObjectRow(const QString& key, const RefreshedObject& object) = 0;
    virtual void removeObjectRow(const QString& key) = 0;
};

// Lists take part from registering until they unregister (at the latest when they close).
void RegisterObjectRowList(ObjectRowList* list);
void UnregisterObjectRowList(ObjectRowList* list);

// Rereads the object's record (for a reference, its master's) from the current database and
// rewrites its row in every registered list whose bit viewMask names, in the order explorer,
// quick search, advanced search; removes those rows when the record is gone. Returns the
// status text: "" without a current database, when the record is gone, and after an error,
// which is shown in a message box (the lists later in the order keep their rows as they were).
// Pass OpenWindowFlags as viewMask; 0 touches no list.
QString RefreshObjectRow(qint32 objectId, int viewMask);

}  // namespace klv
