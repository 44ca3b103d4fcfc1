// The advanced search over three catalogues of 300,000 items each (see BigCatalogue.h; one item in
// three carries the keywords "tax,bill"), offscreen:
//   Advanced/3x300000/all       Search pressed with name "Item 001*" AND keyword "tax" AND a date
//                               range of three years on Modified, the two other catalogues added,
//                               to every row listed in the result model; against the raw SQLite
//                               query a careful user writes for the same rows, run on each file in
//                               turn (its masters of the matching rows, every column read).
//   Advanced/3x300000/first     the same press to the first batch of rows in the model (first_ms),
//                               beside the raw query's first row of the first file (raw_first_ms).
//   Advanced/3x300000/cold      the first search after the files were dropped from the page cache and
//                               every connection closed, both sides so.
//   Advanced/3x300000/keywords  keywords "invoice receipt" alone, which no item holds: every item's
//                               keywords read and matched, nothing listed; against the raw query of
//                               the two words' LIKE terms.
//   Advanced/3x300000/keyword   the same with one word, "invoice", against its one LIKE term.
// Program and raw take turns going first; each figure is the median of the rounds with their range
// (_lo, _hi), ratio the median of the rounds' own ratios. The catalogues are made once, by a process
// of their own.
// The LongText cases (a pasted page of text on every search path) are LongSearchTextBench.cpp.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/search/SearchResultRows.h"
#include "bench/search/KeywordCatalogue.h"
#include "bench/search/LongSearchTextBench.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 300000;

// The three catalogues: copies of the cached one with keywords on every third item.
QStringList catalogues() {
    QStringList out;
    for (const char* name : {"advanced-a", "advanced-b", "advanced-c"})
        out << klvbench::KeywordCatalogue(name, kItems);
    return out;
}

// What a mode searches for: the keywords alone (one word or two), or all of the criteria.
enum class Search { All, Keywords, Keyword };

klv::AdvancedCriteria criteria(Search what) {
    klv::AdvancedCriteria c;
    if (what != Search::All) {
        c.keywords = what == Search::Keyword ? QStringLiteral("invoice") : QStringLiteral("invoice receipt");
        return c;
    }
    c.name = klv::NameCriterion{QStringLiteral("Item 001*"), QStringLiteral("All")};
    c.keywords = QStringLiteral("tax");
    c.date = klv::DateCriterion{klv::DateColumn::Modified, QDate(2010, 1, 1), QDate(2012, 12, 31)};
    return c;
}

// The user's own query: the same rows, SQLite's LIKE and a half-open date range.
const char* kRawSql =
    "select m.* from Object m where m.MasterID = m.ObjectID and m.ObjectID in (select MasterID from Object "
    "where ObjectName like 'Item 001%' and Keywords like '%tax%' and Modified >= '2010-01-01 00:00:00' and "
    "Modified < '2013-01-01 00:00:00')";
const char* kRawKeywordsSql =
    "select m.* from Object m where m.MasterID = m.ObjectID and m.ObjectID in (select MasterID from Object "
    "where Keywords like '%invoice%' or Keywords like '%receipt%')";
const char* kRawKeywordSql =
    "select m.* from Object m where m.MasterID = m.ObjectID and m.ObjectID in (select MasterID from Object "
    "where Keywords like '%invoice%')";

struct RawResult {
    int rows = 0;
    double firstMs = -1;
};

RawResult runRaw(const QStringList& files, Search what) {
    RawResult r;
    const Clock::time_point start = Clock::now();
    for (const QString& file : files) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           what == Search::All        ? kRawSql
                           : what == Search::Keywords ? kRawKeywordsSql
                                                      : kRawKeywordSql,
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            if (r.firstMs < 0) r.firstMs = klvbench::MsSince(start);
            ++r.rows;
        }
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
    return r;
}

