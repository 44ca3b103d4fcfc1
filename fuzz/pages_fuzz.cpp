// libFuzzer target for the salvage's reader of raw pages: no file image may crash it, hang it or
// trip the sanitizers, and every row it gives is one of the cells it found, within the columns.
#include "platform/dao/TablePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(const dao::TablePageRows& found, int columns) {
    for (const dao::PageRow& row : found.rows)
        if (!found.seen.contains(row.rowid) || int(row.values.size()) > columns) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of exactly the input's size, so that a read past it trips the sanitizer; the
    // format's magic in front, so that every input is read as a file.
    std::vector<uchar> bytes(data, data + size);
    if (bytes.size() >= 16) std::memcpy(bytes.data(), "SQLite format 3\0", 16);
    const dao::PageFile file(bytes.data(), qint64(bytes.size()));
    if (!file.valid()) return 0;
    const quint32 pages = std::min<quint32>(file.pageCount(), 32);
    std::vector<quint32> roots;
    for (quint32 root = 1; root <= pages; ++root) {
        for (int columns : {1, 3, 12}) check(file.tableRows(root, columns), columns);
        if (root > 1 && root % 3 == 0) roots.push_back(root);
    }
    using K = dao::ColumnKind;
    const std::vector<std::vector<K>> shapes = {
        {K::Any}, {K::Rowid, K::Text, K::Any}, std::vector<K>(12, K::Text)};
    const std::vector<quint32> lost = file.lostLeaves(roots);
    for (const auto& shape : shapes) {
        std::vector<quint32> fitting;
        for (quint32 page : lost)
            if (file.fit(page, shape) != dao::PageFit::None) fitting.push_back(page);
        check(file.leafRows(fitting, int(shape.size())), int(shape.size()));
    }
    return 0;
}
