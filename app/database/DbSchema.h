// The layout of a document database: every table with its columns, sizes, zero-length
// rules and indexes, the version row, and the names of the tables the program knows.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/dao/TableDef.h"

namespace klv::schema {

// The version this release writes and expects in table Custom.
inline constexpr const char* kVersionParam = "VersionNo";
inline constexpr const char* kVersion = "1.0";
// Options of a new file: the version-3.0 format (32) plus encryption (2).
inline constexpr int kCreateOptions = 34;

// The table of the items: a repair that can keep none of them leaves the file as it was.
inline constexpr const char* kItemTable = "Object";

dao::TableDef ObjectTable();
dao::TableDef MigrationTable();
dao::TableDef UserTabTable();
dao::TableDef AnnotationTable();
dao::TableDef CustomTable();
dao::TableDef ScanDirsTable();
// Created by the keyword list and the association code the first time they need them.
dao::TableDef GKeywordsTable();
dao::TableDef AssociateTable();

// Width of UserTab.LoginPassword, wide enough for a salted digest.
inline constexpr int kLoginPasswordWidth = 255;
// UserTab.LoginPassword: text of kLoginPasswordWidth, zero length allowed.
dao::FieldDef LoginPasswordField();

// The tables of a document database, in creation order.
const QStringList& KnownTables();
// Their definitions, in the same order.
QList<dao::TableDef> KnownTableDefs();
// The table's name as the program spells it, or empty when it is not one of KnownTables()
// (compared without case, as the engine compares names).
QString KnownTableName(const QString& name);

}  // namespace klv::schema