// The window's side: the user's catalogue current, the two others added.
struct Program {
    explicit Program(const QStringList& files) {
        klv::ResetDbState();
        if (!klv::OpenKlvDatabase(files.at(0))) qFatal("no current catalogue");
        for (int i = 1; i < files.size(); ++i) {
            if (list.add(files.at(i)) != klv::AddOutcome::Added)
                qFatal("not added: %s", qPrintable(files.at(i)));
        }
    }
    ~Program() {
        list.clear();
        klv::ResetDbState();
    }
    // Rows listed, and the time to the first batch.
    std::pair<int, double> search(Search what) {
        using Rows = klv::SearchResultRows;
        Rows model({Rows::Name, Rows::Status, Rows::Date, Rows::Location, Rows::Description, Rows::Database,
                    Rows::ID},
                   [](const klv::ObjectRecord& r, const QString& dbPath) {
                       return klv::ResultRowOf(r, dbPath, true);
                   });
        double first = -1;
        const Clock::time_point start = Clock::now();
        klv::RunAdvancedSearch(
            list, criteria(what),
            [&](const QList<klv::AdvancedResultRow>& rows) {
                model.append(rows);
                if (first < 0) first = klvbench::MsSince(start);
            },
            [] { QCoreApplication::processEvents(); });
        return {model.rowCount(), first};
    }
    klv::SearchDbList list;
};

void Advanced(benchmark::State& state, const char* mode) {
    const QStringList files = catalogues();
    const bool cold = qstrcmp(mode, "cold") == 0;
    const Search what = qstrcmp(mode, "keywords") == 0  ? Search::Keywords
                        : qstrcmp(mode, "keyword") == 0 ? Search::Keyword
                                                        : Search::All;
    std::unique_ptr<Program> program;
    std::vector<double> programMs, rawMs, ratios;
    double firstMs = 0, rawFirstMs = 0;
    int rows = 0, rawRows = 0;
    int round = 0;
    for (auto _ : state) {
        if (cold) {
            program.reset();
            for (const QString& f : files) klvbench::EvictFromPageCache(f);
        }
        if (!program) program = std::make_unique<Program>(files);
        double p = 0, r = 0;
        klvbench::InTurn(
            round++,
            [&] {
                const Clock::time_point start = Clock::now();
                const auto [n, first] = program->search(what);
                p = klvbench::MsSince(start);
                rows = n;
                firstMs = first;
            },
            [&] {
                if (cold)
                    for (const QString& f : files) klvbench::EvictFromPageCache(f);
                const Clock::time_point start = Clock::now();
                const RawResult raw = runRaw(files, what);
                r = klvbench::MsSince(start);
                rawRows = raw.rows;
                rawFirstMs = raw.firstMs;
            });
        programMs.push_back(p);
        rawMs.push_back(r);
        ratios.push_back(r > 0 ? p / r : 0);
        state.SetIterationTime(qstrcmp(mode, "first") == 0 ? firstMs / 1000.0 : p / 1000.0);
    }
    ReportSpread(state, "program_ms", programMs);
    ReportSpread(state, "raw_ms", rawMs);
    ReportSpread(state, "ratio", ratios);
    state.counters["first_ms"] = firstMs;
    state.counters["raw_first_ms"] = rawFirstMs;
    state.counters["rows"] = rows;
    state.counters["raw_rows"] = rawRows;
    program.reset();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir work;
    if (qEnvironmentVariableIsEmpty("KLV_CONFIG_DIR"))
        qputenv("KLV_CONFIG_DIR", work.filePath(QStringLiteral("config")).toLocal8Bit());
    if (argc == 2 && qstrcmp(argv[1], "--make") == 0) {
        QGuiApplication app(argc, argv);
        catalogues();
        MakeLongSearchTextCatalogue();
        return 0;
    }
    QGuiApplication app(argc, argv);
    // The catalogues are made by a process of their own, so building them counts in no figure.
    klvbench::RunSelf({QStringLiteral("--make")}, "the catalogues could not be made");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const char* mode : {"all", "first", "cold", "keywords", "keyword"}) {
        const std::string name =
            QStringLiteral("Advanced/3x%1/%2").arg(kItems).arg(QLatin1String(mode)).toStdString();
        benchmark::RegisterBenchmark(name.c_str(), Advanced, mode)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(qstrcmp(mode, "cold") == 0 ? 3 : 6);
    }
    RegisterLongSearchTextBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    return 0;
}
