#include "app/database/associations/ClsAssociate.h"

#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/DbSchema.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kTable = QStringLiteral("Associate");
const QString kPObjID = QStringLiteral("PObjID");
const QString kAObjID = QStringLiteral("AObjID");
const QString kAType = QStringLiteral("AType");

QVariant idValue(qint32 id) { return QVariant(int(id)); }

ComposedQuery insertAssociation(qint32 primary, qint32 secondary, const QString& type) {
    return {QStringLiteral("PARAMETERS [pPid] long, [pAid] long, [pType] string;"
                           "insert into Associate (PObjID, AObjID, AType) values ([pPid], [pAid], [pType])"),
            {{QStringLiteral("pPid"), idValue(primary)},
             {QStringLiteral("pAid"), idValue(secondary)},
             {QStringLiteral("pType"), type}}};
}

ComposedQuery deleteAssociation(qint32 primary, qint32 secondary) {
    return {QStringLiteral("PARAMETERS [pPid] long, [pAid] long;"
                           "DELETE * from Associate where PObjID = [pPid] and AObjID = [pAid]"),
            {{QStringLiteral("pPid"), idValue(primary)}, {QStringLiteral("pAid"), idValue(secondary)}}};
}

// The rows with any of ids on either side; the list is bound once and used twice.
ComposedQuery associationsOfAny(const QList<qint32>& ids) {
    const QString in = dao::IdListIn(QStringLiteral("pIds"));
    return {QStringLiteral("PARAMETERS [pIds] string;select PObjID, AObjID from Associate where PObjID in ") +
                in + QStringLiteral(" or AObjID in ") + in,
            {{QStringLiteral("pIds"), dao::IdListText(ids)}}};
}

void announce(QList<qint32> ids) {
    if (ids.isEmpty()) return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    AnnounceObjects(ids, ItemChange::Changed);
}

// Stores the pair P-S as the type says; true when a row was written.
bool storePair(const dao::DatabasePtr& db, qint32 P, qint32 S, const QString& type) {
    return InWriteTransaction(db, [&]() -> bool {
        const dao::RecordsetPtr same = QueryAssociation(db, P, S);
        if (!same->IsEOF()) {
            if (type.isEmpty() || same->Field(kAType).toString() == type) return false;
            same->Edit();
            same->SetField(kAType, type);
            same->Update();
            return true;
        }
        // Made the other way round: one row per pair, and it keeps its type.
        if (!QueryAssociation(db, S, P)->IsEOF()) return false;
        ExecuteComposed(db, insertAssociation(P, S, type));
        return true;
    });
}

}  // namespace

AssociateOutcome ClsAssociate::AssociateObjectsOutcome(qint32 lPrimaryObjID,
                                                       const QList<qint32>& lSecondaryObjID,
                                                       QString& Association) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return AssociateOutcome::Failed;
    QList<qint32> changed;
    try {
        if (!db->HasTable(kTable)) db->AppendTable(schema::AssociateTable());
        Association = Association.isEmpty() ? QString::fromLatin1(kNoAssociationType) : Association.trimmed();
        const std::optional<ObjectRecord> primary = ReadObjectByID(db, lPrimaryObjID);
        if (!primary) return AssociateOutcome::Failed;
        const qint32 P = primary->masterID;
        for (const qint32 id : lSecondaryObjID) {
            const std::optional<ObjectRecord> secondary = ReadObjectByID(db, id);
            if (!secondary) {
                announce(changed);
                return AssociateOutcome::Failed;
            }
            const qint32 S = secondary->masterID;
            if (storePair(db, P, S, Association)) changed << P << S;
        }
        announce(changed);
        return AssociateOutcome::Stored;
    } catch (const NumberedError& e) {
        announce(changed);
        if (e.number() != dao::jet::ReadOnly) return AssociateOutcome::Failed;
        Quietly([&] { MsgBox(e.description(), MsgButtons::OK); });
        return AssociateOutcome::ReadOnly;
    }
}

bool ClsAssociate::AssociateObjects(qint32 lPrimaryObjID, const QList<qint32>& lSecondaryObjID,
                                    QString& Association) {
    return AssociateObjectsOutcome(lPrimaryObjID, lSecondaryObjID, Association) == AssociateOutcome::Stored;
}

