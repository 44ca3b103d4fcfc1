// Running one printed or previewed report of the catalogue: the guards before it, the job the
// report engine is given, and the messages its failures end in.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "platform/prompt/Prompt.h"
#include "platform/reports/ReportEngine.h"

class QObject;

namespace klv {

// The report templates of the program folder; their names are looked up without regard to case.
namespace reporttemplate {
inline constexpr const char* List = "list.rpt";
inline constexpr const char* Summary = "sum1.rpt";
inline constexpr const char* Details = "detail.rpt";
inline constexpr const char* ObjectDetails = "object.rpt";
inline constexpr const char* ArchMig = "ArchMig.rpt";
inline constexpr const char* Annotation = "Annotation.rpt";
}  // namespace reporttemplate

// One press of Print or Preview, which may run several reports (one per folder level): the
// printer and the copies are asked for once, and cancelling that question ends the whole run.
struct ReportRun {
    std::optional<PrinterChoice> printer;
    bool cancelled = false;
};

// The selection formula of a report of these objects, "{Object.ObjectID} = n" per ID in order,
// joined by " OR "; empty for no IDs.
QString ObjectSelectionFormula(const QList<qint32>& ids);

// Runs templateName (a file of the program folder) over the objects ids of the database at
// dbPath, sorted by name, into the preview window "Print Report" or on the printer. Each guard
// ends with its message (no engine, no printer, a database that does not open, no IDs); for the
// printer the user chooses printer and copies first (once per run, starting from the printer
// and page of Printer Setup), and a cancel ends the run silently; a preview shows the page of
// Printer Setup. An engine failure numbered 20526 shows its description alone, any other "Error: ",
// the number, " - " and the description. The engine is handed the open connection, never a
// password. Errors other than the engine's go to the caller.
void RunReport(const QString& dbPath, const QString& templateName, ReportDestination destination,
               const QList<qint32>& ids, ReportRun& run, QObject* owner = nullptr);

// RunReport's guards and printer choice: the job of the report, or nothing when a guard ended
// it with its message or the printer choice was cancelled. Paths print as the Properties
// dialog shows them.
std::optional<ReportJob> PrepareReportJob(const QString& dbPath, const QString& templateName,
                                          ReportDestination destination, const QList<qint32>& ids,
                                          ReportRun& run, QObject* owner = nullptr);

// Hands jobs to the engine as one run (on the printer: one job, one file) and shows an engine
// failure as RunReport does. The documents' places are looked for through the door before the
// pages are laid out; a disk that does not answer ends the run with its one message (nothing at
// Cancel of a look that still moved), nothing printed, and false is returned.
bool RunReportJobs(const QList<ReportJob>& jobs, QObject* owner = nullptr);

}  // namespace klv
