// Comparing the selected items of a catalogue of 100,000 items with another catalogue of 100,000
// that differs in 1,000 places (400 records, 300 annotations, 300 documents), against raw SQLite
// reading both sides' item and annotation rows once, which any comparison has to do at least.
// First 10,000 items selected, then all 100,000, to see how the work grows with the selection.
// Three rounds each, the two sides taking turns at going first; in the first round each side
// reads both catalogue files cold.
#include <sqlite3.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/CompareCatalogues.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "bench/support/Peers.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

constexpr int kRecords = 400;
constexpr int kAnnotations = 300;
constexpr int kDocuments = 300;

using klvbench::SqliteOk;

sqlite3* openRaw(const QString& path, bool write) {
    sqlite3* raw = nullptr;
    SqliteOk(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                             write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr),
             raw, "open");
    dao::detail::registerSqlFunctions(raw);
    return raw;
}

void exec(sqlite3* raw, const QByteArray& sql) {
    SqliteOk(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), raw, sql.constData());
}

QList<int> ids(sqlite3* raw, const QByteArray& sql) {
    QList<int> out;
    sqlite3_stmt* st = nullptr;
    SqliteOk(sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr), raw, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) out << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return out;
}

struct Work {
    QString source;
    QString target;
    QList<qint32> tenThousand;  // the top folders of the first cabinet
    QList<qint32> all;          // every cabinet
};

void touch(const QString& path, const QByteArray& bytes, qint64 epoch) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    utimbuf times{time_t(epoch), time_t(epoch)};
    utime(QFile::encodeName(path).constData(), &times);
}

// The target: a copy of the source, then the differences inside the first 10,000 items.
void prepare(Work& w, const QString& dir) {
    const QString cached = klvbench::CachedCatalogue({});
    w.source = dir + QStringLiteral("/source.klv");
    w.target = dir + QStringLiteral("/target.klv");
    if (!klvbench::CopyCatalogue(cached, w.source)) qFatal("cannot copy the catalogue");

    sqlite3* src = openRaw(w.source, true);
    w.tenThousand = ids(src,
                        "select ObjectID from Object where ObjectType = 'Folder' and ObjectContainer = "
                        "'Cabinet 0\\' order by ObjectID");
    w.all = ids(src, "select ObjectID from Object where ObjectType = 'Cabinet' order by ObjectID");
    const QList<int> docs =
        ids(src,
            "select ObjectID from Object where substr(ObjectContainer, 1, 10) = 'Cabinet 0\\' and "
            "ObjectType = 'Electronic Files' and ObjectID = masterID order by ObjectID");
    if (docs.size() < kDocuments * 7 || w.tenThousand.size() != 10) qFatal("the catalogue has another shape");
    // Documents that exist on both sides, the target's an hour newer.
    QDir().mkpath(dir + QStringLiteral("/src"));
    QDir().mkpath(dir + QStringLiteral("/tgt"));
    exec(src, "BEGIN");
    for (int i = 0; i < kDocuments; ++i) {
        const QString name = QStringLiteral("/doc%1.txt").arg(i);
        touch(dir + QStringLiteral("/src") + name, "a document", 1700000000);
        touch(dir + QStringLiteral("/tgt") + name, "a document, changed", 1700003600);
        QString path = dir + QStringLiteral("/src") + name;
        exec(src, QStringLiteral("update Object set FilePath = '%1' where ObjectID = %2")
                      .arg(klv::MakeStoredPath(w.source, path, false))
                      .arg(docs.at(i * 7))
                      .toUtf8());
    }
    exec(src, "COMMIT");
    sqlite3_close_v2(src);

    if (!klvbench::CopyCatalogue(w.source, w.target)) qFatal("cannot copy the catalogue");
    sqlite3* tgt = openRaw(w.target, true);
    exec(tgt, "BEGIN");
    for (int i = 0; i < kDocuments; ++i) {
        QString path = dir + QStringLiteral("/tgt/doc%1.txt").arg(i);
        exec(tgt, QStringLiteral("update Object set FilePath = '%1' where ObjectID = %2")
                      .arg(klv::MakeStoredPath(w.target, path, false))
                      .arg(docs.at(i * 7))
                      .toUtf8());
    }
    const QList<int> items =
        ids(tgt,
            "select ObjectID from Object where substr(ObjectContainer, 1, 10) = 'Cabinet 0\\' and "
            "ObjectType = 'Memo' order by ObjectID");
    if (items.size() < kRecords * 3) qFatal("too few memos");
    for (int i = 0; i < kRecords; ++i)
        exec(tgt, QByteArray("update Object set Modified = datetime(Modified, '+1 day') where ObjectID = ") +
                      QByteArray::number(items.at(i * 3)));
    const QList<int> annos =
        ids(tgt,
            "select AnnoID from Annotation where ObjectID in (select ObjectID from Object where "
            "substr(ObjectContainer, 1, 10) = 'Cabinet 0\\') order by AnnoID");
    if (annos.size() < kAnnotations * 3) qFatal("too few annotations");
    for (int i = 0; i < kAnnotations; ++i)
        exec(tgt,
             QByteArray("update Annotation set AnnoModification = '2006-01-01 00:00:00' where AnnoID = ") +
                 QByteArray::number(annos.at(i * 3)));
    exec(tgt, "COMMIT");
    sqlite3_close_v2(tgt);
}

