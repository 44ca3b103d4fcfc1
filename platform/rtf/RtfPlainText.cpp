#include "platform/rtf/RtfPlainText.h"

#include "platform/rtf/RtfParser.h"

namespace rtf {
namespace {

class PlainTextSink {
public:
    PlainTextSink(QString& out, qsizetype maxLength) : out_(out), max_(maxLength) {}

    bool full() const { return full_; }

    void text(const char* p, qsizetype n) {
        if (!room()) return;
        if (max_ >= 0 && out_.size() + n >= max_) {
            n = max_ - out_.size();
            full_ = true;
        }
        out_.append(QLatin1StringView(p, n));
    }

    void character(char16_t c) {
        if (room()) put(c);
    }

    void paragraph() { ++pendingBreaks_; }
    void lineBreak() { ++pendingBreaks_; }
    void pushGroup() {}
    void popGroup() {}
    void control(const Token&) {}
    void listText(QStringView) {}

    void finish() {
        // A cut must not leave half of a surrogate pair behind.
        if (full_ && !out_.isEmpty() && QChar::isHighSurrogate(out_.back().unicode())) out_.chop(1);
    }

private:
    // Writes the breaks held back until text follows them; false once full.
    bool room() {
        while (pendingBreaks_ > 0 && !full_) {
            --pendingBreaks_;
            put(u'\r');
            if (!full_) put(u'\n');
        }
        return !full_;
    }

    void put(char16_t c) {
        out_.append(QChar(c));
        if (max_ >= 0 && out_.size() >= max_) full_ = true;
    }

    QString& out_;
    const qsizetype max_;
    int pendingBreaks_ = 0;
    bool full_ = false;
};

}  // namespace

void RtfToPlainText(QByteArrayView rtf, QString& out, qsizetype maxLength) {
    out.resize(0);  // keeps the caller's buffer, unlike clear()
    if (maxLength == 0) return;
    if (!IsRtf(rtf)) {
        // A UTF-16 unit takes at most four bytes, so a limited result needs no more.
        const bool limited = maxLength >= 0 && maxLength < rtf.size() / 4;
        out = QString::fromUtf8(limited ? rtf.first(maxLength * 4) : rtf);
        if (maxLength >= 0 && out.size() > maxLength) {
            out.truncate(maxLength);
            if (QChar::isHighSurrogate(out.back().unicode())) out.chop(1);
        }
        return;
    }
    // Text is never longer than the RTF that holds it.
    out.reserve(maxLength >= 0 ? qMin(maxLength, rtf.size()) : rtf.size() / 2);
    PlainTextSink sink(out, maxLength);
    RtfParser<PlainTextSink> parser(rtf, sink);
    parser.run();
    sink.finish();
}

QString RtfToPlainText(QByteArrayView rtf, qsizetype maxLength) {
    QString out;
    RtfToPlainText(rtf, out, maxLength);
    return out;
}

QString RtfToPlainText(const QString& text, qsizetype maxLength) {
    if (!IsRtf(text)) {
        if (maxLength < 0 || text.size() <= maxLength) return text;
        QString cut = text.left(maxLength);
        if (!cut.isEmpty() && QChar::isHighSurrogate(cut.back().unicode())) cut.chop(1);
        return cut;
    }
    return RtfToPlainText(QByteArrayView(text.toUtf8()), maxLength);
}

}  // namespace rtf
