// Relocating 1,000 registered files (1 GiB in all) to another folder, against what a user would do
// by hand, then the same FilePath updates in raw SQLite (one transaction, one prepared statement).
// Two destinations: a folder on the same file system, against `mv` of the files (Klv gives each
// file a second name, flushes the destination folders of each group of files once before their
// records name them, and drops the old names), and a folder on another file system, tmpfs, against
// `cp -r` and then `rm -r` of the sources (both copy; Klv also checks each copy and syncs it before
// the old file goes). On the same file system a third side, the floor: a bare loop with no Klv code
// doing the least a relocation that survives a kill at any step must do, in Klv's groups. Rounds
// (3 unless given as the first argument) with the sides taking turns at going first; the first round
// reads its sources cold (dropped from the page cache before each side) and is reported apart from
// the warm ones. Target on one file system: within 2x of `mv` and the rows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/storage/relocation/Relocation.h"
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

// How many rows each of Klv's groups held in its latest run: the floor works in the same groups.
std::vector<int> klvGroups;

double ours(const QString& dest) {
    QElapsedTimer t;
    t.start();
    QList<qint32> ids;
    for (int i = 1; i <= kFiles; ++i) ids << i;
    klv::RelocationRun run(klv::CollectRelocationRows(ids), dest, false);
    int moved = 0;
    std::vector<int> groups;
    run.itemEnded = [&](int, const klv::RowReport& r) { moved += r.outcome == klv::RowOutcome::Moved; };
    // As the window drives it: a batch of rows (150 ms) at a time, the event loop between them.
    for (int position = 0; position < run.count();) {
        const int next = run.runFrom(position);
        groups.push_back(next - position);
        position = next;
        QCoreApplication::processEvents();
    }
    klvGroups = groups;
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

void check(bool ok, const char* what) {
    if (!ok) qFatal("the floor failed at %s: %s", what, std::strerror(errno));
}

// The least a relocation does that leaves, killed at any step, each file at its old place with its
// old rows or at its new place with its new rows, and never removes a file a row still names: per
// group, a second name for each file, each destination folder flushed before any row names it, the
// rows rewritten in one transaction, then, holding the catalogue, one question whether any row
// still names an old name, and the old names removed. No lock, no note of the names to remove
// (a kill before the removal leaves an old name behind, the file safe at its new place), no
// version copies asked about (the catalogue has none).
double floorSide(const Work& w, const QString& dest, const std::vector<int>& groups) {
    klv::ReleaseConnection();
    // What a program of its own would know before it starts: where the files are and go, and
    // the stored form of each folder.
    const QString below = dest + QLatin1Char('/') + klv::GetPathAfterDrive(w.src);
    const std::string from = QFile::encodeName(w.src).toStdString();
    const std::string to = QFile::encodeName(below).toStdString();
    const std::string storedFrom = w.stored(w.src).toStdString();
    const std::string storedTo = w.stored(below).toStdString();
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(fileName(i).toStdString());

    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    klvbench::SqliteOk(
        sqlite3_open_v2(QFile::encodeName(w.db).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
        "open");
    dao::detail::registerSqlFunctions(db);
    sqlite3_stmt* update = nullptr;
    klvbench::SqliteOk(
        sqlite3_prepare_v2(db,
                           "update Object set FilePath = ?1, VolName = '', Label = '' where masterID = ?2",
                           -1, &update, nullptr),
        db, "prepare");
    sqlite3_stmt* used = nullptr;
    klvbench::SqliteOk(
        sqlite3_prepare_v2(db,
                           "select f.value from json_each(?1) as f where exists (select 1 from Object "
                           "where FilePath = f.value)",
                           -1, &used, nullptr),
        db, "prepare");
    std::set<std::string> made;
    int next = 0;
    for (std::size_t g = 0; next < kFiles; ++g) {
        const int end = g < groups.size() ? std::min(kFiles, next + groups[g]) : kFiles;
        std::set<std::string> folders;
        for (int i = next; i < end; ++i) {
            const std::string target = to + '/' + names[i];
            const std::string folder = target.substr(0, target.rfind('/'));
            if (made.insert(folder).second) {
                std::error_code error;
                std::filesystem::create_directories(folder, error);
                if (error) qFatal("the floor failed at mkdir: %s", error.message().c_str());
            }
            folders.insert(folder);
            check(::link((from + '/' + names[i]).c_str(), target.c_str()) == 0, "link");
        }
        for (const std::string& folder : folders) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            check(fd >= 0 && ::fsync(fd) == 0, "fsync");
            ::close(fd);
        }
        klvbench::SqliteOk(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        for (int i = next; i < end; ++i) {
            const std::string path = storedTo + '/' + names[i];
            sqlite3_bind_text(update, 1, path.c_str(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(update, 2, i + 1);
            klvbench::SqliteOk(sqlite3_step(update), db, "update");
            sqlite3_reset(update);
        }
        klvbench::SqliteOk(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        // Held until the old names are gone, so no other process names one meanwhile.
        klvbench::SqliteOk(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        std::string list = "[";
        for (int i = next; i < end; ++i) {
            if (i > next) list += ',';
            list += '"' + storedFrom + '/' + names[i] + '"';
        }
        list += ']';
        sqlite3_bind_text(used, 1, list.c_str(), int(list.size()), SQLITE_TRANSIENT);
        std::set<std::string> named;
        int rc;
        while ((rc = sqlite3_step(used)) == SQLITE_ROW)
            named.insert(reinterpret_cast<const char*>(sqlite3_column_text(used, 0)));
        klvbench::SqliteOk(rc, db, "still-used query");
        sqlite3_reset(used);
        for (int i = next; i < end; ++i) {
            if (named.count(storedFrom + '/' + names[i]) == 0)
                check(::unlink((from + '/' + names[i]).c_str()) == 0, "unlink");
        }
        klvbench::SqliteOk(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        next = end;
    }
    sqlite3_finalize(update);
    sqlite3_finalize(used);
    sqlite3_close_v2(db);
    return t.nsecsElapsed() / 1e9;
}

// Three sides, each round another going first.
void inTurns(int round, const std::vector<std::function<void()>>& sides) {
    for (std::size_t i = 0; i < sides.size(); ++i) sides[(std::size_t(round) + i) % sides.size()]();
}

int rounds = 3;

void compare(const Work& w, const char* what, const QString& destRoot, bool sameFileSystem) {
    std::printf("%s (%s)\n", what, qPrintable(destRoot));
    const QString peerName = sameFileSystem ? QStringLiteral("mv") : QStringLiteral("cp -r, rm -r");
    std::vector<double> warmOurs, warmPeer, warmFloor;
    for (int round = 0; round < rounds; ++round) {
        double o = 0, p = 0, f = 0;
        const QString ourDest = destRoot + QStringLiteral("/klv");
        const QString peerDest = destRoot + QStringLiteral("/peer");
        const QString floorDest = destRoot + QStringLiteral("/floor");
        std::vector<std::function<void()>> sides{
            [&] {
                resetRows(w);
                if (round == 0) evictSources(w);
                o = ours(ourDest);
                // The relocation kept each file's folders below the drive.
                moveBack(w, ourDest + QLatin1Char('/') + klv::GetPathAfterDrive(w.src));
                QDir(ourDest).removeRecursively();
            },
            [&] {
                resetRows(w);
                if (round == 0) evictSources(w);
                p = peer(w, peerDest, sameFileSystem);
                moveBack(w, peerDest);
            }};
        if (sameFileSystem) {
            sides.push_back([&] {
                resetRows(w);
                if (round == 0) evictSources(w);
                f = floorSide(w, floorDest, klvGroups);
                moveBack(w, floorDest + QLatin1Char('/') + klv::GetPathAfterDrive(w.src));
                QDir(floorDest).removeRecursively();
            });
        }
        inTurns(round, sides);
        std::printf("  round %d%s: klv %.3f s, %s + sqlite %.3f s, ratio %.2f", round + 1,
                    round == 0 ? " (cold)" : "", o, qPrintable(peerName), p, o / p);
        if (sameFileSystem)
            std::printf("; floor %.3f s (%zu groups), klv/floor %.2f, floor/peer %.2f", f, klvGroups.size(),
                        o / f, f / p);
        std::printf("\n");
        if (round > 0) {
            warmOurs.push_back(o);
            warmPeer.push_back(p);
            warmFloor.push_back(f);
        }
    }
    // The median as well as the mean: one round held up by a flush on a busy machine moves the mean.
    for (const bool median : {false, true}) {
        const auto of = [&](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return median ? v[v.size() / 2] : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
        };
        const double o = of(warmOurs), p = of(warmPeer), f = of(warmFloor);
        std::printf("  warm %s: klv %.3f s, peer %.3f s, ratio %.2f", median ? "median" : "mean", o, p,
                    o / p);
        if (sameFileSystem) std::printf("; floor %.3f s, klv/floor %.2f, floor/peer %.2f", f, o / f, f / p);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    if (argc > 1) rounds = std::max(2, std::atoi(argv[1]));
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
