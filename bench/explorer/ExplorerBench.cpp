// The explorer on two catalogues: 100,000 items with one folder of 20,000, and 1,000,000 items with
// one folder of 200,000 (1,000 folders; see BigCatalogue.h), offscreen, the window 1200 x 800:
//   NodeClick/N/first_screen  the click a user makes on the big folder (another folder shown before),
//                             to its first screen of rows drawn; against the raw SQLite query a careful
//                             user writes for that screen: the folder's folders and its first 256 items
//                             along the same index (type, container, name), joined with their masters.
//   NodeClick/N/complete      the same click to every row of the folder held; against the raw query of
//                             the folder's rows in name order with the same columns.
//   NodeClick/N/cold          the first click after the file was dropped from the page cache and the
//                             connection closed, both sides so; the program's first screen, complete
//                             and the raw figures as counters.
//   Sort/N/<column>           a click on a column header of the whole big folder, to the sorted first
//                             screen drawn (texts are read off the window's thread, the order comes
//                             once they are read), and (whole_ms) to every row held in the new order ("Name"
//                             reads the folder again in the other order: its first screen, then the rest).
//   SelectAll/N               a click on the big folder and at once Select All (the list view's, as
//                             Ctrl+A in the list), the clock started before the rows are read, to every
//                             row of the folder held and selected, the command mask computed as the main
//                             window computes it and the selection drawn; the folder's rows are spread
//                             through the file. Against the raw query of what the selection stands for:
//                             the ObjectID and ObjectType of every row of the folder.
//   Turns/N                   the longest turn of the event loop (the longest any one event takes to be
//                             handled, so the longest the window does not answer) while a user clicks the
//                             big folder, selects all at once, scrolls to the end while the rows come,
//                             and then sorts by each column in turn; apart: while showing, selecting
//                             and scrolling, and for each column's sort.
//   TreeFill                  the tree of the smaller catalogue.
//   Memory/N                  a new process that opens the catalogue: its peak memory after the
//                             explorer's start-up (window, tree, first folder), and after the big folder
//                             was shown whole and sorted by every column; what the list holds per row.
// Program and raw take turns going first. The catalogues are made once (in a process of their own,
// so no figure counts building them) and kept in the cache folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ui/Form1.h"
#include "app/shell/CommandState.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/SqlFunctions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times every event handled at the top of the event loop: the longest is the longest the window
// did not answer.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        const Clock::time_point start = Clock::now();
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return r;
    }
    double longest = 0;

private:
    int depth_ = 0;
};

TimedApplication* timedApp() { return static_cast<TimedApplication*>(QCoreApplication::instance()); }

