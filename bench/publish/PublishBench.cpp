// Publishing 1,000 documents with their rows into a new catalogue, against what a user would do by
// hand: `cp -p` of the files beside a new file, then the rows inserted there by raw SQLite in one
// transaction; ours flushes every copy to the medium before a row names it, so the peer is also timed
// followed by `sync -f`, which does as much for its copies. Then restoring 1,000 archived versions
// over their documents, against `cp -p` of the version files back into place, and the same flushed.
// The documents are 256 KiB each (256 MiB in all), so a round stays short on a shared machine. Three
// rounds each, the sides taking turns at going first; the first round reads its sources cold, and
// what an earlier turn left unflushed is flushed before each turn, untimed.
#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/archive/publish/Publish.h"
#include "app/archive/restore/RestoreVersion.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/storage/paths/StoredPaths.h"
#include "bench/support/Measure.h"
#include "bench/support/Peers.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

constexpr int kFiles = 1000;
constexpr qint64 kFileSize = 256 << 10;

QString fileName(int i) { return QStringLiteral("d%1/f%2.doc").arg(i / 100).arg(i, 4, 10, QLatin1Char('0')); }

struct Work {
    QString db;
    QString src;
    QString source(int i) const { return src + QLatin1Char('/') + fileName(i); }
};

void makeSources(const Work& w) {
    QRandomGenerator rng(7);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray data(kFileSize, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(data.data()), kFileSize / 4);
        const QString path = w.source(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != kFileSize)
            qFatal("cannot write %s", qPrintable(path));
    }
}

void resetRows(const Work& w) {
    const dao::DatabasePtr db = klv::OpenKlvDatabase(w.db);
    db->BeginTrans(true);
    db->Execute(QStringLiteral("delete from Object"));
    db->Execute(QStringLiteral("delete from Migration"));
    for (int i = 0; i < kFiles; ++i) {
        QString path = w.source(i);
        db->Execute(
            QStringLiteral("insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, "
                           "FilePath, Status, Archived, Migrated) values (%1, %1, 'f%1.doc', 'Electronic "
                           "Files', 'Cab\\', '%2', 1, 'No', 'No')")
                .arg(i + 1)
                .arg(klv::MakeStoredPath(w.db, path, false)));
    }
    db->CommitTrans();
}

void evict(const QString& root) {
    QStringList files;
    for (int i = 0; i < kFiles; ++i) files << root + QLatin1Char('/') + fileName(i);
    klvbench::EvictFromPageCache(files);
}

using klvbench::RunTool;
using klvbench::SqliteOk;

// The ids of a dialog's next piece of count items, from first on.
QList<qint32> idsFrom(int first, int count) {
    QList<qint32> ids;
    for (int id = first; id <= kFiles && id < first + count; ++id) ids << id;
    return ids;
}

// Where a run of ours spends its time: each lap goes to the step that ended it, with the processor
// time the run's thread spent in it (the rest it waited).
class Steps {
public:
    Steps() {
        lap_.start();
        processor_ = klvbench::ProcessorSeconds(RUSAGE_THREAD);
        queued_ = queuedSeconds();
    }
    static double queuedSeconds() {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readAll().split(' ').value(1).toDouble() / 1e9;
    }
    void ended(const char* step) {
        auto it = std::find_if(spent_.begin(), spent_.end(), [&](const Spent& s) { return s.step == step; });
        if (it == spent_.end()) it = spent_.insert(spent_.end(), {step, 0.0, 0.0, 0.0});
        it->wall += lap_.nsecsElapsed() / 1e9;
        const double processor = klvbench::ProcessorSeconds(RUSAGE_THREAD);
        it->processor += processor - processor_;
        processor_ = processor;
        const double q = queuedSeconds();
        it->queued += q - queued_;
        queued_ = q;
        lap_.restart();
    }
    void print() const {
        std::printf("    steps (processor):");
        for (const Spent& s : spent_)
            std::printf(" %s %.2f s (%.2f s, q %.2f);", s.step, s.wall, s.processor, s.queued);
        std::printf("\n");
    }

private:
    struct Spent {
        const char* step;
        double wall, processor, queued;
    };
    QElapsedTimer lap_;
    double processor_ = 0, queued_ = 0;
    std::vector<Spent> spent_;
};

// ---- publishing

