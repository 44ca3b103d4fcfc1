// Archiving 1,000 documents (1 GiB in all) to another folder, against what a user would do by
// hand: `cp -p` of the files, then the same version rows inserted by raw SQLite in one
// transaction, and the same followed by `sync -f` (the copies on the medium, as ours are before a
// row names them). Klv's side also reads every copy back and compares it with its source; that
// verification is also timed alone (reading back the copies and the sources). Then migrating
// with compression against `gzip -6` of each file plus the inserts, and the same flushed. Three
// rounds each, the sides taking turns at going first; the first round reads its sources cold, and
// what an earlier turn left unflushed is flushed before each turn, untimed. The jobs run as the
// dialog runs them: their rows are committed in batches, each once the copies it names are
// flushed to the medium. Without "Remove Orig." (as here) a copy is read back before it is
// flushed; `archive_bench archive` runs the archive part alone, `archive_bench migrate` the
// migration alone. After the archive rounds, and alone with `archive_bench check`, the check of the
// destination medium that a run makes before each copy and each commit is timed on its own.
#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/archive/ArchMigRun.h"
#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/archive/VerifiedCopy.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/paths/StoredPaths.h"
#include "bench/support/Measure.h"
#include "bench/support/Peers.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

constexpr int kFiles = 1000;
constexpr qint64 kFileSize = 1 << 20;

QString fileName(int i) { return QStringLiteral("d%1/f%2.doc").arg(i / 100).arg(i, 4, 10, QLatin1Char('0')); }

struct Work {
    QString db;
    QString src;
    QString stored(const QString& path) const {
        QString p = path;
        return klv::MakeStoredPath(db, p, false);
    }
};

