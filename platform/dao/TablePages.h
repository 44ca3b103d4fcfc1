// The rows of one table read straight from a database file's pages, as the file format lays
// them out, for the repair of a damaged catalogue: what the engine refuses to read as a whole.
#pragma once

// A table is a tree of pages from its root page. Its rows lie in the cells of its leaf pages: a
// rowid and a record (a header of value types, then the values), the end of a long record on a
// chain of overflow pages. A damaged page may have a broken header or broken cell pointers while
// its cells are whole: every page of the tree is also searched for well-formed cells between the
// ones its pointers name, in its cell area outside its free blocks. A cell is taken only when its
// record decodes exactly (its values fill the record to its last byte, no more than the table's
// columns, not all of them null when it was searched for); a record whose overflow chain is
// broken is counted as seen, not read. A damaged interior page or root cuts whole subtrees off
// their tree: the leaves no tree and no free list holds are found by looking at every page.
//
// The bytes are the file's, never trusted: every size, offset and count is checked against the
// page and the file before use, every loop is bounded by the page's size or the file's page
// count, an overflow page serves one record only. Reads only; never throws for what the file
// holds.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace dao {

// One value of a record as the file holds it.
struct PageValue {
    enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;  // text in UTF-8, or a blob
};

struct PageRow {
    qint64 rowid = 0;
    std::vector<PageValue> values;  // as many as the record holds, at most the table's columns

    bool allNull() const {
        for (const PageValue& v : values)
            if (v.kind != PageValue::Kind::Null) return false;
        return true;
    }
};

struct TablePageRows {
    QList<PageRow> rows;  // by rowid, each once
    QSet<qint64> seen;    // the rowids of every cell found, read or not
    // Pages of the tree below its root that gave no cell: not in the file, or damaged past reading
    // (a page of a sound tree holds one row at least). Of them, those the file names but lacks.
    int unread = 0;
    int lacking = 0;
};

// What a column may hold, as the engine stores a value in it: a text column never holds a
// number, the rowid's own column only null (the rowid stands for it), any other column anything.
enum class ColumnKind { Any, Text, Rowid };

// How the records of a page fit a table: not at all, with fewer values than its columns (written
// before a column was added), or exactly.
enum class PageFit { None, Fewer, Exact };

// A database file's bytes (the whole file, mapped or read). Empty when they are not a database
// file's: its page size unknown. A file cut short holds the pages that are there whole.
class PageFile {
public:
    PageFile(const uchar* data, qint64 size);
    bool valid() const { return pageSize_ > 0; }
    quint32 pageCount() const { return pageCount_; }
    // The pages the file's header says it has; more than pageCount() when the file was cut short.
    quint32 namedPages() const { return namedPages_; }

    // The rows of the table whose tree starts at root, which has `columns` columns.
    TablePageRows tableRows(quint32 root, int columns) const;

    // The table leaf pages that neither a tree from one of roots (the schema's own, page 1,
    // always) nor the free list holds, in page order.
    std::vector<quint32> lostLeaves(const std::vector<quint32>& roots) const;
    // How the cells of a page, by its cell pointers, fit a table of these columns.
    PageFit fit(quint32 page, const std::vector<ColumnKind>& columns) const;
    // The rows of these pages read as leaves of a table with `columns` columns.
    TablePageRows leafRows(const std::vector<quint32>& pages, int columns) const;

    // Called at each page the reads go to: a repair tells its progress there, and ends a read
    // that is no longer wanted by throwing.
    void onPage(std::function<void()> visit) { visit_ = std::move(visit); }

private:
    friend struct PageReader;
    const uchar* page(quint32 number) const;

    const uchar* data_;
    int pageSize_ = 0;
    int usable_ = 0;  // bytes of a page the format uses
    quint32 pageCount_ = 0;
    quint32 namedPages_ = 0;
    int encoding_ = 1;  // of text: 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    std::function<void()> visit_;
};

}  // namespace dao
