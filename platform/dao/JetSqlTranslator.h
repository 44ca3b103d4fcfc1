#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace dao {

// Declared type of a query parameter.
enum class ParamType { Long, Text, Date, Boolean, Double };

namespace detail {

struct ParamDecl {
    QString name;
    ParamType type = ParamType::Text;
    bool used = false;  // the statement refers to it
};

// A parameter's name as it is looked up: without regard to case. Found through a hash, so a
// look-up costs the same however many parameters a statement declares; a search text of
// thousands of words declares thousands.
struct ParamKey {
    explicit ParamKey(const QString& name) : folded(name.toCaseFolded()) {}
    QString folded;
};
bool operator==(const ParamKey& a, const ParamKey& b);
size_t qHash(const ParamKey& key, size_t seed = 0) noexcept;
// The name comparisons the look-ups of this thread have made so far, for tests of their cost.
qint64 ParamNameComparisons();

// A query text of the engine's dialect, translated for SQLite. Its parameter marks are plain "?",
// one for each place a declared parameter is used (a parameter used twice has two); marks[k] is the
// declaration bound at the k-th mark (index k + 1). A statement made of the parts below in their
// order (select list, FROM clause, tail) holds the same marks in the same order.
struct TranslatedQuery {
    enum class Kind { Select, Insert, Update, Delete, Other };
    Kind kind = Kind::Other;
    QList<ParamDecl> params;  // declared through declare()
    QList<int> marks;         // mark -> index in params
    QString sql;              // the whole statement

    // A select from one table without DISTINCT, grouping or aggregates, whose columns are plain
    // column references: its rows can be changed through a recordset.
    bool singleTable = false;
    QString table;       // the table's name, unquoted
    QString fromClause;  // "table [alias]" as translated
    QString selectList;  // translated column list
    QString tail;        // everything after the FROM target (where, order by, limit)

    int paramIndex(const QString& name) const;  // -1 when not declared
    // Appends a parameter; false, and nothing appended, when its name is declared already.
    bool declare(const ParamDecl& decl);

private:
    QHash<ParamKey, int> byName_;
};

}  // namespace detail

// Translates the engine's SQL dialect into SQLite's, in one place:
// - the "PARAMETERS [name] type, ...;" head; [name] of a declared parameter becomes a bound
//   parameter, any other [name] an identifier;
// - "DELETE *" / "DELETE t.*", DISTINCTROW, TOP n, True/False, "&", Mod;
// - '...' and "..." literals (doubled quotes inside), #date# literals (two-digit years 00-29 in
//   2000-2029, 30-99 in 1930-1999);
// - LIKE over a text column of the queried table gains an index range for its literal prefix; the
//   pattern is the whole expression right of LIKE.
// Names are read as SQLite reads them. Throws DaoError 3075 for texts it cannot read, and for
// texts SQLite would read otherwise: a NUL, a lone surrogate, SQLite's comments and parameter
// marks, more than one statement or none.
class JetSqlTranslator {
public:
    // Answers whether table.column is a text column, for the LIKE range; may be empty.
    using TextColumnFn = std::function<bool(const QString& table, const QString& column)>;

    // The engine's smallest limit on marks in one statement (SQLITE_MAX_VARIABLE_NUMBER's default).
    static constexpr int kDefaultMaxMarks = 32766;

    // maxMarks: the most marks the connection takes; a statement that would need more for its LIKE
    // index ranges goes without them.
    static detail::TranslatedQuery translate(const QString& jetSql, const TextColumnFn& isTextColumn = {},
                                             int maxMarks = kDefaultMaxMarks);

    // Parses a declared type name ("Long", "string", "DateTime", ...); false when unknown.
    static bool parseParamType(const QString& typeName, ParamType& out);
};

}  // namespace dao