// Documents that compress about as office files do: words from a small vocabulary and some noise.
void makeSources(const Work& w) {
    QRandomGenerator rng(7);
    static const char* words[] = {"report ", "budget ", "the ", "of ", "quarter ", "and ", "2024 ", "plan\n"};
    for (int i = 0; i < kFiles; ++i) {
        QByteArray data;
        data.reserve(kFileSize);
        while (data.size() < kFileSize) {
            data += words[rng.bounded(8)];
            if (rng.bounded(16) == 0) data += char(rng.bounded(256));
        }
        data.truncate(kFileSize);
        const QString path = w.src + QLatin1Char('/') + fileName(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
}

void resetRows(const Work& w) {
    const dao::DatabasePtr db = klv::OpenKlvDatabase(w.db);
    db->BeginTrans(true);
    db->Execute(QStringLiteral("delete from Object"));
    db->Execute(QStringLiteral("delete from Migration"));
    for (int i = 0; i < kFiles; ++i)
        db->Execute(
            QStringLiteral("insert into Object (ObjectID, masterID, ObjectName, ObjectType, ObjectContainer, "
                           "FilePath, Status, Archived, Migrated) values (%1, %1, 'f%1.doc', 'Electronic "
                           "Files', 'Cab\\', '%2', 1, 'No', 'No')")
                .arg(i + 1)
                .arg(w.stored(w.src + QLatin1Char('/') + fileName(i))));
    db->CommitTrans();
}

void evictSources(const Work& w) {
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) sources << w.src + QLatin1Char('/') + fileName(i);
    klvbench::EvictFromPageCache(sources);
}

// The processor time of the last run of ours: all threads, and the thread that runs the jobs; and
// its context switches, each a thread that went to sleep or was put off its processor: what a
// hand-over between threads costs beyond its system calls.
double oursProcessor = 0, oursMainThread = 0;
long oursSwitches = 0;

long contextSwitches() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

double ours(const Work& w, const QString& dest, const QString& operation, bool compress) {
    QDir().mkpath(dest);
    QString folder = dest;
    const QString destination = klv::MakeStoredPath(w.db, folder, false) + QLatin1Char('/');
    QString key;
    klv::ArchMigJob job;
    job.operation = operation;
    job.comment = QStringLiteral("bench");
    job.compress = compress;
    job.key = &key;
    job.pump = [] { QCoreApplication::processEvents(); };
    const double processorBefore = klvbench::ProcessorSeconds(RUSAGE_SELF);
    const double threadBefore = klvbench::ProcessorSeconds(RUSAGE_THREAD);
    const long switchesBefore = contextSwitches();
    QElapsedTimer t;
    t.start();
    int done = 0;
    QList<klv::ArchMigItem> items(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        klv::ArchMigItem& item = items[i];
        item.ObjectID = i + 1;
        item.ItemName = QStringLiteral("f%1.doc").arg(i + 1);
        item.SourcePath = w.src + QLatin1Char('/') + fileName(i);
        item.Destination = destination;
        item.Label = QStringLiteral("Bench");
        item.StoreType = QStringLiteral("Fixed");
    }
    // As the dialog runs them: the rows of several jobs committed together, the medium checked.
    klv::ArchMigJobRun run(items, klv::RunMedia(klv::NoteMedium(dest)));
    run.params = job;
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    items = run.jobs();
    for (int i = 0; i < kFiles; ++i) done += items[i].Result;
    const double s = t.nsecsElapsed() / 1e9;
    oursProcessor = klvbench::ProcessorSeconds(RUSAGE_SELF) - processorBefore;
    oursMainThread = klvbench::ProcessorSeconds(RUSAGE_THREAD) - threadBefore;
    oursSwitches = contextSwitches() - switchesBefore;
    if (done != kFiles) qFatal("only %d of %d documents were done", done, kFiles);
    return s;
}

// The rows the peer inserts: what a version row holds.
void insertRows(const Work& w, const QString& dest, bool migrate) {
    klv::ReleaseConnection();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(w.db).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(raw);
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into Migration (ObjectID, Source, Destination, ArchMigDate, Label, Storetype, "
                       "Attributes, UniqueName, Status, VolName, Version, Comment, Type) values "
                       "(?1, ?2, ?3, date('now'), 'Bench', 'Fixed', '-', ?4, 5, '', 'Ver1', 'bench', ?5)",
                       -1, &st, nullptr);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray source = (w.src + QLatin1Char('/') + fileName(i)).toUtf8();
        const QByteArray folder = w.stored(dest).toUtf8();
        const QByteArray name = QStringLiteral("f%1").arg(i).toUtf8();
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, source.constData(), int(source.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, migrate ? "M" : "A", 1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "update Object set Status = Status | 4, Archived = 'A-1'", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(raw);
}

// *flushed: the same once `sync -f` has put the copies on the medium.
double peerCopy(const Work& w, const QString& dest, double* flushed) {
    QElapsedTimer t;
    t.start();
    QDir().mkpath(dest);
    klvbench::RunTool(QStringLiteral("cp"),
                      {QStringLiteral("-p"), QStringLiteral("-r"), w.src + QStringLiteral("/."), dest});
    insertRows(w, dest, false);
    const double s = t.nsecsElapsed() / 1e9;
    klvbench::SyncFileSystem(dest);
    *flushed = t.nsecsElapsed() / 1e9;
    return s;
}

double peerGzip(const Work& w, const QString& dest, double* flushed) {
    QElapsedTimer t;
    t.start();
    QDir().mkpath(dest);
    for (int i = 0; i < kFiles; ++i) {
        QProcess gz;
        gz.setStandardInputFile(w.src + QLatin1Char('/') + fileName(i));
        gz.setStandardOutputFile(dest + QStringLiteral("/f%1.gz").arg(i));
        gz.start(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c")});
        if (!gz.waitForFinished(-1) || gz.exitStatus() != QProcess::NormalExit || gz.exitCode() != 0)
            qFatal("gzip failed");
    }
    insertRows(w, dest, true);
    const double s = t.nsecsElapsed() / 1e9;
    klvbench::SyncFileSystem(dest);
    *flushed = t.nsecsElapsed() / 1e9;
    return s;
}

// The verification alone: every copy read back and every source read, with their checksums.
double verificationAlone(const Work& w, const QString& copies) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kFiles; ++i) {
        klv::ChecksumOf(w.src + QLatin1Char('/') + fileName(i));
        klv::ChecksumOf(copies + QLatin1Char('/') + klv::GetPathAfterDrive(w.src) + QLatin1Char('/') +
                        fileName(i));
    }
    return t.nsecsElapsed() / 1e9;
}

// The medium check alone, as a run makes it before each copy and each commit: whether the volume
// table changed (one poll) while no mount changed.
void mediumCheckAlone(const QString& root) {
    const QString folder = root + QStringLiteral("/klv");
    QDir().mkpath(folder);
    klv::RunMedia media(klv::NoteMedium(folder));
    constexpr int kChecks = 100000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kChecks; ++i)
        if (!media.checkOrNote(folder).isEmpty()) qFatal("the medium went during the bench");
    std::printf("  the medium check alone: %.2f us a check (%d checks)\n", t.nsecsElapsed() / 1e3 / kChecks,
                kChecks);
    QDir(folder).removeRecursively();
}

