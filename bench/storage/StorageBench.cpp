// Compressing and encrypting stored documents against the standard tools, on 256 MiB of mixed
// documents (text, markup, tables, already compressed data, mixed binaries) and on one file of the
// same 256 MiB:
//   compress:          ZlibInt in place (copy checked, original deleted)  vs  gzip -6 on the same files
//   compress+encrypt:  CopyStoredFile with both layers                    vs  gzip -6 | openssl enc -des-ecb
// Three rounds each; the two sides alternate which goes first. The first round reads its input cold
// (dropped from the page cache before each side) and is reported apart from the warm rounds. On the
// corpus the peer starts a gzip | openssl pair per file: peer_start_s is what those starts alone cost
// (the same pairs on empty files). The peers need bash, gzip and openssl on the PATH.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/layers/ZlibInt.h"
#include "bench/support/Measure.h"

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

// The corpus in its own folder, and the same bytes as one file in another.
struct Corpus {
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("corpus"));
    QString largeFolder = dir.filePath(QStringLiteral("large"));
    QStringList files;
    QStringList large;
    Corpus() {
        QDir().mkpath(source);
        QDir().mkpath(largeFolder);
        files = MakeCorpus(source);
        const QString one = QDir(largeFolder).filePath(QStringLiteral("archive.bin"));
        QFile out(one);
        out.open(QIODevice::WriteOnly);
        for (const QString& f : files) {
            QFile in(f);
            in.open(QIODevice::ReadOnly);
            out.write(in.readAll());
        }
        large << one;
    }
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

const QStringList& Inputs(bool large) { return large ? TheCorpus().large : TheCorpus().files; }
QString InputFolder(bool large) { return large ? TheCorpus().largeFolder : TheCorpus().source; }

void Evict(const QStringList& files) {
    for (const QString& f : files) klvbench::EvictFromPageCache(f);
}

// One round of both sides, in the order given; the seconds each took and the bytes each wrote.
struct Round {
    double ours = 0, peer = 0;
    qint64 oursBytes = 0, peerBytes = 0;
};

// Runs the rounds, alternating which side goes first, and reports the warm mean and the cold first
// round. setUp prepares a round's work folder (untimed); ours and peer run one side in it.
void RunRounds(benchmark::State& state, const QStringList& inputs,
               const std::function<void(const QString& work)>& setUp,
               const std::function<double(const QString& work)>& ours,
               const std::function<double(const QString& work)>& peer,
               const std::function<void(const QString& work, Round&)>& measure) {
    if (!HaveTools()) return state.SkipWithError("bash, gzip or openssl missing");
    Round first, warm;
    int round = 0;
    for (auto _ : state) {
        QTemporaryDir work(TheCorpus().dir.filePath(QStringLiteral("work-XXXXXX")));
        setUp(work.path());
        const bool cold = round == 0;
        Round r;
        auto runOurs = [&] {
            if (cold) Evict(inputs);
            r.ours = ours(work.path());
        };
        auto runPeer = [&] {
            if (cold) Evict(inputs);
            r.peer = peer(work.path());
        };
        klvbench::InTurn(round, runOurs, runPeer);
        measure(work.path(), r);
        state.SetIterationTime(r.ours);
        if (cold) {
            first = r;
        } else {
            warm.ours += r.ours;
            warm.peer += r.peer;
            warm.oursBytes = r.oursBytes;
            warm.peerBytes = r.peerBytes;
        }
        ++round;
    }
    qint64 bytes = 0;
    for (const QString& f : inputs) bytes += QFileInfo(f).size();
    const double mib = double(bytes) / (1 << 20);
    const double rounds = std::max(1, round - 1);
    state.counters["files"] = inputs.size();
    state.counters["ours_MiBps"] = mib / (warm.ours / rounds);
    state.counters["peer_MiBps"] = mib / (warm.peer / rounds);
    state.counters["ratio"] = warm.peer / warm.ours;
    state.counters["first_ours_s"] = first.ours;
    state.counters["first_peer_s"] = first.peer;
    state.counters["ours_MiB_out"] = double(first.oursBytes) / (1 << 20);
    state.counters["peer_MiB_out"] = double(first.peerBytes) / (1 << 20);
}

QString Mkdir(const QString& work, const char* name) {
    const QString path = QDir(work).filePath(QLatin1String(name));
    QDir().mkpath(path);
    return path;
}

void BM_Compress(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const QStringList& inputs = Inputs(large);
    QStringList ours;
    RunRounds(
        state, inputs,
        [&](const QString& work) {
            ours = CopyCorpus(inputs, Mkdir(work, "ours"));
            CopyCorpus(inputs, Mkdir(work, "peer"));
        },
        [&](const QString&) {
            return Seconds([&] {
                for (const QString& f : ours) klv::ZlibInt().GetOriginalFileCompressed(f);
            });
        },
        [&](const QString& work) {
            return RunShell(
                QStringLiteral("cd '%1' && gzip -6 *").arg(QDir(work).filePath(QStringLiteral("peer"))));
        },
        [&](const QString& work, Round& r) {
            r.oursBytes = SizeOf(QDir(work).filePath(QStringLiteral("ours")), QStringLiteral("*.klc"));
            r.peerBytes = SizeOf(QDir(work).filePath(QStringLiteral("peer")), QStringLiteral("*.gz"));
        });
}

QString EncryptScript(const QString& from, const QString& to) {
    return QStringLiteral(
               "cd '%1' && for f in *; do gzip -6 -c \"$f\" | openssl enc -des-ecb -provider legacy "
               "-provider default -K %2 -out '%3'/\"$f\".gz.des; done")
        .arg(from, kHexKey, to);
}

void BM_CompressEncrypt(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const QStringList& inputs = Inputs(large);
    RunRounds(
        state, inputs,
        [&](const QString& work) {
            Mkdir(work, "ours");
            Mkdir(work, "peer");
        },
        [&](const QString& work) {
            return Seconds([&] {
                for (const QString& f : inputs) {
                    QString key = kKey;
                    klv::CopyStoredFile(
                        f, QDir(work).filePath(QStringLiteral("ours/") + QFileInfo(f).fileName()), true, true,
                        key);
                }
            });
        },
        [&](const QString& work) {
            return RunShell(EncryptScript(InputFolder(large), QDir(work).filePath(QStringLiteral("peer"))));
        },
        [&](const QString& work, Round& r) {
            r.oursBytes = SizeOf(QDir(work).filePath(QStringLiteral("ours")), QStringLiteral("*.kle"));
            r.peerBytes = SizeOf(QDir(work).filePath(QStringLiteral("peer")), QStringLiteral("*.des"));
        });
    if (!large && HaveTools()) {
        // What the peer's process starts alone cost: the same pairs on empty files.
        QTemporaryDir empty(TheCorpus().dir.filePath(QStringLiteral("empty-XXXXXX")));
        const QString in = QDir(empty.path()).filePath(QStringLiteral("in"));
        const QString out = QDir(empty.path()).filePath(QStringLiteral("out"));
        QDir().mkpath(in);
        QDir().mkpath(out);
        for (const QString& f : inputs)
            QFile(QDir(in).filePath(QFileInfo(f).fileName())).open(QIODevice::WriteOnly);
        state.counters["peer_start_s"] = RunShell(EncryptScript(in, out));
    }
}

// On the files and on one large file, three rounds each.
void Rounds(benchmark::internal::Benchmark* b) {
    b->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_Compress)->Apply(Rounds);
BENCHMARK(BM_CompressEncrypt)->Apply(Rounds);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    klvbench::PrintLoad("after");
    return 0;
}
