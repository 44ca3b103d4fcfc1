// The details report of 10,000 items written as PDF, against what a user would do instead with
// standard tools: the same rows exported by the sqlite3 shell and turned into PDF by enscript and
// ps2pdf, and the raw query's text printed by QTextDocument::print. Klv prints in a process of
// its own, started afresh each round: its first report there, and two later ones, whose times
// are set side by side, and that process's own peak. The sides alternate; the first round reads
// the catalogue cold (dropped from the page cache before each side) and is shown apart from the
// median of the warm ones. A missing tool stops the bench.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/LocaleObj.h"
#include "app/shell/reports/RunReport.h"
#include "bench/support/Measure.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/reports/Report.h"
#include "platform/shell/SpecialFolders.h"

using namespace klv;

namespace {

constexpr int kItems = 10000;
constexpr int kWarmRuns = 3;
const char* const kColumns =
    "ObjectName, ObjectType, Type, ObjectContainer, FilePath, Description, Keywords, RegisteredOn, Modified, "
    "ObjDate1, ObjDate2, Creator, VolName, Label";

// A catalogue of 10,000 items of every kind in ten folders, with descriptions and media.
void fill(sqlite3* raw) {
    sqlite3_exec(raw,
                 "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, RegisteredOn) values "
                 "(1, 1, 'Cabinet', 'Bench', '2020-01-01 00:00:00')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        raw,
        "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, Type, "
        "FilePath, Description, Keywords, RegisteredOn, Modified, ObjDate1, ObjDate2, Creator, "
        "VolName, Label) values (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'admin', "
        "?13, ?14)",
        -1, &insert, nullptr);
    const QDateTime base(QDate(2019, 3, 4), QTime(8, 30));
    const QString note = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Minutes of the meeting about the {\\b "
        "archive},\\par "
        "with a second paragraph that runs on for a while so that it wraps on the printed page.\\par}");
    for (int i = 0; i < kItems; ++i) {
        const int id = 100 + i;
        QStringList v;
        const int kind = i % 4;
        const QString when = base.addSecs(qint64(i) * 3607).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString objectType = kind == 0   ? "Electronic Files"
                                   : kind == 1 ? "Memo"
                                   : kind == 2 ? "Internet Links"
                                               : "Memo";
        const QString type = kind == 0   ? "Word document"
                             : kind == 1 ? "Notes"
                             : kind == 2 ? "Internet Links"
                                         : "PaperDocs";
        const QString path =
            kind == 0   ? QStringLiteral("file://host/home/user/Documents/Letters/letter-%1.doc").arg(i)
            : kind == 2 ? QStringLiteral("https://example.org/pages/%1").arg(i)
                        : QStringLiteral("Drawer %1").arg(i % 9);
        const QString description =
            kind == 1 ? note
                      : QStringLiteral("A short description of item %1, its purpose and its origin.").arg(i);
        v << objectType
          << QStringLiteral("Item %1 of the catalogue").arg((i * 7919) % kItems, 5, 10, QChar('0'))
          << QStringLiteral("Bench\\Folder %1\\").arg(i % 10) << type << path << description
          << QStringLiteral("letters,%1").arg(i % 50) << when << when << when << when
          << (kind == 0 ? QStringLiteral("DATA") : QString())
          << (kind == 0 ? QStringLiteral("Disk7") : QString());
        sqlite3_reset(insert);
        sqlite3_bind_int(insert, 1, id);
        std::vector<QByteArray> keep;
        for (int c = 0; c < v.size(); ++c) {
            keep.push_back(v.at(c).toUtf8());
            if (v.at(c).isEmpty())
                sqlite3_bind_null(insert, c + 2);
            else
                sqlite3_bind_text(insert, c + 2, keep.back().constData(), int(keep.back().size()),
                                  SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
    }
    sqlite3_finalize(insert);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

qint64 fileSize(const QString& p) { return QFileInfo(p).size(); }

// The catalogue is made in a process of its own: no figure counts building it.
int makeCatalogue(const QString& catalogue) {
    dbclass().createDB(catalogue);
    dao::DatabasePtr db = OpenKlvDatabase(catalogue);
    if (!db) {
        std::fprintf(stderr, "no catalogue\n");
        return 1;
    }
    db->BeginTrans();
    fill(db->connection()->db());
    db->CommitTrans();
    db.reset();
    ResetDbState();
    return 0;
}

ReportJob jobFor(const dao::DatabasePtr& db, const QString& catalogue) {
    QList<qint32> ids;
    for (int i = 0; i < kItems; ++i) ids << 100 + i;
    ReportJob job;
    job.Database = db;
    job.DataFile = catalogue;
    job.ReportFileName = AppFolder() + QStringLiteral("detail.rpt");
    job.SelectionFormula = ObjectSelectionFormula(ids);
    job.SortField = QStringLiteral("+{Object.ObjectName}");
    job.PrintedAt = QDateTime::currentDateTime();
    job.Locale = UserLocale();
    job.DateFormat = ShortDateFormat();
    job.TimeFormat = UserLocale().timeFormat(QLocale::ShortFormat);
    return job;
}

// A process of its own printing the report `reports` times in a row, as a user who starts Klv and
// prints it, then again: for each report the time from the command to the PDF written, reading
// the rows, laying out and writing; then the process's own peak memory (MiB) and the pages.
int runReports(const QString& catalogue, const QString& out, int reports) {
    const Clock::time_point started = Clock::now();
    dao::DatabasePtr db = OpenKlvDatabase(catalogue);
    if (!db) return 1;
    int pages = 0;
    for (int r = 0; r < reports; ++r) {
        const Clock::time_point start = Clock::now();
        const ReportJob job = jobFor(db, catalogue);
        std::optional<Report> report;
        const double load = timed([&] { report = Report::Load(job); });
        const double paint = timed([&] { pages = WriteReportPdf(*report, out); });
        std::printf("report %.1f %.1f %.1f\n", msSince(start), load, paint);
    }
    std::printf("process %.1f %.1f %d\n", msSince(started), klvbench::PeakMiB(), pages);
    db.reset();
    ResetDbState();
    return 0;
}

struct ChildRun {
    std::vector<double> reports, loads, paints;
    double peak = 0;
    int pages = 0;
};

ChildRun startChild(const QString& catalogue, const QString& out, int reports) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--reports"), catalogue, out, QString::number(reports)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) qFatal("the report process failed");
    ChildRun run;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "report") {
            run.reports.push_back(f[1].toDouble());
            run.loads.push_back(f[2].toDouble());
            run.paints.push_back(f[3].toDouble());
        } else if (f.size() == 4 && f[0] == "process") {
            run.peak = f[2].toDouble();
            run.pages = f[3].toInt();
        }
    }
    if (int(run.reports.size()) != reports) qFatal("the report process said too little");
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("KLV_CONFIG_DIR"))
        qputenv("KLV_CONFIG_DIR", dir.filePath("config").toLocal8Bit());
    SetUserLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    InitDateFormats();
    if (argc == 3 && qstrcmp(argv[1], "--make") == 0) return makeCatalogue(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && qstrcmp(argv[1], "--reports") == 0)
        return runReports(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));

    // Every peer must be there: a figure without its peer would say nothing.
    for (const char* tool : {"sqlite3", "enscript", "ps2pdf"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            qFatal("%s is missing: install it (scripts/deps.sh names it) to compare with the tools", tool);
    }
    const QString catalogue = dir.filePath("bench.klv");
    klvbench::RunSelf({QStringLiteral("--make"), catalogue}, "the catalogue could not be made");

    // The user's way: the same rows exported by the sqlite3 shell, one "column = value" block per
    // item, set in pages by enscript and made PDF by ps2pdf.
    const QString theirs = dir.filePath("tools.pdf");
    const QString pipeline =
        QStringLiteral(
            "set -e; sqlite3 -line '%1' \"select %2 from Object where ObjectID between 100 and %3 order by "
            "ObjectName collate nocase\" | enscript -q -B -p - | ps2pdf - '%4'")
            .arg(catalogue, QString::fromLatin1(kColumns))
            .arg(100 + kItems - 1)
            .arg(theirs);
    auto tools = [&] {
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline});
        if (!sh.waitForFinished(-1) || sh.exitCode() != 0 || fileSize(theirs) == 0)
            qFatal("the tools' pipeline failed: %s", sh.readAllStandardError().constData());
    };

    // The raw query of the same rows, its text printed by QTextDocument::print.
    const QString plain = dir.filePath("plain.pdf");
    auto rawPrint = [&] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(catalogue).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* q = nullptr;
        const QByteArray sql =
            QByteArray("select ") + kColumns +
            " from Object where ObjectID between 100 and ?1 order by ObjectName collate nocase";
        sqlite3_prepare_v2(raw, sql.constData(), -1, &q, nullptr);
        sqlite3_bind_int(q, 1, 100 + kItems - 1);
        QString text;
        const int n = sqlite3_column_count(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                const unsigned char* t = sqlite3_column_text(q, c);
                if (!t) continue;
                text += QString::fromUtf8(sqlite3_column_name(q, c)) + QStringLiteral(": ") +
                        QString::fromUtf8(reinterpret_cast<const char*>(t)) + QLatin1Char('\n');
            }
            text += QLatin1Char('\n');
        }
        sqlite3_finalize(q);
        sqlite3_close_v2(raw);
        QTextDocument doc;
        doc.setPlainText(text);
        QPdfWriter pdf(plain);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        doc.print(&pdf);
    };

    // Each round: Klv started afresh prints the report three times (its first report, then later
    // ones), the tools' pipeline, the raw print; which goes first alternates. The first round
    // reads the catalogue cold (dropped from the page cache before each side).
    const QString ours = dir.filePath("klv.pdf");
    std::vector<double> firsts, laters, firstLoads, laterLoads, toolRuns, rawRuns, peaks;
    double firstCold = 0, toolCold = 0, rawCold = 0;
    int pages = 0;
    for (int round = 0; round <= kWarmRuns; ++round) {
        const bool cold = round == 0;
        auto klvSide = [&] {
            if (cold) klvbench::EvictFromPageCache(catalogue);
            const ChildRun run = startChild(catalogue, ours, 3);
            pages = run.pages;
            peaks.push_back(run.peak);
            if (cold) {
                firstCold = run.reports[0];
                return;
            }
            firsts.push_back(run.reports[0]);
            firstLoads.push_back(run.loads[0]);
            for (size_t i = 1; i < run.reports.size(); ++i) {
                laters.push_back(run.reports[i]);
                laterLoads.push_back(run.loads[i]);
            }
        };
        auto otherSides = [&] {
            if (cold) klvbench::EvictFromPageCache(catalogue);
            const double t = timed(tools);
            if (cold) klvbench::EvictFromPageCache(catalogue);
            const double r = timed(rawPrint);
            if (cold) {
                toolCold = t;
                rawCold = r;
            } else {
                toolRuns.push_back(t);
                rawRuns.push_back(r);
            }
        };
        klvbench::InTurn(round, klvSide, otherSides);
    }
    std::printf("Details report of %d items (%d pages, %.1f MB PDF)\n", kItems, pages, fileSize(ours) / 1e6);
    std::printf("%-52s %10s %14s\n", "", "cold ms", "warm median ms");
    std::printf("%-52s %10.0f %14.0f\n", "Klv: first report in a new process", firstCold, median(firsts));
    std::printf("%-52s %10s %14.0f\n", "Klv: later reports in the same process", "", median(laters));
    std::printf("%-52s %10s %14.0f / %.0f\n", "  of which reading the rows (first / later)", "",
                median(firstLoads), median(laterLoads));
    std::printf("%-52s %10.0f %14.0f   (%.1f MB PDF)\n", "sqlite3 -line | enscript | ps2pdf", toolCold,
                median(toolRuns), fileSize(theirs) / 1e6);
    std::printf("%-52s %10.0f %14.0f   (%.1f MB PDF)\n", "raw query + QTextDocument::print", rawCold,
                median(rawRuns), fileSize(plain) / 1e6);
    std::printf("Klv's first / later: %.2fx; peak of a Klv process printing three reports: %.0f MiB\n",
                median(firsts) / median(laters), *std::max_element(peaks.begin(), peaks.end()));
    klvbench::PrintLoad("after");
    return 0;
}
