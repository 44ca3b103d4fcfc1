// Relocating 1,000 registered files (1 GiB in all) to another folder, against what a user would do
// by hand, then the same FilePath updates in raw SQLite (one transaction, one prepared statement).
// Two destinations: a folder on the same file system, against `mv` of the files (Klv gives each
// file a second name, flushes the destination folders of each group of files once before their
// records name them, and drops the old names), and a folder on another file system, tmpfs, against
// `cp -r` and then `rm -r` of the sources (both copy; Klv also checks each copy and syncs it before
// the old file goes). Three rounds each,
// the sides taking turns at going first; the first round reads its sources cold (dropped from the
// page cache before each side) and is reported apart from the warm ones. Target on one file
// system: within 2x of `mv` and the rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/relocation/Relocation.h"
#include "bench/support/Measure.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

constexpr int kFiles = 1000;
constexpr qint64 kFileSize = 1 << 20;

QString fileName(int i) { return QStringLiteral("d%1/f%2.doc").arg(i / 100).arg(i, 4, 10, QLatin1Char('0')); }

struct Work {
    QString root;
    QString db;
    QString src;
    QString stored(const QString& path) const {
        QString p = path;
        return klv::MakeStoredPath(db, p, false);
    }
};

void makeSources(const Work& w) {
    QRandomGenerator rng(7);
    QByteArray data(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFiles; ++i) {
        rng.fillRange(reinterpret_cast<quint32*>(data.data()), kFileSize / 4);
        const QString path = w.src + QLatin1Char('/') + fileName(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
}

// Every row records its file under the sources again.
void resetRows(const Work& w) {
    const dao::DatabasePtr db = klv::OpenKlvDatabase(w.db);
    db->BeginTrans(true);
    db->Execute(QStringLiteral("delete from Object"));
    for (int i = 0; i < kFiles; ++i) {
        db->Execute(QStringLiteral("insert into Object (ObjectID, masterID, ObjectName, ObjectType, "
                                   "ObjectContainer, FilePath) values (%1, %1, 'f%1', 'Electronic Files', "
                                   "'Cab\\', '%2')")
                        .arg(i + 1)
                        .arg(w.stored(w.src + QLatin1Char('/') + fileName(i))));
    }
    db->CommitTrans();
}

// Puts the files back where the sources were (same file system: renames).
void moveBack(const Work& w, const QString& from) {
    for (int i = 0; i < kFiles; ++i) {
        const QString back = w.src + QLatin1Char('/') + fileName(i);
        if (QFile::exists(back)) continue;
        const QString there = from + QLatin1Char('/') + fileName(i);
        QDir().mkpath(QFileInfo(back).absolutePath());
        if (!QFile::rename(there, back)) QFile::copy(there, back);
    }
    QDir(from).removeRecursively();
}

void evictSources(const Work& w) {
    for (int i = 0; i < kFiles; ++i) klvbench::EvictFromPageCache(w.src + QLatin1Char('/') + fileName(i));
}

double ours(const QString& dest) {
    QElapsedTimer t;
    t.start();
    QList<qint32> ids;
    for (int i = 1; i <= kFiles; ++i) ids << i;
    klv::RelocationRun run(klv::CollectRelocationRows(ids), dest, false);
    int moved = 0;
    // As the window drives it: groups of rows of 150 ms, the event loop between them.
    while (!run.atEnd()) {
        for (const klv::RowReport& r : run.processSome(std::chrono::milliseconds(150)))
            moved += r.outcome == klv::RowOutcome::Moved;
        QCoreApplication::processEvents();
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (moved != kFiles) qFatal("only %d of %d files were relocated", moved, kFiles);
    return s;
}

// What a user does by hand: on one file system `mv` of the files into the destination's folders,
// across file systems `cp -r` and then `rm -r` of the sources; then the rows.
double peer(const Work& w, const QString& dest, bool sameFileSystem) {
    klv::ReleaseConnection();
    QElapsedTimer t;
    t.start();
    QDir().mkpath(dest);
    const QString script = sameFileSystem
                               ? QStringLiteral(
                                     "cd \"$1\" && for d in d*; do mkdir -p \"$2/$d\" && mv \"$d\"/* "
                                     "\"$2/$d/\" || exit 1; done")
                               : QStringLiteral("cp -r \"$1/.\" \"$2\" && cd \"$1\" && rm -r d*");
    if (QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), script, QStringLiteral("sh"), w.src, dest}) != 0)
        qFatal("the peer's file commands failed");
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(w.db).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(raw);
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "update Object set FilePath = ?1, VolName = '', Label = '' where masterID = ?2",
                       -1, &st, nullptr);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray path = w.stored(dest + QLatin1Char('/') + fileName(i)).toUtf8();
        sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, i + 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(raw);
    return t.nsecsElapsed() / 1e9;
}

void compare(const Work& w, const char* what, const QString& destRoot, bool sameFileSystem) {
    std::printf("%s (%s)\n", what, qPrintable(destRoot));
    double warmOurs = 0, warmPeer = 0;
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0;
        const QString ourDest = destRoot + QStringLiteral("/klv");
        const QString peerDest = destRoot + QStringLiteral("/peer");
        klvbench::InTurn(
            round,
            [&] {
                resetRows(w);
                if (round == 0) evictSources(w);
                o = ours(ourDest);
                // The relocation kept each file's folders below the drive.
                const QString below = ourDest + QLatin1Char('/') + klv::GetPathAfterDrive(w.src);
                moveBack(w, below);
                QDir(ourDest).removeRecursively();
            },
            [&] {
                resetRows(w);
                if (round == 0) evictSources(w);
                p = peer(w, peerDest, sameFileSystem);
                moveBack(w, peerDest);
            });
        std::printf("  round %d%s: klv %.2f s, %s + sqlite %.2f s, ratio %.2f\n", round + 1,
                    round == 0 ? " (cold)" : "", o, sameFileSystem ? "mv" : "cp -r, rm -r", p, o / p);
        if (round > 0) {
            warmOurs += o / 2;
            warmPeer += p / 2;
        }
    }
    std::printf("  warm mean: klv %.2f s, peer %.2f s, ratio %.2f\n", warmOurs, warmPeer,
                warmOurs / warmPeer);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    klv::ScriptedPrompt prompt;  // nothing is asked; a question would fail the run loudly
    klv::Prompt::install(&prompt);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/klv-relocate-bench-XXXXXX"));
    Work w;
    w.root = dir.path();
    w.db = w.root + QStringLiteral("/cat.klv");
    w.src = w.root + QStringLiteral("/src");
    klv::dbclass().createDB(w.db);
    klv::dbstate().CurrentDbPath = w.db;
    std::printf("making %d files of %lld KiB...\n", kFiles, kFileSize / 1024);
    makeSources(w);

    compare(w, "same file system", w.root + QStringLiteral("/dest"), true);
    QTemporaryDir shm(QStringLiteral("/dev/shm/klv-relocate-bench-XXXXXX"));
    if (shm.isValid())
        compare(w, "another file system (tmpfs)", shm.path(), false);
    else
        std::printf("another file system: /dev/shm cannot be written, skipped\n");
    klv::ResetDbState();
    klvbench::PrintLoad("after");
    return 0;
}