QStringList ClsAssociate::GetAssociations(const QString& DBPath, const QString& DBPassword) {
    (void)DBPassword;
    QStringList types;
    // An empty path would close the current database.
    if (DBPath.isEmpty()) return types;
    const dao::DatabasePtr db = OpenKlvDatabase(DBPath);
    if (!db) return types;
    try {
        const dao::RecordsetPtr rs =
            RunParamQuery(db, QStringLiteral("select DISTINCT AType from Associate"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QString type = rs->Field(kAType).toString().trimmed();
            if (!type.isEmpty() && !types.contains(type)) types << type;
        }
    } catch (const NumberedError&) {
    }
    return types;
}

QList<AssociatedObject> ClsAssociate::GetAssociatedObjIDs(const QString& DBPath, const QString& DBPassword,
                                                          qint32 lObjID, bool lPrimary) {
    (void)DBPassword;
    QList<AssociatedObject> found;
    if (DBPath.isEmpty()) return found;
    const dao::DatabasePtr db = OpenKlvDatabase(DBPath);
    if (!db) return found;
    try {
        const dao::RecordsetPtr rs = RunParamQuery(
            db,
            lPrimary
                ? QStringLiteral("PARAMETERS [pPObjID] long;select * from Associate where PObjID = [pPObjID]")
                : QStringLiteral(
                      "PARAMETERS [pPObjID] long;select * from Associate where AObjID = [pPObjID]"),
            {idValue(lObjID)});
        const QString other = lPrimary ? kAObjID : kPObjID;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const qint32 id = rs->Field(other).toInt();
            if (id == 0) continue;
            bool listed = false;
            for (const AssociatedObject& a : found) listed = listed || a.id == id;
            if (!listed) found.append({id, rs->Field(kAType).toString()});
        }
    } catch (const NumberedError&) {
    }
    return found;
}

bool ClsAssociate::IsAssociated(const QString& DBPath, const QString& DBPassword, qint32 lObjID) {
    return AssociatedAmong(DBPath, DBPassword, {lObjID}).contains(lObjID);
}

QSet<qint32> ClsAssociate::AssociatedAmong(const QString& DBPath, const QString& DBPassword,
                                           const QList<qint32>& lObjIDs) {
    (void)DBPassword;
    if (DBPath.isEmpty() || lObjIDs.isEmpty()) return {};
    const dao::DatabasePtr db = OpenKlvDatabase(DBPath);
    if (!db) return {};
    try {
        return QueryAssociatedAmong(db, lObjIDs);
    } catch (const NumberedError&) {
    }
    return {};
}

QSet<qint32> QueryAssociatedAmong(const dao::DatabasePtr& db, const QList<qint32>& objectIds) {
    QSet<qint32> found;
    const QSet<qint32> asked(objectIds.begin(), objectIds.end());
    if (asked.isEmpty()) return found;
    const dao::RecordsetPtr rs = RunComposed(db, associationsOfAny(asked.values()));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        for (const QString& side : {kPObjID, kAObjID}) {
            const qint32 id = rs->Field(side).toInt();
            if (asked.contains(id)) found.insert(id);
        }
    }
    return found;
}

void ClsAssociate::AssociationRemove(qint32 lPrimaryObjectID, qint32 lSecondaryObjectID) {
    const QString path = dbstate().CurrentDbPath;
    if (path.isEmpty()) return;
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return;
    if (QueryAssociation(db, lPrimaryObjectID, lSecondaryObjectID)->IsEOF()) return;
    ExecuteComposed(db, deleteAssociation(lPrimaryObjectID, lSecondaryObjectID));
    announce({lPrimaryObjectID, lSecondaryObjectID});
}

void AssociatePasted(qint32 primaryObjectId, const QList<qint32>& pastedObjectIds, const QString& type) {
    ClsAssociate associate;
    for (const qint32 id : pastedObjectIds) {
        // Each item gets the box's text, not what the call before made of it.
        QString association = type;
        // Every later item would meet the same refusal: it was told once.
        if (associate.AssociateObjectsOutcome(primaryObjectId, {id}, association) ==
            AssociateOutcome::ReadOnly) {
            break;
        }
    }
}

}  // namespace klv
