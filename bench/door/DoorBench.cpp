// What the window's door costs a user: opening a compressed document (double-click: made plain in
// the private folder and handed to the desktop) and compressing one (Tools > Compress), each as the
// window runs it, on the window's thread. The same program built from the sources before the door,
// whose window made these calls itself, is the comparison: run.sh runs the two in turn, each for a
// few rounds, the first reading its document cold (dropped from the page cache). A small document
// (64 KiB) shows the door's fixed cost, a large one (16 MiB) its share of real work. The peer, timed
// in the same rounds: gzip -6 on the document and gzip -dc of it into a file.
//   door_bench <folder> <rounds>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/storage/layers/TransformStoredFile.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/opening/ShellOpen.h"
#include "bench/support/Measure.h"
#include "bench/support/Peers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/ScriptedPrompt.h"

namespace {

// A desktop that takes every document it is handed.
class Desktop : public klv::DesktopLauncher {
public:
    bool open(const QUrl&) override { return true; }
};

// Prose with a tenth of random bytes: compresses as office documents do.
QByteArray Document(qint64 size) {
    static const char* const words[] = {"the",    "catalogue", "document", "of",     "and",    "archive",
                                        "medium", "stored",    "invoice",  "report", "letter", "contract"};
    QRandomGenerator rng(7);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        if (rng.bounded(10) == 0) {
            for (int i = 0; i < 64; ++i) out += char(rng.bounded(256));
        } else {
            out += words[rng.bounded(int(std::size(words)))];
            out += ' ';
        }
    }
    return out.left(size);
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Fail(const char* what) {
    std::fprintf(stderr, "door_bench: %s\n", what);
    std::exit(1);
}

struct Figures {
    std::vector<double> compress, open, gzip, gunzip;
    double coldCompress = 0, coldOpen = 0, coldGzip = 0, coldGunzip = 0;
};

}  // namespace

int main(int argc, char** argv) {
    klvbench::QuietOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc < 3) Fail("usage: door_bench <folder> <rounds>");
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int rounds = std::max(2, atoi(argv[2]));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);

    klv::ScriptedPrompt prompt;
    klv::Prompt::install(&prompt);
    Desktop desktop;
    klv::installDesktopLauncher(&desktop);

    const QString dbPath = folder + QStringLiteral("/bench.klv");
    klv::dbclass().createDB(dbPath);
    const dao::DatabasePtr db = klv::OpenKlvDatabase(dbPath);
    if (!db) Fail("no catalogue");
    struct Doc {
        const char* name;
        qint64 size;
        QString path;
        Figures f;
    } docs[] = {{"64 KiB", 64 << 10, {}, {}}, {"16 MiB", 16 << 20, {}, {}}};
    for (int i = 0; i < int(std::size(docs)); ++i) {
        Doc& d = docs[i];
        d.path = folder + QStringLiteral("/doc%1.txt").arg(i + 1);
        QFile f(d.path);
        if (!f.open(QIODevice::WriteOnly) || f.write(Document(d.size)) != d.size)
            Fail("cannot write a document");
        f.close();
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Object"));
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), i + 1);
        rs->SetField(QStringLiteral("masterID"), i + 1);
        rs->SetField(QStringLiteral("ObjectName"), QStringLiteral("doc%1.txt").arg(i + 1));
        rs->SetField(QStringLiteral("ObjectContainer"), QStringLiteral("Cab\\"));
        rs->SetField(QStringLiteral("ObjectType"), QStringLiteral("Electronic Files"));
        rs->SetField(QStringLiteral("FilePath"), d.path);
        rs->Update();
    }

    const QString peerFile = folder + QStringLiteral("/peer.gz");
    const QString peerPlain = folder + QStringLiteral("/peer.txt");
    for (int r = 0; r < rounds; ++r) {
        const bool cold = r == 0;
        for (int i = 0; i < int(std::size(docs)); ++i) {
            Doc& d = docs[i];
            const qint32 id = i + 1;
            if (cold) klvbench::EvictFromPageCache(d.path);
            QElapsedTimer t;
            t.start();
            klv::TransformStoredFile(id, klv::TransformOperation::ApplyLayers, klv::LayerKind::Compression);
            const double compress = Ms(t);
            if (!QFile::exists(d.path + QStringLiteral(".klc"))) Fail("not compressed");
            if (cold) klvbench::EvictFromPageCache(d.path + QStringLiteral(".klc"));
            t.restart();
            if (klv::OpenObject(id, false) != klv::kOpenDone) Fail("not opened");
            const double open = Ms(t);
            // Back to plain for the next round, untimed.
            klv::TransformStoredFile(id, klv::TransformOperation::RemoveLayers, klv::LayerKind::Compression);
            if (!QFile::exists(d.path)) Fail("not made plain again");

            if (cold) klvbench::EvictFromPageCache(d.path);
            t.restart();
            klvbench::RunTool(
                QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("gzip -6 -c \"$0\" > \"$1\""), d.path, peerFile});
            const double gzip = Ms(t);
            if (cold) klvbench::EvictFromPageCache(peerFile);
            t.restart();
            klvbench::RunTool(
                QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$0\" > \"$1\""), peerFile, peerPlain});
            const double gunzip = Ms(t);
            if (cold) {
                d.f.coldCompress = compress;
                d.f.coldOpen = open;
                d.f.coldGzip = gzip;
                d.f.coldGunzip = gunzip;
            } else {
                d.f.compress.push_back(compress);
                d.f.open.push_back(open);
                d.f.gzip.push_back(gzip);
                d.f.gunzip.push_back(gunzip);
            }
        }
    }
    if (!prompt.verify().isEmpty()) Fail(qPrintable(prompt.verify()));
    std::printf("%-7s %26s %26s %24s %24s\n", "doc", "compress warm / cold ms", "open warm / cold ms",
                "gzip warm / cold ms", "gzip -d warm / cold ms");
    for (const Doc& d : docs)
        std::printf("%-7s %16.2f / %7.2f %16.2f / %7.2f %14.2f / %7.2f %14.2f / %7.2f\n", d.name,
                    Median(d.f.compress), d.f.coldCompress, Median(d.f.open), d.f.coldOpen, Median(d.f.gzip),
                    d.f.coldGzip, Median(d.f.gunzip), d.f.coldGunzip);
    klvbench::PrintLoad("after");
    QDir(folder).removeRecursively();
    return 0;
}
