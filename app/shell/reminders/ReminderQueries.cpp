#include "app/shell/reminders/ReminderQueries.h"

#include "app/database/ObjectTypes.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

const QString kParameters = QStringLiteral("PARAMETERS [pSubType] string, [pDate1] Date;");
const QString kHead = kParameters + QStringLiteral("select * from Object where Type = [pSubType] and ");

bool isReminder(const QString& subtype) { return subtype == QLatin1String(memotype::Reminder); }

ComposedQuery compose(const QString& condition, const QString& subtype, const QDateTime& now,
                      const QString& head = kHead) {
    return ComposedQuery{head + condition,
                         {{QStringLiteral("pSubType"), subtype}, {QStringLiteral("pDate1"), now}}};
}

QString repeatCodes() {
    using namespace reschedule;
    return QStringLiteral("Status in (%1, %2, %3, %4, %5)")
        .arg(Daily)
        .arg(Weekly)
        .arg(Monthly)
        .arg(Quarterly)
        .arg(Yearly);
}

}  // namespace

bool IsMemoRow(const ObjectRecord& row) { return row.ObjectType == QLatin1String(objtype::Memo); }

const ParamQuery<const QString&, const QDateTime&> QueryOverdueRemindersToDos{
    [](const QString& subtype, const QDateTime& now) -> ComposedQuery {
        const QString overdue = QStringLiteral("objDate2 < [pDate1] and objDate1 is not null and ");
        if (isReminder(subtype)) {
            return compose(overdue +
                               QStringLiteral("((ObjectID = MasterID and (FilePath = '' or FilePath = "
                                              "'Active')) or ") +
                               repeatCodes() + QStringLiteral(")"),
                           subtype, now);
        }
        return compose(overdue +
                           QStringLiteral("((ObjectID = MasterID and (FilePath is null or FilePath in ('', "
                                          "'Pending', 'Rescheduled'))) or ((FilePath is null or FilePath = "
                                          "'Completed') and ") +
                           repeatCodes() + QStringLiteral("))"),
                       subtype, now);
    }};

const ParamQuery<const QString&, const QDateTime&> QueryRemindersToDosToActivate{
    [](const QString& subtype, const QDateTime& now) -> ComposedQuery {
        if (isReminder(subtype)) {
            return compose(
                QStringLiteral("objDate1 < [pDate1] and objDate2 > [pDate1] and FilePath is not null "
                               "and FilePath not in ('Active', 'Stopped') order by objdate2 ASC"),
                subtype, now);
        }
        return compose(
            QStringLiteral("objDate1 < [pDate1] and (objDate2 >= [pDate1] or objDate2 is null) and "
                           "FilePath in ('', 'Late', 'Rescheduled') order by objdate2 ASC"),
            subtype, now);
    }};

const ParamQuery<const QString&, const QDateTime&> QueryTickerRemindersToDos{
    [](const QString& subtype, const QDateTime& now) -> ComposedQuery {
        if (isReminder(subtype)) {
            return compose(
                QStringLiteral("objDate1 < [pDate1] and objDate2 > [pDate1] and (FilePath is null or "
                               "FilePath not in ('Stopped', 'Expired')) order by objdate2 ASC"),
                subtype, now);
        }
        return compose(
            QStringLiteral("objDate1 < [pDate1] and (FilePath is null or FilePath <> 'Completed' or "
                           "objDate2 > [pDate1]) order by objdate2 ASC"),
            subtype, now);
    }};

const ParamQuery<const QString&, const QDateTime&> QueryRemindersToDosAhead{
    [](const QString& subtype, const QDateTime& now) -> ComposedQuery {
        return compose(
            QStringLiteral("(objDate1 >= [pDate1] or objDate2 >= [pDate1])"), subtype, now,
            kParameters +
                QStringLiteral(
                    "select ObjectType, ObjDate1, ObjDate2 from Object where Type = [pSubType] and "));
    }};

}  // namespace klv