void compare(const Work& w, const char* what, const QString& root, bool migrate) {
    std::printf("%s\n", what);
    klvbench::Rounds rounds(migrate ? QStringLiteral("gzip -6 + sqlite") : QStringLiteral("cp -p + sqlite"));
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0, ps = 0, v = 0;
        const QString ourDest = root + QStringLiteral("/klv");
        const QString peerDest = root + QStringLiteral("/peer");
        // Each turn starts with nothing of the one before waiting to be written.
        const auto before = [&] {
            resetRows(w);
            if (round == 0) evictSources(w);
            QDir().mkpath(root);
            klvbench::SyncFileSystem(root);
        };
        klvbench::InTurn(
            round,
            [&] {
                before();
                o = ours(w, ourDest, migrate ? QStringLiteral("Migrate") : QStringLiteral("Archive"),
                         migrate);
                if (!migrate) v = verificationAlone(w, ourDest);
                QDir(ourDest).removeRecursively();
            },
            [&] {
                before();
                p = migrate ? peerGzip(w, peerDest, &ps) : peerCopy(w, peerDest, &ps);
                QDir(peerDest).removeRecursively();
            });
        rounds.add(round, o, p, ps);
        std::printf(
            "    klv processor time: %.2f s, %.2f s of it on the thread that runs the jobs; %ld context "
            "switches\n",
            oursProcessor, oursMainThread, oursSwitches);
        if (!migrate) std::printf("    verification alone, warm: %.2f s\n", v);
    }
    rounds.printMeans();
    if (!migrate) mediumCheckAlone(root);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    klv::ScriptedPrompt prompt;  // nothing is asked; a question would fail the run loudly
    klv::Prompt::install(&prompt);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/klv-archive-bench-XXXXXX"));
    Work w;
    w.db = dir.path() + QStringLiteral("/cat.klv");
    w.src = dir.path() + QStringLiteral("/src");
    klv::dbclass().createDB(w.db);
    klv::dbstate().CurrentDbPath = w.db;
    const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // The medium check alone, without the rounds.
    if (part == "check") {
        mediumCheckAlone(dir.path());
        return 0;
    }
    klvbench::PrintLoad("before");
    std::printf("making %d files of %lld KiB...\n", kFiles, kFileSize / 1024);
    makeSources(w);
    if (part != "migrate")
        compare(w, "archive to another folder (verification included)", dir.path() + QStringLiteral("/dest"),
                false);
    if (part != "archive") compare(w, "migrate with compression", dir.path() + QStringLiteral("/dest"), true);
    klv::ResetDbState();
    klvbench::PrintLoad("after");
    return 0;
}
