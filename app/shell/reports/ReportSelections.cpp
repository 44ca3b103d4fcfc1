/*
 * Turns a period, a storage place, a medium or a set of containers into lists of object IDs by
 * querying the current database, and sends such lists to reports. PrintObjects starts printLevel,
 * which reports one level, reads each container in it through GetContainerObjects and calls itself
 * for what it finds. Previews run during this walk, while jobs for other destinations collect in
 * one list that is run at the end. The ReportRun passed down by reference carries the cancelled
 * flag that stops the walk.
 */
#include "app/shell/reports/ReportSelections.h"

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

const QString kCabinet = QString::fromLatin1(objtype::Cabinet);

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A row of a cabinet or folder, with the path of its contents; nothing for any other row.
std::optional<ContainerEntry> containerOf(const dao::Recordset& rs) {
    const QString type = text(rs.Field(QStringLiteral("ObjectType")));
    if (!IsContainer(type)) return std::nullopt;
    // A folder Letters in the container "Cab\" gets the path "Cab\Letters\". A null container
    // counts as empty text, so a row named Cab without one gets "Cab\".
    return ContainerEntry{rs.Field(QStringLiteral("ObjectID")).toInt(),
                          text(rs.Field(QStringLiteral("ObjectContainer"))) +
                              text(rs.Field(QStringLiteral("ObjectName"))) + QLatin1Char('\\')};
}

QList<qint32> masterIds(const dao::RecordsetPtr& rs) {
    QList<qint32> ids;
    for (; !rs->IsEOF(); rs->MoveNext()) ids.append(rs->Field(QStringLiteral("masterID")).toInt());
    return ids;
}

// A preview shows each level as it comes; printed levels are gathered into one job.
void printLevel(ReportDestination destination, const QString& templateName, const QList<qint32>& ids,
                const QList<ContainerEntry>& containers, ReportRun& run, QList<ReportJob>& printed,
                QObject* owner) {
    // An empty container produces no report. When PrepareReportJob returns no job, nothing is
    // added to the list either.
    if (!ids.isEmpty()) {
        const QString db = dbstate().CurrentDbPath;
        if (destination == ReportDestination::Preview)
            RunReport(db, templateName, destination, ids, run, owner);
        else if (std::optional<ReportJob> job =
                     PrepareReportJob(db, templateName, destination, ids, run, owner))
            printed.append(std::move(*job));
    }
    // The containers of a level are known before the level below is read.
    for (const ContainerEntry& c : containers) {
        // Checked before each container, because a report further down may have set the flag in
        // the shared run.
        if (run.cancelled) return;
        // If Cab holds folders A and B, the order is the report with Cab, the contents of Cab, the
        // contents of A with all its sub-levels, then those of B.
        const ContainerContents inside = GetContainerObjects(c);
        printLevel(destination, templateName, inside.ids, inside.containers, run, printed, owner);
    }
}

}  // namespace

QList<qint32> SelectToDoReminderItems(bool reminders, bool todos, const QDateTime& start,
                                      const QDateTime& end) {
    QStringList terms;
    if (reminders) terms << QStringLiteral("type = \"Reminder\"");
    if (todos) terms << QStringLiteral("type = \"ToDo\"");
    if (terms.isEmpty() || !(start < end)) return {};
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return {};
    // The kinds are joined inside parentheses because "and" binds tighter than "or"; without them
    // the memo and date tests would apply only to the last kind. The date test leaves out what
    // ends before the start or begins after the end: for 10:00 to 12:00, an item from 8:00 to
    // 10:00 counts and one from 8:00 to 9:00 does not.
    return masterIds(RunParamQuery(
        db,
        QStringLiteral("PARAMETERS [pDate1] Date, [pDate2] Date;select masterID from object where (") +
            terms.join(QStringLiteral(" or ")) +
            QStringLiteral(
                ") and ObjectType = \"Memo\" and ( not (objdate2 < [pDate1] or objdate1 > [pDate2]))"),
        {start, end}));
}

