#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Reads RTF into a QTextDocument, replacing its content. Tolerant of what other
// programs write: unknown control words and destinations are skipped, and broken
// input (unbalanced braces, cut short, absurd numbers, deep nesting) yields what
// could be read. Text that does not begin with "{\rtf" is taken as plain text.
//
// Kept: text; font family, size, family kind (\froman ...), pitch and alternative
// name; bold, italic, underline, strike-out, colour, background (\chcbpat,
// \highlight), superscript and subscript (\super, \sub, \up, \dn), small and all
// capitals, right-to-left runs; links (HYPERLINK fields) with their targets;
// paragraph alignment, indents, spacing before and after, line spacing, tab stops
// (left, right, centred, decimal), page breaks, direction, shading (\cbpat) and
// heading level (\outlinelevel, or a style named "heading N"); bullets and
// numbered lists, line breaks and tabs; tables of rows and cells with their
// widths, shading and whether they have borders (a row of fewer cells ends in a
// cell spanning the rest); PNG and JPEG pictures up to 32 MB each, as image
// resources of the document named by their content. Indents convert at 15 twips
// to a pixel. Lists of the list table become one QTextList per run of numbers of
// a list level, indented by level, with the level's style, start and the text
// around its number; a level's numbers go on across deeper levels and other
// paragraphs and start again after an item of a higher level, as in a word
// processor.
//
// Left out, and the load then says it was not lossless: headers, footers,
// footnotes, comments, hidden text, index entries, other pictures, shapes and
// drawing objects, embedded objects (their result is kept), fields other than
// links (their result is kept), section breaks and columns, nested tables (their
// rows become paragraphs of the outer cell), merged cells, paragraph and
// character borders, shading patterns, tab leaders and bar tabs, outlined,
// shadowed, embossed and engraved letters, and letter spacing. Left out without
// that: the style sheet's formats, page size and margins, document information,
// bookmarks and revision marks, which are not text or its formatting.
namespace rtf {

// A list's first number is kept in its QTextListFormat under this property, the
// id Qt 6.6 names QTextFormat::ListStart; an older Qt keeps it but numbers every
// list from 1 on screen. Absent: 1.
inline constexpr int kListStartProperty = 0x3004;

struct RtfReadResult {
    bool rtf = false;      // false: the input was taken as plain text
    bool complete = true;  // false: cut short, nested beyond the cap, or text after its end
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
