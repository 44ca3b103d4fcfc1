// A large catalogue for the benchmarks: made with raw SQLite inserts in one transaction on an
// empty catalogue the program made itself, and kept in a cache folder between runs.
#pragma once

#include <QString>

struct sqlite3;

namespace klvbench {

// 10 cabinets of 10 top folders of 9 subfolders each (1,000 folders), and the items spread over
// the folders; bigFolderItems of them lie in one folder (BigFolder()), spread through the file. Of every ten
// items five are electronic files (one in five of them a reference row), one a note, one a reminder or to-do
// (timedMemos of them in all, due in years to come; the rest notes), one an internet link. One item
// in fifty has an association, one in seven an annotation.
struct CatalogueShape {
    int items = 100000;
    int bigFolderItems = 0;
    int timedMemos = -1;  // -1: one item in ten
};

// The container path of the big folder.
QString BigFolder();

// Adds the rows of the shape to an open catalogue file whose Object, Associate and Annotation
// tables are empty; the caller holds the transaction. Returns the number of Object rows.
int InsertCatalogueRows(sqlite3* db, const CatalogueShape& shape);

// A catalogue file of that shape in the cache folder ($KLV_BENCH_CACHE, else klv-bench-cache in
// the temporary folder), made when it is not there yet. Callers that change it work on a copy.
QString CachedCatalogue(const CatalogueShape& shape);

// Copies a file to a new path, replacing what is there.
bool CopyCatalogue(const QString& from, const QString& to);

}  // namespace klvbench
