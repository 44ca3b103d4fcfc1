/*
 * Turns a parsed selection and a template into the rows a report shows. ReadReportData collects
 * the columns the template needs, reads the records and each section with one query apiece through
 * readWhereIn, then orders the rows in memory. Two kinds of index do the joining: record key to
 * row, and per section, record key to that record's rows. Both rely on the key or link column
 * being added first, so that it sits at position 0 of each row.
 */
#include "platform/reports/ReportData.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/reports/ReportEngine.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("ReportEngine");

// Skips an empty name and one already listed in any case. The first spelling and position stay, so
// adding ObjectID and then objectid leaves one column, where it was.
void addColumn(QStringList& columns, const QString& name) {
    if (name.isEmpty()) return;
    for (const QString& c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0) return;
    columns.append(name);
}

// A field's column and the columns its "when", "file" and "suffix" read.
void addFieldColumns(QStringList& columns, const TemplateField& f) {
    addColumn(columns, f.field);
    for (auto it = f.when.constBegin(); it != f.when.constEnd(); ++it) addColumn(columns, it.key());
    for (const QString& c : f.fileFrom) addColumn(columns, c);
    if (!f.suffixColumn.isEmpty()) addColumn(columns, f.suffixColumn);
}

void checkTable(const dao::DatabasePtr& db, const QString& table) {
    if (!db->HasTable(table))
        throw NumberedError(reporterror::MissingTable,
                            QStringLiteral("The report reads a table the catalogue does not have: ") + table,
                            kSource);
}

// The rows of table whose column `link` holds one of keys, with the columns asked for. The keys
// travel as one bound text, so the query is the same for one record or a hundred thousand.
ReportRows readWhereIn(const dao::DatabasePtr& db, const QString& table, const QString& link,
                       const QStringList& columns, const QList<qint32>& keys) {
    ReportRows rows(columns);
    // Without keys no query is run, but the result still knows its columns.
    if (keys.isEmpty()) return rows;
    // Names are identifiers checked when the template and the formula were read.
    const QString sql = QStringLiteral("PARAMETERS [pKeys] string;select ") +
                        columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") + table +
                        QStringLiteral(" where ") + link + QStringLiteral(" in ") +
                        dao::IdListIn(QStringLiteral("pKeys"));
    const dao::QueryDefPtr query = db->CreateQueryDef(sql);
    query->SetParameter(QStringLiteral("pKeys"), dao::IdListText(keys));
    const dao::RecordsetPtr rs = query->OpenRecordset();
    const int n = int(columns.size());
    for (; !rs->IsEOF(); rs->MoveNext()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = rs->Field(i);
        rows.append(std::move(row));
    }
    return rows;
}

int compareValues(const QVariant& a, const QVariant& b) {
    // Null ranks below a value: a Null and b set gives 0 - 1 = -1, and two Nulls give 0. A
    // descending sort therefore puts Null last.
    const bool nullA = !a.isValid() || a.isNull(), nullB = !b.isValid() || b.isNull();
    if (nullA || nullB) return int(nullB) - int(nullA);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // With no text on either side both are compared as numbers. One text is enough to compare both
    // as texts, where "10" comes before "9".
    if (a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

}  // namespace

ReportRows::ReportRows(QStringList columns) : columns_(std::move(columns)) {
    for (int i = 0; i < columns_.size(); ++i) index_.insert(columns_.at(i).toCaseFolded(), i);
}

QVariant ReportRows::value(int r, const QString& name) const {
    const int c = column(name);
    return c < 0 ? QVariant() : rows_.at(r).at(c);
}

void ReportRows::sortBy(const QString& name, bool descending) {
    const int c = column(name);
    // A column that was not read leaves the order as it is, without an error, so callers must
    // include the sort column in what they read.
    if (c < 0) return;
    std::stable_sort(rows_.begin(), rows_.end(), [&](const QVector<QVariant>& x, const QVector<QVariant>& y) {
        const int order = compareValues(x.at(c), y.at(c));
        // Descending swaps the test instead of reversing the sorted list, which would also turn
        // round rows with equal values.
        return descending ? order > 0 : order < 0;
    });
}

ReportData ReadReportData(const dao::DatabasePtr& db, const ReportTemplate& t,
                          const ParsedSelection& selection, const SortOrder& sort) {
    ReportData data;
    data.key = selection.key;
    // For an empty selection records and sections stay empty, so data.sections then has no entry
    // for the template's sections.
    if (selection.values.isEmpty()) return data;
    if (sort.field.table.compare(selection.key.table, Qt::CaseInsensitive) != 0)
        throw NumberedError(
            reporterror::BadFormula,
            QStringLiteral("The report is sorted by a column of another table: ") + sort.field.table,
            kSource);
    checkTable(db, selection.key.table);

    QStringList columns;
    addColumn(columns, selection.key.field);
    addColumn(columns, t.heading);
    for (const TemplateField& f : t.fields) addFieldColumns(columns, f);
    addColumn(columns, t.countBy);
    addColumn(columns, sort.field.field);

    // Each record once, in the order of its first mention; the sort below keeps that order for ties.
    QList<qint32> keys;
    QSet<qint32> seen;
    for (qint32 k : selection.values)
        if (!seen.contains(k)) {
            seen.insert(k);
            keys.append(k);
        }
    // The query asks for no order, so rows are found by key and taken in selection order. With 7,
    // 3, 7 selected, keys is 7, 3; if row 0 holds 3 and row 1 holds 7, records becomes 7, 3. A key
    // without a row is skipped.
    const ReportRows read = readWhereIn(db, selection.key.table, selection.key.field, columns, keys);
    QHash<qint32, int> rowOfKey;
    for (int r = 0; r < read.size(); ++r) rowOfKey.insert(read.row(r).at(0).toInt(), r);
    data.records = ReportRows(columns);
    for (qint32 k : keys) {
        const auto it = rowOfKey.constFind(k);
        if (it != rowOfKey.constEnd()) data.records.append(read.row(*it));
    }
    data.records.sortBy(sort.field.field, sort.descending);

    QList<qint32> present;
    for (int r = 0; r < data.records.size(); ++r) present.append(data.records.row(r).at(0).toInt());
    for (const TemplateSection& s : t.sections) {
        checkTable(db, s.table);
        QStringList sectionColumns;
        addColumn(sectionColumns, s.link);
        for (const TemplateField& f : s.fields) addFieldColumns(sectionColumns, f);
        SortOrder order;
        if (!s.sort.isEmpty()) {
            order = ParseSortField(s.sort);
            // Read even when no field shows it, since the sort below needs its values.
            addColumn(sectionColumns, order.field.field);
        }
        ReportRows rows = readWhereIn(db, s.table, s.link, sectionColumns, present);
        if (!s.sort.isEmpty()) rows.sortBy(order.field.field, order.descending);
        // Positions are added in sorted order, so each record's list is already sorted: links 5,
        // 9, 5 give 0, 2 for key 5 and 1 for key 9. A record without rows has no entry.
        QHash<qint32, QVector<int>> rowsOf;
        for (int r = 0; r < rows.size(); ++r) rowsOf[rows.row(r).at(0).toInt()].append(r);
        // The two lists grow together, so one section index serves both.
        data.sections.append(rows);
        data.sectionRowsOf.append(rowsOf);
    }
    return data;
}

}  // namespace klv
