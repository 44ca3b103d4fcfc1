#include "platform/dao/TablePages.h"

#include <QString>
#include <cstring>
#include <map>
#include <optional>

namespace dao {

namespace {

constexpr uchar kInteriorTable = 0x05;
constexpr uchar kLeafTable = 0x0d;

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

qint64 signedBigEndian(const uchar* p, int n) {
    qint64 v = (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

PageFile::PageFile(const uchar* data, qint64 size) : data_(data), size_(size) {
    if (size < 512 || std::memcmp(data, "SQLite format 3\0", 16) != 0) return;
    const quint32 declared = be16(data + 16);
    const int pageSize = declared == 1 ? 65536 : int(declared);
    // A power of two from 512 to 65536.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return;
    const int reserved = data[20];
    if (pageSize - reserved < 480) return;
    pageSize_ = pageSize;
    usable_ = pageSize - reserved;
    pageCount_ = quint32(size / pageSize);
    const quint32 encoding = be32(data + 56);
    encoding_ = encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
}

const uchar* PageFile::page(quint32 number) const {
    if (number < 1 || number > pageCount_) return nullptr;
    return data_ + qint64(number - 1) * pageSize_;
}

namespace {

// One cell of a table's leaf page, read at an offset of its page.
struct CellReader {
    const uchar* page;
    int usable;
    int columns;
    int encoding;
    const std::function<const uchar*(quint32)>& pageAt;
    quint32 pageCount;

    struct Cell {
        qint64 rowid = 0;
        int size = 0;                // bytes the cell takes on its page
        std::optional<PageRow> row;  // none when its record cannot be read
    };

    // The cell at offset, when the bytes there are one; none when they are not.
    std::optional<Cell> at(int offset) const {
        const uchar* end = page + usable;
        const uchar* p = page + offset;
        quint64 payload = 0, rowid = 0;
        const int a = varint(p, end, payload);
        if (a == 0) return std::nullopt;
        const int b = varint(p + a, end, rowid);
        if (b == 0) return std::nullopt;
        const uchar* start = p + a + b;
        // How much of the record lies on the page; the rest is on overflow pages.
        const qint64 maxLocal = usable - 35;
        const qint64 minLocal = (qint64(usable - 12) * 32 / 255) - 23;
        qint64 local = qint64(payload);
        if (qint64(payload) > maxLocal) {
            const qint64 k = minLocal + (qint64(payload) - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const bool overflows = qint64(payload) > local;
        if (payload == 0 || start + local + (overflows ? 4 : 0) > end) return std::nullopt;
        // The record's header lies on the page (the format keeps it there for every table this
        // program makes); its types must fill the record exactly.
        quint64 headerSize = 0;
        const int h = varint(start, start + local, headerSize);
        if (h == 0 || headerSize < quint64(h) || headerSize > quint64(local)) return std::nullopt;
        std::vector<quint64> types;
        qint64 body = 0;
        for (const uchar* q = start + h; q < start + headerSize;) {
            quint64 t = 0;
            const int n = varint(q, start + headerSize, t);
            const qint64 size = n == 0 ? -1 : valueSize(t);
            if (size < 0 || int(types.size()) >= columns) return std::nullopt;
            types.push_back(t);
            body += size;
            q += n;
        }
        if (types.empty() || qint64(headerSize) + body != qint64(payload)) return std::nullopt;

        Cell cell;
        cell.rowid = qint64(rowid);
        cell.size = int(start - p + local + (overflows ? 4 : 0));
        QByteArray record(reinterpret_cast<const char*>(start), int(local));
        if (overflows && !followOverflow(be32(start + local), qint64(payload), record)) return cell;
        cell.row = decode(qint64(rowid), types, record, int(headerSize));
        return cell;
    }

private:
    // The rest of a record from its chain of overflow pages; false when the chain is broken.
    bool followOverflow(quint32 next, qint64 payload, QByteArray& record) const {
        QSet<quint32> visited;
        while (record.size() < payload) {
            const uchar* over = next >= 2 && next <= pageCount ? pageAt(next) : nullptr;
            if (!over || visited.contains(next)) return false;
            visited.insert(next);
            const qint64 take = std::min<qint64>(usable - 4, payload - record.size());
            record.append(reinterpret_cast<const char*>(over + 4), int(take));
            next = be32(over);
        }
        return true;
    }

    PageRow decode(qint64 rowid, const std::vector<quint64>& types, const QByteArray& record,
                   int headerSize) const {
        PageRow row;
        row.rowid = rowid;
        const auto* p = reinterpret_cast<const uchar*>(record.constData()) + headerSize;
        for (quint64 t : types) {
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
                v.bytes = QByteArray(reinterpret_cast<const char*>(p), int(size));
            } else {
                v.kind = PageValue::Kind::Text;
                const QByteArray raw(reinterpret_cast<const char*>(p), int(size));
                if (encoding == 1) {
                    v.bytes = raw;
                } else {
                    QString text(int(size / 2), Qt::Uninitialized);
                    for (int i = 0; i < text.size(); ++i) {
                        const uchar* c = p + 2 * i;
                        text[i] = QChar(encoding == 2 ? ushort(c[0] | c[1] << 8) : ushort(c[0] << 8 | c[1]));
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

}  // namespace

TablePageRows PageFile::tableRows(quint32 root, int columns) const {
    TablePageRows out;
    if (!valid() || columns < 1) return out;
    const std::function<const uchar*(quint32)> pageAt = [this](quint32 n) { return page(n); };
    std::map<qint64, PageRow> rows;
    QSet<quint32> visited;
    std::vector<quint32> pending{root};
    while (!pending.empty()) {
        const quint32 number = pending.back();
        pending.pop_back();
        const uchar* p = page(number);
        if (!p || number < 1 || visited.contains(number)) continue;
        visited.insert(number);
        const int header = number == 1 ? 100 : 0;
        const uchar type = p[header];
        const int count = int(be16(p + header + 3));
        if (type == kInteriorTable) {
            // Its children: the pages its cells name, and the right-most one.
            const int first = header + 12;
            for (int i = 0; i < count && first + 2 * i + 1 < usable_; ++i) {
                const int at = int(be16(p + first + 2 * i));
                if (at >= first && at + 4 <= usable_) pending.push_back(be32(p + at));
            }
            pending.push_back(be32(p + header + 8));
            continue;
        }
        // A leaf, or a page whose kind was damaged: its cells as its pointers name them, then any
        // well-formed cell in the space between them. Cells lie from the start of the page's cell
        // area (the header says where, unless that is damaged too) to its end, outside its free
        // blocks: the space before holds the pointers, and zeros would read as a row of nulls.
        const CellReader reader{p, usable_, columns, encoding_, pageAt, pageCount_};
        const int first = header + 8;
        const int declaredStart = int(be16(p + header + 5));
        const int areaStart = declaredStart >= first && declaredStart < usable_ ? declaredStart : first;
        std::map<int, int> taken;  // offset -> size of the cells read, and of the free blocks
        for (int block = int(be16(p + header + 1)), blocks = 0; block != 0 && blocks < usable_ / 4;
             ++blocks) {
            const int size = int(be16(p + block + 2));
            if (block < areaStart || block + 4 > usable_ || size < 4 || block + size > usable_) break;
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
        const auto take = [&](const CellReader::Cell& c, int offset) {
            ++found;
            taken.emplace(offset, c.size);
            out.seen.insert(c.rowid);
            if (c.row) rows.emplace(c.rowid, *c.row);
        };
        const int plausible = std::min(count, (usable_ - first) / 6);
        for (int i = 0; i < plausible; ++i) {
            const int at = int(be16(p + first + 2 * i));
            if (at < areaStart || at >= usable_) continue;
            if (const auto c = reader.at(at); c && !overlaps(at, c->size)) take(*c, at);
        }
        if (type != kLeafTable || found < count) {
            for (int at = areaStart; at < usable_;) {
                const auto next = taken.lower_bound(at);
                if (next != taken.end() && next->first == at) {
                    at += std::max(next->second, 1);
                    continue;
                }
                const auto c = reader.at(at);
                if (c && c->row && !c->row->allNull() && !overlaps(at, c->size)) {
                    take(*c, at);
                    at += c->size;
                } else {
                    ++at;
                }
            }
        }
    }
    for (auto& [rowid, row] : rows) out.rows << std::move(row);
    return out;
}

}  // namespace dao
