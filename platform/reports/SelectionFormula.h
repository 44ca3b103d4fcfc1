// The report language's texts that say which records a report covers and in which order:
// the selection formula "{Table.Field} = n OR ..." and the sort field "+{Table.Field}".
#pragma once

#include <QList>
#include <QString>

namespace klv {

// A column of a table, as the report language names it: "{Table.Field}". Both names are plain
// identifiers (letters, digits and "_", not starting with a digit).
struct ReportField {
    QString table;
    QString field;
    friend bool operator==(const ReportField&, const ReportField&) = default;
};

// One term "{Table.Field} = " and the number, no blank and no sign before the digits, per
// value in order (a value given twice gives its term twice), joined by " OR "; empty for no
// values.
QString SelectionFormula(const ReportField& key, const QList<qint32>& values);

struct ParsedSelection {
    ReportField key;
    QList<qint32> values;  // in the formula's order, repeats kept
};

// Reads a formula of that form (blanks around the terms and "=" and the case of "OR" are free);
// empty text selects nothing. Every term must name the same column. Anything else throws
// NumberedError reporterror::BadFormula.
ParsedSelection ParseSelectionFormula(const QString& formula);

struct SortOrder {
    ReportField field;
    bool descending = false;
};

// Reads "+{Table.Field}" or "-{Table.Field}"; throws NumberedError reporterror::BadFormula for
// anything else.
SortOrder ParseSortField(const QString& text);

// Reads "{Table.Field}"; false for anything else.
bool ParseFieldReference(const QString& text, ReportField& out);

// True for a plain identifier of the report language.
bool IsReportIdentifier(const QString& name);

}  // namespace klv
