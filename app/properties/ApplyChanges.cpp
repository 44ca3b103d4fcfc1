/*
 * Writes edited item properties to the current database, either the full set for one item or a few
 * shared fields for many. Both entry points stop early on a missing or read-only database, then do
 * their writes inside one InWriteTransaction call, which an exception abandons. Results filled in
 * by the transaction's lambda live outside it, so the catch blocks have to empty them again.
 * Changes are announced only after the transaction has returned.
 */
#include "app/properties/ApplyChanges.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/RenameObject.h"
#include "app/properties/SelectItemList.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// Thrown inside the transaction when the rename was refused: everything written before goes.
struct RenameRefusal {};

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

// An invalid date goes on as an empty QVariant rather than as a QDateTime that holds no date.
QVariant dateValue(const QDateTime& when) { return when.isValid() ? QVariant(when) : QVariant(); }

// Sets the fields that depend on the item's kind, on a recordset the caller has already put into
// edit mode and updates afterwards. The kind is taken from row, as read before the edits. A kind
// outside the three branches gets nothing here.
void writeKindFields(const dao::RecordsetPtr& rs, const ObjectRecord& row, const ItemEdits& e) {
    if (row.ObjectType == QLatin1String(objtype::ElectronicFiles)) {
        rs->SetField(QStringLiteral("Label"), e.fileLabel);
        rs->SetField(QStringLiteral("Type"), e.fileType);
    } else if (row.ObjectType == QLatin1String(objtype::InternetLinks)) {
        rs->SetField(QStringLiteral("FilePath"), e.url);
    } else if (row.ObjectType == QLatin1String(objtype::Memo)) {
        rs->SetField(QStringLiteral("ObjDate1"), dateValue(e.memo.date1));
        rs->SetField(QStringLiteral("ObjDate2"), dateValue(e.memo.date2));
        rs->SetField(QStringLiteral("FilePath"), e.memo.placedAt);
        rs->SetField(QStringLiteral("AddressedBy"), e.memo.addressedBy);
        rs->SetField(QStringLiteral("AddressTo"), e.memo.addressTo);
        // ApplyChanges has already set Arguments from asTemplate; for these subtypes the value
        // below replaces it, so this must run after that line. Without a repeatCode the stored
        // Status stays. A sticky box that is ticked but not shown stores the blank, just like an
        // unticked one.
        if (HoldsRepeatCode(row.ObjectType, row.Type)) {
            if (e.memo.repeatCode) rs->SetField(QStringLiteral("Status"), *e.memo.repeatCode);
            rs->SetField(QStringLiteral("Arguments"),
                         e.memo.stickyShown && e.memo.stickyTicked ? kYes : QStringLiteral(" "));
        }
    }
}

void writeVersion(const dao::DatabasePtr& db, qint32 objectId, const VersionEdits& v) {
    const dao::RecordsetPtr rs = QueryMigrationVersions(db, objectId, v.type, v.version, QString());
    // A version row that is not found is passed over, and the rest of the apply still goes
    // through.
    if (rs->IsEOF()) return;
    rs->Edit();
    rs->SetField(QStringLiteral("Label"), v.label);
    rs->SetField(QStringLiteral("Comment"), v.comment);
    rs->Update();
}

}  // namespace

