// The explorer on a catalogue of 100,000 items in 1,000 folders, one folder holding 20,000
// items: filling the tree; showing the big folder in the list (rows read, model filled, view
// laid out and painted, offscreen); and the raw SQLite query of the same rows for comparison.
// Targets: the list within 3 times the raw query, the tree under a tenth of the list. The peak
// memory of the run is printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDateTime>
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
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"

namespace {

constexpr int kItems = 100000;
constexpr int kBigFolderItems = 20000;
constexpr int kCabinets = 10;
constexpr int kTopFolders = 10;  // per cabinet
constexpr int kSubFolders = 9;   // per top folder: 10 x (10 + 90) = 1,000 folders
const QString kBigFolder = QStringLiteral("Cabinet 0\\Top 0\\Sub 0\\");
const char* const kExtensions[] = {".doc", ".pdf", ".txt", ".xls", ".jpg", ".png", ".html", ".zip",
                                   ".odt", ".csv", ".mp3", ".ppt", ".rtf", ".xml", ".gif",  ".tar"};

struct Catalogue {
    QTemporaryDir dir;
    QString path;
    dao::DatabasePtr db;
};

void insertAll(sqlite3* raw) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, "
                       "RegisteredOn, Description, Status, Published, Modified, FilePath, Type, ObjDate1, "
                       "ObjDate2) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                       -1, &insert, nullptr);
    int id = 0;
    const QDateTime base(QDate(2004, 5, 6), QTime(7, 8, 0));
    auto text = [&](int column, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(insert, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    auto row = [&](int master, const QString& objectType, const QString& name, const QString& container,
                   const QString& type, const QString& filePath, const QString& description, int status) {
        ++id;
        const QDateTime when = base.addSecs(id * 3607);
        const QString date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, master ? master : id);
        text(3, objectType);
        text(4, name);
        if (!container.isEmpty()) text(5, container);
        text(6, date);
        text(7, description);
        sqlite3_bind_int(insert, 8, status);
        text(9, id % 7 == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
        text(10, date);
        if (!filePath.isEmpty()) text(11, filePath);
        text(12, type);
        text(13, date);
        text(14, base.addDays(id % 400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        sqlite3_step(insert);
        return id;
    };
    QStringList leaves;
    for (int c = 0; c < kCabinets; ++c) {
        const QString cabinet = QStringLiteral("Cabinet %1").arg(c);
        row(0, "Cabinet", cabinet, QString(), "Cabinet", QString(), "A cabinet", 0);
        for (int t = 0; t < kTopFolders; ++t) {
            const QString top = QStringLiteral("Top %1").arg(t);
            row(0, "Folder", top, cabinet + "\\", "Folder", QString(), "A folder", 0);
            leaves << cabinet + "\\" + top + "\\";
            for (int s = 0; s < kSubFolders; ++s) {
                const QString sub = QStringLiteral("Sub %1").arg(s);
                row(0, "Folder", sub, cabinet + "\\" + top + "\\", "Folder", QString(), "A folder", 0);
                leaves << cabinet + "\\" + top + "\\" + sub + "\\";
            }
        }
    }
    leaves.removeAll(kBigFolder);
    const QString note = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Minutes of the meeting about the {\\b "
        "archive}, "
        "with a second line\\par and a third paragraph that runs on past the preview's length of one "
        "hundred and twenty-eight characters.\\par}");
    int masterOfReference = 0;
    for (int i = 0; i < kItems; ++i) {
        const QString container = i < kBigFolderItems ? kBigFolder : leaves.at(i % leaves.size());
        const QString name =
            QStringLiteral("Item %1 of the catalogue").arg((i * 7919) % kItems, 6, 10, QChar('0'));
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4: {
                const char* ext = kExtensions[i % std::size(kExtensions)];
                const int id2 = row(0, "Electronic Files", name, container, "Document",
                                    QStringLiteral("/home/user/Documents/Letters/file-%1%2").arg(i).arg(ext),
                                    "A short description of the document.", (i % 13 == 0) ? 4 : 0);
                if (i % 5 == 0) masterOfReference = id2;
                break;
            }
            case 5:
                row(masterOfReference, "Electronic Files", name, container, "Document", QString(), QString(),
                    0);
                break;
            case 6:
                row(0, "Memo", name, container, "Notes", "Drawer 2", note, 0);
                break;
            case 7:
                row(0, "Memo", name, container, i % 20 == 7 ? "Reminder" : "ToDo", "Active",
                    "Call about the renewal", 16);
                break;
            default:
                row(0, "Internet Links", name, container, "Internet Links",
                    QStringLiteral("https://example.org/page/%1").arg(i), "A page", 0);
                break;
        }
    }
    sqlite3_finalize(insert);
    // Associations: one item in fifty.
    sqlite3_stmt* assoc = nullptr;
    sqlite3_prepare_v2(raw, "insert into Associate (PObjID, AObjID, AType) values (?1, ?2, 'None')", -1,
                       &assoc, nullptr);
    for (int a = 1200; a < id; a += 50) {
        sqlite3_reset(assoc);
        sqlite3_bind_int(assoc, 1, a);
        sqlite3_bind_int(assoc, 2, a + 1);
        sqlite3_step(assoc);
    }
    sqlite3_finalize(assoc);
}

Catalogue& catalogue() {
    static Catalogue* c = [] {
        auto* x = new Catalogue;
        qputenv("KLV_CONFIG_DIR", x->dir.filePath("config").toLocal8Bit());
        x->path = x->dir.filePath("bench.klv");
        klv::dbclass().createDB(x->path);
        x->db = klv::OpenKlvDatabase(x->path);
        if (!x->db->HasTable("Associate")) x->db->AppendTable(klv::schema::AssociateTable());
        x->db->BeginTrans();
        insertAll(x->db->connection()->db());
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
