#pragma once

#include <QByteArray>
#include <QStringView>

class QTextDocument;

// Writes a QTextDocument as RTF: a font table (family kind, pitch, alternative
// name), a colour table, a style sheet naming the heading levels in use, the
// character formats the reader keeps (font, size, bold, italic, underline,
// strike-out, colour, background, superscript and subscript, capitals, direction),
// links as HYPERLINK fields, paragraph alignment, indents, spacing, line height, tab
// stops, page breaks, direction, shading and heading level, bullets and numbered
// lists, tables (rows of cells with their right edges, shading and borders),
// PNG and JPEG pictures, line breaks and tabs. What it writes, the reader reads
// back to the same document.
//
// Lists go into a list table (\listtable, \listoverridetable) and each item names
// its list and level (\ls, \ilvl), so a word processor numbers them as the
// document does: nested levels, bullet and number styles, starts, prefixes and
// suffixes. Each item also carries its label as {\listtext} for readers without
// lists.
//
// Words stay contiguous: control words are written only where the format changes
// and lines end only after a paragraph, so a typed ASCII word stands in the RTF
// exactly as typed. A character beyond ASCII is written as \uN followed by one
// fallback (\'hh in Windows-1252, or \'3f for "?"), so an accented word stands in the RTF
// as EscapeRtfText gives it: "café" as "caf\u233\'e9". A LIKE over stored RTF
// therefore finds ASCII words as typed and other words only in that escaped form;
// the search compares typed words with RtfToPlainText of the stored text instead.
// A non-breaking space is written as \~, a non-breaking hyphen as \_.
namespace rtf {

QByteArray WriteRtf(const QTextDocument& doc);

// The RTF for a run of text exactly as the writer puts it into the body.
QByteArray EscapeRtfText(QStringView text);

}  // namespace rtf
