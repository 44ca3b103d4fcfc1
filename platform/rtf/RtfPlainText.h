#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// RTF to plain text in one pass, without building a document: for list previews
// and for comparing typed words with stored rich text (the search's LIKE runs over
// this text, registered by the database layer as an SQL function).
//
// Paragraph, line and column breaks and table rows (nested ones too) come out as
// "\r\n", tabs and table cells as "\t"; breaks at the very end are dropped. Destinations that are not body
// text (font, colour and style tables, pictures, objects, headers, list numbers, hidden text) are left out.
// Input that does not begin with "{\rtf" is plain text and comes back unchanged
// (bytes decoded as UTF-8).
// maxLength < 0 means no limit; otherwise the result holds at most maxLength
// UTF-16 units and the conversion stops as soon as it has them.
namespace rtf {

// For a plain C callback (an SQL function): bytes in, text out, e.g. the column's
// sqlite3_value_blob/_bytes in and sqlite3_result_text16 of `out`. `out` is
// emptied and refilled, so a caller that keeps it reuses its buffer.
void RtfToPlainText(QByteArrayView rtf, QString& out, qsizetype maxLength = -1);

// Asked every few thousand tokens of a long rich text: ask(arg) true stops the conversion (an SQL
// function must end when its statement is stopped).
struct StopAsk {
    bool (*ask)(void* arg) = nullptr;
    void* arg = nullptr;
};
// The same; false when stop ended it, `out` then holding the text so far.
bool RtfToPlainText(QByteArrayView rtf, QString& out, qsizetype maxLength, StopAsk stop);

QString RtfToPlainText(QByteArrayView rtf, qsizetype maxLength = -1);

inline QString RtfToPlainText(const QByteArray& rtf, qsizetype maxLength = -1) {
    return RtfToPlainText(QByteArrayView(rtf), maxLength);
}

// For text held as a string (the editor's RTFText, a memo's Description).
QString RtfToPlainText(const QString& text, qsizetype maxLength = -1);

// A document's text spelt as RtfToPlainText spells the RTF it was read from:
// paragraphs and line breaks as "\r\n", a table's cells each followed by "\t"
// and its rows by "\r\n", no pictures; breaks at the very end are dropped. The
// empty paragraph that a table ends when nothing stands before it is not text.
QString DocumentText(const QTextDocument& doc);

}  // namespace rtf
