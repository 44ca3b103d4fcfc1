// What the restore dialog lists: one request per master with its proposed version, and the
// versions of an item to choose from.
#pragma once

#include <QList>
#include <QString>

namespace klv {

// One restore request.
struct RestoreItem {
    qint32 ObjectID = 0;  // the entry it was made from (a master or a reference)
    QString From;         // "Archive", "Migrate" or "Not Restorable"
    QString Version;      // "Ver" and a number; empty when not restorable
    QString To;           // "Orig" or "New"
};

struct RestoreRow {
    qint32 masterId = 0;
    QString name;  // the master's ObjectName
    RestoreItem item;
};

// The rows for the selected entries, in their order: memos, links and entries whose row or
// master is gone are left out, and an item selected with its references gives one row. The
// proposed version is the highest-numbered of the kind the item's marks name (archived first).
QList<RestoreRow> ListRestoreItems(const QList<qint32>& ids);

struct RestoreVersionRow {
    QString from;         // "Archive" or "Migrate"
    QString version;      // "Ver3"
    QString restoreFrom;  // where its copy is read from on this computer
    QString description;  // the version's comment
};

// The versions of a master: archived ones, then migrated ones, each in version order.
QList<RestoreVersionRow> ListRestoreVersions(qint32 masterId);

// The kind RestoreVersion takes for a From text: 4 "Archive", 2 "Migrate", 0 otherwise.
int RestoreKindOf(const QString& from);

}  // namespace klv
