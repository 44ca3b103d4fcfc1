#pragma once

#include <QString>

#include "platform/dao/TableDef.h"

struct sqlite3;

// How table definitions are written into and read back from the SQLite schema. The column's
// declared type carries the engine type, width and zero-length rule; named CHECK constraints
// enforce them; index names carry the table ("Object!UniqIndex", "Object!ObjectID!P" for primary).
namespace dao::schema {

inline constexpr const char* kCollation = "JETCI";
inline constexpr const char* kSystemTable = "__klv_system";

QString quoteIdent(const QString& name);
QString columnSql(const FieldDef& field, bool inPrimaryKey);
QString createTableSql(const TableDef& def);
QString indexSqlName(const QString& table, const IndexDef& index);
QString createIndexSql(const QString& table, const IndexDef& index);
// Checks a name of a table, column or index (3125 when unusable).
void checkName(const QString& name);

// Reads a column back from its declared type; false when the type is not one of ours.
bool parseColumnType(const QString& declType, FieldDef& field);
// Splits an SQLite index name; false for indexes that are not ours.
bool parseIndexName(const QString& sqliteName, QString& indexName, bool& primary);

bool isSystemTable(const QString& name);
bool isTextType(DataType t);

}  // namespace dao::schema
