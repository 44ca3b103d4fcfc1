// The report engine: what stands in for the outside report control. It takes the control's
// inputs (the catalogue, a template file, a selection formula, a sort field, the destination
// and the copies) and produces the report in a preview window, on a printer or in a file.
#pragma once

// One engine serves the process; the program installs the widget form at start-up and tests
// install one that writes PDF files. Without one, every report attempt ends with a message.
// Engine failures are NumberedErrors with the numbers in reporterror.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/dao/DaoTypes.h"

class QObject;

namespace klv {

enum class ReportDestination { Preview = 0, Printer = 1 };

namespace reporterror {
inline constexpr int BadFormula = 20515;    // a selection, group or sort text the engine cannot read
inline constexpr int CannotLoad = 20525;    // the template is missing, unreadable or malformed
inline constexpr int OutputFailed = 20526;  // the report could not be shown, printed or written
inline constexpr int MissingTable = 20527;  // the template names a table the catalogue lacks
}  // namespace reporterror

// What one run of a report is given, as the control's properties hold it.
struct ReportJob {
    ReportDestination Destination = ReportDestination::Preview;
    // The catalogue, as an open connection: the engine is never handed a password.
    dao::DatabasePtr Database;
    QString DataFile;  // the catalogue's path, named in each page's header
    QString WindowTitle;
    QString ReportFileName;  // the template; its file name is looked up without regard to case
    QString GroupSelectionFormula;
    QString SelectionFormula;  // "{Table.Key} = n" terms joined by " OR "
    QString SortField;         // "+{Table.Field}" ascending or "-{Table.Field}" descending
    int CopiesToPrinter = 1;
    QString PrinterName;     // the printer chosen; empty: the default printer
    QPageLayout PageLayout;  // the paper and orientation chosen; not valid: the printer's own
    QString OutputFile;      // printing into a file was chosen instead
    QDateTime PrintedAt;     // the moment each page's footer names
    // Dates are written in the user's locale with these Qt patterns; a time of day other than
    // midnight follows its date.
    QLocale Locale;
    QString DateFormat;
    QString TimeFormat;
    // How the stored document paths (fields of format "path") read for the user: asked once with
    // every path the report shows, before it is laid out, so an answer that looks at a disk is
    // never waited for mid-layout. A path the answer lacks, or every path when not set, reads as
    // stored. What it throws ends the report before anything is shown or printed.
    std::function<QHash<QString, QString>(const QStringList&)> ShownPaths;
    QObject* Owner = nullptr;  // the window a preview is shown over
};

class ReportEngine {
public:
    virtual ~ReportEngine();

    // Whether the system has at least one printer.
    virtual bool PrinterInstalled() const = 0;
    // Runs the report to the job's destination; returns once the preview is closed or the
    // pages were handed to the printer. Throws NumberedError.
    virtual void Run(const ReportJob& job) = 0;
    // Runs the reports of one press of Print in order. On the printer they make one job, so
    // that printing into a file gives one file holding them all; a preview shows each in turn
    // (the default runs each job on its own). Throws NumberedError; nothing is printed when a
    // report fails to load.
    virtual void RunAll(const QList<ReportJob>& jobs);

    // The engine of the process, or nothing when none could be created.
    static ReportEngine* instance();
    // Installs an engine (not owned; nullptr: none) and returns the one it replaces.
    static ReportEngine* install(ReportEngine* engine);
};

}  // namespace klv