// What the dialog does once the user has picked a new file: make the catalogue, then each item's
// document and row, settled in the dialog's batches.
double publishOurs(const QString& pub) {
    QDir().mkpath(QFileInfo(pub).absolutePath());
    QElapsedTimer t;
    t.start();
    Steps steps;
    klv::dbclass().createDB(pub);
    int done = 0;
    int failed = 0;
    steps.ended("new catalogue");
    {
        klv::PublishRun run(pub, klv::DatabaseConnectText(), QStringLiteral("BENCH"), QStringLiteral("Box"));
        run.onStep = [&](klv::PublishRunStep s) {
            if (s == klv::PublishRunStep::Placed) steps.ended("copies flushed and placed");
            if (s == klv::PublishRunStep::Recorded) steps.ended("rows written");
            if (s == klv::PublishRunStep::Marked) steps.ended("committed and marked");
        };
        // As the dialog runs it: the run's own pieces, each item followed by a turn of the events.
        run.setItems(idsFrom(1, kFiles));
        run.itemEnded = [&](int, const klv::PublishOutcome& item) {
            if (item.code != klv::publishresult::Done) ++failed;
        };
        run.progressed = [&](int) { steps.ended("items checked and copied, events"); };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        done = kFiles - failed;
    }
    const double s = t.nsecsElapsed() / 1e9;
    steps.ended("connection closed");
    if (done != kFiles) qFatal("only %d of %d items were published", done, kFiles);
    steps.print();
    return s;
}

