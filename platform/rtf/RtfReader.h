#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Reads RTF into a QTextDocument, replacing its content. Tolerant of what other
// programs write: unknown control words and destinations are skipped, and broken
// input (unbalanced braces, cut short, absurd numbers, deep nesting) yields what
// could be read. Text that does not begin with "{\rtf" is taken as plain text.
//
// Kept: text, font family and size, bold, italic, underline, strike-out, colour,
// paragraph alignment, left, right and first-line indents, bullets and numbered
// lists, line breaks and tabs; indents convert at 15 twips to a pixel. Left out:
// pictures and objects (an object's result text is kept), headers, footers,
// footnotes, hidden text, styles; table cells come as tab-separated paragraphs.
namespace rtf {

struct RtfReadResult {
    bool rtf = false;      // false: the input was taken as plain text
    bool complete = true;  // false: cut short, or nested beyond the cap
};

RtfReadResult ReadRtf(QByteArrayView data, QTextDocument& doc);
inline RtfReadResult ReadRtf(const QByteArray& data, QTextDocument& doc) {
    return ReadRtf(QByteArrayView(data), doc);
}
// For text held as a string; RTF in it may carry characters beyond ASCII as
// they are (read as UTF-8) as well as escaped.
RtfReadResult ReadRtf(const QString& text, QTextDocument& doc);

}  // namespace rtf
