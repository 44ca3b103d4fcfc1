// Registering a folder tree of 10,000 files in 100 folders into a catalogue of 100,000 items:
// collecting (a walk that leaves out files registered already) and storing the rows, against what
// a user would do instead: a find-style walk of the tree (one stat per file) and the same rows
// inserted with raw SQLite in one transaction. Target: within 3 times. The two sides take turns;
// the first round runs with the catalogue cold, the others warm. Peak memory is printed at the end.
// KLV_BENCH_TEXT_INDEX=1 runs it on a catalogue that carries the quick search's text index.
#include <benchmark/benchmark.h>
#include <fts.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/registration/clsRegister.h"
#include "app/search/SearchIndex.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/Connection.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/volumes/FakeVolumeTable.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

struct Setup {
    QTemporaryDir dir;
    QString catalogue;  // the cached 100,000-item catalogue, never changed
    QString tree;
    klv::FakeVolumeTable volumes;
};

Setup& setup() {
    static Setup* s = [] {
        auto* x = new Setup;
        qputenv("KLV_CONFIG_DIR", x->dir.filePath("config").toLocal8Bit());
        klvbench::CatalogueShape shape;
        x->catalogue = klvbench::CachedCatalogue(shape);
        // KLV_BENCH_TEXT_INDEX=1: the catalogue carries the quick search's text index, as after a
        // first search, so that the figures show what keeping it costs the writes.
        if (qEnvironmentVariableIntValue("KLV_BENCH_TEXT_INDEX") != 0) {
            const QString indexed = x->dir.filePath("indexed.klv");
            klvbench::CopyCatalogue(x->catalogue, indexed);
            klv::SearchIndexKeeper::instance().keep(klv::OpenKlvDatabase(indexed));
            klv::SearchIndexKeeper::instance().finish();
            klv::SearchIndexKeeper::instance().release();
            klv::ResetDbState();
            x->catalogue = indexed;
            std::printf("with the text index\n");
        }
        x->tree = x->dir.filePath("medium/tree");
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = x->tree + QStringLiteral("/folder %1").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/document %1.txt").arg(i));
                file.open(QIODevice::WriteOnly);
                file.write("some text");
            }
        }
        // The tree lies on a medium of its own, so its label file goes there.
        x->volumes.add(x->dir.filePath("medium"), klv::DriveType::Fixed);
        klv::volumes::install(&x->volumes);
        return x;
    }();
    return *s;
}

QString freshCopy(const char* name) {
    const QString to = setup().dir.filePath(QLatin1String(name));
    QFile::remove(to);
    klvbench::CopyCatalogue(setup().catalogue, to);
    klvbench::EvictFromPageCache(to);
    return to;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double throughProgram(int& added) {
    const QString path = freshCopy("program.klv");
    klv::ResetDbState();
    klv::dbstate().CurrentDbPath = path;
    QElapsedTimer t;
    t.start();
    klv::clsRegister reg;
    reg.InitRegister();
    reg.AddFilesInFolder(setup().tree, true);
    klv::RegisterRequest r;
    r.dblocation = klvbench::BigFolder();
    r.VolName = QStringLiteral("BENCH");
    r.VolLabel = QStringLiteral("Bench shelf");
    const klv::RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    const double ms = msSince(t);
    if (!out.error.isEmpty()) qFatal("register: %s", qPrintable(out.error));
    added = int(out.added.size());
    klv::ResetDbState();
    return ms;
}

double raw() {
    const QString path = freshCopy("raw.klv");
    QElapsedTimer t;
    t.start();
    struct File {
        QByteArray name, path, modified;
    };
    QList<File> files;
    const QByteArray root = QFile::encodeName(setup().tree);
    char* roots[] = {const_cast<char*>(root.constData()), nullptr};
    FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    while (FTSENT* e = fts_read(walk)) {
        if (e->fts_info != FTS_F) continue;
        files.append(File{QByteArray(e->fts_name), QByteArray(e->fts_path),
                          QDateTime::fromSecsSinceEpoch(e->fts_statp->st_mtime)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              .toUtf8()});
    }
    fts_close(walk);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(db);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* max = nullptr;
    sqlite3_prepare_v2(db, "select max(ObjectID) from Object", -1, &max, nullptr);
    sqlite3_step(max);
    int id = sqlite3_column_int(max, 0);
    sqlite3_finalize(max);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into Object (ObjectID, MasterID, ObjectName, FilePath, RegisteredOn, Modified, "
        "LastAccessed, ObjDate1, ObjectContainer, ObjectType, Type, VolName, Label, Status, "
        "Migrated, Archived, Restored, Published, Favourite, VersionNo) values (?1, ?1, ?2, ?3, "
        "?4, ?4, ?4, ?4, ?5, 'Electronic Files', 'Text', 'BENCH', 'Bench shelf', 1, 'No', 'No', "
        "'No', 'No', 'No', 1)",
        -1, &s, nullptr);
    const QByteArray folder = klvbench::BigFolder().toUtf8();
    for (const File& f : files) {
        sqlite3_bind_int(s, 1, ++id);
        sqlite3_bind_text(s, 2, f.name.constData(), int(f.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 3, f.path.constData(), int(f.path.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 4, f.modified.constData(), int(f.modified.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 5, folder.constData(), int(folder.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return msSince(t);
}

void RegisterTree(benchmark::State& state) {
    setup();
    static int round = 0;
    double program = 0, rawMs = 0, firstProgram = 0, firstRaw = 0;
    int added = 0;
    for (auto _ : state) {
        double p = 0, r = 0;
        klvbench::InTurn(
            round, [&] { p = throughProgram(added); }, [&] { r = raw(); });
        if (round == 0) {
            firstProgram = p;
            firstRaw = r;
        }
        ++round;
        state.SetIterationTime(p / 1000.0);
        program += p;
        rawMs += r;
    }
    const double n = double(state.iterations());
    state.counters["files"] = added;
    state.counters["program_ms"] = program / n;
    state.counters["raw_ms"] = rawMs / n;
    state.counters["ratio"] = program / rawMs;
    state.counters["cold_program_ms"] = firstProgram;
    state.counters["cold_raw_ms"] = firstRaw;
}
BENCHMARK(RegisterTree)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    std::printf("Peak memory (resident): %.1f MiB\n", klvbench::PeakMiB());
    return 0;
}
