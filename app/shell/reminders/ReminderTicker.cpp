#include "app/shell/reminders/ReminderTicker.h"

#include <QFileInfo>
#include <QVariant>
#include <QtEndian>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/shell/reminders/ReminderQueries.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// Blanks only, as the ticker trims.
QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' ')) ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' ')) --to;
    return text.mid(from, to - from);
}

// The line the ticker shows: the description as the item lists preview it, a to-do's status
// before it, one line of at most the preview's length. The status goes before the preview, not
// into it, so a rich-text description is still read as rich text.
QString tickerLine(const QString& status, const QString& description, bool reminder) {
    const QString preview = GetPlainTextPreview(trimBlanks(description));
    if (reminder) return preview;
    QString line = status + QStringLiteral(":- ") + preview;
    if (line.size() > kPreviewLength) {
        line.truncate(kPreviewLength);
        if (line.back().isHighSurrogate()) line.chop(1);
    }
    return line;
}

// Changes whenever a transaction is committed to the file, by this process or another: the
// engine's change counter in the file header (bytes 24 to 27, kept in rollback-journal mode),
// with the file's size and time in case the file itself is replaced. Empty when unreadable.
QByteArray fileGeneration(const QString& file) {
    // Read through the engine's file layer: a descriptor of the file closed here would let go of
    // the locks this process's other connections hold on it.
    const QByteArray header = dao::detail::Connection::fileHead(file, 28).value_or(QByteArray());
    if (header.size() < 28 || !header.startsWith("SQLite format 3")) return QByteArray();
    const QFileInfo info(file);
    return header.mid(24, 4) + QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// The first moment at or after from at which a memo of the subtype starts or ends; invalid when
// there is none. (A date equal to from changes comparisons as soon as the clock moves on, so
// what was collected holds only while the clock stands.) Nothing when the database cannot be asked.
std::optional<QDateTime> nextChange(const QString& subtype, const QDateTime& from) {
    std::optional<QDateTime> next;
    Quietly([&] {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        QDateTime first;
        const dao::RecordsetPtr rs = QueryRemindersToDosAhead(db, subtype, from);
        const ObjectColumns columns(*rs);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const ObjectRecord memo = columns.read(*rs);
            if (!IsMemoRow(memo)) continue;
            for (const QDateTime& d : {memo.ObjDate1, memo.ObjDate2}) {
                if (d.isValid() && d >= from && (!first.isValid() || d < first)) first = d;
            }
        }
        next = first;
    });
    return next;
}

TickerPanel show(QStringList& texts, const QString& prefix) {
    if (texts.isEmpty()) return {prefix, QString()};
    const QString first = texts.takeFirst();
    return {prefix + first, first};
}

}  // namespace

DueTexts GetDueReminderTexts(const QString& dbPath, const QString& subtype) {
    DueTexts out;
    Quietly([&] {
        const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
        if (!db) return;
        const bool reminder = subtype == QLatin1String(memotype::Reminder);
        const QDateTime now = ReminderNow();
        const dao::RecordsetPtr rs = QueryTickerRemindersToDos(db, subtype, now);
        const ObjectColumns columns(*rs);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const ObjectRecord memo = columns.read(*rs);
            if (!IsMemoRow(memo)) continue;
            const QString& status = memo.FilePath;
            const bool hasStatus = !memo.FilePathIsNull;
            if (reminder && hasStatus &&
                (status == QLatin1String(memostatus::Stopped) ||
                 status == QLatin1String(memostatus::Expired)))
                continue;
            if (!reminder && hasStatus && status == QLatin1String(memostatus::Completed)) {
                const QDateTime& end = memo.ObjDate2;
                if (!end.isValid() || end <= now) continue;
            }
            if (memo.Arguments.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                out.stickyIds << memo.ObjectID;
            const QString& description = memo.Description;
            const QString base = description.isEmpty() ? memo.ObjectName : description;
            out.texts << tickerLine(status, base, reminder);
        }
        out.complete = true;
    });
    return out;
}

DueTexts ReminderTicker::refill(const QString& dbPath, const char* subtype, std::optional<Collected>& last) {
    const QDateTime from = ReminderNow();
    const QString file = dbstate().WorkingDbPath;
    if (last && last->dbPath == dbPath && !last->generation.isEmpty() &&
        last->generation == fileGeneration(file) && (!last->quietUntil.isValid() || from < last->quietUntil))
        return last->due;
    last.reset();
    const bool refreshed = RefreshReminderStates(QLatin1String(subtype));
    DueTexts due = GetDueReminderTexts(dbPath, QLatin1String(subtype));
    // Read after the refresh wrote, so its own writes count as seen.
    const QByteArray generation = fileGeneration(file);
    if (refreshed && due.complete && !generation.isEmpty()) {
        if (const std::optional<QDateTime> quietUntil = nextChange(QLatin1String(subtype), from))
            last = Collected{dbPath, generation, *quietUntil, due};
    }
    return due;
}

TickOutcome ReminderTicker::Tick() {
    TickOutcome out;
    const DbState& s = dbstate();
    if (s.CurrentDbPath.isEmpty() || !s.DbConnected) {
        out.stopTimer = true;
        return out;
    }
    const QString path = s.CurrentDbPath;
    if (!OpenKlvDatabase(path)) {
        out.stopTimer = true;
        return out;
    }
    out.stickyDbPath = path;
    if (DueReminderTexts.isEmpty()) {
        const DueTexts due = refill(path, memotype::Reminder, reminders_);
        DueReminderTexts = due.texts;
        out.stickyIds << due.stickyIds;
    }
    if (DueToDoTexts.isEmpty()) {
        const DueTexts due = refill(path, memotype::ToDo, todos_);
        DueToDoTexts = due.texts;
        out.stickyIds << due.stickyIds;
    }
    out.reminder = show(DueReminderTexts, QStringLiteral("Reminder: "));
    out.todo = show(DueToDoTexts, QStringLiteral("ToDo: "));
    return out;
}

void ReminderTicker::Clear() {
    DueReminderTexts.clear();
    DueToDoTexts.clear();
    reminders_.reset();
    todos_.reset();
}

}  // namespace klv
