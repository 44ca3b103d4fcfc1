/*
 * Derives a benchmark catalogue from the cached one by copying it and setting keywords in plain
 * SQL, and measures elapsed time for the benchmarks.
 */
#include "bench/search/KeywordCatalogue.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bench/support/BigCatalogue.h"

namespace klvbench {

QString KeywordCatalogue(const char* name, int items) {
    CatalogueShape shape;
    shape.items = items;
    const QString base = CachedCatalogue(shape);
    const QString path =
        QFileInfo(base).dir().filePath(QStringLiteral("%1-%2.klv").arg(QLatin1String(name)).arg(items));
    // The file's presence is the only test, so after a change to the update below, old copies must
    // be deleted or given a new name.
    if (QFileInfo::exists(path)) return path;
    // Made under another name and renamed when whole.
    const QString part = path + QStringLiteral(".part");
    if (!CopyCatalogue(base, part)) qFatal("no copy of %s", qPrintable(base));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(part).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // IDs 3, 6, 9 and so on match; a failed open also ends here as not ok.
    const bool ok = sqlite3_exec(raw, "update Object set Keywords = 'tax,bill' where ObjectID % 3 = 0",
                                 nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed before the rename, so no connection still holds the file under its old name.
    sqlite3_close_v2(raw);
    if (!ok || !QFile::rename(part, path)) qFatal("no catalogue %s", qPrintable(path));
    return path;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace klvbench
