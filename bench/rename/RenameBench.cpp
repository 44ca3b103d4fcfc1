// Renaming a cabinet with 100,000 items and 100 folders beneath, in a catalogue of 1,000,000 items
// (see BigCatalogue.h; the items of one cabinet lie in runs of 100 through the whole file): the
// program's rename (RenameObject: the row's name and the container path of every row beneath, in
// one transaction) against the same two statements in raw SQLite in one transaction, the range
// of the container index a careful SQLite user writes, once with SQLite's default page cache
// and once with one that holds every page the statement touches (the floor). The three take
// turns, each renaming the cabinet back and forth; the first round reads the file cold.
// Target: within 2 s.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/explorer/itemops/RenameObject.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/SqlFunctions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(db);  // the columns' collation
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) qFatal("raw: %s", sqlite3_errmsg(db));
}

int cabinetId(sqlite3* db, const char* name) {
    sqlite3_stmt* s = nullptr;
    check(db, sqlite3_prepare_v2(
                  db, "select ObjectID from Object where ObjectType = 'Cabinet' and ObjectName = ?1", -1, &s,
                  nullptr));
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    const int id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    return id;
}

// The raw rename: the cabinet's row and every container path below it.
void rawRename(sqlite3* db, int id, const QString& from, const QString& to, bool largeCache) {
    const QByteArray oldPath = (from + "\\").toUtf8();
    const QByteArray oldEnd = (from + "]").toUtf8();  // the first text after every path below
    const QByteArray newPath = (to + "\\").toUtf8();
    const QByteArray name = to.toUtf8();
    check(db, sqlite3_exec(db, largeCache ? "PRAGMA cache_size = -262144" : "PRAGMA cache_size = -2000",
                           nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt* s = nullptr;
    check(db,
          sqlite3_prepare_v2(db, "update Object set ObjectName = ?1 where ObjectID = ?2", -1, &s, nullptr));
    sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 2, id);
    check(db, sqlite3_step(s));
    sqlite3_finalize(s);
    check(db, sqlite3_prepare_v2(
                  db,
                  "update Object set ObjectContainer = ?1 || substr(ObjectContainer, length(?2) + 1) "
                  "where ObjectContainer >= ?2 and ObjectContainer < ?3",
                  -1, &s, nullptr));
    sqlite3_bind_text(s, 1, newPath.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, oldPath.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, oldEnd.constData(), -1, SQLITE_STATIC);
    check(db, sqlite3_step(s));
    if (sqlite3_changes(db) < 100000) qFatal("raw: only %d rows renamed", sqlite3_changes(db));
    sqlite3_finalize(s);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    klvbench::CatalogueShape shape;
    shape.items = 1000000;
    const QString path = work.filePath(QStringLiteral("rename.klv"));
    if (!klvbench::CopyCatalogue(klvbench::CachedCatalogue(shape), path)) qFatal("cannot copy the catalogue");
    // A first connect adds what indexes an older file lacks: not the figure.
    klv::ResetDbState();
    klv::OpenKlvDatabase(path);
    klv::ResetDbState();
    sqlite3* raw = openRaw(path);
    const int id = cabinetId(raw, "Cabinet 0");
    if (id == 0) qFatal("no cabinet to rename");
    QString name = QStringLiteral("Cabinet 0");
    // Each side renames the cabinet to the other name.
    auto flip = [&] {
        const QString to =
            name == QLatin1String("Cabinet 0") ? QStringLiteral("Renamed 0") : QStringLiteral("Cabinet 0");
        const QString from = name;
        name = to;
        return std::pair{from, to};
    };
    struct Side {
        const char* label;
        std::function<void(bool cold)> run;
        std::vector<double> warm{};
        double cold = 0;
    };
    std::vector<Side> sides;
    sides.push_back({"program", [&](bool cold) {
                         klv::ResetDbState();
                         if (cold) klvbench::EvictFromPageCache(path);
                         if (!klv::OpenKlvDatabase(path)) qFatal("cannot open the catalogue");
                         if (klv::RenameObject(id, flip().second) != 0) qFatal("the rename failed");
                         klv::ResetDbState();
                     }});
    sides.push_back({"raw, default cache", [&](bool cold) {
                         if (cold) klvbench::EvictFromPageCache(path);
                         const auto [from, to] = flip();
                         rawRename(raw, id, from, to, false);
                     }});
    sides.push_back({"raw, large cache", [&](bool cold) {
                         if (cold) klvbench::EvictFromPageCache(path);
                         const auto [from, to] = flip();
                         rawRename(raw, id, from, to, true);
                     }});
    for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + size_t(round)) % sides.size()];
            const Clock::time_point start = Clock::now();
            side.run(round == 0);
            const double ms = msSince(start);
            if (round == 0)
                side.cold = ms;
            else
                side.warm.push_back(ms);
        }
    }
    sqlite3_close_v2(raw);
    std::printf("rename of a cabinet with 100,000 items beneath (1,000,000 in the catalogue)\n");
    for (const Side& side : sides) {
        std::printf("  %-20s %7.0f ms warm (median of %zu), %7.0f ms cold, %5.2fx the program\n", side.label,
                    median(side.warm), side.warm.size(), side.cold,
                    median(side.warm) / median(sides[0].warm));
    }
    klvbench::PrintLoad("after");
    return 0;
}
