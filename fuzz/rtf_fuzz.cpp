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

QString textOf(const QTextDocument& doc) {
    QString text = doc.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1StringView("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1StringView("\r\n"));
    while (text.endsWith(QLatin1StringView("\r\n"))) text.chop(2);
    return text;
}

// RTF holds no control characters or object placeholders: the writer leaves
// them out, so plain text that had them comes back without them.
QString withoutControls(const QString& text) {
    QString out;
    for (QChar c : text)
        if ((c.unicode() >= 0x20 && c.unicode() != 0x7F) || c == u'\t') {
            if (c != QChar::ObjectReplacementCharacter) out.append(c);
        }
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
    if (rtf::IsRtf(input) && textOf(doc) != plain) abort();

    // What was read can be written and read back to the same text.
    const QByteArray written = rtf::WriteRtf(doc);
    QTextDocument again;
    const auto result = rtf::ReadRtf(written, again);
    if (!result.rtf || !result.complete || again.toRawText() != withoutControls(doc.toRawText())) abort();
    return 0;
}
