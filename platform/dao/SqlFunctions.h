// The SQL functions and the collation every connection carries: the engine's text order, its LIKE, the
// index bounds of a LIKE pattern, PlainText() (what a rich text shows, so LIKE over it never meets
// the markup), klv_fold() (each character folded as LIKE folds it) and now().
#pragma once

struct sqlite3;

namespace dao::detail {

// Registers them on db; returns SQLite's result code.
int registerSqlFunctions(sqlite3* db);

}  // namespace dao::detail
