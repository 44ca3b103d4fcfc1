#include "platform/dao/TablePages.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace dao {

namespace {

constexpr uchar kInteriorIndex = 0x02;
constexpr uchar kInteriorTable = 0x05;
constexpr uchar kLeafTable = 0x0d;
// The most values a record holds: the engine's own bound on a table's columns.
constexpr int kMaxColumns = 32767;

quint32 be16(const uchar* p) { return quint32(p[0]) << 8 | p[1]; }
quint32 be32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// A varint of the format at p, reading no further than end; its length, 0 when it runs past end.
int varint(const uchar* p, const uchar* end, quint64& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            value = value << 8 | p[i];
            return 9;
        }
        value = value << 7 | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) return i + 1;
    }
    return 0;
}

// The bytes a value of serial type t takes; -1 for a type the format does not have.
qint64 valueSize(quint64 t) {
    static constexpr int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (t < 12) return fixed[t];
    return qint64((t - 12) / 2);
}

bool fits(quint64 type, ColumnKind column) {
    switch (column) {
        case ColumnKind::Text:
            return type == 0 || type >= 12;  // null, text or blob
        case ColumnKind::Rowid:
            return type == 0;
        case ColumnKind::Any:
            break;
    }
    return true;
}

qint64 signedBigEndian(const uchar* p, int n) {
    qint64 v = (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Pages of a file to visit, each once however often damaged pointers name it.
class PageQueue {
public:
    explicit PageQueue(quint32 pageCount) : queued_(std::size_t(pageCount) + 1) {}
    void operator()(quint32 n) {
        if (mark(n)) pending_.push_back(n);
    }
    // Counts a page as seen without visiting it; false when it is no page of the file or was seen.
    bool mark(quint32 n) {
        if (n < 1 || n >= queued_.size() || queued_[n]) return false;
        queued_[n] = true;
        return true;
    }
    bool queued(quint32 n) const { return n < queued_.size() && queued_[n]; }
    bool next(quint32& n) {
        if (pending_.empty()) return false;
        n = pending_.back();
        pending_.pop_back();
        return true;
    }

private:
    std::vector<bool> queued_;
    std::vector<quint32> pending_;
};

// Hands on each page an interior page names: the child each of its cells starts with, and the
// right-most one.
template <typename Take>
void eachChild(const uchar* p, int header, int usable, Take&& take) {
    const int first = header + 12;
    const int count = int(be16(p + header + 3));
    for (int i = 0; i < count && first + 2 * i + 1 < usable; ++i) {
        const int at = int(be16(p + first + 2 * i));
        if (at >= first && at <= usable - 4) take(be32(p + at));
    }
    take(be32(p + header + 8));
}

// The head of one cell of a table's leaf page: where its record lies, and its values' types.
struct Cell {
    int offset = 0;
    int size = 0;  // bytes the cell takes on its page
    qint64 rowid = 0;
    qint64 payload = 0;    // bytes of its record
    int start = 0;         // where the record starts on the page
    int local = 0;         // bytes of the record on the page; the rest lies on overflow pages
    quint32 overflow = 0;  // the first overflow page, 0 for none
    int headerSize = 0;
    std::vector<quint64> types;

    bool allNull() const {
        return std::all_of(types.cbegin(), types.cend(), [](quint64 t) { return t == 0; });
    }
};

// The fixed part of a leaf page's header, each field checked against the page.
struct LeafHead {
    uchar type = 0;
    int count = 0;      // cells, as many as the pointer array can hold at most
    int first = 0;      // the pointer array
    int areaStart = 0;  // the cell area: where the header says, unless that is damaged too

    LeafHead(const uchar* p, quint32 number, int usable) {
        const int header = number == 1 ? 100 : 0;
        type = p[header];
        first = header + 8;
        // A pointer takes 2 bytes and the smallest cell 4.
        count = std::min(int(be16(p + header + 3)), (usable - first) / 6);
        const int declared = int(be16(p + header + 5));
        areaStart = declared >= first && declared < usable ? declared : first;
    }
    int pointer(const uchar* p, int i) const { return int(be16(p + first + 2 * i)); }
};

}  // namespace

// Reads cells of leaf pages of one file for one table, each overflow page for one record only.
struct PageReader {
    const PageFile& file;
    int columns;
    QSet<quint32> claimed;  // overflow pages of the records read
    // Overflow pages of chains found broken: how many pages from each the chain goes on before it
    // breaks. A record that needs more fails there without walking the chain again.
    QHash<quint32, qint64> reach;
    std::map<qint64, PageRow> rows;
    QSet<qint64> seen;

    // The cell at offset of page p, when the bytes there are one of a table with the reader's
    // columns; none when they are not.
    // tooMany, when given, is set when they would be one but for holding more values than columns.
    std::optional<Cell> cellAt(const uchar* p, int offset, bool* tooMany = nullptr) const {
        const int usable = file.usable_;
        if (offset < 0 || offset >= usable) return std::nullopt;
        const uchar* end = p + usable;
        quint64 payload = 0, rowid = 0;
        const int a = varint(p + offset, end, payload);
        if (a == 0) return std::nullopt;
        const int b = varint(p + offset + a, end, rowid);
        if (b == 0) return std::nullopt;
        // No record is larger than the file that holds it; with that bound nothing below overflows.
        if (payload == 0 || payload > quint64(file.pageCount_) * quint64(usable)) return std::nullopt;
        Cell c;
        c.offset = offset;
        c.rowid = qint64(rowid);
        c.payload = qint64(payload);
        c.start = offset + a + b;
        // How much of the record lies on the page; the rest is on overflow pages.
        const qint64 maxLocal = usable - 35;
        const qint64 minLocal = qint64(usable - 12) * 32 / 255 - 23;
        qint64 local = c.payload;
        if (local > maxLocal) {
            const qint64 k = minLocal + (c.payload - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const int link = c.payload > local ? 4 : 0;
        if (local + link > usable - c.start) return std::nullopt;
        c.local = int(local);
        c.size = c.start + c.local + link - offset;
        if (link) c.overflow = be32(p + c.start + c.local);
        // The record's header lies on the page (the format keeps it there for every table this
        // program makes); its types must fill the record exactly.
        const uchar* record = p + c.start;
        quint64 headerSize = 0;
        const int h = varint(record, record + c.local, headerSize);
        if (h == 0 || headerSize < quint64(h) || headerSize > quint64(c.local)) return std::nullopt;
        c.headerSize = int(headerSize);
        const qint64 body = c.payload - c.headerSize;
        qint64 filled = 0;
        for (int at = h; at < c.headerSize;) {
            quint64 t = 0;
            const int n = varint(record + at, record + c.headerSize, t);
            if (n == 0) return std::nullopt;
            // Each size is checked before it is added: huge ones must not wrap around to the length.
            const qint64 size = valueSize(t);
            if (size < 0 || size > body - filled) return std::nullopt;
            if (int(c.types.size()) >= columns) {
                if (tooMany) *tooMany = true;
                return std::nullopt;
            }
            c.types.push_back(t);
            filled += size;
            at += n;
        }
        if (c.types.empty() || filled != body) return std::nullopt;
        return c;
    }

    // The values of a cell of page p; none when its overflow chain is broken.
    std::optional<PageRow> read(const uchar* p, const Cell& c) {
        QByteArray record(reinterpret_cast<const char*>(p + c.start), c.local);
        if (c.payload > c.local && !followOverflow(c, record)) return std::nullopt;
        return decode(c, record);
    }

    // One leaf page, or a page of the tree whose kind was damaged: its cells as its pointers name
    // them, then any well-formed cell in the space between them. Cells lie from the start of the
    // page's cell area to its end, outside its free blocks: the space before holds the pointers,
    // and zeros would read as a row of nulls.
    // The number of cells it found.
    int leaf(quint32 number) {
        const uchar* p = file.page(number);
        if (!p) return 0;
        const int usable = file.usable_;
        const LeafHead head(p, number, usable);
        std::map<int, int> taken;  // offset -> size of the cells read, and of the free blocks
        const int header = number == 1 ? 100 : 0;
        for (int block = int(be16(p + header + 1)), blocks = 0; block != 0 && blocks < usable / 4; ++blocks) {
            if (block < head.areaStart || block > usable - 4) break;
            const int size = int(be16(p + block + 2));
            if (size < 4 || size > usable - block) break;
            taken.emplace(block, size);
            const int next = int(be16(p + block));
            if (next != 0 && next <= block + size) break;
            block = next;
        }
        const auto overlaps = [&](int at, int size) {
            const auto next = taken.lower_bound(at);
            if (next != taken.end() && next->first < at + size) return true;
            return next != taken.begin() && std::prev(next)->first + std::prev(next)->second > at;
        };
        int found = 0;
        // A cell is taken only when its values are not all null (what zeros read as, and no row
        // of a table this program makes); one searched for only when its values read.
        const auto take = [&](const Cell& c, bool searched) {
            if (overlaps(c.offset, c.size) || c.allNull()) return false;
            std::optional<PageRow> row = read(p, c);
            if (searched && !row) return false;
            ++found;
            taken.emplace(c.offset, c.size);
            seen.insert(c.rowid);
            if (row) rows.emplace(c.rowid, std::move(*row));
            return true;
        };
        for (int i = 0; i < head.count; ++i) {
            const int at = head.pointer(p, i);
            if (at < head.areaStart) continue;
            if (const auto c = cellAt(p, at)) take(*c, false);
        }
        if (head.type == kLeafTable && found >= head.count) return found;
        for (int at = head.areaStart; at < usable;) {
            const auto next = taken.lower_bound(at);
            if (next != taken.end() && next->first == at) {
                at += next->second;
                continue;
            }
            const auto c = cellAt(p, at);
            at += c && take(*c, true) ? c->size : 1;
        }
        return found;
    }

    TablePageRows result() {
        TablePageRows out;
        for (auto& [rowid, row] : rows) out.rows << std::move(row);
        out.seen = std::move(seen);
        return out;
    }

private:
    // The rest of a record from its chain of overflow pages; false when the chain is broken: it
    // leaves the file, loops, or runs into a page another record took.
    bool followOverflow(const Cell& c, QByteArray& record) {
        const int each = file.usable_ - 4;
        const qint64 need = (c.payload - record.size() + each - 1) / each;
        std::vector<quint32> chain;
        QSet<quint32> inChain;
        bool whole = true;
        for (quint32 next = c.overflow; record.size() < c.payload;) {
            const auto known = reach.constFind(next);
            const uchar* over = next >= 2 ? file.page(next) : nullptr;
            if ((known != reach.cend() && *known < need - qint64(chain.size())) || !over ||
                inChain.contains(next) || claimed.contains(next)) {
                whole = false;
                break;
            }
            chain.push_back(next);
            inChain.insert(next);
            const qint64 take = std::min<qint64>(each, c.payload - record.size());
            record.append(reinterpret_cast<const char*>(over + 4), take);
            next = be32(over);
        }
        if (!whole) {
            for (std::size_t i = 0; i < chain.size(); ++i) reach.insert(chain[i], qint64(chain.size() - i));
            return false;
        }
        claimed.unite(inChain);
        return true;
    }

    // The values of a record whose types were checked to fill it exactly.
    PageRow decode(const Cell& c, const QByteArray& record) const {
        PageRow row;
        row.rowid = c.rowid;
        const auto* p = reinterpret_cast<const uchar*>(record.constData()) + c.headerSize;
        const int encoding = file.encoding_;
        for (quint64 t : c.types) {
            PageValue v;
            const qint64 size = valueSize(t);
            if (t == 0) {
                v.kind = PageValue::Kind::Null;
            } else if (t <= 6) {
                v.kind = PageValue::Kind::Integer;
                v.integer = signedBigEndian(p, int(size));
            } else if (t == 7) {
                v.kind = PageValue::Kind::Real;
                quint64 bits = 0;
                for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
                std::memcpy(&v.real, &bits, 8);
            } else if (t == 8 || t == 9) {
                v.kind = PageValue::Kind::Integer;
                v.integer = t == 9 ? 1 : 0;
            } else if (t % 2 == 0) {
                v.kind = PageValue::Kind::Blob;
                v.bytes = QByteArray(reinterpret_cast<const char*>(p), size);
            } else {
                v.kind = PageValue::Kind::Text;
                if (encoding == 1) {
                    v.bytes = QByteArray(reinterpret_cast<const char*>(p), size);
                } else {
                    QString text(qsizetype(size / 2), Qt::Uninitialized);
                    for (qsizetype i = 0; i < text.size(); ++i) {
                        const uchar* ch = p + 2 * i;
                        text[i] =
                            QChar(encoding == 2 ? ushort(ch[0] | ch[1] << 8) : ushort(ch[0] << 8 | ch[1]));
                    }
                    v.bytes = text.toUtf8();
                }
            }
            row.values.push_back(std::move(v));
            p += size;
        }
        return row;
    }
};

PageFile::PageFile(const uchar* data, qint64 size) : data_(data) {
    if (size < 512 || std::memcmp(data, "SQLite format 3\0", 16) != 0) return;
    const quint32 declared = be16(data + 16);
    const int pageSize = declared == 1 ? 65536 : int(declared);
    // A power of two from 512 to 65536.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return;
    const int reserved = data[20];
    if (pageSize - reserved < 480) return;
    pageSize_ = pageSize;
    usable_ = pageSize - reserved;
    // A file cut short: the pages that are there whole.
    pageCount_ = quint32(std::min<qint64>(size / pageSize, std::numeric_limits<quint32>::max()));
    // The header's count holds when the file's last writer kept it (its change counter beside it).
    const quint32 named = be32(data + 28);
    namedPages_ = named > 0 && be32(data + 92) == be32(data + 24) ? named : pageCount_;
    const quint32 encoding = be32(data + 56);
    encoding_ = encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
}

const uchar* PageFile::page(quint32 number) const {
    if (number < 1 || number > pageCount_) return nullptr;
    if (visit_) visit_();
    return data_ + qint64(number - 1) * pageSize_;
}

TablePageRows PageFile::tableRows(quint32 root, int columns) const {
    if (!valid() || columns < 1 || columns > kMaxColumns) return {};
    PageReader reader{*this, columns, {}, {}, {}, {}};
    PageQueue queue(pageCount_);
    int unread = 0, lacking = 0;
    // A page the tree names that is no page of the file: cut off with the file's end, or a
    // number the damage made.
    const auto child = [&](quint32 n) {
        if (n >= 1 && n <= pageCount_) {
            queue(n);
            return;
        }
        ++unread;
        if (n > pageCount_ && n <= namedPages_) ++lacking;
    };
    if (root > pageCount_ && root <= namedPages_) ++lacking;
    queue(root);
    for (quint32 number = 0; queue.next(number);) {
        const uchar* p = page(number);
        const int header = number == 1 ? 100 : 0;
        if (p[header] != kInteriorTable) {
            // A page of a sound tree below its root holds a row at least; a root that is no page
            // of a table held the whole tree.
            if (reader.leaf(number) == 0 && (number != root || p[header] != kLeafTable)) ++unread;
            continue;
        }
        eachChild(p, header, usable_, child);
    }
    TablePageRows out = reader.result();
    out.unread = unread;
    out.lacking = lacking;
    return out;
}

std::vector<quint32> PageFile::lostLeaves(const std::vector<quint32>& roots) const {
    if (!valid()) return {};
    PageQueue held(pageCount_);
    held(1);
    for (quint32 root : roots) held(root);
    for (quint32 number = 0; held.next(number);) {
        const uchar* p = page(number);
        const int header = number == 1 ? 100 : 0;
        if (p[header] == kInteriorTable || p[header] == kInteriorIndex) eachChild(p, header, usable_, held);
    }
    // The free list: a chain of trunk pages, each naming free pages.
    const quint32 most = quint32(usable_ - 8) / 4;
    for (quint32 trunk = be32(data_ + 32); trunk >= 2 && trunk <= pageCount_ && !held.queued(trunk);) {
        held.mark(trunk);
        const uchar* t = page(trunk);
        const quint32 leaves = std::min(be32(t + 4), most);
        for (quint32 i = 0; i < leaves; ++i) held.mark(be32(t + 8 + 4 * i));
        trunk = be32(t);
    }
    std::vector<quint32> lost;
    for (quint32 n = 2; n <= pageCount_; ++n)
        if (!held.queued(n) && page(n)[0] == kLeafTable) lost.push_back(n);
    return lost;
}

PageFit PageFile::fit(quint32 number, const std::vector<ColumnKind>& columns) const {
    const uchar* p = page(number);
    if (!p || columns.empty()) return PageFit::None;
    const LeafHead head(p, number, usable_);
    if (head.type != kLeafTable) return PageFit::None;
    // Bounded by the table's columns: a crafted record of thousands of types stops at once.
    const PageReader reader{*this, int(columns.size()), {}, {}, {}, {}};
    PageFit fit = PageFit::None;
    for (int i = 0; i < head.count; ++i) {
        const int at = head.pointer(p, i);
        if (at < head.areaStart) continue;
        bool tooMany = false;
        const auto c = reader.cellAt(p, at, &tooMany);
        if (tooMany) return PageFit::None;
        if (!c) continue;
        for (std::size_t v = 0; v < c->types.size(); ++v)
            if (!fits(c->types[v], columns[v])) return PageFit::None;
        if (c->types.size() < columns.size())
            fit = PageFit::Fewer;
        else if (fit == PageFit::None)
            fit = PageFit::Exact;
    }
    return fit;
}

TablePageRows PageFile::leafRows(const std::vector<quint32>& pages, int columns) const {
    if (!valid() || columns < 1 || columns > kMaxColumns) return {};
    PageReader reader{*this, columns, {}, {}, {}, {}};
    for (quint32 n : pages) reader.leaf(n);
    return reader.result();
}

}  // namespace dao
