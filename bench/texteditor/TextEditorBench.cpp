// The editor control's speed: loading a 5 MB RTF note through RTFText and reading RTFText
// back, each against the RTF layer on a bare QTextDocument (target: within 1.5 times); and
// typing one character into a 1 MB note with the control following the selection (target:
// within one frame, 16 ms, painting included).
//
// Before the benchmarks, the load as a user meets it is reported on its own: the bare reader
// and the control take turns on the same note (the order rotating), the first, cold round
// apart from the median of the warm ones; the control's time is given when its first screen is
// painted and when the layout of the whole note is finished (which the box otherwise does in
// steps while the program waits for input), in processor time of the thread. A third party
// takes its turns too: a bare document read and then laid out whole at the box's width and in
// its font, which tells the control's own cost apart from Qt's line layout. KLV_LOAD_ROUNDS
// sets the rounds (default 7, 0 skips).
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "controls/texteditor/txtCtrl.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace {

// A note as the program stores one: fonts, formatted runs, accents, indents and bullets.
QByteArray MakeNote(qsizetype bytes) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
        "{\\f2\\fnil\\fcharset2 Symbol;}}{\\colortbl ;\\red200\\green0\\blue0;}\r\n";
    rtf.reserve(bytes + 512);
    for (int n = 0; rtf.size() < bytes; ++n) {
        switch (n % 4) {
            case 0:
                rtf +=
                    "\\pard\\f0\\fs18 Minutes of the {\\b quarterly review} of the archive, with caf\\'e9 "
                    "and \\cf1 red\\cf0  words in a longer paragraph of ordinary text.\\par\r\n";
                break;
            case 1:
                rtf +=
                    "\\pard\\li300 {\\i Italic words}, {\\ul underlined words} and a second sentence "
                    "that makes the paragraph wrap onto another line of the box.\\par\r\n";
                break;
            case 2:
                rtf +=
                    "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'b7}}"
                    "\\fi-300\\li300 A bulleted item in {\\f1\\fs24 another font} and more.\\par\r\n";
                break;
            default:
                rtf += "\\pard\\qc A centred line.\\par\r\n";
                break;
        }
    }
    rtf += "}";
    return rtf;
}

const QByteArray& Note5MB() {
    static const QByteArray note = MakeNote(5 << 20);
    return note;
}