ApplyResult ApplyChanges(const ItemEdits& e) {
    ApplyResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        result.outcome = ApplyOutcome::NoDatabase;
        return result;
    }
    if (dbstate().DbReadOnly) {
        result.outcome = ApplyOutcome::ReadOnly;
        return result;
    }
    // Both outlive the try block: row gives the old name after a refusal and the kind after a
    // success, and renamed carries the rename's news out of the transaction.
    std::optional<ObjectRecord> row;
    RenameNews renamed;
    try {
        row = ReadObjectByID(db, e.objectId);
        if (!row) {
            result.outcome = ApplyOutcome::Gone;
            return result;
        }
        // Taken once, so the item's Modified and LastAccessed and the annotation's modification
        // date are the same moment.
        const QDateTime now = Clock::nowToTheSecond();
        InWriteTransaction(db, [&] {
            const dao::RecordsetPtr rs = QueryObjectByID(db, e.objectId);
            rs->Edit();
            if (e.body) rs->SetField(QStringLiteral("Description"), *e.body);
            rs->SetField(QStringLiteral("Keywords"), e.keywords);
            rs->SetField(QStringLiteral("Modified"), now);
            rs->SetField(QStringLiteral("LastAccessed"), now);
            rs->SetField(QStringLiteral("Favourite"), e.quickLink ? kYes : kNo);
            rs->SetField(QStringLiteral("Arguments"), e.asTemplate ? kYes : kNo);
            writeKindFields(rs, *row, e);
            rs->Update();
            if (e.version) writeVersion(db, e.objectId, *e.version);
            if (e.annotation) {
                // Works on a copy so that the annotation is tied to the item being applied,
                // whatever objectId the pending one carried.
                PendingAnnotation pending = *e.annotation;
                pending.objectId = e.objectId;
                result.annotation = WriteAnnotation(db, pending, now);
            }
            // Last, so that a refused rename takes back everything before it.
            if (e.name && *e.name != row->ObjectName && RenameObject(e.objectId, *e.name, &renamed) != 0)
                throw RenameRefusal{};
        });
    } catch (const RenameRefusal&) {
        result.outcome = ApplyOutcome::RenameRefused;
        // row is set here, because the refusal is thrown only after the item was found. The
        // annotation result was filled before the rename was tried and describes a write that has
        // been taken back.
        result.storedName = row->ObjectName;
        result.annotation.reset();
        return result;
    } catch (...) {
        ReportCurrentException(QStringLiteral("ApplyChanges"));
        result.outcome = ApplyOutcome::Failed;
        result.annotation.reset();
        return result;
    }
    result.outcome = ApplyOutcome::Applied;
    // The rename's news too goes out only now that everything is committed.
    AnnounceRename(renamed);
    AnnounceObjects({e.objectId}, ItemChange::Changed);
    // The states of reminders and to-dos follow their new dates at once.
    if (HoldsRepeatCode(row->ObjectType, row->Type)) RefreshReminderStates(row->Type);
    // Read again after the refresh above, so that the caller gets the states it may have changed.
    Quietly([&] { result.stored = ReadObjectByID(db, e.objectId); });
    return result;
}

ApplyToAllResult ApplyToAllSelected(const ApplyToAllEdits& edits) {
    ApplyToAllResult result;
    QList<qint32>& written = result.written;
    if (!edits.plainBody && !edits.noteBody && !edits.keywords && !edits.quickLink && !edits.asTemplate)
        return result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        result.ok = false;
        return result;
    }
    // A read-only database is not an error here: ok stays true and the written list is empty.
    if (dbstate().DbReadOnly) return result;
    try {
        const QDateTime now = Clock::nowToTheSecond();
        InWriteTransaction(db, [&] {
            for (const qint32 listId : edits.listIds) {
                std::optional<ObjectRecord> row = ReadObjectByID(db, listId);
                // A reference is followed to its master, and each master is written once. If the
                // selection holds 12, a reference to 7, and then 7 itself, the first writes row 7
                // and the second is skipped.
                if (row && row->isReference()) row = ReadObjectByID(db, row->masterID);
                if (!row || written.contains(row->ObjectID)) continue;
                const bool note = IsNote(*row);
                const std::optional<QString>& body = note ? edits.noteBody : edits.plainBody;
                // Says whether the flag is to be written, not its value: asTemplate holding false
                // still makes this true for an electronic file and stores "No".
                const bool template_ =
                    edits.asTemplate && row->ObjectType == QLatin1String(objtype::ElectronicFiles);
                // Skipping before Edit keeps the dates of an item untouched when none of the edits
                // apply to it.
                if (!body && !edits.keywords && !edits.quickLink && !template_) continue;
                const dao::RecordsetPtr rs = QueryObjectByID(db, row->ObjectID);
                rs->Edit();
                if (body) rs->SetField(QStringLiteral("Description"), *body);
                if (edits.keywords) rs->SetField(QStringLiteral("Keywords"), *edits.keywords);
                if (edits.quickLink) rs->SetField(QStringLiteral("Favourite"), *edits.quickLink ? kYes : kNo);
                if (template_) rs->SetField(QStringLiteral("Arguments"), *edits.asTemplate ? kYes : kNo);
                rs->SetField(QStringLiteral("Modified"), now);
                rs->SetField(QStringLiteral("LastAccessed"), now);
                rs->Update();
                written << row->ObjectID;
            }
        });
    } catch (...) {
        ReportCurrentException(QStringLiteral("ApplyToAllSelected"));
        // A fresh result, because written may already list rows whose changes were undone.
        return ApplyToAllResult{false, {}};
    }
    if (!written.isEmpty()) {
        AnnounceObjects(written, ItemChange::Changed);
    }
    return result;
}

}  // namespace klv
