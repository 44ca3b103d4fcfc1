// The advanced search's criteria as one value, the summary each criteria row shows, and the
// query they make: every value the user typed or picked travels as a bound parameter.
#pragma once

// The criteria dialogs hand their entries over as this value, never as the row texts: a comma
// or a brace in a name is part of the name, and dates stay dates whatever the locale. The row
// texts are for the eye only.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <optional>

#include "app/database/QueryStrings.h"

namespace klv {

// How a row joins the next row in use. None is an operator box left empty (or its blank item):
// it joins like And, but a later row's operator may stand in for it.
enum class SearchOperator { None, And, Or, Not, OrNot };

// The texts of an operator box: "", "AND", "OR", "NOT", "OR NOT"; any other text is None.
SearchOperator OperatorFromText(const QString& text);
QString OperatorText(SearchOperator op);

enum class DateColumn { Modified, RegisteredOn, LastAccessed };
// "Modified", "RegisteredOn", "LastAccessed": the caption that names it and its column.
QString DateColumnName(DateColumn column);

struct NameCriterion {
    QString name;  // a pattern: "*" and "?" are wildcards; "*.*" anywhere means every name
    QString type;  // "", " " or "All": any type; a memo subtype compares column Type
};

// Whole days: the range takes every moment from the start of from to the end of to.
struct DateCriterion {
    DateColumn column = DateColumn::Modified;
    QDate from;
    QDate to;
};

enum StatusRowIndex { Migrated, Archived, Restored, Published };
struct StatusRow {
    bool ticked = false;
    SearchOperator op = SearchOperator::None;
};
using StatusCriterion = std::array<StatusRow, 4>;

// A criterion takes part when it is set; the operators are those of the rows' boxes.
struct AdvancedCriteria {
    std::optional<NameCriterion> name;
    SearchOperator nameOp = SearchOperator::None;
    std::optional<DateCriterion> date;
    SearchOperator dateOp = SearchOperator::None;
    QString keywords;  // the typed expression; empty: not in use
    SearchOperator keywordsOp = SearchOperator::None;
    QString description;
    SearchOperator descriptionOp = SearchOperator::None;
    std::optional<QString> label;                   // a medium's label, compared exactly
    SearchOperator labelOp = SearchOperator::None;  // joins label and volume name
    std::optional<QString> volName;
    std::optional<StatusCriterion> status;
};

// Whether every text of the criteria can be searched for (IsSearchableText).
bool IsSearchable(const AdvancedCriteria& criteria);

// The row texts. Name: the name, the type and the two unused address slots joined by ", "
// («report, Memo, , »); empty when both are empty.
QString NameSummary(const NameCriterion& c);
// «Modified >= 1/2/2005 AND Modified <= 3/4/2005» in the user's short date form.
QString DateSummary(const DateCriterion& c);
// «AND Migrated OR Archived »: each ticked row's operator (blank: AND) and its word.
QString StatusSummary(const StatusCriterion& rows);

// The search's query: the masters of the rows that match, each once. An empty sql means no
// criterion is in use, and then nothing runs. A row never matches an item whose column it reads
// is empty (no keywords, description, date or medium recorded), so NOT before it takes the item in.
struct AdvancedQuery {
    QString criteria;             // the where-text over table Object, for reading and for tests
    ComposedQuery query;          // the whole statement and its bindings in declaration order
    QStringList patterns;         // the LIKE patterns among the bound values
    QVariantList values() const;  // the bound values in that order
};
AdvancedQuery BuildAdvancedQuery(const AdvancedCriteria& criteria);

}  // namespace klv
