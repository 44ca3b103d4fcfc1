// The SQL functions and the collation every connection carries: the engine's text order, its LIKE, the
// index bounds of a LIKE pattern, PlainText() (what a rich text shows, so LIKE over it never meets
// the markup), klv_fold() (each character folded as LIKE folds it), klv_likeset() (a set of LIKE
// patterns in groups over one text, in one pass: JetLike.h) and now(). Each refuses a LIKE
// pattern past the engine's own limit, and a long call stops when the connection's stop check says so.
#pragma once

struct sqlite3;

namespace dao::detail {

// What the functions ask in the middle of a long call, every few thousand steps of their own
// work: ask(arg) true ends the statement as the engine's progress handler does (SQLITE_INTERRUPT).
// It must outlive the handle's statements.
struct FunctionStop {
    bool (*ask)(void* arg) = nullptr;
    void* arg = nullptr;
};

// Registers them on db; returns SQLite's result code. Without stop a call runs to its end.
int registerSqlFunctions(sqlite3* db, const FunctionStop* stop = nullptr);

}  // namespace dao::detail