void evict(const Work& w) {
    klv::ReleaseConnection();
    klvbench::EvictFromPageCache(w.source);
    klvbench::EvictFromPageCache(w.target);
}

int ours(const Work& w, const QList<qint32>& selection, double& seconds) {
    QElapsedTimer t;
    t.start();
    klv::dbstate().CurrentDbPath = w.source;
    if (!klv::OpenKlvDatabase(w.source)) qFatal("the source does not open");
    const klv::SyncComparison c = klv::CompareWithCatalogue(w.target, selection, {});
    seconds = t.nsecsElapsed() / 1e9;
    if (!c.opened) qFatal("the target was not compared: %s", qPrintable(c.refusal));
    int differences = 0;
    for (const klv::SyncEntry& e : c.result.entries)
        for (const klv::DiffRow& row : e.rows) differences += row.direction != klv::SyncDirection::Equal;
    return differences;
}

// Every column of every item and annotation row of both sides, read once.
double peer(const Work& w) {
    QElapsedTimer t;
    t.start();
    qint64 bytes = 0;
    for (const QString& path : {w.source, w.target}) {
        sqlite3* raw = openRaw(path, false);
        for (const char* sql : {"select * from Object", "select * from Annotation"}) {
            sqlite3_stmt* st = nullptr;
            SqliteOk(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), raw, "prepare");
            const int columns = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < columns; ++c) bytes += sqlite3_column_bytes(st, c);
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(raw);
    }
    if (bytes == 0) qFatal("nothing was read");
    return t.nsecsElapsed() / 1e9;
}

double measure(const Work& w, const char* title, const QList<qint32>& selection) {
    std::printf("%s\n", title);
    double warmOurs = 0, warmPeer = 0;
    int differences = -1;
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0;
        // In the first round each side finds both files cold, not only the one that goes first.
        klvbench::InTurn(
            round,
            [&] {
                if (round == 0) evict(w);
                differences = ours(w, selection, o);
            },
            [&] {
                if (round == 0) evict(w);
                p = peer(w);
            });
        std::printf("  round %d%s: klv %.3f s, raw SQLite %.3f s, ratio %.2f\n", round + 1,
                    round == 0 ? " (cold)" : "", o, p, o / p);
        if (round > 0) {
            warmOurs += o / 2;
            warmPeer += p / 2;
        }
    }
    std::printf("  warm: klv %.3f s, raw SQLite %.3f s, ratio %.2f (target 3); %d rows with a direction\n",
                warmOurs, warmPeer, warmOurs / warmPeer, differences);
    return warmOurs;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    klv::ScriptedPrompt prompt;  // nothing is asked; a question would fail the run loudly
    klv::Prompt::install(&prompt);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/klv-sync-bench-XXXXXX"));
    Work w;
    prepare(w, dir.path());
    const double ten = measure(w, "10,000 of 100,000 items selected, 1,000 differences", w.tenThousand);
    const double all = measure(w, "100,000 of 100,000 items selected", w.all);
    std::printf("growth: 10 times the selection takes %.2f times as long\n", all / ten);
    std::printf("peak memory %.0f MiB\n", klvbench::PeakMiB());
    klvbench::PrintLoad("after");
    return 0;
}
