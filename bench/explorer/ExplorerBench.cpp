// The explorer on a catalogue of 100,000 items in 1,000 folders, one folder holding 20,000
// items: filling the tree; showing the big folder in the list (rows read, model filled, view
// laid out and painted, offscreen); and the raw SQLite query of the same rows for comparison.
// Targets: the list within 3 times the raw query, the tree under a tenth of the list. The peak
// memory of the run is printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <string>
#include <vector>

#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ui/Form1.h"
#include "bench/support/BigCatalogue.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"

namespace {

constexpr int kItems = 100000;
constexpr int kBigFolderItems = 20000;
const QString kBigFolder = klvbench::BigFolder();

struct Catalogue {
    QTemporaryDir dir;
    QString path;
    dao::DatabasePtr db;
};

Catalogue& catalogue() {
    static Catalogue* c = [] {
        auto* x = new Catalogue;
        qputenv("KLV_CONFIG_DIR", x->dir.filePath("config").toLocal8Bit());
        x->path = x->dir.filePath("bench.klv");
        klv::dbclass().createDB(x->path);
        x->db = klv::OpenKlvDatabase(x->path);
        if (!x->db->HasTable("Associate")) x->db->AppendTable(klv::schema::AssociateTable());
        x->db->BeginTrans();
        klvbench::CatalogueShape shape;
        shape.items = kItems;
        shape.bigFolderItems = kBigFolderItems;
        klvbench::InsertCatalogueRows(x->db->connection()->db(), shape);
        x->db->CommitTrans();
        return x;
    }();
    return *c;
}

void BM_TreeFill(benchmark::State& state) {
    Catalogue& c = catalogue();
    for (auto _ : state) {
        klv::CabinetTreeModel tree;
        QTreeView view;
        view.setModel(&tree);
        klv::AddCabinets(c.db, tree, true);
        benchmark::DoNotOptimize(tree.nodeCount());
    }
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);

void BM_ListBigFolder(benchmark::State& state) {
    catalogue();
    klv::Form1 form;
    form.resize(1200, 800);
    form.show();
    QCoreApplication::processEvents();
    QTreeView* list = form.findChild<QTreeView*>(QStringLiteral("List1"));
    klv::ExplorerState& explorer = form.state();
    explorer.InitDisplay();
    explorer.ShowFolder(kBigFolder);
    for (auto _ : state) {
        explorer.Node_refresh();
        list->viewport()->repaint();
        benchmark::DoNotOptimize(list->model()->rowCount());
    }
    state.counters["rows"] = list->model()->rowCount();
}
BENCHMARK(BM_ListBigFolder)->Unit(benchmark::kMillisecond);

// The same item rows, joined with their masters, read straight from SQLite.
void BM_RawQuery(benchmark::State& state) {
    sqlite3* raw = catalogue().db->connection()->db();
    const QByteArray folder = kBigFolder.toUtf8();
    struct Row {
        int id, master, status;
        std::string type, name, kind, masterName, path, description, restored, published, registered,
            modified, date1, date2;
    };
    long long rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(
            raw,
            "select o.ObjectID, o.MasterID, o.ObjectType, o.ObjectName, o.Type, m.ObjectName, "
            "m.FilePath, m.Description, m.Status, m.Restored, m.Published, m.RegisteredOn, "
            "m.Modified, m.ObjDate1, m.ObjDate2 from Object as o inner join Object as m on "
            "m.ObjectID = o.MasterID where o.ObjectContainer = ?1 and o.ObjectType <> 'Folder' "
            "order by o.ObjectName ASC",
            -1, &q, nullptr);
        sqlite3_bind_text(q, 1, folder.constData(), int(folder.size()), SQLITE_STATIC);
        std::vector<Row> out;
        auto s = [&](int c) {
            const unsigned char* t = sqlite3_column_text(q, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(q) == SQLITE_ROW) {
            out.push_back(Row{sqlite3_column_int(q, 0), sqlite3_column_int(q, 1), sqlite3_column_int(q, 8),
                              s(2), s(3), s(4), s(5), s(6), s(7), s(9), s(10), s(11), s(12), s(13), s(14)});
        }
        sqlite3_finalize(q);
        rows = static_cast<long long>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawQuery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Peak memory (resident): %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
