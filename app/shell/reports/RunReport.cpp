#include "app/shell/reports/RunReport.h"

#include "app/common/ChosenPrinter.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/error/NumberedError.h"
#include "platform/reports/SelectionFormula.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

namespace {

void plainMessage(const QString& text, QObject* owner) {
    MsgBox(text, MsgButtons::OK, MsgIcon::None, QString(), owner);
}

// Where the stored paths lie, as the Properties dialog shows them. Looking for a document may wait
// on a disk that does not answer: all are looked for in one call through the door, each named as
// the call reaches it.
QHash<QString, QString> ShownPlaces(const QString& dbPath, const QStringList& stored) {
    if (stored.isEmpty()) return {};
    return ThroughDoor(QString(), [dbPath, stored] {
        QHash<QString, QString> shown;
        for (const QString& path : stored) {
            EndIfAsked();
            const StoredPath sp = StoredPathOf(path);
            DoorAt(NamedPlace(dbPath, sp));
            QString place = path;
            Quietly([&] { place = StoredPlace(dbPath, sp); });
            shown.insert(path, place);
        }
        return shown;
    });
}

}  // namespace

QString ObjectSelectionFormula(const QList<qint32>& ids) {
    return SelectionFormula({QStringLiteral("Object"), QStringLiteral("ObjectID")}, ids);
}

void RunReport(const QString& dbPath, const QString& templateName, ReportDestination destination,
               const QList<qint32>& ids, ReportRun& run, QObject* owner) {
    if (const std::optional<ReportJob> job =
            PrepareReportJob(dbPath, templateName, destination, ids, run, owner))
        // A disk that did not answer ends the run: the reports left would wait on it again.
        if (!RunReportJobs({*job}, owner)) run.cancelled = true;
}

std::optional<ReportJob> PrepareReportJob(const QString& dbPath, const QString& templateName,
                                          ReportDestination destination, const QList<qint32>& ids,
                                          ReportRun& run, QObject* owner) {
    ReportEngine* engine = ReportEngine::instance();
    if (!engine) {
        plainMessage(QStringLiteral("Error creating report object."), owner);
        return std::nullopt;
    }
    if (!engine->PrinterInstalled()) {
        plainMessage(QStringLiteral("No printers attached, need a default printer."), owner);
        return std::nullopt;
    }
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) {
        plainMessage(QStringLiteral("Unable to open database."), owner);
        return std::nullopt;
    }
    ReportJob job;
    job.Destination = destination;
    job.Database = db;
    job.DataFile = dbPath;
    job.WindowTitle = QStringLiteral("Print Report");
    job.ReportFileName = AppFolder() + templateName;
    job.GroupSelectionFormula = QString();
    job.SelectionFormula = ObjectSelectionFormula(ids);
    if (job.SelectionFormula.isEmpty()) {
        plainMessage(QStringLiteral("No items selected for report, select items."), owner);
        return std::nullopt;
    }
    job.SortField = QStringLiteral("+{Object.ObjectName}");
    job.PrintedAt = Clock::now();
    job.Locale = UserLocale();
    job.DateFormat = ShortDateFormat();
    // Hours and minutes: seconds are noise on paper.
    job.TimeFormat = UserLocale().timeFormat(QLocale::ShortFormat);
    job.ShownPaths = [dbPath](const QStringList& stored) { return ShownPlaces(dbPath, stored); };
    job.Owner = owner;
    // The printer and page chosen with Printer Setup; the printer dialog starts from them.
    const ChosenPrinter& chosen = chosenPrinter();
    job.PrinterName = chosen.name;
    job.PageLayout = chosen.layout;

    if (destination == ReportDestination::Printer) {
        if (!run.printer) {
            // Whatever goes wrong in the printer dialog ends the run without a report or a message.
            try {
                PrinterRequest request;
                request.owner = owner;
                request.printerName = chosen.name;
                request.layout = chosen.layout;
                run.printer = ShowPrinterDialog(request);
            } catch (const std::exception&) {
                run.printer.reset();
            }
            if (!run.printer) {
                run.cancelled = true;
                return std::nullopt;
            }
        }
        job.PrinterName = run.printer->printerName;
        job.OutputFile = run.printer->outputFile;
        job.CopiesToPrinter = run.printer->copies;
        job.PageLayout = run.printer->layout;
    }
    return job;
}

bool RunReportJobs(const QList<ReportJob>& jobs, QObject* owner) {
    ReportEngine* engine = ReportEngine::instance();
    if (!engine || jobs.isEmpty()) return true;
    try {
        if (!UnlessNotAnswering([&] { engine->RunAll(jobs); })) return false;
    } catch (const NumberedError& e) {
        const QString text = e.number() == reporterror::OutputFailed
                                 ? e.description()
                                 : QStringLiteral("Error: ") + QString::number(e.number()) +
                                       QStringLiteral(" - ") + e.description();
        MsgBox(text, MsgButtons::OK, MsgIcon::Information, QString(), owner);
    }
    return true;
}

}  // namespace klv
