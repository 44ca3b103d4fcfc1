// Executing 1,000 checked differences between two catalogues (500 records, 400 documents of 1 MiB,
// 100 annotations, all copied from the current catalogue to the other one), against what a user
// would do by hand: `cp -p` of the same 400 files over the other side's, then the same row changes
// by raw SQLite in one transaction, and the same followed by `sync -f` (ours are on the medium
// before a row is reported done). Before each side's turn the other side is put back as it was,
// compared afresh and flushed (not timed). Three rounds, the sides taking turns at going first; the
// first round reads its sources cold.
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
#include "app/database/settings/KlvSettings.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/CompareCatalogues.h"
#include "app/sync/DifferenceModel.h"
#include "app/sync/run/SyncRun.h"
#include "bench/support/Measure.h"
#include "bench/support/Peers.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

constexpr int kRecords = 500;
constexpr int kFiles = 400;
constexpr int kAnnotations = 100;
constexpr qint64 kFileSize = 1 << 20;

const QDateTime kOld(QDate(2024, 3, 1), QTime(9, 0));
const QDateTime kNew(QDate(2024, 6, 1), QTime(9, 0));

struct Work {
    QString root;
    QString here() const { return root + QStringLiteral("/here"); }          // the current side
    QString there() const { return root + QStringLiteral("/there"); }        // the other side
    QString pristine() const { return root + QStringLiteral("/pristine"); }  // the other side before a run
    QString db() const { return here() + QStringLiteral("/cat.klv"); }
    QString otherDb() const { return there() + QStringLiteral("/other.klv"); }
    QString doc(const QString& side, int i) const {
        return side + QStringLiteral("/docs/d%1/f%2.bin").arg(i / 50).arg(i, 4, 10, QLatin1Char('0'));
    }
};

using klvbench::RunTool;
using klvbench::SqliteOk;

void writeDoc(const QString& path, quint32 seed, const QDateTime& when) {
    QRandomGenerator rng(seed);
    QByteArray data(kFileSize, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), kFileSize / 4);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != kFileSize)
        qFatal("cannot write %s", qPrintable(path));
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

// One side's rows: a cabinet, the memos (newer here), the documents (same record, newer file
// here) and an annotation on the first memos (newer here).
void fill(const Work& w, const QString& dbPath, const QString& side, bool current) {
    const dao::DatabasePtr db = dao::DBEngine::OpenDatabase(dbPath, false, false, klv::DatabaseConnectText());
    db->BeginTrans(true);
    db->Execute(
        QStringLiteral("insert into Object (ObjectID, masterID, ObjectName, ObjectType) values (1, 1, 'Cab', "
                       "'Cabinet')"));
    const dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Object"));
    for (int i = 0; i < kRecords; ++i) {
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), 10 + i);
        rs->SetField(QStringLiteral("masterID"), 10 + i);
        rs->SetField(QStringLiteral("ObjectName"), QStringLiteral("memo %1").arg(i));
        rs->SetField(QStringLiteral("ObjectType"), QStringLiteral("Memo"));
        rs->SetField(QStringLiteral("Type"), QStringLiteral("Notes"));
        rs->SetField(QStringLiteral("ObjectContainer"), QStringLiteral("Cab\\"));
        rs->SetField(QStringLiteral("Description"),
                     current ? QStringLiteral("edited") : QStringLiteral("old"));
        rs->SetField(QStringLiteral("Modified"), current ? kNew : kOld);
        rs->SetField(QStringLiteral("Status"), 1);
        rs->Update();
    }
    for (int i = 0; i < kFiles; ++i) {
        QString path = w.doc(side, i);
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), 1000 + i);
        rs->SetField(QStringLiteral("masterID"), 1000 + i);
        rs->SetField(QStringLiteral("ObjectName"), QStringLiteral("f%1.bin").arg(i));
        rs->SetField(QStringLiteral("ObjectType"), QStringLiteral("Electronic Files"));
        rs->SetField(QStringLiteral("ObjectContainer"), QStringLiteral("Cab\\"));
        rs->SetField(QStringLiteral("FilePath"), klv::MakeStoredPath(dbPath, path, false));
        rs->SetField(QStringLiteral("Modified"), kOld);
        rs->SetField(QStringLiteral("Status"), 1);
        rs->Update();
    }
    const dao::RecordsetPtr an = db->OpenRecordset(QStringLiteral("Annotation"));
    for (int i = 0; i < kAnnotations; ++i) {
        an->AddNew();
        an->SetField(QStringLiteral("ObjectID"), 10 + i);
        an->SetField(QStringLiteral("AnnoID"), 1 + i);
        an->SetField(QStringLiteral("AnnoCreation"), kOld);
        an->SetField(QStringLiteral("AnnoModification"), current ? kNew : kOld);
        an->SetField(QStringLiteral("Annotation"),
                     current ? QStringLiteral("new text") : QStringLiteral("old text"));
        an->Update();
    }
    db->CommitTrans();
    db->Close();
    for (int i = 0; i < kFiles; ++i)
        writeDoc(w.doc(side, i), (current ? 1000u : 5000u) + quint32(i), current ? kNew : kOld);
}

void restoreThere(const Work& w) {
    QDir(w.there()).removeRecursively();
    RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), w.pristine(), w.there()});
    // What the copy left to write is not the next turn's to flush.
    klvbench::SyncFileSystem(w.there());
}

// The run as the wizard drives it: opened, every piece run, closed.
klv::SyncRunSummary runRows(const klv::SyncSides& sides, const klv::DifferenceModel& model) {
    klv::SyncRun run(sides, model);
    if (const QString refusal = run.open(); !refusal.isEmpty()) qFatal("%s", qPrintable(refusal));
    for (int position = 0; position < run.count();) position = run.runFrom(position);
    run.close();
    return run.summary();
}