QList<qint32> SelectStoredAtItems(const QString& location, const QString& subtype) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return {};
    return masterIds(
        RunParamQuery(db,
                      QStringLiteral("PARAMETERS [pPlace] string, [pSubtype] string;select masterID from "
                                     "Object where FilePath = [pPlace] and ObjectType = \"Memo\" and "
                                     "Type = [pSubtype]"),
                      {location, subtype}));
}

QList<qint32> SelectVolNameLabelItems(const QString& volName, const QString& label) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return {};
    QList<qint32> ids;
    const dao::RecordsetPtr masters = QueryByVolNameAndLabel(db, QStringLiteral("Object"), volName, label);
    for (; !masters->IsEOF(); masters->MoveNext()) {
        const qint32 master = masters->Field(QStringLiteral("masterID")).toInt();
        // Only a row that is its own master counts: ObjectID 7 with masterID 7 is taken, ObjectID
        // 9 with masterID 7 is not.
        if (master == masters->Field(QStringLiteral("ObjectID")).toInt()) ids.append(master);
    }
    const dao::RecordsetPtr versions =
        QueryByVolNameAndLabel(db, QStringLiteral("Migration"), volName, label);
    for (; !versions->IsEOF(); versions->MoveNext())
        ids.append(versions->Field(QStringLiteral("ObjectID")).toInt());
    return ids;
}

QList<ContainerEntry> GetContainerList(const QList<qint32>& ids) {
    if (ids.isEmpty()) return {};
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return {};
    // Gathered by ID first, then listed by walking ids, so the result does not depend on the order
    // of the query's rows. An ID that is missing or no container is left out.
    QHash<qint32, ContainerEntry> containers;
    const dao::RecordsetPtr rs = QueryObjectsByIDs(db, ids);
    for (; !rs->IsEOF(); rs->MoveNext())
        if (const std::optional<ContainerEntry> c = containerOf(*rs)) containers.insert(c->id, *c);
    QList<ContainerEntry> list;
    for (qint32 id : ids) {
        const auto it = containers.constFind(id);
        if (it != containers.constEnd()) list.append(*it);
    }
    return list;
}

ContainerContents GetContainerObjects(const ContainerEntry& container) {
    ContainerContents contents;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return contents;
    const dao::RecordsetPtr rs = QueryObjectsByContainer(db, container.path, QString(), QString());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        contents.ids.append(rs->Field(QStringLiteral("ObjectID")).toInt());
        if (const std::optional<ContainerEntry> c = containerOf(*rs)) contents.containers.append(*c);
    }
    return contents;
}

qint32 ContainerObjectId(const QString& containerPath) {
    QString path = containerPath;
    if (!path.endsWith(QLatin1Char('\\'))) return 0;
    path.chop(1);
    // For "Cab\Letters\" the chopped path is "Cab\Letters" and cut is 3, giving the container
    // "Cab\" and the name "Letters". For "Cab\" cut is -1, so the whole rest is the name and a
    // cabinet is looked up. A lone "\" leaves nothing and gives 0.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db || path.isEmpty()) return 0;
    const QString name = path.mid(cut + 1);
    const dao::RecordsetPtr rs =
        cut < 0 ? QueryObjectsByNameAndType(db, name, kCabinet, QString())
                : QueryObjectsByContainerAndName(db, path.left(cut + 1), name, QString());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const std::optional<ContainerEntry> c = containerOf(*rs);
        // A found row must also be a cabinet or folder and rebuild the path asked for, ignoring
        // case. This drops other objects of the same name; the first match wins.
        if (c && c->path.compare(containerPath, Qt::CaseInsensitive) == 0) return c->id;
    }
    return 0;
}

void PrintObjects(ReportDestination destination, const QString& templateName, const QList<qint32>& ids,
                  bool recurse, ReportRun& run, QObject* owner) {
    QList<ReportJob> printed;
    // Without recurse the container list is empty, so printLevel ends after the first level.
    printLevel(destination, templateName, ids, recurse ? GetContainerList(ids) : QList<ContainerEntry>(), run,
               printed, owner);
    // After a cancellation the jobs already gathered are dropped and none of them is run.
    if (!run.cancelled) RunReportJobs(printed, owner);
}

}  // namespace klv
