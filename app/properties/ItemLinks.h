// How the item shown in the Properties dialog is tied to other rows, as logic: its filings (the
// Location list and the "References" page) and its associations ("Associated With" and
// "Associated To").
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/dao/DaoTypes.h"

namespace klv {

class ImageList;

// The Location list: the container path of every row that shares the master, in the order the
// database gives them; the master's own carries a leading "*" and is the one selected.
struct LocationList {
    QStringList paths;
    int selected = -1;
};
LocationList ReadLocations(const dao::DatabasePtr& db, qint32 masterId);

struct ReferenceRow {
    qint32 id = 0;
    QString location;  // container path and name: the filing's full place in the tree
    QString iconKey;
};
struct ReferenceLists {
    QList<ReferenceRow> master;      // "Referenced Item"
    QList<ReferenceRow> references;  // "References"
    // An item filed more than once has a "References" page.
    bool shown() const { return master.size() + references.size() > 1; }
};
// The filings of the master row masterId; a row whose type has no icon rule is left out.
ReferenceLists ReadReferenceLists(const dao::DatabasePtr& db, qint32 masterId, ImageList* images);

struct AssociationRow {
    qint32 id = 0;
    QString name;
    QString iconKey;
    QString association;  // the association's type
    QString description;  // a preview of the item's description
};
// The items associated with masterId on the current database: those pasted onto it (primary)
// or those it was pasted onto; an item without a row, or of a type without an icon rule, is
// left out. Errors are silent: what was read before is returned.
QList<AssociationRow> ReadAssociationList(qint32 masterId, bool primary, ImageList* images);

}  // namespace klv
