// The rows a report shows: the selected records of its table in report order, and for each of
// them the rows of each section, read in one query per table whatever their number.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "platform/dao/DaoTypes.h"
#include "platform/reports/ReportTemplate.h"
#include "platform/reports/SelectionFormula.h"

namespace klv {

// Rows of one table with the columns read, by name without regard to case.
class ReportRows {
public:
    ReportRows() = default;
    explicit ReportRows(QStringList columns);

    const QStringList& columns() const { return columns_; }
    // The column's position; -1 when it was not read.
    int column(const QString& name) const { return index_.value(name.toCaseFolded(), -1); }
    int size() const { return int(rows_.size()); }
    const QVector<QVariant>& row(int r) const { return rows_.at(r); }
    QVariant value(int r, const QString& name) const;

    void append(QVector<QVariant> row) { rows_.append(std::move(row)); }
    // Orders the rows by a column: texts without regard to case, dates and numbers by value,
    // Null first; equal values keep their order.
    void sortBy(const QString& name, bool descending);

private:
    QStringList columns_;
    QHash<QString, int> index_;
    QVector<QVector<QVariant>> rows_;
};

struct ReportData {
    ReportField key;     // the records' table and key column, from the selection
    ReportRows records;  // each selected record once, in report order
    // Per section of the template: the section's rows, and for each record key the positions
    // of its rows in report order.
    QList<ReportRows> sections;
    QList<QHash<qint32, QVector<int>>> sectionRowsOf;
};

// Reads the records the selection names (a record named twice comes once; a missing one is
// passed over), ordered by sort, and the rows of every section of the template. A table the
// database does not have throws NumberedError reporterror::MissingTable; a sort over another
// table reporterror::BadFormula; engine errors (an unknown column) go to the caller.
ReportData ReadReportData(const dao::DatabasePtr& db, const ReportTemplate& t,
                          const ParsedSelection& selection, const SortOrder& sort);

}  // namespace klv
