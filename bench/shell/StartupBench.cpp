// Start-up and adding items on catalogues of 10,000, 100,000 and 1,000,000 items (10 cabinets,
// 1,000 folders, 400 reminders and to-dos), offscreen, with the splash waits set to zero
// (the program itself waits 3 s with the splash and 1 s after it):
//   ProcessStart/N/{cold,warm}  a new process, from its start to the main window shown and painted,
//                               connected, the tree filled; the process's own peak memory. Cold: the
//                               catalogue file dropped from the page cache first.
//   StartupToConnected/N/{first,warm}  the start-up sequence in this process (Main() to connected
//                               with the tree); first: the first pass on that catalogue, its file
//                               dropped from the page cache (the program itself warmed up before).
//   RawTree/N                   the floor: raw SQLite opening the file and reading the tree's rows.
//   AddItems/{cold,warm}        1,000 notes added to the catalogue of 1,000,000 through the program's
//                               add path (CreateMiscObject) in one transaction, against raw SQLite
//                               inserts of the same rows in one transaction; the two alternate which
//                               goes first. Cold: the file dropped from the page cache and the
//                               connection opened anew before the round.
// Catalogues are made with raw SQLite once and kept in the cache folder (see BigCatalogue.h); the
// runs use copies. KLV_BENCH_TRACE_MS=n prints every statement that took n ms or more;
// KLV_BENCH_ADD_ITEMS=n adds n items a round instead of 1,000.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/mainwindow/ui/ShellMain.h"
#include "app/shell/startup/SingleInstance.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/shell/SpecialFolders.h"

namespace {

constexpr int kSizes[] = {10000, 100000, 1000000};
constexpr int kTimedMemos = 400;
constexpr int kAddTo = 1000000;
constexpr int kAddParent = 2;  // "Cabinet 0\Top 0\"

using Clock = std::chrono::steady_clock;

// 1,000 unless KLV_BENCH_ADD_ITEMS says otherwise.
int addItems() {
    static const int n = qEnvironmentVariableIntValue("KLV_BENCH_ADD_ITEMS");
    return n > 0 ? n : 1000;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int traceStatement(unsigned, void*, void* stmt, void* ns) {
    static const double threshold = qEnvironmentVariable("KLV_BENCH_TRACE_MS").toDouble();
    const double ms = double(*static_cast<qint64*>(ns)) / 1e6;
    if (ms >= threshold) {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
        std::fprintf(stderr, "[%8.2f ms] %s\n", ms, sql ? sql : "?");
        sqlite3_free(sql);
    }
    return 0;
}

int traceConnection(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, traceStatement, nullptr);
    return SQLITE_OK;
}

// The folder every part of the run shares: settings, the program's folder, the lock folder and
// the working copies of the catalogues.
QTemporaryDir& work() {
    static QTemporaryDir dir;
    return dir;
}

void prepareProgram(const QString& folder) {
    klv::SetSpecialFolder(klv::SpecialFolder::App, folder);
    klv::ClsLimitSingleInstance::SetLockFolder(QDir(folder).filePath(QStringLiteral("run")));
    klv::WriteSetting(klv::settings::ShowTipsAtStartup, QStringLiteral("0"));
}

klv::StartupOptions noWaits() {
    klv::StartupOptions options;
    options.splashMilliseconds = 0;
    options.afterSplashMilliseconds = 0;
    options.instanceName = QStringLiteral("KLV-bench");
    return options;
}

// A working copy of the catalogue of that size, made once per run.
QString catalogue(int items) {
    static std::map<int, QString> copies;
    auto it = copies.find(items);
    if (it != copies.end()) return it->second;
    klvbench::CatalogueShape shape;
    shape.items = items;
    shape.timedMemos = kTimedMemos;
    const QString cached = klvbench::CachedCatalogue(shape);
    const QString copy = work().filePath(QStringLiteral("catalogue-%1.klv").arg(items));
    if (!klvbench::CopyCatalogue(cached, copy)) qFatal("cannot copy %s", qPrintable(cached));
    return copies[items] = copy;
}

// Runs start-up; true when the window is shown, connected and its tree filled.
std::unique_ptr<klv::FrmMain> startUp(const QString& db, klv::ClsLimitSingleInstance& guard) {
    std::unique_ptr<klv::FrmMain> window = klv::Main(db, guard, noWaits());
    QApplication::processEvents();  // the first paint
    return window && window->isVisible() && klv::dbstate().DbConnected ? std::move(window) : nullptr;
}

// The child: one start-up in a new process. Prints when the window was shown (steady clock),
// the time in Main(), and the process's peak memory.
int runChild(const QString& db, const QString& folder) {
    prepareProgram(folder);
    klv::ClsLimitSingleInstance guard;
    const Clock::time_point start = Clock::now();
    std::unique_ptr<klv::FrmMain> window = startUp(db, guard);
    const qint64 shown = nowNs();
    if (!window) return 2;
    std::printf("%lld %.3f %.1f\n", static_cast<long long>(shown), msSince(start), klvbench::PeakMiB());
    std::fflush(stdout);
    return 0;
}

void ProcessStart(benchmark::State& state, bool cold) {
    const QString db = catalogue(int(state.range(0)));
    double inMain = 0, peak = 0;
    for (auto _ : state) {
        if (cold) klvbench::EvictFromPageCache(db);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = nowNs();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), db, work().path()});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the child did not start up");
            return;
        }
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 3) {
            state.SkipWithError("the child said nothing");
            return;
        }
        state.SetIterationTime(double(out[0].toLongLong() - started) / 1e9);
        inMain += out[1].toDouble();
        peak = std::max(peak, out[2].toDouble());
    }
    state.counters["main_ms"] = inMain / double(state.iterations());
    state.counters["peak_MiB"] = peak;
}

