#include "app/shell/reminders/ReminderStates.h"

#include <QList>
#include <QVariant>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/shell/reminders/ReminderQueries.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

const QString kFilePath = QStringLiteral("FilePath");

// The memo's status text is present and reads text.
bool isText(const ObjectRecord& memo, const char* text) {
    return !memo.FilePathIsNull && memo.FilePath == QLatin1String(text);
}

// Writes the status text of one row; a failing write is passed over, as the rest still happens.
// Engine errors while the row is looked up go to the caller. False when there is no such row.
bool writeFilePath(const dao::DatabasePtr& db, qint32 objectId, const QString& text, bool stampModified,
                   bool stampLastAccessed) {
    const dao::RecordsetPtr rs = QueryObjectByID(db, objectId);
    if (rs->IsEOF()) return false;
    const QDateTime now = ReminderNow();
    Quietly([&] { rs->Edit(); });
    Quietly([&] { rs->SetField(kFilePath, text); });
    if (stampModified) Quietly([&] { rs->SetField(QStringLiteral("Modified"), now); });
    if (stampLastAccessed) Quietly([&] { rs->SetField(QStringLiteral("LastAccessed"), now); });
    bool saved = false;
    Quietly([&] {
        rs->Update();
        saved = true;
    });
    if (!saved) Quietly([&] { rs->CancelUpdate(); });
    return true;
}

void note(QList<qint32>& changed, qint32 id) {
    if (!changed.contains(id)) changed << id;
}

// The rows whose end has passed: expire, mark late, move repeating ones on.
void overduePass(const dao::DatabasePtr& db, const QString& subtype, bool reminder, const QDateTime& now,
                 QList<qint32>& changed) {
    const dao::RecordsetPtr rs = QueryOverdueRemindersToDos(db, subtype, now);
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord memo = columns.read(*rs);
        if (!IsMemoRow(memo)) continue;
        const qint32 id = memo.ObjectID;
        const qint32 master = memo.masterID;
        const QDateTime start = memo.ObjDate1;
        const QDateTime end = memo.ObjDate2;
        // Nothing to step from.
        if (!start.isValid() || !end.isValid()) continue;
        const bool missing = memo.FilePathIsNull;
        const bool isMaster = id == master;

        QString newStatus;
        if (isMaster && reminder && (isText(memo, "") || isText(memo, memostatus::Active)))
            newStatus = QLatin1String(memostatus::Expired);
        if (isMaster && !reminder &&
            (missing || isText(memo, "") || isText(memo, memostatus::Pending) ||
             isText(memo, memostatus::Rescheduled)))
            newStatus = QLatin1String(memostatus::Late);

        // A to-do moves on only once it is done (or carries no status at all).
        const bool mayMove = reminder || missing || isText(memo, memostatus::Completed);
        const int code = memo.Status;
        const qint64 steps = mayMove ? StepsToPass(end, code, now) : 0;
        if (steps > 0) newStatus = QLatin1String(memostatus::Rescheduled);
        if (steps == 0 && newStatus.isEmpty()) continue;

        rs->Edit();
        if (steps > 0) {
            rs->SetField(QStringLiteral("ObjDate1"), StepDate(start, code, steps));
            rs->SetField(QStringLiteral("ObjDate2"), StepDate(end, code, steps));
        }
        if (isMaster) rs->SetField(kFilePath, newStatus);
        rs->Update();
        // A reference row's dates are its own; the status lives on its master.
        if (!isMaster) writeFilePath(db, master, newStatus, false, false);
        note(changed, id);
        note(changed, master);
    }
}

// The rows that are due: reminders become "Active", started to-dos "Pending".
void duePass(const dao::DatabasePtr& db, const QString& subtype, bool reminder, const QDateTime& now,
             QList<qint32>& changed) {
    const dao::RecordsetPtr rs = QueryRemindersToDosToActivate(db, subtype, now);
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord memo = columns.read(*rs);
        if (!IsMemoRow(memo)) continue;
        // A missing status never changes here.
        if (memo.FilePathIsNull) continue;
        QString newStatus;
        if (reminder) {
            if (!isText(memo, memostatus::Active) && !isText(memo, memostatus::Stopped))
                newStatus = QLatin1String(memostatus::Active);
        } else {
            // An overdue to-do keeps "Late".
            const QDateTime end = memo.ObjDate2;
            const bool notOverdue = !end.isValid() || end >= now;
            if (notOverdue &&
                (isText(memo, "") || isText(memo, memostatus::Late) || isText(memo, memostatus::Rescheduled)))
                newStatus = QLatin1String(memostatus::Pending);
        }
        if (newStatus.isEmpty()) continue;
        const qint32 id = memo.ObjectID;
        const qint32 master = memo.masterID;
        rs->Edit();
        rs->SetField(kFilePath, newStatus);
        rs->Update();
        if (id != master) writeFilePath(db, master, newStatus, false, false);
        note(changed, id);
        note(changed, master);
    }
}

}  // namespace

void SetObjectFilePath(qint32 objectId, const QString& text, bool stampModified, bool stampLastAccessed) {
    DbState& s = dbstate();
    if (objectId == 0 || s.DbReadOnly) return;
    bool found = false;
    Quietly([&] {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (db) found = writeFilePath(db, objectId, text, stampModified, stampLastAccessed);
    });
    if (found) AnnounceObjects({objectId}, ItemChange::Changed);
}

bool RefreshReminderStates(const QString& subtype) {
    if (!HoldsRepeatCode(subtype)) return true;
    const bool reminder = subtype == QLatin1String(memotype::Reminder);
    QList<qint32> changed;
    bool complete = false;
    Quietly([&] {
        DbState& s = dbstate();
        const dao::DatabasePtr db = OpenCurrentDatabase();
        // On a read-only database the first edit would be refused: nothing to do.
        if (!db || s.DbReadOnly) {
            complete = true;
            return;
        }
        const QDateTime now = ReminderNow();
        // One transaction for all the writes; a failure ends the refresh and what was written
        // before it stays. It takes the write lock at once: a transaction that has read first
        // cannot wait for another writer and would give up at its first write.
        db->BeginTrans(true);
        Quietly([&] {
            overduePass(db, subtype, reminder, now, changed);
            duePass(db, subtype, reminder, now, changed);
            complete = true;
        });
        try {
            db->CommitTrans();
        } catch (...) {
            complete = false;
            Quietly([&] { db->Rollback(); });
        }
    });
    AnnounceObjects(changed, ItemChange::Changed);
    return complete;
}

void CheckRemindersAndTodos() {
    if (dbstate().CurrentDbPath.isEmpty()) return;
    RefreshReminderStates(QLatin1String(memotype::Reminder));
    RefreshReminderStates(QLatin1String(memotype::ToDo));
    ReminderNews& news = reminderNews();
    emit news.reloadList(QLatin1String(memotype::Reminder));
    emit news.reloadList(QLatin1String(memotype::ToDo));
    emit news.wakeUp();
}

}  // namespace klv
