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
// lists, line breaks and tabs; indents convert at 15 twips to a pixel. Lists of
// the list table become one QTextList per run of numbers of a list level, indented
// by level, with the level's style, start and the text around its number; a
// level's numbers go on across deeper levels and other paragraphs and start again
// after an item of a higher level, as in a word processor. Left out:
// pictures and objects (an object's result text is kept), headers, footers,
// footnotes, hidden text, styles; table cells come as tab-separated paragraphs,
// one per row (a nested table's rows too), and a column break ends a paragraph.
namespace rtf {

// A list's first number is kept in its QTextListFormat under this property, the
// id Qt 6.6 names QTextFormat::ListStart; an older Qt keeps it but numbers every
// list from 1 on screen. Absent: 1.
inline constexpr int kListStartProperty = 0x3004;

struct RtfReadResult {
    bool rtf = false;      // false: the input was taken as plain text
    bool complete = true;  // false: cut short, or nested beyond the cap
    bool lossless = true;  // false: it holds what the document cannot (see above)
    // The document holds all that the input held: written back, it loses nothing.
    bool whole() const { return complete && lossless; }
};

RtfReadResult ReadRtf(QByteArrayView data, QTextDocument& doc);
inline RtfReadResult ReadRtf(const QByteArray& data, QTextDocument& doc) {
    return ReadRtf(QByteArrayView(data), doc);
}
// For text held as a string; RTF in it may carry characters beyond ASCII as
// they are (read as UTF-8) as well as escaped.
RtfReadResult ReadRtf(const QString& text, QTextDocument& doc);

}  // namespace rtf
