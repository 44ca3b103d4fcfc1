/*
 * Two routes lead to the same plain-text spelling: RtfParser drives a sink that appends straight
 * to the caller's string, and DocumentText walks the frames and blocks of a loaded QTextDocument.
 * The sink holds breaks back until text follows, while the walk writes them at once and trims the
 * end, so a change to the spelling of breaks or cells has to be made in both. The other
 * RtfToPlainText overloads end in the one taking a StopAsk, except for string input that is not
 * RTF.
 */
#include "platform/rtf/RtfPlainText.h"

#include "platform/rtf/RtfParser.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace rtf {
namespace {

class PlainTextSink {
public:
    PlainTextSink(QString& out, qsizetype maxLength, StopAsk stop)
        : out_(out), max_(maxLength), stop_(stop) {}

    // Asked before each token: also where a long conversion asks whether to go on.
    bool full() const {
        if (full_ || stopped_) return true;
        // With no callback the countdown is never touched. Otherwise the 4096th call is the first
        // to ask, and once the answer is true it is kept and not asked again.
        if (stop_.ask && --left_ == 0) {
            left_ = kAskEvery;
            stopped_ = stop_.ask(stop_.arg);
        }
        return stopped_;
    }
    bool stopped() const { return stopped_; }

    void text(const char* p, qsizetype n) {
        if (!room()) return;
        // Measured after room() has written the held breaks, which use up the limit too: with a
        // limit of 10 and 8 units present, a run of 5 is cut to 2.
        if (max_ >= 0 && out_.size() + n >= max_) {
            n = max_ - out_.size();
            full_ = true;
        }
        out_.append(QLatin1StringView(p, n));
    }

    void character(char16_t c) {
        if (room()) put(c);
    }

    // Only counted here, so breaks that no text follows never reach the output.
    void paragraph() { ++pendingBreaks_; }
    void lineBreak() { ++pendingBreaks_; }
    void pushGroup() {}
    void popGroup() {}
    void control(const Token&) {}
    void listText(QStringView) {}
    // A tab counts as text: it releases the held breaks and stays even at the very end.
    void cell() { character(u'\t'); }
    void row() { paragraph(); }
    void pageBreak() { paragraph(); }
    void hyperlink(const QString&) {}
    void picture(const Picture&) {}

    void finish() {
        // A cut must not leave half of a surrogate pair behind.
        if (full_ && !out_.isEmpty() && QChar::isHighSurrogate(out_.back().unicode())) out_.chop(1);
    }

private:
    // Writes the breaks held back until text follows them; false once full.
    bool room() {
        // The limit may fall inside a break: with one unit left, "\r" is written and "\n" is not.
        while (pendingBreaks_ > 0 && !full_) {
            --pendingBreaks_;
            put(u'\r');
            if (!full_) put(u'\n');
        }
        return !full_;
    }

    // Does not check for space itself, so callers test full_ first.
    void put(char16_t c) {
        out_.append(QChar(c));
        if (max_ >= 0 && out_.size() >= max_) full_ = true;
    }

    static constexpr int kAskEvery = 4096;

    QString& out_;
    const qsizetype max_;
    const StopAsk stop_;
    // Mutable because full() is const yet has to count its calls.
    mutable int left_ = kAskEvery;
    mutable bool stopped_ = false;
    int pendingBreaks_ = 0;
    bool full_ = false;
};

void appendBlock(QString& out, const QTextBlock& block) {
    for (const QChar c : block.text()) {
        if (c == QChar::LineSeparator)
            out.append(QLatin1StringView("\r\n"));
        else if (c != QChar::ObjectReplacementCharacter)
            out.append(c);
    }
}

void appendFrame(QString& out, const QTextFrame* frame);

void appendTable(QString& out, const QTextTable* table) {
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns();) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r) {  // not the lower part of a cell spanning rows
                QString text;
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (!first) text.append(QLatin1StringView("\r\n"));
                    first = false;
                    if (it.currentBlock().isValid()) appendBlock(text, it.currentBlock());
                    if (it.currentFrame()) appendFrame(text, it.currentFrame());
                }
                out.append(text);
                out.append(u'\t');
            }
            // Steps over the whole span, so a cell two columns wide gives one tab; qMax keeps the
            // loop moving.
            c += qMax(1, cell.columnSpan());
        }
        out.append(QLatin1StringView("\r\n"));
    }
}

// Each paragraph followed by its break; a table's rows likewise. The paragraph a
// table ends is text when it holds any.
void appendFrame(QString& out, const QTextFrame* frame) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            auto next = it;
            ++next;
            const bool endedByTable = !next.atEnd() && qobject_cast<QTextTable*>(next.currentFrame());
            // A block's length includes its separator, so 1 means an empty paragraph.
            if (endedByTable && block.length() <= 1) continue;
            appendBlock(out, block);
            out.append(QLatin1StringView("\r\n"));
        } else if (const auto* table = qobject_cast<const QTextTable*>(it.currentFrame())) {
            appendTable(out, table);
        } else if (it.currentFrame()) {
            appendFrame(out, it.currentFrame());
        }
    }
}

}  // namespace

QString DocumentText(const QTextDocument& doc) {
    QString out;
    appendFrame(out, doc.rootFrame());
    while (out.endsWith(QLatin1StringView("\r\n"))) out.chop(2);
    return out;
}

void RtfToPlainText(QByteArrayView rtf, QString& out, qsizetype maxLength) {
    RtfToPlainText(rtf, out, maxLength, StopAsk{});
}

bool RtfToPlainText(QByteArrayView rtf, QString& out, qsizetype maxLength, StopAsk stop) {
    out.resize(0);  // keeps the caller's buffer, unlike clear()
    // Past this point a limit is at least 1, so the truncated text below is never empty when
    // back() reads it.
    if (maxLength == 0) return true;
    if (!IsRtf(rtf)) {
        // A UTF-16 unit takes at most four bytes, so a limited result needs no more.
        const bool limited = maxLength >= 0 && maxLength < rtf.size() / 4;
        // The test against size / 4 also keeps maxLength * 4 within the data: a limit of 100 on
        // 1000 bytes decodes the first 400.
        out = QString::fromUtf8(limited ? rtf.first(maxLength * 4) : rtf);
        if (maxLength >= 0 && out.size() > maxLength) {
            out.truncate(maxLength);
            if (QChar::isHighSurrogate(out.back().unicode())) out.chop(1);
        }
        return true;
    }
    // Text is never longer than the RTF that holds it.
    out.reserve(maxLength >= 0 ? qMin(maxLength, rtf.size()) : rtf.size() / 2);
    PlainTextSink sink(out, maxLength, stop);
    RtfParser<PlainTextSink> parser(rtf, sink);
    parser.run();
    sink.finish();
    // Reaching maxLength still counts as success; only the callback makes this false.
    return !sink.stopped();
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
        // A limit of 0 leaves nothing here, hence the check before back().
        if (!cut.isEmpty() && QChar::isHighSurrogate(cut.back().unicode())) cut.chop(1);
        return cut;
    }
    // The temporary UTF-8 bytes live until the call returns, which is as long as the view needs
    // them.
    return RtfToPlainText(QByteArrayView(text.toUtf8()), maxLength);
}

}  // namespace rtf
