// The Properties dialog's load of one item (everything its pages show, read in one go) on
// catalogues of 10,000 and 1,000,000 items (see BigCatalogue.h): a note with an annotation, an
// electronic file with a reference, an internet link with an association. The time a larger
// catalogue adds is the figure: the target is the same load within 2x of its time at 10,000.
// The two sizes take turns; the first load after the file left the page cache and the
// connection closed ("cold") is printed apart from the median of the warm ones.
#include <sqlite3.h>

#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/properties/PropertiesItem.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/SqlFunctions.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {10000, 1000000};
constexpr int kRounds = 9;

struct Kind {
    const char* name;
    const char* pick;  // the raw query that picks an item of the kind
};
const Kind kKinds[] = {
    {"note",
     "select o.ObjectID from Object o join Annotation a on a.ObjectID = o.ObjectID "
     "where o.ObjectType = 'Memo' and o.Type = 'Notes' order by o.ObjectID desc limit 1"},
    {"file",
     "select o.ObjectID from Object o where o.ObjectType = 'Electronic Files' and exists (select 1 "
     "from Object r where r.MasterID = o.ObjectID and r.ObjectID <> o.ObjectID) order by o.ObjectID "
     "desc limit 1"},
    {"link",
     "select o.ObjectID from Object o join Associate a on a.PObjID = o.ObjectID "
     "where o.ObjectType = 'Internet Links' order by o.ObjectID desc limit 1"},
};

int pick(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    dao::detail::registerSqlFunctions(db);  // the columns' collation
    sqlite3_stmt* s = nullptr;
    int id = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        id = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    if (id == 0) qFatal("no item for %s in %s", sql, qPrintable(path));
    return id;
}

double loadMs(int id) {
    klv::PromptedMedia prompted;
    const Clock::time_point start = Clock::now();
    const klv::LoadResult r = klv::LoadPropertiesItem(id, prompted, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (r.outcome != klv::LoadOutcome::Loaded) qFatal("item %d did not load", id);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    struct Side {
        QString path;
        int ids[std::size(kKinds)] = {};
        double cold[std::size(kKinds)] = {};
        std::vector<double> warm[std::size(kKinds)];
    } sides[std::size(kSizes)];
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        klvbench::CatalogueShape shape;
        shape.items = kSizes[s];
        sides[s].path = klvbench::CachedCatalogue(shape);
        // A first connect adds what indexes an older file lacks: not the figure.
        klv::ResetDbState();
        klv::OpenKlvDatabase(sides[s].path);
        klv::ResetDbState();
        for (size_t k = 0; k < std::size(kKinds); ++k) sides[s].ids[k] = pick(sides[s].path, kKinds[k].pick);
    }
    auto round = [&](Side& side, bool cold) {
        klv::ResetDbState();
        if (cold) klvbench::EvictFromPageCache(side.path);
        if (!klv::OpenKlvDatabase(side.path)) qFatal("cannot open %s", qPrintable(side.path));
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            const double ms = loadMs(side.ids[k]);
            if (cold)
                side.cold[k] = ms;
            else
                side.warm[k].push_back(ms);
        }
    };
    for (int r = 0; r < kRounds; ++r) {
        klvbench::InTurn(
            r, [&] { round(sides[0], r == 0); }, [&] { round(sides[1], r == 0); });
    }
    klv::ResetDbState();
    std::printf("%-6s %22s %22s %8s\n", "item", "10,000 warm / cold", "1,000,000 warm / cold", "ratio");
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const double small = median(sides[0].warm[k]);
        const double large = median(sides[1].warm[k]);
        std::printf("%-6s %10.2f / %6.2f ms %10.2f / %6.2f ms %7.2fx\n", kKinds[k].name, small,
                    sides[0].cold[k], large, sides[1].cold[k], large / small);
    }
    klvbench::PrintLoad("after");
    return 0;
}
