// The long search text cases of search_bench: a pasted page of text searched on every path.
#pragma once

// Makes their catalogue when it is not cached yet (in the process that makes the catalogues).
void MakeLongSearchTextCatalogue();
// Registers LongText/<path>/<words>.
void RegisterLongSearchTextBenchmarks();
