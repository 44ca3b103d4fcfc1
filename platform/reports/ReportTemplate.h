// A report template: a small JSON file of the program's folder that says what a report shows
// of each record (its fields, their labels and formats), which rows of other tables it lists
// under each record, and which totals close it.
#pragma once

// Form of the file (every key but "fields" may be left out):
//   { "title": "Summary", "layout": "table" | "record", "heading": "ObjectName",
//     "fields": [ { "field": "RegisteredOn", "label": "Registered", "format": "date", "width": 2,
//                   "values": { "A": "Archived" }, "when": { "ObjectType": "Electronic Files" } } ],
//     "sections": [ { "title": "Versions", "table": "Migration", "link": "ObjectID",
//                     "sort": "+{Migration.ArchMigDate}", "fields": [ ... ],
//                     "empty": "No versions.", "total": "Versions:" } ],
//     "empty": "No items.", "total": "Items:", "countBy": "ObjectType" }
// A table layout prints one line per record, in columns as wide as their "width" shares; a
// record layout prints the heading field, then one "label: value" line per field that has a
// value, then the sections: a line of columns per row, and under it the value of each field
// marked "wrap": true as a paragraph of its own. Formats: "text" (the default), "date", "datetime" (the time
// only when it is not midnight), "plaintext" (rich text read as plain text), "path" (a stored document path,
// shown as the program shows it to the user; with "file": [ "UniqueName", "Source" ] the field is a folder
// and the file in it is named by the last path element of the first of those columns with a value, so the
// path shown is the file's own). "values" shows a stored value as another text. "when" limits the field's
// format to the rows whose named columns hold the values given (without regard to case); other rows show the
// value as text. A template names at most kMaxTemplateFields fields in all.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace klv {

enum class FieldFormat { Text, Date, DateTime, PlainText, Path };
enum class ReportLayout { Table, Record };

struct TemplateField {
    QString field;
    QString label;
    FieldFormat format = FieldFormat::Text;
    double width = 1;
    QHash<QString, QString> values;
    bool wrap = false;             // in a section: a paragraph under the row, not a column
    QHash<QString, QString> when;  // column -> value the format asks for; empty: every row
    // A path field that holds a folder: the columns that name the file in it, the first with a
    // value giving its last path element; empty: the field is the whole path.
    QStringList fileFrom;
    // A path field's suffix, added where the row's suffixColumn has suffixBit set (a document
    // stored compressed carries ".klc" on its medium); none while suffixBit is 0.
    QString suffixColumn;
    qint64 suffixBit = 0;
    QString suffixText;
};

// More fields than any real template needs: a damaged file naming thousands is refused before
// its rows are read.
inline constexpr int kMaxTemplateFields = 200;

// Rows of another table listed under each record: those whose link column holds the record's key.
struct TemplateSection {
    QString title;
    QString table;
    QString link;
    QString sort;  // empty: as read
    QList<TemplateField> fields;
    QString emptyText;
    QString totalLabel;
};

struct ReportTemplate {
    QString title;
    ReportLayout layout = ReportLayout::Table;
    QString heading;
    QList<TemplateField> fields;
    QList<TemplateSection> sections;
    QString emptyText;
    QString totalLabel;
    QString countBy;
};

// The template file of path: the path itself when it names a file, else the file of that
// name in the same folder whatever the case of its letters; empty when there is none.
QString FindTemplateFile(const QString& path);

// Reads the template at path (found as FindTemplateFile finds it). A missing, unreadable or
// malformed file throws NumberedError reporterror::CannotLoad naming it.
ReportTemplate LoadReportTemplate(const QString& path);

}  // namespace klv