void BM_BareRead(benchmark::State& state) {
    for (auto _ : state) {
        QTextDocument doc;
        rtf::ReadRtf(Note5MB(), doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

void BM_RTFTextWrite(benchmark::State& state) {
    const QString note = QString::fromLatin1(Note5MB());
    txtCtrl ctrl;
    ctrl.show();
    for (auto _ : state) {
        ctrl.setRTFText(note);
        benchmark::DoNotOptimize(ctrl.MinWidth());
    }
}
BENCHMARK(BM_RTFTextWrite)->Unit(benchmark::kMillisecond);

// The same with the box's layout of the whole text finished, which otherwise goes on in
// steps while the program waits for input.
void BM_RTFTextWriteLaidOut(benchmark::State& state) {
    const QString note = QString::fromLatin1(Note5MB());
    txtCtrl ctrl;
    ctrl.show();
    QTextEdit* box = ctrl.findChild<QTextEdit*>(QStringLiteral("RTBox"));
    for (auto _ : state) {
        ctrl.setRTFText(note);
        QTextDocument* doc = box->document();
        benchmark::DoNotOptimize(doc->documentLayout()->blockBoundingRect(doc->lastBlock()));
    }
}
BENCHMARK(BM_RTFTextWriteLaidOut)->Unit(benchmark::kMillisecond);

void BM_BareWrite(benchmark::State& state) {
    QTextDocument doc;
    rtf::ReadRtf(Note5MB(), doc);
    for (auto _ : state) benchmark::DoNotOptimize(rtf::WriteRtf(doc).size());
}
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond);

void BM_RTFTextRead(benchmark::State& state) {
    txtCtrl ctrl;
    ctrl.setRTFText(QString::fromLatin1(Note5MB()));
    for (auto _ : state) benchmark::DoNotOptimize(ctrl.RTFText().size());
}
BENCHMARK(BM_RTFTextRead)->Unit(benchmark::kMillisecond);

// One key typed in the middle of a 1 MB note, the screen updated after it.
void BM_TypeOneCharacter(benchmark::State& state) {
    txtCtrl ctrl;
    ctrl.resize(800, 600);
    ctrl.show();
    ctrl.setRTFText(QString::fromLatin1(MakeNote(1 << 20)));
    QTextEdit* box = ctrl.findChild<QTextEdit*>(QStringLiteral("RTBox"));
    QTextDocument* doc = box->document();
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    QTextCursor middle(doc);
    middle.setPosition(doc->characterCount() / 2);
    box->setTextCursor(middle);
    box->setFocus();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(box, Qt::Key_A);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The thread's processor time: on a machine shared with other work, wall-clock time measures
// the other work as much as this.
class CpuTimer {
public:
    void start() { start_ = now(); }
    double ms() const { return now() - start_; }

private:
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
    double start_ = 0;
};

void ReportLoad(int rounds) {
    const QByteArray& bytes = Note5MB();
    const QString note = QString::fromLatin1(bytes);
    txtCtrl ctrl;
    ctrl.resize(800, 600);
    ctrl.show();
    QTextEdit* box = ctrl.findChild<QTextEdit*>(QStringLiteral("RTBox"));
    std::vector<double> bare, bareLaidOut, screen, laidOut;
    auto readBare = [&] {
        CpuTimer t;
        t.start();
        QTextDocument doc;
        rtf::ReadRtf(bytes, doc);
        bare.push_back(t.ms());
    };
    auto readBareLaidOut = [&] {
        CpuTimer t;
        t.start();
        QTextDocument doc;
        doc.setDefaultFont(box->font());
        doc.setIndentWidth(box->document()->indentWidth());
        rtf::ReadRtf(bytes, doc);
        doc.setPageSize(QSizeF(box->viewport()->width(), -1));
        benchmark::DoNotOptimize(doc.documentLayout()->blockBoundingRect(doc.lastBlock()));
        bareLaidOut.push_back(t.ms());
    };
    auto loadControl = [&] {
        CpuTimer t;
        t.start();
        ctrl.setRTFText(note);
        box->viewport()->repaint();
        screen.push_back(t.ms());
        QTextDocument* doc = box->document();
        benchmark::DoNotOptimize(doc->documentLayout()->blockBoundingRect(doc->lastBlock()));
        laidOut.push_back(t.ms());
    };
    const std::function<void()> turns[] = {readBare, loadControl, readBareLaidOut};
    constexpr int kTurns = int(std::size(turns));
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kTurns; ++i) turns[(r + i) % kTurns]();
    if (bare.empty()) return;
    auto line = [](const char* what, double bareMs, double screenMs, double laidMs, double bareLaidMs) {
        std::printf(
            "%-22s bare reader %7.1f ms | control, first screen %7.1f ms (%.2fx) | laid out %7.1f ms "
            "(%.2fx) | bare reader laid out %7.1f ms (%.2fx; control %.2fx of it)\n",
            what, bareMs, screenMs, screenMs / bareMs, laidMs, laidMs / bareMs, bareLaidMs,
            bareLaidMs / bareMs, laidMs / bareLaidMs);
    };
    std::printf("5 MB note, load (%d rounds, taking turns):\n", rounds);
    line("cold (first round)", bare.front(), screen.front(), laidOut.front(), bareLaidOut.front());
    if (rounds > 1) {
        for (std::vector<double>* v : {&bare, &screen, &laidOut, &bareLaidOut}) v->erase(v->begin());
        line("warm (median)", Median(bare), Median(screen), Median(laidOut), Median(bareLaidOut));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool roundsOk = false;
    const int rounds = qEnvironmentVariableIntValue("KLV_LOAD_ROUNDS", &roundsOk);
    ReportLoad(roundsOk ? rounds : 7);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
