#include "app/explorer/PlainTextPreview.h"

#include "platform/rtf/RtfPlainText.h"

namespace klv {

QString GetPlainTextPreview(const QString& text) {
    QString plain;
    if (text.startsWith(QLatin1String("{\\rtf"))) {
        plain = rtf::RtfToPlainText(text, kPreviewLength);
    } else {
        // Plain text comes back from a rich-text box with its lines ended by CR LF.
        plain.reserve(std::min<qsizetype>(text.size(), kPreviewLength + 1));
        for (qsizetype i = 0; i < text.size() && plain.size() < kPreviewLength; ++i) {
            const QChar c = text.at(i);
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
                plain += QStringLiteral("\r\n");
            } else {
                plain += c;
            }
        }
        plain.truncate(kPreviewLength);
        if (!plain.isEmpty() && plain.back().isHighSurrogate()) plain.chop(1);
    }
    for (QChar& c : plain) {
        if (c.unicode() < 32) c = QLatin1Char(' ');
    }
    return plain;
}

}  // namespace klv
