#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QVariant>

#include "platform/dao/FieldDef.h"
#include "platform/dao/JetSqlTranslator.h"

struct sqlite3_stmt;

// Values between QVariant and SQLite: dates as "yyyy-MM-dd HH:mm:ss" local time, Booleans as 0/1,
// Null as SQL NULL (an invalid QVariant), text as UTF-8.
namespace dao::codec {

// The zone local dates are built in: the system's, unless one was set (tests); an invalid zone
// restores the system's.
void setTimeZone(const QTimeZone& zone);

QString dateToText(const QDateTime& dt);
// A date read with a two-digit year: the engine's window puts 00-29 in 2000-2029, 30-99 in 1930-1999.
QDate withYearWindow(const QDate& d);
QDateTime textToDate(const char* s, int n);
// A date from what callers pass: QDateTime, QDate, or a text in ISO or the user's short format.
bool toDateTime(const QVariant& v, QDateTime& out);

// Binds v as a value of a parameter of the declared type (3464 when it does not convert).
void bindParam(sqlite3_stmt* stmt, int index, const QVariant& v, ParamType type);
// Binds a value already converted by convertForField (or any plain value).
void bindPlain(sqlite3_stmt* stmt, int index, const QVariant& v);

// Converts a value for a column of the given definition, as an assignment to the field would
// (3421 when it does not convert, 3163 when a text is too long, 3349 out of range).
QVariant convertForField(const FieldDef& field, const QVariant& v);

// Reads column i; known is false for result columns that are no table column.
QVariant columnValue(sqlite3_stmt* stmt, int i, DataType type, bool known);

}  // namespace dao::codec
