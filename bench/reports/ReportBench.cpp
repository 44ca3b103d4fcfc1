// The details report of 10,000 items written as PDF, against what a user would do instead with
// standard tools: the same rows exported by the sqlite3 shell and turned into PDF by enscript and
// ps2pdf, and the raw query's text printed by QTextDocument::print. The runs alternate; the first
// (cold) run of each is shown beside the median of the warm ones.
#include <sqlite3.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/LocaleObj.h"
#include "app/shell/reports/RunReport.h"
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

double timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

qint64 fileSize(const QString& p) { return QFileInfo(p).size(); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("KLV_CONFIG_DIR", dir.filePath("config").toLocal8Bit());
    SetUserLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    InitDateFormats();
    const QString catalogue = dir.filePath("bench.klv");
    dbclass().createDB(catalogue);
    dao::DatabasePtr db = OpenKlvDatabase(catalogue);
    if (!db) {
        std::fprintf(stderr, "no catalogue\n");
        return 1;
    }
    db->BeginTrans();
    fill(db->connection()->db());
    db->CommitTrans();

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

    const QString ours = dir.filePath("klv.pdf");
    int pages = 0;
    double loadMs = 0, paintMs = 0;
    auto klvReport = [&] {
        std::optional<Report> report;
        loadMs = timed([&] { report = Report::Load(job); });
        paintMs = timed([&] { pages = WriteReportPdf(*report, ours); });
    };

    // The user's way: the same rows exported by the sqlite3 shell, one "column = value" block per
    // item, set in pages by enscript and made PDF by ps2pdf.
    const QString theirs = dir.filePath("tools.pdf");
    const bool toolsThere = !QStandardPaths::findExecutable("sqlite3").isEmpty() &&
                            !QStandardPaths::findExecutable("enscript").isEmpty() &&
                            !QStandardPaths::findExecutable("ps2pdf").isEmpty();
    const QString pipeline =
        QStringLiteral(
            "sqlite3 -line '%1' \"select %2 from Object where ObjectID between 100 and %3 order by "
            "ObjectName collate nocase\" | enscript -q -B -p - | ps2pdf - '%4'")
            .arg(catalogue, QString::fromLatin1(kColumns))
            .arg(100 + kItems - 1)
            .arg(theirs);
    auto tools = [&] {
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline});
        sh.waitForFinished(-1);
    };

    // The raw query of the same rows, its text printed by QTextDocument::print.
    const QString plain = dir.filePath("plain.pdf");
    auto rawPrint = [&] {
        sqlite3* raw = db->connection()->db();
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
        QTextDocument doc;
        doc.setPlainText(text);
        QPdfWriter pdf(plain);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        doc.print(&pdf);
    };

    std::vector<double> klvRuns, toolRuns, rawRuns, loads, paints;
    // Which side goes first alternates from round to round, so neither always meets the cache the
    // other warmed.
    for (int round = 0; round <= kWarmRuns; ++round) {
        auto klvSide = [&] {
            klvRuns.push_back(timed(klvReport));
            loads.push_back(loadMs);
            paints.push_back(paintMs);
        };
        auto otherSides = [&] {
            if (toolsThere) toolRuns.push_back(timed(tools));
            rawRuns.push_back(timed(rawPrint));
        };
        if (round % 2 == 0) {
            klvSide();
            otherSides();
        } else {
            otherSides();
            klvSide();
        }
    }
    auto warm = [](const std::vector<double>& v) { return std::vector<double>(v.begin() + 1, v.end()); };
    std::printf("Details report of %d items (%d pages, %.1f MB PDF)\n", kItems, pages, fileSize(ours) / 1e6);
    std::printf("%-52s %10s %14s\n", "", "cold ms", "warm median ms");
    std::printf("%-52s %10.0f %14.0f\n", "Klv: rows read, laid out, written as PDF", klvRuns[0],
                median(warm(klvRuns)));
    std::printf("%-52s %10.0f %14.0f\n", "  of which reading the rows", loads[0], median(warm(loads)));
    std::printf("%-52s %10.0f %14.0f\n", "  of which laying out and writing the PDF", paints[0],
                median(warm(paints)));
    if (toolsThere)
        std::printf("%-52s %10.0f %14.0f   (%.1f MB PDF)\n", "sqlite3 -line | enscript | ps2pdf", toolRuns[0],
                    median(warm(toolRuns)), fileSize(theirs) / 1e6);
    else
        std::printf("sqlite3, enscript or ps2pdf missing: the tools' pipeline was not run\n");
    std::printf("%-52s %10.0f %14.0f   (%.1f MB PDF)\n", "raw query + QTextDocument::print", rawRuns[0],
                median(warm(rawRuns)), fileSize(plain) / 1e6);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Peak memory (resident): %.1f MB\n", usage.ru_maxrss / 1024.0);
    db.reset();
    ResetDbState();
    return 0;
}