// Runs the event loop until done says so (at most a minute).
void runUntil(const std::function<bool()>& done) {
    const Clock::time_point start = Clock::now();
    while (!done() && Clock::now() - start < std::chrono::minutes(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

constexpr int kSizes[] = {20000, 200000};
const QString kBigFolder = klvbench::BigFolder();
const QString kOtherFolder = QStringLiteral("Cabinet 1\\Top 1\\");

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

klvbench::CatalogueShape shapeOf(int bigFolder) {
    klvbench::CatalogueShape shape;
    shape.items = bigFolder * 5;
    shape.bigFolderItems = bigFolder;
    return shape;
}

QString catalogue(int bigFolder) { return klvbench::CachedCatalogue(shapeOf(bigFolder)); }

QTemporaryDir& work() {
    static QTemporaryDir dir;
    return dir;
}

// The explorer window on a catalogue, shown and loaded.
struct Explorer {
    explicit Explorer(const QString& path) {
        klv::ResetDbState();
        if (!klv::OpenKlvDatabase(path)) qFatal("cannot open %s", qPrintable(path));
        form = std::make_unique<klv::Form1>();
        form->resize(1200, 800);
        form->show();
        QApplication::processEvents();
        list = form->findChild<QTreeView*>(QStringLiteral("List1"));
    }
    ~Explorer() {
        form.reset();
        klv::ResetDbState();
    }
    klv::ExplorerState& state() { return form->state(); }
    // The click, to its first screen drawn.
    double click(const QString& folder) {
        const Clock::time_point start = Clock::now();
        state().NodeClick(folder);
        list->viewport()->repaint();
        return msSince(start);
    }
    // Every row held, in the order last asked for (a long list's sort by text ends a moment later).
    void wholeList() {
        state().list().fetchAll();
        runUntil([&] { return !state().list().sorting(); });
    }
    // The command mask as the main window computes it from the explorer's selection.
    quint32 commandMask() {
        klv::ListSelectionState lists;
        klv::ReadExplorerSelection(state(), lists);
        return klv::ComputeCommandState(klv::TakeCommandSnapshot(lists, false));
    }

    std::unique_ptr<klv::Form1> form;
    QTreeView* list = nullptr;
};

// One explorer window at a time, on the catalogue asked for; closed before the application ends.
std::unique_ptr<Explorer> open;

Explorer& explorerOn(int bigFolder) {
    static int openOn = 0;
    if (!open || openOn != bigFolder || klv::dbstate().CurrentDbPath != catalogue(bigFolder)) {
        open.reset();  // the old window goes before the new one opens its catalogue
        open = std::make_unique<Explorer>(catalogue(bigFolder));
        openOn = bigFolder;
    }
    return *open;
}

// The raw side: what a careful SQLite user writes, on a connection of its own.
struct Raw {
    explicit Raw(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        dao::detail::registerSqlFunctions(db);  // the columns' collation
    }
    ~Raw() { sqlite3_close_v2(db); }

    // Runs a query on the big folder and keeps every column of every row as text.
    long long run(const char* sql) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) qFatal("raw: %s", sqlite3_errmsg(db));
        const QByteArray folder = kBigFolder.toUtf8();
        sqlite3_bind_text(q, 1, folder.constData(), int(folder.size()), SQLITE_STATIC);
        std::vector<std::vector<std::string>> rows;
        const int columns = sqlite3_column_count(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                const unsigned char* t = sqlite3_column_text(q, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        }
        sqlite3_finalize(q);
        return static_cast<long long>(rows.size());
    }
    // The first screen: the folders, then the first 256 items along the type, container and name
    // index with what their rows show.
    long long firstScreen() {
        long long n =
            run("select ObjectID, ObjectName, RegisteredOn, Description from Object "
                "where ObjectType = 'Folder' and ObjectContainer = ?1 order by ObjectName");
#define KLV_ARM(kind)                                                                                 \
    "select o.ObjectID as ObjectID, o.ObjectName as ObjectName, o.ObjectType, o.Type, m.ObjectName, " \
    "m.FilePath, m.Description, m.Status, m.Restored, m.Published, m.Modified, m.RegisteredOn, "      \
    "m.ObjDate1, m.ObjDate2 from Object as o join Object as m on m.ObjectID = o.MasterID "            \
    "where o.ObjectType = '" kind "' and o.ObjectContainer = ?1"
        n += run(KLV_ARM("Electronic Files") " union all " KLV_ARM("Internet Links") " union all " KLV_ARM(
            "Memo") " order by ObjectName, ObjectID limit 256");
#undef KLV_ARM
        return n;
    }
    // Every row of the folder in name order, with what the program keeps of each.
    long long complete() {
        long long n =
            run("select ObjectID, MasterID, ObjectType, RegisteredOn from Object "
                "where ObjectType = 'Folder' and ObjectContainer = ?1 order by ObjectName");
        n += run(
            "select o.ObjectID, o.MasterID, o.ObjectType, o.Type, m.Modified, m.RegisteredOn, m.ObjDate1, "
            "m.ObjDate2 from Object as o join Object as m on m.ObjectID = o.MasterID "
            "where o.ObjectContainer = ?1 and o.ObjectType <> 'Folder' order by o.ObjectName, o.ObjectID");
        return n;
    }

    // What a selection of the whole folder stands for: its rows' IDs and kinds.
    long long ids() { return run("select ObjectID, ObjectType from Object where ObjectContainer = ?1"); }

    sqlite3* db = nullptr;
};

enum class Step { FirstScreen, Complete };

void NodeClick(benchmark::State& state, Step step) {
    const int size = int(state.range(0));
    Explorer& e = explorerOn(size);
    Raw raw(catalogue(size));
    double program = 0, peer = 0;
    int round = 0;
    for (auto _ : state) {
        double p = 0, r = 0;
        klvbench::InTurn(
            round++,
            [&] {
                e.click(kOtherFolder);
                e.wholeList();
                const Clock::time_point start = Clock::now();
                e.click(kBigFolder);
                if (step == Step::Complete) e.wholeList();
                p = msSince(start);
            },
            [&] {
                const Clock::time_point start = Clock::now();
                benchmark::DoNotOptimize(step == Step::Complete ? raw.complete() : raw.firstScreen());
                r = msSince(start);
            });
        state.SetIterationTime(p / 1000.0);
        program += p;
        peer += r;
    }
    state.counters["rows"] = e.state().list().rowCount();
    state.counters["raw_ms"] = peer / double(state.iterations());
    state.counters["ratio"] = program / peer;
}

// The first click after the file left the page cache and the connections closed.
void NodeClickCold(benchmark::State& state) {
    const int size = int(state.range(0));
    const QString path = catalogue(size);
    double first = 0, complete = 0, peer = 0;
    int round = 0;
    for (auto _ : state) {
        double screen = 0;
        klvbench::InTurn(
            round++,
            [&] {
                Explorer& e = explorerOn(size);
                e.click(kOtherFolder);
                klv::ReleaseConnection();
                klvbench::EvictFromPageCache(path);
                const Clock::time_point start = Clock::now();
                e.click(kBigFolder);
                screen = msSince(start);
                e.wholeList();
                complete += msSince(start);
            },
            [&] {
                klvbench::EvictFromPageCache(path);
                const Clock::time_point start = Clock::now();
                Raw raw(path);
                benchmark::DoNotOptimize(raw.firstScreen());
                peer += msSince(start);
            });
        state.SetIterationTime(screen / 1000.0);
        first += screen;
    }
    const double n = double(state.iterations());
    state.counters["first_screen_ms"] = first / n;
    state.counters["complete_ms"] = complete / n;
    state.counters["raw_first_screen_ms"] = peer / n;
}

void Sort(benchmark::State& state) {
    const int size = int(state.range(0));
    const int column = int(state.range(1));
    Explorer& e = explorerOn(size);
    e.click(kOtherFolder);
    e.click(kBigFolder);
    e.wholeList();
    double whole = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        e.state().ColumnClick(column);
        runUntil([&] { return !e.state().list().sorting(); });
        e.list->viewport()->repaint();
        state.SetIterationTime(msSince(start) / 1000.0);
        e.wholeList();
        whole += msSince(start);
    }
    state.counters["whole_ms"] = whole / double(state.iterations());
    state.counters["rows"] = e.state().list().rowCount();
}

bool everyRowSelected(Explorer& e) {
    const int rows = e.state().list().rowCount();
    int next = 0;
    QItemSelection ranges = e.state().listSelection().selection();
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    for (const QItemSelectionRange& r : ranges) {
        if (r.top() > next) return false;
        next = std::max(next, r.bottom() + 1);
    }
    return rows > 0 && next >= rows;
}

void SelectAll(benchmark::State& state) {
    const int size = int(state.range(0));
    Explorer& e = explorerOn(size);
    Raw raw(catalogue(size));
    double program = 0, peer = 0, first = 0;
    long long selected = 0;
    int round = 0;
    for (auto _ : state) {
        double p = 0, r = 0;
        klvbench::InTurn(
            round,
            [&] {
                e.click(kOtherFolder);
                e.wholeList();
                QApplication::processEvents();
                const Clock::time_point start = Clock::now();
                e.click(kBigFolder);
                e.list->selectAll();
                runUntil([&] { return e.state().list().complete() && everyRowSelected(e); });
                const quint32 mask = e.commandMask();
                e.list->viewport()->repaint();
                p = msSince(start);
                if (!(mask & klv::commandmask::ItemsSelected)) qFatal("Select All selected no items");
                if (!everyRowSelected(e)) qFatal("Select All left rows out");
                selected = e.state().listSelection().selection().size();
            },
            [&] {
                const Clock::time_point start = Clock::now();
                benchmark::DoNotOptimize(raw.ids());
                r = msSince(start);
            });
        state.SetIterationTime(p / 1000.0);
        if (round++ == 0) first = p;
        program += p;
        peer += r;
    }
    const double n = double(state.iterations());
    state.counters["rows"] = e.state().list().rowCount();
    state.counters["ranges"] = double(selected);
    state.counters["first_ms"] = first;
    state.counters["raw_ms"] = peer / n;
    state.counters["ratio"] = program / peer;
}

void Turns(benchmark::State& state) {
    const int size = int(state.range(0));
    Explorer& e = explorerOn(size);
    TimedApplication* app = timedApp();
    for (auto _ : state) {
        e.click(kOtherFolder);
        e.wholeList();
        QApplication::processEvents();
        app->longest = 0;
        const Clock::time_point start = Clock::now();
        // The user's click, Ctrl+A and scrolling as events of the loop.
        QTimer::singleShot(0, [&] { e.state().NodeClick(kBigFolder); });
        QTimer::singleShot(1, [&] { e.list->selectAll(); });
        QTimer scroll;
        QObject::connect(&scroll, &QTimer::timeout, [&] { e.list->scrollToBottom(); });
        scroll.start(50);
        runUntil([&] { return msSince(start) > 5 && e.state().list().complete() && everyRowSelected(e); });
        scroll.stop();
        QApplication::processEvents();
        state.SetIterationTime(msSince(start) / 1000.0);
        state.counters["showing_longest_ms"] = app->longest;
        for (int column : {1, 2, 3, 4, 6, 0}) {
            app->longest = 0;
            bool clicked = false;
            QTimer::singleShot(0, [&] {
                e.state().ColumnClick(column);
                clicked = true;
            });
            runUntil([&] { return clicked && e.state().list().complete() && !e.state().list().sorting(); });
            QApplication::processEvents();
            const std::string name = "sort_" + klv::ItemListModel::Headers().at(column).toStdString() + "_ms";
            state.counters[name] = app->longest;
        }
    }
    state.counters["rows"] = e.state().list().rowCount();
}

void TreeFill(benchmark::State& state) {
    const dao::DatabasePtr db = [] {
        klv::ResetDbState();
        return klv::OpenKlvDatabase(catalogue(kSizes[0]));
    }();
    for (auto _ : state) {
        klv::CabinetTreeModel tree;
        QTreeView view;
        view.setModel(&tree);
        klv::AddCabinets(db, tree, true);
        benchmark::DoNotOptimize(tree.nodeCount());
    }
}

// Resident memory now, in MiB.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The child: the explorer's start-up on the catalogue, then the big folder whole and sorted. Prints
// the peak after start-up, the peak at the end, the resident memory the list's rows take and the rows.
int runChild(const QString& path) {
    Explorer e(path);
    const double startup = klvbench::PeakMiB();
    e.click(kOtherFolder);
    e.wholeList();
    const double before = residentMiB();
    e.click(kBigFolder);
    e.wholeList();
    const double held = residentMiB() - before;
    for (int column : {1, 2, 3, 4, 6, 0}) {
        e.state().ColumnClick(column);
        e.wholeList();
    }
    std::printf("%.1f %.1f %.2f %d\n", startup, klvbench::PeakMiB(), held, e.state().list().rowCount());
    std::fflush(stdout);
    return 0;
}

void Memory(benchmark::State& state) {
    const QString path = catalogue(int(state.range(0)));
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), path});
        const QList<QByteArray> out = child.waitForFinished(-1)
                                          ? child.readAllStandardOutput().trimmed().split(' ')
                                          : QList<QByteArray>();
        if (out.size() != 4) {
            state.SkipWithError("the child said nothing");
            return;
        }
        state.counters["startup_peak_MiB"] = out[0].toDouble();
        state.counters["explorer_peak_MiB"] = out[1].toDouble();
        state.counters["bytes_per_row"] = out[2].toDouble() * 1024.0 * 1024.0 / out[3].toDouble();
        state.counters["rows"] = out[3].toDouble();
    }
}