// The schema of the item table, so the peer's new file holds the same rows.
QByteArray objectTableSql(const Work& w) {
    klv::ReleaseConnection();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(w.db).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    SqliteOk(sqlite3_prepare_v2(raw, "select sql from sqlite_master where type = 'table' and name = 'Object'",
                                -1, &st, nullptr),
             raw, "schema");
    if (sqlite3_step(st) != SQLITE_ROW) qFatal("no Object table");
    const QByteArray sql(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close_v2(raw);
    return sql;
}

// *flushed: the same once `sync -f` has put the copies on the medium.
double publishPeer(const Work& w, const QString& pub, const QByteArray& schema, double* flushed) {
    const QString folder = QFileInfo(pub).absolutePath();
    const QString tail = folder + QLatin1Char('/') + klv::GetPathAfterDrive(w.src);  // where ours puts them
    QDir().mkpath(folder);
    QElapsedTimer t;
    t.start();
    QDir().mkpath(tail);
    RunTool(QStringLiteral("cp"),
            {QStringLiteral("-p"), QStringLiteral("-r"), w.src + QStringLiteral("/."), tail});
    sqlite3* raw = nullptr;
    SqliteOk(sqlite3_open_v2(QFile::encodeName(pub).constData(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             raw, "open");
    dao::detail::registerSqlFunctions(raw);  // the catalogue's collation
    SqliteOk(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
    SqliteOk(sqlite3_exec(raw, schema.constData(), nullptr, nullptr, nullptr), raw, "create");
    SqliteOk(sqlite3_exec(raw,
                          "insert into Object (ObjectID, MasterID, ObjectName, ObjectType, ObjectContainer) "
                          "values (0, 0, 'Cab', 'Cabinet', NULL)",
                          nullptr, nullptr, nullptr),
             raw, "cabinet");
    sqlite3_stmt* st = nullptr;
    SqliteOk(
        sqlite3_prepare_v2(raw,
                           "insert into Object (ObjectID, MasterID, ObjectName, ObjectType, ObjectContainer, "
                           "FilePath, VolName, Status) values (?1, ?1, ?2, 'Electronic Files', 'Cab\\', ?3, "
                           "'BENCH', 1)",
                           -1, &st, nullptr),
        raw, "prepare");
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = QStringLiteral("f%1.doc").arg(i + 1).toUtf8();
        const QByteArray path = (klv::GetPathAfterDrive(w.src) + QLatin1Char('/') + fileName(i)).toUtf8();
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        SqliteOk(sqlite3_step(st), raw, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    SqliteOk(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
    sqlite3_close_v2(raw);
    const double s = t.nsecsElapsed() / 1e9;
    klvbench::SyncFileSystem(folder);
    *flushed = t.nsecsElapsed() / 1e9;
    return s;
}

// ---- restoring

// Version Ver1 of every document, archived (plain) to versions.
void makeVersions(const Work& w, const QString& versions) {
    resetRows(w);
    QDir().mkpath(versions);
    QString folder = versions;
    const QString destination = klv::MakeStoredPath(w.db, folder, false) + QLatin1Char('/');
    QString key;
    klv::ArchMigJob job;
    job.operation = QStringLiteral("Archive");
    job.comment = QStringLiteral("bench");
    job.compress = false;  // plain copies, as the peer's
    job.key = &key;
    job.pump = [] { QCoreApplication::processEvents(); };
    int done = 0;
    for (int i = 0; i < kFiles; ++i) {
        klv::ArchMigItem item;
        item.ObjectID = i + 1;
        item.ItemName = QStringLiteral("f%1.doc").arg(i + 1);
        item.SourcePath = w.source(i);
        item.Destination = destination;
        item.Label = QStringLiteral("Bench");
        item.StoreType = QStringLiteral("Fixed");
        klv::ArchiveOrMigrateItem(item, job);
        done += item.Result;
    }
    if (done != kFiles) qFatal("only %d of %d versions were made", done, kFiles);
}

// The documents are gone from their places, as when a restore is wanted.
void removeSources(const Work& w) {
    for (int i = 0; i < kFiles; ++i) QFile::remove(w.source(i));
}

double restoreOurs() {
    QElapsedTimer t;
    t.start();
    int done = 0;
    Steps steps;
    {
        // As the dialog runs it, in its batches.
        klv::RestoreRun run;
        run.onStep = [&](klv::RestoreRunStep s) {
            if (s == klv::RestoreRunStep::Placed) steps.ended("copies flushed and placed");
            if (s == klv::RestoreRunStep::Recorded) steps.ended("rows written");
        };
        QList<klv::RestoreRequest> requests;
        for (qint32 id : idsFrom(1, kFiles))
            requests << klv::RestoreRequest{id, 4, QStringLiteral("Ver1"), QStringLiteral("Orig")};
        run.setRequests(requests);
        run.progressed = [&](int) { steps.ended("requests checked and copied, events"); };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        done = int(std::count(run.outcomes().begin(), run.outcomes().end(), klv::RestoreOutcome::Restored));
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (done != kFiles) qFatal("only %d of %d versions were restored", done, kFiles);
    steps.print();
    return s;
}

double restorePeer(const Work& w, const QString& versionFiles, double* flushed) {
    QElapsedTimer t;
    t.start();
    RunTool(QStringLiteral("cp"),
            {QStringLiteral("-p"), QStringLiteral("-r"), versionFiles + QStringLiteral("/."), w.src});
    const double s = t.nsecsElapsed() / 1e9;
    klvbench::SyncFileSystem(w.src);
    *flushed = t.nsecsElapsed() / 1e9;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    klv::ScriptedPrompt prompt;  // nothing is asked; a question would fail the run loudly
    klv::Prompt::install(&prompt);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/klv-publish-bench-XXXXXX"));
    Work w;
    w.db = dir.path() + QStringLiteral("/cat.klv");
    w.src = dir.path() + QStringLiteral("/src");
    klv::dbclass().createDB(w.db);
    klv::dbstate().CurrentDbPath = w.db;
    klvbench::PrintLoad("before");
    std::printf("making %d files of %lld KiB...\n", kFiles, kFileSize / 1024);
    makeSources(w);

    // "publish_bench restore" runs the restore part alone, "publish_bench publish" the publish part.
    const bool restoreOnly = argc > 1 && QByteArray(argv[1]) == "restore";
    const bool publishOnly = argc > 1 && QByteArray(argv[1]) == "publish";
    // Each turn starts with nothing of the one before waiting to be written.
    const auto settled = [&] { klvbench::SyncFileSystem(dir.path()); };
    if (!restoreOnly) {
        std::printf("publish into a new catalogue\n");
        resetRows(w);
        const QByteArray schema = objectTableSql(w);
        klvbench::Rounds rounds(QStringLiteral("cp -p + sqlite"));
        for (int round = 0; round < 3; ++round) {
            double o = 0, p = 0, ps = 0;
            const QString ourRoot = dir.path() + QStringLiteral("/pub-klv");
            const QString peerRoot = dir.path() + QStringLiteral("/pub-peer");
            klvbench::InTurn(
                round,
                [&] {
                    if (round == 0) evict(w.src);
                    settled();
                    o = publishOurs(ourRoot + QStringLiteral("/out.klv"));
                    klv::ReleaseConnection();
                    QDir(ourRoot).removeRecursively();
                },
                [&] {
                    if (round == 0) evict(w.src);
                    settled();
                    p = publishPeer(w, peerRoot + QStringLiteral("/out.klv"), schema, &ps);
                    QDir(peerRoot).removeRecursively();
                });
            rounds.add(round, o, p, ps);
        }
        rounds.printMeans();
    }
    if (publishOnly) {
        klv::ResetDbState();
        klvbench::PrintLoad("after");
        return 0;
    }

    std::printf("restore versions over their documents\n");
    const QString versions = dir.path() + QStringLiteral("/versions");
    makeVersions(w, versions);
    // The copies lie below the sources' path on their own drive; found rather than worked out.
    QDirIterator found(versions, {QFileInfo(fileName(0)).fileName()}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!found.hasNext()) qFatal("no version file below %s", qPrintable(versions));
    const QString first = found.next();
    const QString versionFiles = first.left(first.size() - fileName(0).size() - 1);
    klvbench::Rounds rounds(QStringLiteral("cp -p"));
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0, ps = 0;
        klvbench::InTurn(
            round,
            [&] {
                removeSources(w);
                if (round == 0) evict(versionFiles);
                settled();
                o = restoreOurs();
            },
            [&] {
                removeSources(w);
                if (round == 0) evict(versionFiles);
                settled();
                p = restorePeer(w, versionFiles, &ps);
            });
        rounds.add(round, o, p, ps);
    }
    rounds.printMeans();
    klv::ResetDbState();
    klvbench::PrintLoad("after");
    return 0;
}