void StartupToConnected(benchmark::State& state, bool first) {
    const QString db = catalogue(int(state.range(0)));
    prepareProgram(work().path());
    // The program's own first start-up in a process (fonts, styles, icons) is ProcessStart's; here
    // "first" is the first pass on a catalogue not read yet.
    static const bool programWarm = [&] {
        klv::ClsLimitSingleInstance guard;
        startUp(db, guard).reset();
        klv::ResetDbState();
        return true;
    }();
    (void)programWarm;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) klvbench::EvictFromPageCache(db);
        state.ResumeTiming();
        klv::ClsLimitSingleInstance guard;
        std::unique_ptr<klv::FrmMain> window = startUp(db, guard);
        if (!window) state.SkipWithError("not connected");
        state.PauseTiming();
        window.reset();
        klv::ResetDbState();
        state.ResumeTiming();
    }
}

// Opening the file and reading the cabinets and folders the tree shows, in order.
void RawTree(benchmark::State& state) {
    const QByteArray db = QFile::encodeName(catalogue(int(state.range(0))));
    long long rows = 0;
    for (auto _ : state) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(db.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        dao::detail::registerSqlFunctions(raw);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(raw,
                           "select ObjectType, ObjectName, ObjectContainer from Object where ObjectType = "
                           "'Cabinet' or ObjectType = 'Folder' order by ObjectName",
                           -1, &q, nullptr);
        rows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c) benchmark::DoNotOptimize(sqlite3_column_text(q, c));
            ++rows;
        }
        sqlite3_finalize(q);
        sqlite3_close_v2(raw);
    }
    state.counters["rows"] = double(rows);
}

// Adding items: the program's own add path against raw inserts, alternating which runs first.
struct AddRound {
    double program = 0;
    double raw = 0;
};

double addThroughProgram(const QString& path, int round) {
    const Clock::time_point start = Clock::now();
    const dao::DatabasePtr db = klv::OpenKlvDatabase(path);
    db->BeginTrans(true);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < addItems(); ++i) {
        klv::dbclass().CreateMiscObject(path, kAddParent, QStringLiteral("Added %1.%2").arg(round).arg(i),
                                        QStringLiteral("A note added in the benchmark"), QString(),
                                        QStringLiteral("Notes"), now, now, 0, QStringLiteral("Drawer 1"));
    }
    db->CommitTrans();
    return msSince(start);
}

