// libFuzzer target for the RTF reader and the plain-text extractor: no input may
// crash, hang or trip the sanitizers, and both must agree on the text they read.
#include "platform/rtf/RtfLexer.h"
#include "platform/rtf/RtfPlainText.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

// RTF holds no control characters: the writer leaves them out, so plain text
// that had them comes back without them. Object placeholders are compared apart
// from the text: a picture comes back, a placeholder of plain text does not.
QString withoutControls(const QString& text) {
    QString out;
    for (QChar c : text)
        if (((c.unicode() >= 0x20 && c.unicode() != 0x7F) || c == u'\t') &&
            c != QChar::ObjectReplacementCharacter)
            out.append(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString plain = rtf::RtfToPlainText(input);
    const QString preview = rtf::RtfToPlainText(input, 128);
    if (preview.size() > 128 || !plain.startsWith(preview)) abort();

    QTextDocument doc;
    rtf::ReadRtf(input, doc);
    if (rtf::IsRtf(input) && rtf::DocumentText(doc) != plain) abort();

    // What was read can be written and read back whole, to the same text, tables
    // and pictures; the extractor reads the same text from what was written.
    const QByteArray written = rtf::WriteRtf(doc);
    QTextDocument again;
    const auto result = rtf::ReadRtf(written, again);
    if (!result.rtf || !result.whole() ||
        withoutControls(again.toRawText()) != withoutControls(doc.toRawText()))
        abort();
    if (rtf::RtfToPlainText(written) != rtf::DocumentText(again)) abort();
    return 0;
}
