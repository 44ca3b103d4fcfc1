// Which objects a report covers: the reminders and to-dos of a period, what lies at one storage
// place or on one medium, and the contents of selected cabinets and folders level by level.
#pragma once

// Every routine opens the current database through the one open routine; when it does not
// open, the selection is empty. Engine errors go to the caller.

#include <QDateTime>
#include <QList>
#include <QString>

#include "app/shell/reports/RunReport.h"

class QObject;

namespace klv {

// The reminders (when reminders) and to-dos (when todos) whose period from ObjDate1 to ObjDate2
// meets the period from start to end, borders included: their masterIDs in the order the
// database gives them, a master once per row that shows it. Nothing when neither kind is asked
// for or start is not before end. Only memos count, whatever other rows carry in Type.
QList<qint32> SelectToDoReminderItems(bool reminders, bool todos, const QDateTime& start,
                                      const QDateTime& end);

// The masterIDs of the memos of subtype ("PaperDocs" or "MiscItems") kept at location.
QList<qint32> SelectStoredAtItems(const QString& location, const QString& subtype);

// The items on the medium of this volume name and label: the masterID of each master row
// recorded there, then the item of each archived or migrated version stored there (an item
// comes again for each of its versions).
QList<qint32> SelectVolNameLabelItems(const QString& volName, const QString& label);

// A cabinet or folder, and the container path of the rows directly inside it: its container,
// its name and "\".
struct ContainerEntry {
    qint32 id = 0;
    QString path;
    friend bool operator==(const ContainerEntry&, const ContainerEntry&) = default;
};

// The cabinets and folders among ids (ObjectType exactly "Cabinet" or "Folder"), in the order
// of ids, repeats kept; read in one query.
QList<ContainerEntry> GetContainerList(const QList<qint32>& ids);

// The rows directly inside a container, in the order the database gives them, and the cabinets
// and folders among them; read in one query.
struct ContainerContents {
    QList<qint32> ids;
    QList<ContainerEntry> containers;
};
ContainerContents GetContainerObjects(const ContainerEntry& container);

// The ID of the cabinet or folder whose contents the container path names ("Cab\" a cabinet,
// "Cab\Letters\" a folder); 0 when there is none.
qint32 ContainerObjectId(const QString& containerPath);

// One report of ids (none when ids is empty); with recurse, then one report for the rows
// directly inside each cabinet or folder among them, each level followed by its own
// sub-levels (depth first). A cancelled printer choice ends the run.
void PrintObjects(ReportDestination destination, const QString& templateName, const QList<qint32>& ids,
                  bool recurse, ReportRun& run, QObject* owner = nullptr);

}  // namespace klv