double addRaw(const QString& path, int round) {
    const Clock::time_point start = Clock::now();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(raw);  // the indexes' collation
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* max = nullptr;
    sqlite3_prepare_v2(raw, "select max(ObjectID) from Object", -1, &max, nullptr);
    sqlite3_step(max);
    int id = sqlite3_column_int(max, 0);
    sqlite3_finalize(max);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into Object (ObjectID, MasterID, ObjectName, RegisteredOn, Modified, "
                       "Description, Keywords, LastAccessed, ObjectType, ObjectContainer, Type, ObjDate1, "
                       "ObjDate2, Migrated, Archived, Restored, Published, VolName, Label, Arguments, "
                       "FilePath) values (?1, ?1, ?2, ?3, ?3, 'A note added in the benchmark', '', ?3, "
                       "'Memo', 'Cabinet 0\\Top 0\\', 'Notes', ?3, ?3, 'No', 'No', 'No', 'No', '', '', '', "
                       "'Drawer 1')",
                       -1, &s, nullptr);
    const QByteArray now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    for (int i = 0; i < addItems(); ++i) {
        const QByteArray name = QStringLiteral("Raw %1.%2").arg(round).arg(i).toUtf8();
        sqlite3_bind_int(s, 1, ++id);
        sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, now.constData(), int(now.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) qFatal("insert: %s", sqlite3_errmsg(raw));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(raw);
    return msSince(start);
}

AddRound addRound(const QString& path, int round, bool cold) {
    AddRound r;
    auto prepare = [&] {
        if (!cold) return;
        klv::ResetDbState();
        klvbench::EvictFromPageCache(path);
    };
    auto program = [&] {
        prepare();
        r.program = addThroughProgram(path, round);
    };
    auto raw = [&] {
        prepare();
        r.raw = addRaw(path, round);
    };
    klvbench::InTurn(round, program, raw);
    return r;
}

void AddItems(benchmark::State& state, bool cold) {
    const QString path = catalogue(kAddTo);
    prepareProgram(work().path());
    static int round = 0;
    double program = 0, raw = 0;
    for (auto _ : state) {
        const AddRound r = addRound(path, round++, cold);
        state.SetIterationTime(r.program / 1000.0);
        program += r.program;
        raw += r.raw;
    }
    klv::ResetDbState();
    const double n = double(state.iterations());
    state.counters["program_ms"] = program / n;
    state.counters["raw_ms"] = raw / n;
    state.counters["ratio"] = program / raw;
    state.counters["program_us_per_item"] = program * 1000.0 / n / addItems();
}

void registerAll() {
    for (int items : kSizes) {
        const auto size = [items](benchmark::internal::Benchmark* b) {
            b->Arg(items)->Unit(benchmark::kMillisecond);
        };
        size(benchmark::RegisterBenchmark("ProcessStart/cold", ProcessStart, true)
                 ->UseManualTime()
                 ->Iterations(3));
        size(benchmark::RegisterBenchmark("ProcessStart/warm", ProcessStart, false)
                 ->UseManualTime()
                 ->Iterations(5));
        size(benchmark::RegisterBenchmark("StartupToConnected/first", StartupToConnected, true)
                 ->Iterations(1));
        size(benchmark::RegisterBenchmark("StartupToConnected/warm", StartupToConnected, false)
                 ->Iterations(5));
        size(benchmark::RegisterBenchmark("RawTree", RawTree));
    }
    benchmark::RegisterBenchmark("AddItems/cold", AddItems, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("AddItems/warm", AddItems, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
}

}  // namespace

int main(int argc, char** argv) {
    klvbench::QuietOffscreenPlatform();
    if (!qEnvironmentVariableIsEmpty("KLV_BENCH_TRACE_MS"))
        sqlite3_auto_extension((void (*)())traceConnection);
    const bool child = argc == 4 && qstrcmp(argv[1], "--child") == 0;
    if (child) {
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    qputenv("KLV_CONFIG_DIR", work().filePath(QStringLiteral("config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = work().filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    return 0;
}