void registerAll() {
    for (int size : kSizes) {
        benchmark::RegisterBenchmark("NodeClick/first_screen", NodeClick, Step::FirstScreen)
            ->Arg(size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark("NodeClick/complete", NodeClick, Step::Complete)
            ->Arg(size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(6);
        benchmark::RegisterBenchmark("NodeClick/cold", NodeClickCold)
            ->Arg(size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        for (int column = 0; column < klv::ItemListModel::ColumnCount; ++column) {
            if (column == klv::ItemListModel::Blank) continue;
            const std::string name = "Sort/" + klv::ItemListModel::Headers().at(column).toStdString();
            benchmark::RegisterBenchmark(name.c_str(), Sort)
                ->Args({size, column})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
        benchmark::RegisterBenchmark("SelectAll", SelectAll)
            ->Arg(size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
        benchmark::RegisterBenchmark("Turns", Turns)
            ->Arg(size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark("Memory", Memory)
            ->Arg(size)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("TreeFill", TreeFill)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    klvbench::QuietOffscreenPlatform();
    if (qEnvironmentVariableIsEmpty("KLV_CONFIG_DIR"))
        qputenv("KLV_CONFIG_DIR", work().filePath(QStringLiteral("config")).toLocal8Bit());
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && qstrcmp(argv[1], "--make") == 0) {
        QApplication app(argc, argv);
        for (int size : kSizes) catalogue(size);
        return 0;
    }
    TimedApplication app(argc, argv);
    // The catalogues are made by a process of their own, so building them counts in no figure.
    klvbench::RunSelf({QStringLiteral("--make")}, "the catalogues could not be made");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    open.reset();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    return 0;
}
