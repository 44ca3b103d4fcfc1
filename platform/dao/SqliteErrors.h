// How SQLite's failures reach callers: each result code and message as the engine's numbered error.
#pragma once

#include <QString>

struct sqlite3;

namespace dao::detail {

// The message our like() gives SQLite for a pattern the engine refuses, and the error it becomes.
inline constexpr const char* kInvalidPattern = "Invalid pattern string";
[[noreturn]] void raiseInvalidPattern();
// The message for a pattern of `bytes` bytes, past the engine's limit, and the error it becomes.
QString patternTooLongMessage(qint64 bytes);
[[noreturn]] void raisePatternTooLong(qint64 bytes);
// The message for a set of patterns (klv_likeset) of `bytes` bytes, past kMaxLikeSetBytes; it becomes
// the same error.
QString setTooLongMessage(qint64 bytes);
[[noreturn]] void raiseSetTooLong(qint64 bytes);

// The caller's transaction was ended by the engine; writing on would commit outside it.
[[noreturn]] void raiseTransactionEnded();

// Throws the DaoError for SQLite's result rc on db (which may be null when the open itself failed).
[[noreturn]] void raiseFor(sqlite3* db, int rc, const QString& path);

}  // namespace dao::detail
