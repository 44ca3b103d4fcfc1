#include "app/shell/ReminderTicker.h"

#include <QVariant>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/shell/ReminderQueries.h"
#include "app/shell/ReminderStates.h"
#include "app/shell/Reminders.h"
#include "platform/dao/Recordset.h"
#include "platform/rtf/RtfPlainText.h"

namespace klv {

namespace {

constexpr qsizetype kPreviewLength = 128;

// Blanks only, as the ticker trims; other white space is made a blank by the preview.
QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' ')) ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' ')) --to;
    return text.mid(from, to - from);
}

// The one line a list shows for a plain or rich text.
QString previewLine(const QString& text) {
    QString line = rtf::RtfToPlainText(text, kPreviewLength).left(kPreviewLength);
    for (QChar& c : line) {
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    }
    return line;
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
        const bool reminder = subtype == QLatin1String(kReminder);
        const QDateTime now = ReminderNow();
        const dao::RecordsetPtr rs = QueryTickerRemindersToDos(db, subtype, now);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QVariant statusValue = rs->Field(QStringLiteral("FilePath"));
            const QString status = statusValue.toString();
            const bool hasStatus = statusValue.isValid() && !statusValue.isNull();
            if (reminder && hasStatus &&
                (status == QLatin1String(memostatus::Stopped) ||
                 status == QLatin1String(memostatus::Expired)))
                continue;
            if (!reminder && hasStatus && status == QLatin1String(memostatus::Completed)) {
                const QDateTime end = rs->Field(QStringLiteral("ObjDate2")).toDateTime();
                if (!end.isValid() || end <= now) continue;
            }
            if (rs->Field(QStringLiteral("Arguments"))
                    .toString()
                    .compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                out.stickyIds << rs->Field(QStringLiteral("ObjectID")).toInt();
            const QString description = rs->Field(QStringLiteral("Description")).toString();
            const QString base =
                description.isEmpty() ? rs->Field(QStringLiteral("ObjectName")).toString() : description;
            const QString text = reminder ? base : status + QStringLiteral(":- ") + base;
            out.texts << previewLine(trimBlanks(text));
        }
    });
    return out;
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
    const auto refill = [&](QStringList& texts, const char* subtype) {
        if (!texts.isEmpty()) return;
        RefreshReminderStates(QLatin1String(subtype));
        DueTexts due = GetDueReminderTexts(path, QLatin1String(subtype));
        texts = due.texts;
        out.stickyIds << due.stickyIds;
    };
    refill(DueReminderTexts, kReminder);
    refill(DueToDoTexts, kToDo);
    out.reminder = show(DueReminderTexts, QStringLiteral("Reminder: "));
    out.todo = show(DueToDoTexts, QStringLiteral("ToDo: "));
    return out;
}

void ReminderTicker::Clear() {
    DueReminderTexts.clear();
    DueToDoTexts.clear();
}

}  // namespace klv
