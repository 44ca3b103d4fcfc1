// The cipher control against a bare OpenSSL DES-ECB loop over the same 64 MiB file:
// both read the file, transform it block by block and write the result; the control
// adds its format, key check, Status rule and pump hook (processEvents).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <vector>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "platform/com/ComEventSink.h"
#include "platform/com/ComFactory.h"

namespace {

// 67,108,864 bytes, a multiple of the 8-byte DES block, so the plain file needs no padding in the
// raw loop.
constexpr int kFileSize = 64 << 20;
constexpr std::size_t kChunk = 256 * 1024;

// The directory is declared first because the path initializers below it call dir.filePath, and
// members are initialized in declaration order. Its destructor removes the files after the run.
struct Files {
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain.bin"));
    QString encrypted = dir.filePath(QStringLiteral("plain.bin.kle"));
    QString decrypted = dir.filePath(QStringLiteral("plain.out"));
    QString raw = dir.filePath(QStringLiteral("raw.out"));

    Files() {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        // The pattern repeats every 251 bytes (7, 138, 18, ...), which is no multiple of 8, so
        // neighbouring cipher blocks differ.
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131u + 7u) % 251u);
        for (int i = 0; i < kFileSize / block.size(); ++i) f.write(block);
    }
};

// Read, DES-ECB per 8-byte block, write: the least any file cipher must do.
void RawTransform(const QString& in, const QString& out, int enc) {
    DES_cblock key = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    DES_key_schedule ks;
    // The unchecked call skips the parity and weak-key tests, which plain ASCII key bytes need not
    // pass.
    DES_set_key_unchecked(&key, &ks);
    const int fi = ::open(QFile::encodeName(in).constData(), O_RDONLY);
    const int fo = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<unsigned char> buf(kChunk);
    ssize_t n;
    while ((n = ::read(fi, buf.data(), buf.size())) > 0) {
        // Rounds up to whole blocks: 13 bytes become 16, while 262,144 stay as they are. As kChunk
        // is itself a multiple of 8, the result never exceeds the buffer.
        const std::size_t padded = (static_cast<std::size_t>(n) + 7) & ~std::size_t{7};
        for (std::size_t o = 0; o < padded; o += 8) {
            auto* block = reinterpret_cast<DES_cblock*>(buf.data() + o);
            DES_ecb_encrypt(block, block, &ks, enc);
        }
        if (::write(fo, buf.data(), padded) < 0) break;
    }
    ::close(fi);
    ::close(fo);
}

double Seconds(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(benchmark::State& state, bool encrypt) {
    Files files;
    klv::com::ComObject ctrl = klv::com::CreateObject(QStringLiteral("VEDES.VeDesCtrl.1"));
    klv::com::InstallPumpHook(ctrl.get(), [] { QCoreApplication::processEvents(); });
    ctrl.Set("DesKey", QStringLiteral("$password"));
    ctrl.Set("InFile", files.plain);
    ctrl.Set("OutFile", files.encrypted);
    // Runs once untimed in both cases; decryption needs the encrypted file this leaves behind.
    ctrl.Call("EncryptFile");
    if (!encrypt) {
        ctrl.Set("InFile", files.encrypted);
        ctrl.Set("OutFile", files.decrypted);
    }
    // When decrypting, the raw loop reads the file the control wrote, in the control's format. Its
    // output is not compared with anything; only the time counts.
    const QString rawIn = encrypt ? files.plain : files.encrypted;
    const char* method = encrypt ? "EncryptFile" : "DecryptFile";
    double controlTime = 0;
    double rawTime = 0;
    for (auto _ : state) {
        controlTime += Seconds([&] { ctrl.Call(method); });
        rawTime += Seconds([&] { RawTransform(rawIn, files.raw, encrypt ? DES_ENCRYPT : DES_DECRYPT); });
    }
    // 64 MiB for each iteration, so 320 MiB over the five registered below.
    const double mib = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / (1 << 20);
    state.counters["control_MiBps"] = mib / controlTime;
    state.counters["raw_MiBps"] = mib / rawTime;
    // Above 1 the control is faster than the bare loop, below 1 slower.
    state.counters["ratio"] = rawTime / controlTime;
}

void BM_EncryptFile(benchmark::State& state) { Run(state, true); }
void BM_DecryptFile(benchmark::State& state) { Run(state, false); }

// Each iteration holds one control pass and one raw pass, so the time the library prints is their
// sum; the counters separate them.
BENCHMARK(BM_EncryptFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecryptFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever is left is unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
