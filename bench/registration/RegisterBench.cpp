// Registering a folder tree of 10,000 files in 100 folders into a catalogue of 100,000 items:
// collecting (a walk that leaves out files registered already) and storing the rows, against what
// a user would do instead: a find-style walk of the tree (one stat per file) and the same rows
// inserted with raw SQLite in one transaction. Target: within 3 times. Each side runs on the
// catalogue as an older version left it (no text index) and on the same catalogue carrying the
// quick search's text index, as after a first search: what keeping the index costs the writes
// (target: within 1.15 times), for the program and for raw SQLite alike. The four take turns,
// each round starting with another. The first four rounds are cold (the catalogue and the tree's
// files dropped from the page cache before each side), so that each side goes first in one of them
// and none alone pays the first walk of the tree and what the process does once; a side's cold
// figure is the median of its four. The warm rounds follow. Peak memory is printed at the end.
// `register_bench temporaries`: what SQLite holds at its peak, and the process's own peak (resident
// memory above what it held before), on a catalogue of 1,000,000 items, while registration reads
// the stored paths of a folder that holds 400,000 of them (a DISTINCT, made in a temporary table)
// and while a cabinet of 100,000 items is renamed (one statement changes every row below it, its
// statement journal as large), as the program opens catalogues and with temp_store=MEMORY on the
// same connection.
#include <fts.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/itemops/RenameObject.h"
#include "app/registration/KnownStoredPaths.h"
#include "app/registration/clsRegister.h"
#include "app/search/SearchIndex.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/volumes/FakeVolumeTable.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kWarmRounds = 5;

struct Setup {
    QTemporaryDir dir;
    QString plain;    // the cached 100,000-item catalogue, never changed
    QString indexed;  // the same with the text index built
    QString tree;
    klv::FakeVolumeTable volumes;
};

