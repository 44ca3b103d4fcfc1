// The database layer against raw SQLite on the same file: adding item rows, the container query,
// and the container LIKE query (against the range a SQLite user writes for a prefix), each walking
// every field of the result.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <vector>

#include "app/database/DbSchema.h"
#include "bench/support/Measure.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetText.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

using namespace dao;

namespace {

// With 1,000 containers this gives exactly 100 rows in each, a figure the result checks below
// depend on.
constexpr int kRows = 100000;
constexpr int kContainers = 1000;
const QString kConnect = QStringLiteral(";pwd=Bench1");

// The program's own Object layout, lookup indexes included, so the figures are those users get.
TableDef objectTable(const QString& name) {
    TableDef t = klv::schema::ObjectTable();
    t.name = name;
    return t;
}

// Shared by all the benchmarks: the same file opened twice, once through the layer (db) and once
// by plain SQLite (raw), with the rows kept in memory so that making them is not timed.
struct Data {
    QTemporaryDir dir;
    QString path;
    DatabasePtr db;
    sqlite3* raw = nullptr;
    QStringList names;
    std::vector<std::vector<QVariant>> rows;  // kRows x 31
};

Data& data() {
    // Built on the first call and kept for the whole process; later calls return the same object.
    static Data* d = [] {
        auto* x = new Data;
        x->path = x->dir.filePath("bench.klv");
        x->db = DBEngine::CreateDatabase(x->path);
        // Object is filled once and only read by the queries. ObjectA takes the layer's inserts
        // and ObjectB the raw ones, so the two insert benchmarks write to separate tables of equal
        // layout.
        x->db->AppendTable(objectTable("Object"));
        x->db->AppendTable(objectTable("ObjectA"));
        x->db->AppendTable(objectTable("ObjectB"));
        x->db->NewPassword("", "Bench1");
        // The names follow the field order of the schema, and each row below lists its values in
        // that same order. A field added to or moved in the schema needs the same change in the
        // row, since the two are matched by index alone.
        for (const FieldDef& f : objectTable("x").fields) x->names << f.name;
        const QDateTime base(QDate(2004, 5, 6), QTime(7, 8, 9));
        x->rows.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            const QDateTime when = base.addSecs(i * 61);
            // Thirty-one values, of which the last is an invalid QVariant and stays null. That
            // leaves 30 valid fields a row, the factor in the expected sums. The container number
            // is i % 1000, so rows 12, 1012, 2012 and so on share F12.
            x->rows.push_back({i,
                               i,
                               QStringLiteral("Electronic Files"),
                               QStringLiteral("Document %1.doc").arg(i),
                               QStringLiteral("Cab\\F%1\\").arg(i % kContainers),
                               when,
                               QStringLiteral("alpha,beta"),
                               QStringLiteral("A short description of the document."),
                               QStringLiteral("admin"),
                               QStringLiteral("NULL"),
                               QStringLiteral("No"),
                               0,
                               QStringLiteral("No"),
                               QStringLiteral("No"),
                               QStringLiteral("No"),
                               QStringLiteral("No"),
                               when,
                               when,
                               QStringLiteral("/home/user/Documents/Letters/document-%1.doc").arg(i),
                               QStringLiteral("Word Document"),
                               QStringLiteral("No"),
                               QStringLiteral("DISK1"),
                               QStringLiteral("Office"),
                               QStringLiteral("Fixed"),
                               1,
                               false,
                               QString(""),
                               QString(""),
                               QString(""),
                               when.addDays(-30).addSecs(-i),
                               QVariant()});
        }
        // The rows the queries read, written once through the layer.
        x->db->BeginTrans(true);
        RecordsetPtr rs = x->db->OpenRecordset("Object");
        for (const auto& row : x->rows) {
            rs->AddNew();
            for (int c = 0; c < x->names.size(); ++c) {
                // The invalid value is skipped here, so its column is never set; the raw insert
                // binds a null in its place.
                if (row[c].isValid()) rs->SetField(x->names[c], row[c]);
            }
            rs->Update();
        }
        // Committed before the raw connection opens, so that connection finds the rows in place
        // and no write transaction in its way.
        x->db->CommitTrans();
        // The raw connection: the same file, with the file's collation (its indexes need it) and SQLite's own
        // LIKE.
        sqlite3_open_v2(QFile::encodeName(x->path).constData(), &x->raw, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite keeps collations per connection, not in the file, so this one must register JETCI
        // itself; without it, statements that need the column's collation fail.
        sqlite3_create_collation(x->raw, "JETCI", SQLITE_UTF8, nullptr,
                                 [](void*, int na, const void* a, int nb, const void* b) {
                                     // The comparison is the layer's own function. Another
                                     // ordering would disagree with the order in which the index
                                     // entries were stored, and lookups could miss rows.
                                     return jettext::compareUtf8(static_cast<const unsigned char*>(a), na,
                                                                 static_cast<const unsigned char*>(b), nb);
                                 });
        return x;
    }();
    return *d;
}

// Parameter numbers start at 1, so callers pass the column index plus one. Dates go in as text to
// the second; types without a branch of their own are bound as their string form.
void bindRaw(sqlite3_stmt* s, int i, const QVariant& v) {
    if (!v.isValid()) {
        sqlite3_bind_null(s, i);
    } else if (v.typeId() == QMetaType::Int) {
        sqlite3_bind_int(s, i, v.toInt());
    } else if (v.typeId() == QMetaType::Bool) {
        sqlite3_bind_int(s, i, v.toBool() ? 1 : 0);
    } else if (v.typeId() == QMetaType::QDateTime) {
        const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is gone before
        // the statement is stepped.
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
}

// Reads every column of the current row as the program would: text as QString, numbers as int.
long long readRawRow(sqlite3_stmt* s) {
    long long sum = 0;
    const int n = sqlite3_column_count(s);
    for (int c = 0; c < n; ++c) {
        QVariant v;
        switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                v = int(sqlite3_column_int64(s, c));
                break;
            case SQLITE_TEXT:
                v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                      sqlite3_column_bytes(s, c));
                break;
            // Nulls end up here and leave v invalid, so they do not count; a real or a blob would
            // be skipped likewise.
            default:
                break;
        }
        // The count of valid fields lets the benchmark check its result and also keeps the
        // compiler from dropping the reads.
        sum += v.isValid() ? 1 : 0;
    }
    return sum;
}

