// Comparing the selected items of a catalogue of 100,000 items with another catalogue of 100,000
// that differs in 1,000 places (400 records, 300 annotations, 300 documents), against what a
// careful SQLite user writes instead: the other catalogue attached and one SQL diff of the same
// selected rows of both sides (items matched by folder and name, annotations by their creation),
// with each document of a pair of items looked at on the disk, as the comparison does. Every
// document a row of either side names exists. First 10,000 items selected, then all 100,000, to
// see how the work grows with the selection. Three rounds each, the two sides taking turns at
// going first; in the first round each side reads both catalogue files cold.
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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
constexpr qint64 kDocTime = 1700000000;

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
    QString dir;
    QString source;
    QString target;
    QString sourceDocs;  // the stored form of each side's folder of documents
    QString targetDocs;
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

// Every master document row of a side names a file of that side's folder, made here: "d<n>/<id>.doc".
void giveDocuments(sqlite3* raw, const QString& folder, const QString& stored, const QByteArray& bytes) {
    const QList<int> docs = ids(raw,
                                "select ObjectID from Object where ObjectType = 'Electronic Files' and "
                                "ObjectID = MasterID order by ObjectID");
    for (int id : docs) {
        const QString sub = folder + QStringLiteral("/d%1").arg(id / 1000);
        if (id % 1000 == 0 || !QFileInfo::exists(sub)) QDir().mkpath(sub);
        touch(sub + QStringLiteral("/%1.doc").arg(id), bytes, kDocTime);
    }
    exec(raw, QStringLiteral("update Object set FilePath = '%1/d' || (ObjectID / 1000) || '/' || ObjectID || "
                             "'.doc' where ObjectType = 'Electronic Files' and ObjectID = MasterID")
                  .arg(stored)
                  .toUtf8());
}