Setup& setup() {
    static Setup* s = [] {
        auto* x = new Setup;
        qputenv("KLV_CONFIG_DIR", x->dir.filePath("config").toLocal8Bit());
        klvbench::CatalogueShape shape;
        x->plain = klvbench::CachedCatalogue(shape);
        x->indexed = x->dir.filePath("indexed.klv");
        klvbench::CopyCatalogue(x->plain, x->indexed);
        klv::SearchIndexKeeper::instance().keep(klv::OpenKlvDatabase(x->indexed));
        klv::SearchIndexKeeper::instance().finish();
        klv::SearchIndexKeeper::instance().release();
        klv::ResetDbState();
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

// The tree's files dropped from the page cache, as after a restart (what the kernel keeps of its
// folders stays).
void evictTree() {
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = setup().tree + QStringLiteral("/folder %1").arg(f);
        for (int i = 0; i < kFilesPerFolder; ++i)
            klvbench::EvictFromPageCache(folder + QStringLiteral("/document %1.txt").arg(i));
    }
}

QString freshCopy(const QString& from, const char* name) {
    const QString to = setup().dir.filePath(QLatin1String(name));
    QFile::remove(to);
    klvbench::CopyCatalogue(from, to);
    klvbench::EvictFromPageCache(to);
    return to;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

int added = 0;

double throughProgram(const QString& catalogue) {
    const QString path = freshCopy(catalogue, "program.klv");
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

double raw(const QString& catalogue) {
    const QString path = freshCopy(catalogue, "raw.klv");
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

// What SQLite held at its peak while fn ran, and the process's resident peak, each above what it
// held before, in MiB.
struct Peaks {
    double sqlite = 0;
    double process = 0;
};

Peaks peaksOf(const std::function<void()>& fn) {
    sqlite3_int64 now = 0, peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 1);
    const sqlite3_int64 before = now;
    const double resident = klvbench::ResidentMiB();
    if (!klvbench::ResetPeakMiB()) qFatal("the process's peak cannot be started afresh");
    fn();
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0);
    return Peaks{double(peak - before) / (1 << 20), klvbench::PeakMiB() - resident};
}

void temporaries() {
    klvbench::CatalogueShape shape;
    shape.items = 1000000;
    const QString big = klvbench::CachedCatalogue(shape);
    std::printf(
        "The largest temporaries on a catalogue of %d items (what SQLite held at its peak; the process's "
        "resident peak), each above what was held before:\n",
        shape.items);
    for (const char* store : {"as the program opens it", "temp_store=MEMORY"}) {
        const QString path = freshCopy(big, "million.klv");
        klv::ResetDbState();
        klv::dbstate().CurrentDbPath = path;
        const dao::DatabasePtr db = klv::OpenKlvDatabase(path);
        if (!db) qFatal("cannot open the catalogue");
        if (std::strcmp(store, "temp_store=MEMORY") == 0)
            sqlite3_exec(db->connection()->db(), "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
        QElapsedTimer t;
        t.start();
        const Peaks known = peaksOf([&] {
            klv::KnownStoredPaths paths;
            paths.load(db, QStringLiteral("/home/user/Documents/Letters/"));
        });
        const double knownMs = msSince(t);
        qint32 cabinet = 0;
        klv::ReadComposed(db,
                          klv::ComposedQuery{QStringLiteral("select ObjectID from Object where ObjectName = "
                                                            "'Cabinet 3' and ObjectType = 'Cabinet'"),
                                             {}},
                          [&](const dao::RowValues& v) { cabinet = v.Int(0); });
        t.restart();
        const Peaks rename = peaksOf([&] {
            if (klv::RenameContainerPath(cabinet, QStringLiteral("Cabinet three")).isEmpty())
                qFatal("the cabinet was not renamed");
        });
        const double renameMs = msSince(t);
        std::printf(
            "  %-24s a folder's 400,000 stored paths read: SQLite %.1f MiB, process %.1f MiB (%.0f ms); a "
            "cabinet of 100,000 items renamed: SQLite %.1f MiB, process %.1f MiB (%.0f ms)\n",
            store, known.sqlite, known.process, knownMs, rename.sqlite, rename.process, renameMs);
        klv::ResetDbState();
    }
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Side {
    const char* name;
    std::function<double()> run;
    std::vector<double> colds{};
    std::vector<double> warm{};
    double cold() const { return medianOf(colds); }
    double median() const { return medianOf(warm); }
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const bool temporariesAsked = QCoreApplication::arguments().contains(QStringLiteral("temporaries"));
    // What SQLite holds is counted only when asked for: the catalogue's connections turn the count off
    // for its lock, and the engine takes the setting before its first use.
    if (temporariesAsked) sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
    klvbench::PrintLoad("before");
    setup();
    if (temporariesAsked) {
        temporaries();
        klvbench::PrintLoad("after");
        return 0;
    }
    std::array<Side, 4> sides{
        Side{"program, no index", [] { return throughProgram(setup().plain); }},
        Side{"program, with the index", [] { return throughProgram(setup().indexed); }},
        Side{"raw SQLite, no index", [] { return raw(setup().plain); }},
        Side{"raw SQLite, with the index", [] { return raw(setup().indexed); }},
    };
    const int coldRounds = int(sides.size());
    std::printf(
        "Registering 10,000 files into a catalogue of 100,000 items, %d cold rounds then %d warm; program "
        "and "
        "raw SQLite, each without and with the index (in that order below; each round another goes first):\n",
        coldRounds, kWarmRounds);
    for (int round = 0; round < coldRounds + kWarmRounds; ++round) {
        const bool cold = round < coldRounds;
        std::printf("  round %d%s:", round, cold ? " (cold)" : "");
        for (size_t k = 0; k < sides.size(); ++k) {
            // Each round another side goes first, the order otherwise kept.
            Side& side = sides[(k + size_t(round)) % sides.size()];
            if (cold) evictTree();
            const double ms = side.run();
            (cold ? side.colds : side.warm).push_back(ms);
        }
        std::array<double, 4> ms{};
        for (size_t k = 0; k < sides.size(); ++k) {
            ms[k] = cold ? sides[k].colds.back() : sides[k].warm.back();
            std::printf(" %.0f", ms[k]);
        }
        std::printf(" ms; the index's cost %.2fx, raw %.2fx\n", ms[1] / ms[0], ms[3] / ms[2]);
    }
    std::printf("  (%d files)\n", added);
    for (const Side& side : sides)
        std::printf("  %-28s cold %8.0f ms (median of %zu)   warm %8.0f ms (median of %zu)\n", side.name,
                    side.cold(), side.colds.size(), side.median(), side.warm.size());
    const auto ratio = [&](int a, int b) {
        std::printf("%.2fx (cold %.2fx)", sides[a].median() / sides[b].median(),
                    sides[a].cold() / sides[b].cold());
    };
    std::printf("  the index's cost: program ");
    ratio(1, 0);
    std::printf(", raw SQLite ");
    ratio(3, 2);
    std::printf("\n  the program against raw SQLite: no index ");
    ratio(0, 2);
    std::printf(", with the index ");
    ratio(1, 3);
    std::printf("\n");
    klvbench::PrintLoad("after");
    std::printf("Peak memory (resident): %.1f MiB\n", klvbench::PeakMiB());
    return 0;
}
