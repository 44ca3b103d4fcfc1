// Compressing and encrypting stored documents against the standard tools, on 256 MiB of
// mixed documents (text, markup, tables, already compressed data, mixed binaries):
//   compress:          ZlibInt in place (copy checked, original deleted)  vs  gzip -6 on the same files
//   compress+encrypt:  CopyStoredFile with both layers                    vs  gzip -6 | openssl enc -des-ecb
// One run each, page cache warm. The peers need bash, gzip and openssl on the PATH.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/layers/ZlibInt.h"

namespace {

constexpr qint64 kTotal = 256ll << 20;
const QString kKey = QStringLiteral("benchkey");
const QString kHexKey = QStringLiteral("62656e63686b6579");  // the same eight bytes

const char* const kWords[] = {"the",      "catalogue", "document", "of",      "and",     "archive", "to",
                              "medium",   "stored",    "in",       "folder",  "a",       "invoice", "report",
                              "customer", "for",       "with",     "meeting", "minutes", "project", "budget",
                              "is",       "was",       "review",   "office",  "letter",  "contract"};

QByteArray Prose(QRandomGenerator& rng, qint64 size) {
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const int sentence = 6 + rng.bounded(14);
        for (int w = 0; w < sentence; ++w) {
            out += kWords[rng.bounded(int(std::size(kWords)))];
            out += w + 1 < sentence ? ' ' : '.';
        }
        out += rng.bounded(5) == 0 ? "\n\n" : " ";
    }
    return out.left(size);
}

QByteArray Markup(QRandomGenerator& rng, qint64 size) {
    QByteArray out = "<?xml version=\"1.0\"?>\n<document>\n";
    while (out.size() < size) {
        out += "  <row id=\"" + QByteArray::number(rng.bounded(100000)) + "\" date=\"2004-" +
               QByteArray::number(1 + rng.bounded(12)) + "-" + QByteArray::number(1 + rng.bounded(28)) +
               "\"><cell>" + Prose(rng, 20 + rng.bounded(60)) + "</cell><amount>" +
               QByteArray::number(rng.bounded(1000000) / 100.0, 'f', 2) + "</amount></row>\n";
    }
    return out.left(size);
}

QByteArray Noise(QRandomGenerator& rng, qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
    return out;
}

// Text stretches between compressed streams, as in a PDF or an office file with pictures.
QByteArray Mixed(QRandomGenerator& rng, qint64 size) {
    QByteArray out;
    while (out.size() < size)
        out += rng.bounded(2) ? Prose(rng, 4096 + rng.bounded(16384)) : Noise(rng, 4096 + rng.bounded(32768));
    return out.left(size);
}

// Writes the corpus: sizes log-uniform from 64 KiB to 8 MiB, kinds in turn.
QStringList MakeCorpus(const QString& dir) {
    QRandomGenerator rng(20040101);
    QStringList files;
    qint64 total = 0;
    for (int i = 0; total < kTotal; ++i) {
        const qint64 size =
            std::min<qint64>(kTotal - total, qint64(std::exp2(16 + rng.generateDouble() * 7)));
        QByteArray data;
        const char* ext;
        switch (i % 4) {
            case 0:
                data = Prose(rng, size), ext = "txt";
                break;
            case 1:
                data = Markup(rng, size), ext = "xml";
                break;
            case 2:
                data = Noise(rng, size), ext = "jpg";
                break;
            default:
                data = Mixed(rng, size), ext = "pdf";
                break;
        }
        const QString name =
            QStringLiteral("%1/doc%2.%3").arg(dir).arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(ext));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        files << name;
        total += size;
    }
    return files;
}

QStringList CopyCorpus(const QStringList& files, const QString& to) {
    QStringList out;
    for (const QString& f : files) {
        const QString target = QDir(to).filePath(QFileInfo(f).fileName());
        QFile::copy(f, target);
        out << target;
    }
    return out;
}

bool HaveTools() {
    for (const char* tool : {"bash", "gzip", "openssl"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
    return true;
}

double RunShell(const QString& script) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) qWarning("%s", p.readAllStandardError().constData());
    return s;
}

double Seconds(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}

qint64 SizeOf(const QString& dir, const QString& pattern) {
    qint64 total = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList({pattern}, QDir::Files)) total += f.size();
    return total;
}

struct Corpus {
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("corpus"));
    QStringList files;
    Corpus() {
        QDir().mkpath(source);
        files = MakeCorpus(source);
    }
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

void Report(benchmark::State& state, double ours, double peer, qint64 oursBytes, qint64 peerBytes) {
    const double mib = double(kTotal) / (1 << 20);
    state.counters["files"] = TheCorpus().files.size();
    state.counters["ours_MiBps"] = mib / ours;
    state.counters["peer_MiBps"] = mib / peer;
    state.counters["ratio"] = peer / ours;
    state.counters["ours_MiB_out"] = double(oursBytes) / (1 << 20);
    state.counters["peer_MiB_out"] = double(peerBytes) / (1 << 20);
}

void BM_Compress(benchmark::State& state) {
    if (!HaveTools()) return state.SkipWithError("bash, gzip or openssl missing");
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        QTemporaryDir work(corpus.dir.filePath(QStringLiteral("work-XXXXXX")));
        QDir().mkpath(work.filePath(QStringLiteral("ours")));
        QDir().mkpath(work.filePath(QStringLiteral("peer")));
        const QStringList ours = CopyCorpus(corpus.files, work.filePath(QStringLiteral("ours")));
        CopyCorpus(corpus.files, work.filePath(QStringLiteral("peer")));
        const double oursTime = Seconds([&] {
            for (const QString& f : ours) klv::ZlibInt().GetOriginalFileCompressed(f);
        });
        const double peerTime =
            RunShell(QStringLiteral("cd '%1' && gzip -6 *").arg(work.filePath(QStringLiteral("peer"))));
        Report(state, oursTime, peerTime,
               SizeOf(work.filePath(QStringLiteral("ours")), QStringLiteral("*.klc")),
               SizeOf(work.filePath(QStringLiteral("peer")), QStringLiteral("*.gz")));
    }
}

void BM_CompressEncrypt(benchmark::State& state) {
    if (!HaveTools()) return state.SkipWithError("bash, gzip or openssl missing");
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        QTemporaryDir work(corpus.dir.filePath(QStringLiteral("work-XXXXXX")));
        QDir().mkpath(work.filePath(QStringLiteral("ours")));
        QDir().mkpath(work.filePath(QStringLiteral("peer")));
        const double oursTime = Seconds([&] {
            for (const QString& f : corpus.files) {
                QString key = kKey;
                klv::CopyStoredFile(f, work.filePath(QStringLiteral("ours/") + QFileInfo(f).fileName()), true,
                                    true, key);
            }
        });
        const QString script =
            QStringLiteral(
                "cd '%1' && for f in *; do gzip -6 -c \"$f\" | openssl enc -des-ecb -provider legacy "
                "-provider default -K %2 -out '%3'/\"$f\".gz.des; done")
                .arg(corpus.source, kHexKey, work.filePath(QStringLiteral("peer")));
        const double peerTime = RunShell(script);
        Report(state, oursTime, peerTime,
               SizeOf(work.filePath(QStringLiteral("ours")), QStringLiteral("*.kle")),
               SizeOf(work.filePath(QStringLiteral("peer")), QStringLiteral("*.des")));
    }
}

BENCHMARK(BM_Compress)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CompressEncrypt)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
