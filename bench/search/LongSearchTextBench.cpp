// A pasted page of text as a search text: 1,000 to 40,000 words OR'ed, one of them standing in one
// item's name, keywords set on one item in three, over a catalogue of 2,000 items (BigCatalogue.h):
//   LongText/quick-scan/N     the quick search by name reading every row (FindObjects, SearchPath::Scan),
//                             from the text to the masters found;
//   LongText/quick-index/N    the same through the built text index;
//   LongText/advanced/N       the advanced search's keywords row (BuildAdvancedQuery and its rows read);
// each against raw SQLite running the query a careful user writes for the same rows: the same words
// bound to one statement of LIKE terms OR'ed in groups of 64 (SQLite's expression depth), prepared,
// bound and read. Program and raw take turns going first, five rounds (KLV_LONGTEXT_ROUNDS sets
// another number, so that builds can take turns round by round). Each figure is the median of the
// rounds with their range (_lo, _hi); ratio is the median of the rounds' own ratios, the two sides
// on the same words in the same round. us_per_word is the program's median over the words: flat
// across N when a search costs what its words do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/search/AdvancedSearch.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "bench/search/KeywordCatalogue.h"
#include "bench/search/LongSearchTextBench.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 2000;

QString catalogue() { return klvbench::KeywordCatalogue("longtext", kItems); }

// count words that stand nowhere, the one that stands somewhere in the middle.
QStringList words(int count, const QString& found) {
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << (i == count / 2 ? found : QStringLiteral("nowhere%1").arg(i, 5, 10, QLatin1Char('0')));
    return out;
}

// The raw side: the words bound to "column like ?" terms, OR'ed in parenthesized groups of 64.
int runRaw(const QString& file, const char* column, const QStringList& ws) {
    QString sql = QStringLiteral("select ObjectID from Object where ");
    for (int i = 0; i < ws.size(); ++i) {
        if (i % 64 == 0)
            sql += i == 0 ? QStringLiteral("(") : QStringLiteral(") or (");
        else
            sql += QStringLiteral(" or ");
        // Plain marks: SQLite looks each numbered one up in a list of all while it compiles.
        sql += QStringLiteral("%1 like ?").arg(QLatin1String(column));
    }
    sql += u')';
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
        qFatal("raw: %s", sqlite3_errmsg(db));
    for (int i = 0; i < ws.size(); ++i) {
        const QByteArray v = (u'%' + ws[i] + u'%').toUtf8();
        sqlite3_bind_text(s, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++rows;
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return rows;
}

enum class Side { QuickScan, QuickIndex, Advanced };

void LongText(benchmark::State& state, Side side) {
    const int count = int(state.range(0));
    const QString file = catalogue();
    klv::ResetDbState();
    const dao::DatabasePtr db = klv::OpenKlvDatabase(file);
    if (!db) qFatal("no catalogue open");
    if (side == Side::QuickIndex) {
        klv::SearchIndexKeeper::instance().keep(db);
        klv::SearchIndexKeeper::instance().finish();
    }
    // A name that stands in one item, a keyword in every third.
    const QStringList ws =
        words(count, side == Side::Advanced ? QStringLiteral("bill") : QStringLiteral("0001234"));
    const QString text = ws.join(u' ');
    std::vector<double> programMs, rawMs, ratios;
    int rows = 0, rawRows = 0, round = 0;
    for (auto _ : state) {
        double p = 0, r = 0;
        klvbench::InTurn(
            round++,
            [&] {
                const Clock::time_point start = Clock::now();
                if (side == Side::Advanced) {
                    klv::AdvancedCriteria c;
                    c.keywords = text;
                    int n = 0;
                    klv::ReadComposed(db, klv::BuildAdvancedQuery(c).query,
                                      [&](const dao::RowValues&) { ++n; });
                    rows = n;
                } else {
                    rows = int(klv::FindObjects(
                                   db,
                                   klv::TextSearch{klv::SearchField::Name, text,
                                                   QString::fromLatin1(klv::kAllTypes), QString()},
                                   side == Side::QuickScan ? klv::SearchPath::Scan : klv::SearchPath::Indexed)
                                   .size());
                }
                p = klvbench::MsSince(start);
            },
            [&] {
                const Clock::time_point start = Clock::now();
                rawRows = runRaw(file, side == Side::Advanced ? "Keywords" : "ObjectName", ws);
                r = klvbench::MsSince(start);
            });
        programMs.push_back(p);
        rawMs.push_back(r);
        ratios.push_back(r > 0 ? p / r : 0);
        state.SetIterationTime(p / 1000.0);
    }
    klv::SearchIndexKeeper::instance().release();
    klv::ResetDbState();
    ReportSpread(state, "program_ms", programMs);
    ReportSpread(state, "raw_ms", rawMs);
    ReportSpread(state, "ratio", ratios);
    state.counters["us_per_word"] = SpreadOf(programMs).median * 1000.0 / count;
    state.counters["rows"] = rows;
    state.counters["raw_rows"] = rawRows;
}

}  // namespace

void MakeLongSearchTextCatalogue() { catalogue(); }

void RegisterLongSearchTextBenchmarks() {
    bool set = false;
    const int rounds = qEnvironmentVariableIntValue("KLV_LONGTEXT_ROUNDS", &set);
    const struct {
        const char* name;
        Side side;
    } sides[] = {
        {"quick-scan", Side::QuickScan}, {"quick-index", Side::QuickIndex}, {"advanced", Side::Advanced}};
    for (const auto& s : sides) {
        const std::string name = std::string("LongText/") + s.name;
        benchmark::RegisterBenchmark(name.c_str(), LongText, s.side)
            ->Arg(1000)
            ->Arg(8000)
            ->Arg(40000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(set && rounds > 0 ? rounds : 5);
    }
}