klv::SyncSides sides(const Work& w) {
    klv::SyncSides s;
    s.source = {w.db(), w.here(), QString(), QString(), false, true};
    s.target = {w.otherDb(), w.there(), QString(), QString(), false, true};
    return s;
}

double ours(const Work& w) {
    klv::DifferenceModel model;
    const klv::SyncComparison cmp = klv::CompareWithCatalogue(w.otherDb(), {1}, {});
    if (!cmp.opened) qFatal("comparison failed: %s", qPrintable(cmp.refusal));
    model.append(cmp.result.entries);
    // The summary counts items: each entry with a checked row once.
    int checked = 0;
    int items = 0;
    bool counted = false;
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.rowAt(i).kind == klv::DiffKind::Separator) {
            counted = false;
            continue;
        }
        if (!model.isChecked(i)) continue;
        ++checked;
        if (!counted) ++items;
        counted = true;
    }
    if (checked != kRecords + kFiles + kAnnotations)
        qFatal("%d differences instead of %d", checked, kRecords + kFiles + kAnnotations);
    QElapsedTimer t;
    t.start();
    const klv::SyncRunSummary summary = runRows(sides(w), model);
    const double s = t.nsecsElapsed() / 1e9;
    if (summary.done != items || summary.failed != 0) qFatal("%s", qPrintable(summary.text()));
    return s;
}

// cp -p and the rows; *withSync: the same followed by `sync -f`.
double peer(const Work& w, double* withSync) {
    QElapsedTimer t;
    t.start();
    QStringList args{QStringLiteral("-p")};
    for (int d = 0; d < kFiles / 50; ++d) {
        args = {QStringLiteral("-p"), QStringLiteral("-r"), w.here() + QStringLiteral("/docs/d%1/.").arg(d),
                w.there() + QStringLiteral("/docs/d%1").arg(d)};
        RunTool(QStringLiteral("cp"), args);
    }
    sqlite3* raw = nullptr;
    SqliteOk(
        sqlite3_open_v2(QFile::encodeName(w.otherDb()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
        raw, "open");
    dao::detail::registerSqlFunctions(raw);
    SqliteOk(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
    sqlite3_stmt* rec = nullptr;
    SqliteOk(
        sqlite3_prepare_v2(raw,
                           "update Object set Description = 'edited', Modified = ?2, Status = Status | 1 "
                           "where ObjectID = ?1",
                           -1, &rec, nullptr),
        raw, "prepare");
    const QByteArray when = kNew.toString(Qt::ISODate).toUtf8();
    for (int i = 0; i < kRecords; ++i) {
        sqlite3_bind_int(rec, 1, 10 + i);
        sqlite3_bind_text(rec, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        SqliteOk(sqlite3_step(rec), raw, "update");
        sqlite3_reset(rec);
    }
    sqlite3_finalize(rec);
    sqlite3_stmt* an = nullptr;
    SqliteOk(sqlite3_prepare_v2(raw,
                                "update Annotation set Annotation = 'new text', AnnoModification = ?2 "
                                "where ObjectID = ?1 and AnnoID = ?1 - 9",
                                -1, &an, nullptr),
             raw, "prepare");
    for (int i = 0; i < kAnnotations; ++i) {
        sqlite3_bind_int(an, 1, 10 + i);
        sqlite3_bind_text(an, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        SqliteOk(sqlite3_step(an), raw, "annotation");
        sqlite3_reset(an);
    }
    sqlite3_finalize(an);
    SqliteOk(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
    sqlite3_close_v2(raw);
    const double s = t.nsecsElapsed() / 1e9;
    // The same copies on the medium, as ours are before it reports them done.
    klvbench::SyncFileSystem(w.there());
    *withSync = t.nsecsElapsed() / 1e9;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    klv::ScriptedPrompt prompt;  // nothing is asked; a question would fail the run loudly
    klv::Prompt::install(&prompt);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/klv-sync-bench-XXXXXX"));
    Work w;
    w.root = dir.path();
    QDir().mkpath(w.here());
    QDir().mkpath(w.there());
    klvbench::PrintLoad("before");
    std::printf("making two catalogues with %d records, %d files of %lld KiB and %d annotations each...\n",
                kRecords, kFiles, kFileSize / 1024, kAnnotations);
    klv::dbclass().createDB(w.db());
    klv::dbclass().createDB(w.otherDb());
    fill(w, w.db(), w.here(), true);
    fill(w, w.otherDb(), w.there(), false);
    RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), w.there(), w.pristine()});
    klv::dbstate().CurrentDbPath = w.db();
    if (!klv::OpenKlvDatabase(w.db())) qFatal("cannot open %s", qPrintable(w.db()));

    std::printf("executing %d differences\n", kRecords + kFiles + kAnnotations);
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) sources << w.doc(w.here(), i);
    klvbench::Rounds rounds(QStringLiteral("cp -p + sqlite"));
    for (int round = 0; round < 3; ++round) {
        double o = 0, p = 0, ps = 0;
        klvbench::InTurn(
            round,
            [&] {
                restoreThere(w);
                if (round == 0) klvbench::EvictFromPageCache(sources);
                o = ours(w);
            },
            [&] {
                restoreThere(w);
                if (round == 0) klvbench::EvictFromPageCache(sources);
                p = peer(w, &ps);
            });
        rounds.add(round, o, p, ps);
    }
    rounds.printMeans();
    klv::ResetDbState();
    klvbench::PrintLoad("after");
    return 0;
}
