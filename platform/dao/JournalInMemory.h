// The file system the catalogue's connections open through: the system's own, except that a
// statement journal is kept in memory up to a bound and only spills into a temporary file beyond.
#pragma once

// Within a transaction SQLite keeps a statement journal (the pages a statement changes, as they
// were) for every statement that may need to be taken back alone: one that writes many rows, and
// any that fires a trigger, such as the text index's on the item table. Past 64 KiB the engine
// writes it to a temporary file, so that each one-row insert of a long transaction paid a dozen
// writes to the disk. Kept in memory up to kJournalInMemory, a journal costs copies; a statement
// that changes more (a folder of many items renamed) spills into a temporary file as before, so
// memory stays bounded.
//
// Why a layer of our own: the engine's two settings for this do not serve. temp_store=MEMORY keeps
// every temporary table (sorting, DISTINCT, IN lists) in memory too, where it grows with the
// catalogue. Raising the engine's own spill limit (SQLITE_CONFIG_STMTJRNL_SPILL, process-wide) breaks
// on the SQLite 3.40 shipped here: a journal of a temporary table or of the catalogue that outgrows
// it is written out in one piece, larger than the system's file layer takes in one call (128 KiB),
// and the statement fails with "database or disk is full". So this layer holds statement journals
// only, and spills them in pieces of 64 KiB, as the engine writes pages.

#include <cstdint>

namespace dao::detail {

// Bytes of one statement journal held in memory before it spills into a temporary file.
inline constexpr std::int64_t kJournalInMemory = 8 << 20;

// The name of the file system to open with (registered once, at the first call).
const char* JournalInMemoryVfs();

}  // namespace dao::detail
