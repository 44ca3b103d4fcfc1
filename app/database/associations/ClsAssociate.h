// Associations between items of a document database (table Associate): making, listing,
// testing and removing them, and associating pasted items with the row they were pasted on.
#pragma once

// An association joins the master rows of two items (PObjID: the item pasted onto, AObjID:
// the pasted item) with a short type text. A pair is stored once, in the direction it was
// first made. Every value reaches the engine as a bound parameter. Each member opens its
// database through OpenKlvDatabase and keeps nothing; members that change rows announce the
// items concerned as changed (AnnounceObjects: their association mark changes).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/dao/DaoTypes.h"

namespace klv {

// The type a new association gets when the user gives none.
inline constexpr const char* kNoAssociationType = "None";

// One associated item: its master ObjectID and the type of the association.
struct AssociatedObject {
    qint32 id = 0;
    QString type;
    friend bool operator==(const AssociatedObject&, const AssociatedObject&) = default;
};

// How a call of AssociateObjects ended.
enum class AssociateOutcome {
    Stored,    // every pair was stored or found
    Failed,    // no database, no row for an ObjectID, or an engine error (not shown)
    ReadOnly,  // the engine refused to write (3027); its description was shown
};

class ClsAssociate {
public:
    // Associates each item of lSecondaryObjID with the item lPrimaryObjID, on the current
    // database; creates the table when the database has none. Association becomes the
    // trimmed type, or "None" when it was empty. An existing pair in this direction takes
    // the type when that is not empty and differs (case counts); a pair made the other way
    // round is left as it is. The first error ends the call, keeping the rows written before
    // it; only a read-only refusal is shown (its description in an OK box). True when every
    // item was processed.
    bool AssociateObjects(qint32 lPrimaryObjID, const QList<qint32>& lSecondaryObjID, QString& Association);
    // The same, telling how it ended.
    AssociateOutcome AssociateObjectsOutcome(qint32 lPrimaryObjID, const QList<qint32>& lSecondaryObjID,
                                             QString& Association);

    // The distinct, trimmed, non-empty types, in the order the engine gives them. Empty when
    // the path is empty, the database does not open or has no table; errors are silent.
    // DBPassword is not read in this and the members below: the open routine passes the
    // document database's connect text.
    QStringList GetAssociations(const QString& DBPath, const QString& DBPassword);

    // The items associated with lObjID (a master ObjectID), each once with the type of its
    // first row: with lPrimary those it is the primary side for, else those it is the
    // secondary side for. ID 0 is left out. Errors are silent: what was read before is returned.
    QList<AssociatedObject> GetAssociatedObjIDs(const QString& DBPath, const QString& DBPassword,
                                                qint32 lObjID, bool lPrimary);

    // True when lObjID is on either side of an association. Errors are silent (False).
    bool IsAssociated(const QString& DBPath, const QString& DBPassword, qint32 lObjID);

    // Which of lObjIDs are on either side of an association, asked in one query for many
    // IDs (the explorer's mark for a whole folder). Errors are silent (what was found).
    QSet<qint32> AssociatedAmong(const QString& DBPath, const QString& DBPassword,
                                 const QList<qint32>& lObjIDs);

    // Removes the association stored with exactly this primary and secondary side, on the
    // current database; the reverse direction is not touched. Does nothing without a current
    // database or such a row. Engine errors (a missing table) go to the caller as DaoError.
    void AssociationRemove(qint32 lPrimaryObjectID, qint32 lSecondaryObjectID);
};

// The same question as ClsAssociate::AssociatedAmong on an open connection, for callers
// that hold one. Throws DaoError (3078 when the database has no table).
QSet<qint32> QueryAssociatedAmong(const dao::DatabasePtr& db, const QList<qint32>& objectIds);

// What "OK" of the Associate window does: associates each pasted item with the item
// pasted onto, one item at a time, so an item without a row does not keep the others
// from their association. A read-only database is told once and ends it.
void AssociatePasted(qint32 primaryObjectId, const QList<qint32>& pastedObjectIds, const QString& type);

}  // namespace klv
