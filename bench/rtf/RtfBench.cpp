// Throughput of RTF to plain text and of reading RTF into a QTextDocument over
// generated documents of 1 MB and 10 MB, and of reading long tables; the per-byte
// time should stay flat.
// Plain text from a double-byte code page is measured on its own.
#include "platform/rtf/RtfPlainText.h"
#include "platform/rtf/RtfReader.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

// A note as a word processor would write it: font and colour tables, formatted
// runs, escaped accents, paragraphs with indents, bullet lists and a skipped picture.
QByteArray makeRtf(qsizetype bytes) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman\\fcharset0 Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Generated}}\r\n";
    rtf.reserve(bytes + 1024);
    int n = 0;
    while (rtf.size() < bytes) {
        // Runs of 50 bulleted items between runs of other paragraphs.
        switch ((n / 50) % 2 ? 2 : n % 4) {
            case 0:
                rtf +=
                    "\\pard\\f0\\fs20 Meeting notes for the {\\b quarterly review} of the archive, "
                    "with caf\\u233\\'e9 and na\\u239\\'efve words and \\cf1 red\\cf0  text.\\par\r\n";
                break;
            case 1:
                rtf +=
                    "\\pard\\li300\\qj {\\i Italic words}, {\\ul underlined words} and {\\strike struck} "
                    "words in a justified paragraph with a tab\\tab and a\\line line break.\\par\r\n";
                break;
            case 2:
                rtf +=
                    "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'b7}}\\fi-"
                    "300\\li600 "
                    "A bulleted item in {\\f1\\fs28 another font} \\u8364\\'80 and \\u1046? more.\\par\r\n";
                break;
            default:
                rtf +=
                    "\\pard\\qc{\\pict\\wmetafile8\\picw10\\pich10 0123456789abcdef0123456789abcdef}"
                    "A centred caption under a picture.\\par\r\n";
                break;
        }
        ++n;
    }
    rtf += "}\r\n";
    return rtf;
}

// A Japanese note as a word processor writes it under code page 932: every
// character two escaped bytes, some trail bytes plain letters or escaped symbols.
QByteArray makeDoubleByteRtf(qsizetype bytes) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82l\\'82r "
        "\\'96\\'be\\'92\\'a9;}}\r\n";
    rtf.reserve(bytes + 1024);
    while (rtf.size() < bytes) {
        rtf +=
            "\\pard\\f0\\fs21 \\'8el\\'94\\'bc\\'8a\\'fa\\'82\\'cc\\'8e\\'91\\'97\\'bf\\'8e\\'ba\\'82\\'cc";
        rtf += "\\'8c\\'a9\\'92\\'bc\\'82\\'b5\\'82\\'c9\\'8a\\'d6\\'82\\'b7\\'82\\'e9\\'89\\'ef\\'8bc";
        rtf += "\\'83\\'81\\'83\\'82\\'81A\\'83\\\\\\'83t\\'83g\\'83E\\'83F\\'83A\\'95\\\\\\'8e\\'a6\\'81B";
        rtf += " {\\b Klv} 2024\\par\r\n";
    }
    rtf += "}\r\n";
    return rtf;
}

// One long table as a word processor writes it: each row defined again, three
// cells with shading and borders.
QByteArray makeTableRtf(qsizetype bytes) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 "
        "Arial;}}{\\colortbl;\\red230\\green230\\blue230;}\r\n";
    rtf.reserve(bytes + 1024);
    const QByteArray row =
        "\\trowd\\trgaph108\\clcbpat1\\clbrdrt\\brdrs\\brdrw10 \\cellx3000\\clbrdrt\\brdrs\\brdrw10 "
        "\\cellx6000"
        "\\clbrdrt\\brdrs\\brdrw10 \\cellx9000\r\n\\pard\\intbl\\f0\\fs20 {\\b Archive box} 1024\\cell "
        "Quarterly review of the archive\\cell\\qr 12.50\\cell\\row\r\n";
    while (rtf.size() < bytes) rtf += row;
    rtf += "}\r\n";
    return rtf;
}

const QByteArray& document(int megabytes) {
    static const QByteArray one = makeRtf(1 << 20);
    static const QByteArray ten = makeRtf(10 << 20);
    return megabytes == 1 ? one : ten;
}

void BM_PlainText(benchmark::State& state) {
    const QByteArray& rtf = document(static_cast<int>(state.range(0)));
    QString out;
    for (auto _ : state) {
        rtf::RtfToPlainText(rtf, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(rtf.size()) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_PlainTextDoubleByte(benchmark::State& state) {
    static const QByteArray rtf = makeDoubleByteRtf(1 << 20);
    QString out;
    rtf::RtfToPlainText(rtf, out);  // reads the code page's table once, outside the timing
    for (auto _ : state) {
        rtf::RtfToPlainText(rtf, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_PlainTextDoubleByte)->Unit(benchmark::kMillisecond);

void BM_Preview(benchmark::State& state) {
    const QByteArray& rtf = document(static_cast<int>(state.range(0)));
    QString out;
    for (auto _ : state) {
        rtf::RtfToPlainText(rtf, out, 128);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Preview)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Reads `rtf` into a new document per iteration.
void readDocuments(benchmark::State& state, const QByteArray& rtf) {
    for (auto _ : state) {
        QTextDocument doc;
        rtf::ReadRtf(rtf, doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(rtf.size()) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadDocument(benchmark::State& state) {
    readDocuments(state, document(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadDocument)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadTables(benchmark::State& state) {
    readDocuments(state, makeTableRtf(static_cast<qsizetype>(state.range(0)) << 20));
}
BENCHMARK(BM_ReadTables)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The same paragraphs and runs inserted straight through QTextCursor, without
// RTF: the share of reading that is QTextDocument's own insertion cost.
void BM_InsertBaseline(benchmark::State& state) {
    const QByteArray& rtf = document(static_cast<int>(state.range(0)));
    struct Paragraph {
        QTextBlockFormat format;
        QList<QPair<QString, QTextCharFormat>> runs;
    };
    QList<Paragraph> paragraphs;
    {
        QTextDocument source;
        rtf::ReadRtf(rtf, source);
        for (QTextBlock b = source.begin(); b.isValid(); b = b.next()) {
            Paragraph p{b.blockFormat(), {}};
            p.format.clearProperty(QTextFormat::ObjectIndex);
            for (auto it = b.begin(); !it.atEnd(); ++it)
                p.runs.append({it.fragment().text(), it.fragment().charFormat()});
            paragraphs.append(p);
        }
    }
    for (auto _ : state) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        QTextCursor c(&doc);
        c.beginEditBlock();
        bool first = true;
        for (const Paragraph& p : paragraphs) {
            if (first) {
                c.setBlockFormat(p.format);
                first = false;
            } else {
                c.insertBlock(p.format, QTextCharFormat());
            }
            for (const auto& run : p.runs) c.insertText(run.first, run.second);
        }
        c.endEditBlock();
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_InsertBaseline)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);  // documents need the font database
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