long long readLayerRow(const RecordsetPtr& rs, const QStringList& names) {
    long long sum = 0;
    // Looks up every field by name, as a user of the layer does, whereas the raw reader goes by
    // position; that cost is part of the comparison.
    for (const QString& n : names) sum += rs->Field(n).isValid() ? 1 : 0;
    return sum;
}

void clearTable(const char* table) {
    char* err = nullptr;
    // Runs outside any explicit transaction, so SQLite commits it at once and the write lock is
    // free again before the timed insert begins. The table name is joined into the text because
    // SQL cannot bind identifiers.
    sqlite3_exec(data().raw, (QByteArray("DELETE FROM ") + table).constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
}

// (a) 100,000 item rows in one transaction.
void BM_AddNewUpdate_Layer(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        // Emptying the table stays out of the figure, while the transaction, the opening of the
        // recordset and the commit are inside it.
        state.PauseTiming();
        clearTable("ObjectA");
        state.ResumeTiming();
        d.db->BeginTrans(true);
        RecordsetPtr rs = d.db->OpenRecordset("ObjectA");
        for (const auto& row : d.rows) {
            rs->AddNew();
            for (int c = 0; c < d.names.size(); ++c) {
                if (row[c].isValid()) rs->SetField(d.names[c], row[c]);
            }
            rs->Update();
        }
        d.db->CommitTrans();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_AddNewUpdate_Raw(benchmark::State& state) {
    Data& d = data();
    QStringList cols, marks;
    for (int c = 0; c < d.names.size(); ++c) {
        cols << d.names[c];
        // Numbered marks tie each parameter to its column: names[0] is ?1, names[30] is ?31.
        marks << QStringLiteral("?%1").arg(c + 1);
    }
    const QByteArray sql =
        QStringLiteral("INSERT INTO ObjectB (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        clearTable("ObjectB");
        state.ResumeTiming();
        sqlite3_exec(d.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        // Prepared within the timed part, once per iteration, as the layer also opens its
        // recordset there.
        sqlite3_prepare_v2(d.raw, sql.constData(), -1, &s, nullptr);
        for (const auto& row : d.rows) {
            for (int c = 0; c < d.names.size(); ++c) bindRaw(s, c + 1, row[c]);
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
            // A stepped statement must be reset before it can be bound again. The old bindings
            // survive the reset, but each row binds all columns anew, nulls included.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(d.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// (b) the container query for every one of the 1,000 containers, walking all fields.
void BM_ByContainer_Layer(benchmark::State& state) {
    Data& d = data();
    long long sum = 0;
    for (auto _ : state) {
        for (int c = 0; c < kContainers; ++c) {
            // The query is created afresh for each container, so its preparation is timed 1,000
            // times per iteration, while the raw side prepares once before the loop.
            QueryDefPtr q = d.db->CreateQueryDef(
                "PARAMETERS [pContainer] string;select * from object where ObjectContainer = [pContainer]");
            q->SetParameter("pContainer", QStringLiteral("Cab\\F%1\\").arg(c));
            RecordsetPtr rs = q->OpenRecordset();
            const QStringList names = rs->FieldNames();
            while (!rs->IsEOF()) {
                sum += readLayerRow(rs, names);
                rs->MoveNext();
            }
        }
    }
    // The 1,000 containers together cover each row once: 100,000 rows of 30 valid fields make
    // 3,000,000 per iteration. A lower or higher sum means rows were missed or matched twice.
    if (sum != state.iterations() * kRows * 30LL) state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ByContainer_Raw(benchmark::State& state) {
    Data& d = data();
    long long sum = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(d.raw, "select * from object where ObjectContainer = ?1", -1, &s, nullptr);
    for (auto _ : state) {
        for (int c = 0; c < kContainers; ++c) {
            const QByteArray key = QStringLiteral("Cab\\F%1\\").arg(c).toUtf8();
            sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(s) == SQLITE_ROW) sum += readRawRow(s);
            // Ends the finished read and makes the statement ready for the next key.
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
    if (sum != state.iterations() * kRows * 30LL) state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// (c) the container LIKE query with a container prefix, walking all fields. SQLite's own LIKE cannot use
// an index of the column's collation, so a SQLite user writes the prefix as a range by hand; the peer
// does that. The two alternate which runs first; the first round (cold statements and pages) is
// reported apart.
long long likeThroughLayer(Data& d) {
    long long sum = 0;
    QueryDefPtr q = d.db->CreateQueryDef(
        "PARAMETERS [PObjName] string;select * from Object where ObjectContainer LIKE [PObjName]");
    // The asterisk is the layer's wildcard for any run of characters. The backslash before it
    // keeps F120 to F129 out, so only the 100 rows of F12 match.
    q->SetParameter("PObjName", QStringLiteral("Cab\\F12\\*"));
    RecordsetPtr rs = q->OpenRecordset();
    const QStringList names = rs->FieldNames();
    while (!rs->IsEOF()) {
        sum += readLayerRow(rs, names);
        rs->MoveNext();
    }
    return sum;
}

long long likeRaw(Data& d) {
    long long sum = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(d.raw, "select * from Object where ObjectContainer >= ?1 and ObjectContainer < ?2", -1,
                       &s, nullptr);
    // Literals outlive the statement, so SQLITE_STATIC spares the copy.
    sqlite3_bind_text(s, 1, "Cab\\F12\\", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, "Cab\\F12]", -1, SQLITE_STATIC);  // the prefix with its last character raised
    while (sqlite3_step(s) == SQLITE_ROW) sum += readRawRow(s);
    sqlite3_finalize(s);
    return sum;
}

void BM_ContainerLike(benchmark::State& state) {
    Data& d = data();
    double layer = 0, raw = 0, firstLayer = 0, firstRaw = 0;
    long long round = 0;
    for (auto _ : state) {
        double tl = 0, tr = 0;
        auto timeLayer = [&] {
            const auto start = std::chrono::steady_clock::now();
            // 100 rows of 30 valid fields, 3,000 in all; the raw range must reach the same sum,
            // which shows that both forms select equally many rows.
            if (likeThroughLayer(d) != 100 * 30LL) state.SkipWithError("wrong result");
            tl = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        };
        auto timeRaw = [&] {
            const auto start = std::chrono::steady_clock::now();
            if (likeRaw(d) != 100 * 30LL) state.SkipWithError("wrong result");
            tr = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        };
        klvbench::InTurn(int(round), timeLayer, timeRaw);
        if (round == 0) {
            firstLayer = tl;
            firstRaw = tr;
        } else {
            layer += tl;
            raw += tr;
        }
        // With manual timing the library reports only what is passed here, in seconds: the layer's
        // time alone. The raw time appears just in the counters.
        state.SetIterationTime(tl / 1e6);
        ++round;
    }
    // The first round is left out of the sums, so 2,001 iterations are averaged over 2,000. The
    // lower bound of 1 avoids a division by zero when there is a single round.
    const double warm = double(std::max<long long>(1, round - 1));
    state.counters["layer_us"] = layer / warm;
    state.counters["raw_us"] = raw / warm;
    // Above 1 the layer is slower than raw SQLite.
    state.counters["ratio"] = layer / raw;
    state.counters["first_layer_us"] = firstLayer;
    state.counters["first_raw_us"] = firstRaw;
}

BENCHMARK(BM_AddNewUpdate_Layer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddNewUpdate_Raw)->Unit(benchmark::kMillisecond)->Iterations(3);
// No iteration count is fixed for the container queries, so the library picks one; the expected
// sums therefore scale with state.iterations().
BENCHMARK(BM_ByContainer_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByContainer_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerLike)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2001);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the file and its rows before any benchmark starts; otherwise the first one to run
    // would do it.
    data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    // Comes after the benchmarks have finalized their statements, since sqlite3_close refuses a
    // connection that still has open ones.
    sqlite3_close(data().raw);
    return 0;
}