// The target: a copy of the source, then the differences inside the first 10,000 items.
void prepare(Work& w, const QString& dir) {
    const QString cached = klvbench::CachedCatalogue({});
    w.dir = dir;
    w.source = dir + QStringLiteral("/source.klv");
    w.target = dir + QStringLiteral("/target.klv");
    if (!klvbench::CopyCatalogue(cached, w.source)) qFatal("cannot copy the catalogue");
    QString src = dir + QStringLiteral("/src");
    QString tgt = dir + QStringLiteral("/tgt");
    QDir().mkpath(src);
    QDir().mkpath(tgt);
    w.sourceDocs = klv::MakeStoredPath(w.source, src, false);
    w.targetDocs = klv::MakeStoredPath(w.target, tgt, false);

    sqlite3* raw = openRaw(w.source, true);
    w.tenThousand = ids(raw,
                        "select ObjectID from Object where ObjectType = 'Folder' and ObjectContainer = "
                        "'Cabinet 0\\' order by ObjectID");
    w.all = ids(raw, "select ObjectID from Object where ObjectType = 'Cabinet' order by ObjectID");
    const QList<int> docs =
        ids(raw,
            "select ObjectID from Object where substr(ObjectContainer, 1, 10) = 'Cabinet 0\\' and "
            "ObjectType = 'Electronic Files' and ObjectID = masterID order by ObjectID");
    if (docs.size() < kDocuments * 7 || w.tenThousand.size() != 10) qFatal("the catalogue has another shape");
    exec(raw, "BEGIN");
    giveDocuments(raw, src, w.sourceDocs, "a document");
    exec(raw, "COMMIT");
    sqlite3_close_v2(raw);

    if (!klvbench::CopyCatalogue(w.source, w.target)) qFatal("cannot copy the catalogue");
    raw = openRaw(w.target, true);
    exec(raw, "BEGIN");
    giveDocuments(raw, tgt, w.targetDocs, "a document");
    // Documents of the target an hour newer, changed.
    for (int i = 0; i < kDocuments; ++i) {
        const int id = docs.at(i * 7);
        touch(tgt + QStringLiteral("/d%1/%2.doc").arg(id / 1000).arg(id), "a document, changed",
              kDocTime + 3600);
    }
    const QList<int> items =
        ids(raw,
            "select ObjectID from Object where substr(ObjectContainer, 1, 10) = 'Cabinet 0\\' and "
            "ObjectType = 'Memo' order by ObjectID");
    if (items.size() < kRecords * 3) qFatal("too few memos");
    for (int i = 0; i < kRecords; ++i)
        exec(raw, QByteArray("update Object set Modified = datetime(Modified, '+1 day') where ObjectID = ") +
                      QByteArray::number(items.at(i * 3)));
    const QList<int> annos =
        ids(raw,
            "select AnnoID from Annotation where ObjectID in (select ObjectID from Object where "
            "substr(ObjectContainer, 1, 10) = 'Cabinet 0\\') order by AnnoID");
    if (annos.size() < kAnnotations * 3) qFatal("too few annotations");
    for (int i = 0; i < kAnnotations; ++i)
        exec(raw,
             QByteArray("update Annotation set AnnoModification = '2006-01-01 00:00:00' where AnnoID = ") +
                 QByteArray::number(annos.at(i * 3)));
    exec(raw, "COMMIT");
    sqlite3_close_v2(raw);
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

// The modification time of a stored document, or -1 when there is none.
qint64 documentTime(const char* stored, const QByteArray& storedFolder, const QByteArray& folder) {
    if (!stored || std::strncmp(stored, storedFolder.constData(), std::size_t(storedFolder.size())) != 0)
        return -1;
    const QByteArray path = folder + QByteArray(stored + storedFolder.size());
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
}

// The other catalogue attached and one SQL diff of the selected rows of both sides (below the
// container path prefix; empty: every row): items matched by folder and name, whose dates differ or
// that one side lacks, each document pair looked at on the disk; annotations matched by creation.
// The number of differences found; rowsOnly is the time of the SQL alone.
int peer(const Work& w, const QString& prefix, double& seconds, double& rowsOnly) {
    QElapsedTimer t;
    t.start();
    sqlite3* raw = openRaw(w.source, false);
    exec(raw, "ATTACH '" + QFile::encodeName(w.target) + "' AS t");
    const QByteArray below = prefix.isEmpty()
                                 ? QByteArray("1")
                                 : "substr(%.ObjectContainer, 1, " + QByteArray::number(prefix.size()) +
                                       ") = '" + prefix.toUtf8() + "'";
    const auto where = [&](const char* alias) { return QByteArray(below).replace('%', alias); };
    const auto item = [](const char* alias) {
        return QByteArray(" and %.ObjectType not in ('Cabinet', 'Folder') and %.ObjectID = %.MasterID")
            .replace('%', alias);
    };
    // Folders and names match as the catalogue's collation compares them (without regard to
    // case), along its indexes; SQLite's own NOCASE makes it build an index for each join instead,
    // several times slower.
    const auto same = [](const char* a, const char* b) {
        return QByteArray(" on %.ObjectName = &.ObjectName and %.ObjectContainer = &.ObjectContainer")
            .replace('%', a)
            .replace('&', b);
    };
    const QByteArray items =
        "select s.Modified, o.Modified, s.FilePath, o.FilePath from main.Object s left join "
        "t.Object o" +
        same("o", "s") + " where " + where("s") + item("s") +
        " union all select null, o.Modified, null, null from t.Object o left join main.Object s" +
        same("s", "o") + " where " + where("o") + item("o") + " and s.ObjectID is null";
    const QByteArray notes = "select 1 from main.Object s join t.Object o" + same("o", "s") +
                             " join main.Annotation a on a.ObjectID = s.ObjectID left join t.Annotation b on "
                             "b.ObjectID = o.ObjectID "
                             "and b.AnnoCreation = a.AnnoCreation where " +
                             where("s") + item("s") +
                             " and (b.AnnoModification is null or b.AnnoModification <> a.AnnoModification) "
                             "union all select 1 from "
                             "main.Object s join t.Object o" +
                             same("o", "s") +
                             " join t.Annotation b on b.ObjectID = o.ObjectID left join main.Annotation a on "
                             "a.ObjectID = s.ObjectID "
                             "and a.AnnoCreation = b.AnnoCreation where " +
                             where("s") + item("s") + " and a.ObjectID is null";
    const QByteArray sourceStored = w.sourceDocs.toUtf8(), targetStored = w.targetDocs.toUtf8();
    const QByteArray sourceFolder = QFile::encodeName(w.dir + QStringLiteral("/src"));
    const QByteArray targetFolder = QFile::encodeName(w.dir + QStringLiteral("/tgt"));
    int differences = 0;
    std::vector<std::pair<QByteArray, QByteArray>> documents;
    sqlite3_stmt* st = nullptr;
    SqliteOk(sqlite3_prepare_v2(raw, items.constData(), -1, &st, nullptr), raw, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto text = [&](int c) { return reinterpret_cast<const char*>(sqlite3_column_text(st, c)); };
        const char* mine = text(0);
        const char* theirs = text(1);
        differences += !mine || !theirs || std::strcmp(mine, theirs) != 0;
        if (text(2) || text(3)) documents.emplace_back(QByteArray(text(2)), QByteArray(text(3)));
    }
    sqlite3_finalize(st);
    SqliteOk(sqlite3_prepare_v2(raw, notes.constData(), -1, &st, nullptr), raw, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) ++differences;
    sqlite3_finalize(st);
    sqlite3_close_v2(raw);
    rowsOnly = t.nsecsElapsed() / 1e9;
    // Each document of a pair looked at on the disk.
    for (const auto& [mine, theirs] : documents) {
        const qint64 a = documentTime(mine.isNull() ? nullptr : mine.constData(), sourceStored, sourceFolder);
        const qint64 b =
            documentTime(theirs.isNull() ? nullptr : theirs.constData(), targetStored, targetFolder);
        differences += (a >= 0 || b >= 0) && a != b;
    }
    seconds = t.nsecsElapsed() / 1e9;
    return differences;
}

double measure(const Work& w, const char* title, const QList<qint32>& selection, const QString& prefix) {
    std::printf("%s\n", title);
    double warmOurs = 0, warmPeer = 0, warmRows = 0;
    int differences = -1, found = -1;
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0, rows = 0;
        // In the first round each side finds both files cold, not only the one that goes first.
        klvbench::InTurn(
            round,
            [&] {
                if (round == 0) evict(w);
                differences = ours(w, selection, o);
            },
            [&] {
                if (round == 0) evict(w);
                found = peer(w, prefix, p, rows);
            });
        std::printf("  round %d%s: klv %.3f s, ATTACH + SQL diff %.3f s (its SQL alone %.3f s), ratio %.2f\n",
                    round + 1, round == 0 ? " (cold)" : "", o, p, rows, o / p);
        if (round > 0) {
            warmOurs += o / 2;
            warmPeer += p / 2;
            warmRows += rows / 2;
        }
    }
    std::printf(
        "  warm: klv %.3f s, ATTACH + SQL diff %.3f s (its SQL alone %.3f s), ratio %.2f (target 3); %d rows "
        "with a direction, %d differences found by the peer\n",
        warmOurs, warmPeer, warmRows, warmOurs / warmPeer, differences, found);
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
    // "ours": only the comparison of every item, three times warm, for a profiler to watch.
    if (argc > 1 && QByteArray(argv[1]) == "ours") {
        for (int round = 0; round < 3; ++round) {
            double seconds = 0;
            ours(w, w.all, seconds);
            std::printf("klv %.3f s\n", seconds);
        }
        return 0;
    }
    const double ten = measure(w, "10,000 of 100,000 items selected, 1,000 differences", w.tenThousand,
                               QStringLiteral("Cabinet 0\\"));
    const double all = measure(w, "100,000 of 100,000 items selected", w.all, QString());
    std::printf("growth: 10 times the selection takes %.2f times as long\n", all / ten);
    std::printf("peak memory %.0f MiB\n", klvbench::PeakMiB());
    klvbench::PrintLoad("after");
    return 0;
}
