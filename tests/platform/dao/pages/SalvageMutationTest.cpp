// Thousands of seeded mutations of small catalogues through the salvage: whatever bytes a damaged
// file holds, the reader stays inside them (the sanitizers watch where the build has them), ends,
// and gives every table whose pages the damage left alone exactly the rows it held.
#include <gtest/gtest.h>

#include <QSet>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <random>

#include "MadeFile.h"
#include "platform/dao/TablePages.h"

using namespace dao;
using pagestest::MadeFile;

#if defined(__SANITIZE_ADDRESS__)
// The reader's own reads are what the address sanitizer is here for: short stacks kept for each
// allocation, no fill of fresh memory and a small quarantine keep thousands of runs quick.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=4:max_malloc_fill_size=0:quarantine_size_mb=16";
}
#endif

namespace {

struct Table {
    QByteArray name;
    quint32 root = 0;
    int columns = 0;
    int rowidColumn = -1;
    std::vector<ColumnKind> kinds;
    QSet<qint64> pages;  // of its tree and its overflow chains
    QStringList rows;    // as the engine reads them
    TablePageRows read;  // from the whole file's pages
};

// A small catalogue: items with long descriptions on overflow pages, their versions and notes, a
// table keyed by its rowid, indexes; rows deleted, so that pages hold free blocks and the file a
// free list.
struct Catalogue {
    std::unique_ptr<MadeFile> file;
    QByteArray bytes;
    int pageSize = 0;
    std::vector<Table> tables;
    std::vector<quint32> roots;
};

Catalogue makeCatalogue(int pageSize, const char* encoding, bool secureDelete) {
    Catalogue c;
    c.file = std::make_unique<MadeFile>(encoding, secureDelete, pageSize);
    MadeFile& f = *c.file;
    f.exec(
        "create table items (ObjectID integer, MasterID integer, ObjectType text, ObjectName text, "
        "ObjectContainer text, RegisteredOn datetime, Keywords text, Description longtext, Status smallint, "
        "FilePath text, VersionNo smallint, CheckedOut boolean)");
    f.exec("create unique index items_id on items (ObjectID)");
    f.exec("create index items_container on items (ObjectContainer)");
    f.exec("create index items_name on items (ObjectName)");
    f.exec(
        "create table versions (ObjectID integer, Source text, Destination text, ArchMigDate datetime, "
        "Version text)");
    f.exec(
        "create table notes (ObjectID integer, AnnoID integer, AnnoCreation datetime, Annotation longtext)");
    f.exec("create index notes_id on notes (ObjectID)");
    f.exec("create table keyed (id integer primary key, word text)");
    const QByteArray series = "with recursive s(v) as (select 1 union all select v + 1 from s where v < ";
    f.exec(series +
           "160) insert into items select v, v / 10, case v % 3 when 0 then 'Folder' else 'Document' end, "
           "'Item ' || v, 'Cabinet\\Folder ' || (v % 7) || '\\', 45000.25 + v, 'key' || (v % 5), "
           "case when v % 15 = 0 then replace(hex(zeroblob(1500)), '00', 'd' || (v % 10)) else 'about ' || v "
           "end, v % 4, '/media/disk/file' || v || '.txt', v % 3, v % 2 from s");
    f.exec(series +
           "80) insert into versions select v * 2, '/home/u/f' || v, '/media/archive/f' || v, 45100.5 + v, "
           "'1.' || v from s");
    f.exec(series +
           "50) insert into notes select v * 3, v, 45200 + v, case when v % 10 = 0 then "
           "replace(hex(zeroblob(900)), '00', 'n' || (v % 10)) else 'a note on item ' || (v * 3) end from s");
    f.exec(series + "40) insert into keyed select v * 5, 'word ' || v from s");
    f.exec("delete from items where ObjectID % 11 = 0");
    f.exec("delete from versions where ObjectID > 120");
    c.pageSize = f.pageSize();
    for (const char* name : {"items", "versions", "notes", "keyed"}) {
        Table t;
        t.name = name;
        t.root = quint32(f.root(name));
        t.columns = f.columns(name);
        t.rowidColumn = qstrcmp(name, "keyed") == 0 ? 0 : -1;
        const QList<qint64> texts = f.ints(QByteArray("select type like '%text%' from pragma_table_info('") +
                                           name + "') order by cid");
        for (int i = 0; i < t.columns; ++i)
            t.kinds.push_back(i == t.rowidColumn ? ColumnKind::Rowid
                                                 : (texts[i] ? ColumnKind::Text : ColumnKind::Any));
        for (qint64 p : f.ints(QByteArray("select pageno from dbstat where name = '") + name + "'"))
            t.pages.insert(p);
        t.rows = f.engineRows(name);
        c.tables.push_back(t);
    }
    for (qint64 r : f.ints("select rootpage from sqlite_master where rootpage > 0"))
        c.roots.push_back(quint32(r));
    c.bytes = f.bytes();
    return c;
}

// The engine's view of a row beside the pages': a column the row does not hold takes its null.
QStringList asEngineShows(const TablePageRows& rows, const Table& t) {
    QStringList out = pagestest::rowTexts(rows, t.columns, t.rowidColumn);
    for (QString& r : out) r.replace(QLatin1String("missing"), QLatin1String("null"));
    return out;
}

bool sameValue(const PageValue& a, const PageValue& b) {
    return a.kind == b.kind && a.integer == b.integer &&
           (a.real == b.real || (a.real != a.real && b.real != b.real)) && a.bytes == b.bytes;
}

bool sameRows(const TablePageRows& a, const TablePageRows& b) {
    if (a.rows.size() != b.rows.size() || a.seen != b.seen) return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        const PageRow& x = a.rows[i];
        const PageRow& y = b.rows[i];
        if (x.rowid != y.rowid || x.values.size() != y.values.size()) return false;
        for (std::size_t v = 0; v < x.values.size(); ++v)
            if (!sameValue(x.values[v], y.values[v])) return false;
    }
    return true;
}

// Bytes changed by one mutation, and where.
struct Mutation {
    QByteArray bytes;
    QList<std::pair<qint64, qint64>> changed;  // offset, length
    qint64 cut = -1;                           // the file was cut to this size
};

class Mutator {
public:
    Mutator(const Catalogue& c, quint32 seed) : c_(c), rng_(seed) {}

    Mutation next() {
        Mutation m{c_.bytes, {}, -1};
        for (int n = 1 + int(pick(3)); n > 0; --n) {
            switch (pick(7)) {
                case 0:
                    for (int k = 1 + int(pick(8)); k > 0; --k)
                        write(m, qint64(pick(quint32(m.bytes.size()))), QByteArray(1, char(rng_())));
                    break;
                case 1:
                    write(m, headerField(m), be16(pick16()));
                    break;
                case 2:
                    write(m, pointerPlace(m), be32(pickPage()));
                    break;
                case 3:
                    write(m, cellPlace(m), MadeFile::varintBytes(pickHuge()));
                    break;
                case 4:
                    wholePage(m);
                    break;
                case 5:
                    cut(m);
                    break;
                default:
                    if (const quint32 page = somePage(m))
                        write(m, start(page) + (page == 1 ? 100 : 0), QByteArray(1, char(kinds[pick(6)])));
                    break;
            }
        }
        return m;
    }

private:
    static constexpr uchar kinds[] = {0x00, 0x02, 0x05, 0x0a, 0x0d, 0xff};

    quint32 pick(quint32 below) { return below == 0 ? 0 : quint32(rng_() % below); }
    quint32 pages(const Mutation& m) const { return quint32(m.bytes.size() / c_.pageSize); }
    // A whole page of the file as it is now; 0 when none is left.
    quint32 somePage(const Mutation& m) { return pages(m) == 0 ? 0 : 1 + pick(pages(m)); }
    qint64 start(quint32 page) const { return page == 0 ? -1 : qint64(page - 1) * c_.pageSize; }
    qint64 pageStart(const Mutation& m) { return start(somePage(m)); }

    quint32 pick16() {
        const quint32 u = quint32(c_.pageSize);
        const quint32 values[] = {0, 1, 0xffff, 0xfffe, 0x8000, u - 1, u - 2, u - 3, u - 4, u, 8, 100};
        return pick(3) == 0 ? pick(0x10000) : values[pick(std::size(values))];
    }
    quint32 pickPage() {
        const quint32 n = quint32(c_.bytes.size() / c_.pageSize);
        const quint32 values[] = {0, 1, 2, n, n + 1, 0x7fffffff, 0xffffffff, c_.tables[pick(4)].root};
        return pick(3) == 0 ? 1 + pick(n) : values[pick(std::size(values))];
    }
    quint64 pickHuge() {
        const quint64 values[] = {
            1ULL << 63, ~0ULL, 1ULL << 56, 0x7fffffff000f4240ULL, quint64(c_.bytes.size()) + 1,
            0x7fffffff, 0};
        return pick(4) == 0 ? (quint64(rng_()) << 32 | rng_()) : values[pick(std::size(values))];
    }

    static QByteArray be16(quint32 v) {
        QByteArray out(2, '\0');
        qToBigEndian(quint16(v), out.data());
        return out;
    }
    static QByteArray be32(quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    }

    // A field of a page's header or of its pointer array.
    qint64 headerField(const Mutation& m) {
        const quint32 page = somePage(m);
        if (page == 0) return -1;
        const int header = page == 1 ? 100 : 0;
        const int fields[] = {1, 3, 5, 8 + 2 * int(pick(8)), 12 + 2 * int(pick(8))};
        return qint64(page - 1) * c_.pageSize + header + fields[pick(std::size(fields))];
    }
    // Where a page number lies: an interior page's right-most child, a cell's child or overflow
    // link, an overflow page's link, or anywhere.
    qint64 pointerPlace(const Mutation& m) {
        const quint32 page = somePage(m);
        if (page == 0) return -1;
        switch (pick(3)) {
            case 0:
                return start(page) + (page == 1 ? 100 : 0) + 8;
            case 1:
                return start(page);
            default:
                return cellStart(m, page) + qint64(pick(8));
        }
    }
    // The start of a cell of a page, by its first pointers, or a place in its cell area.
    qint64 cellStart(const Mutation& m, quint32 page) {
        if (page == 0) return -1;
        const int header = page == 1 ? 100 : 0;
        const auto* b = reinterpret_cast<const uchar*>(m.bytes.constData()) + start(page) + header;
        const int count = std::min(int(b[3] << 8 | b[4]), 4);
        const int first = b[0] == 0x05 || b[0] == 0x02 ? 12 : 8;
        if (count > 0) {
            const int k = int(pick(quint32(count)));
            const int at = b[first + 2 * k] << 8 | b[first + 2 * k + 1];
            if (at > 0 && at < c_.pageSize) return start(page) + at;
        }
        return start(page) + c_.pageSize / 2 + pick(quint32(c_.pageSize / 2));
    }
    qint64 cellPlace(const Mutation& m) {
        const quint32 page = somePage(m);
        return page == 0 ? -1 : cellStart(m, page) + pick(5);
    }

    void write(Mutation& m, qint64 at, const QByteArray& bytes) {
        if (at < 0 || at >= m.bytes.size()) return;
        const qint64 n = std::min<qint64>(bytes.size(), m.bytes.size() - at);
        std::memcpy(m.bytes.data() + at, bytes.constData(), size_t(n));
        m.changed.append({at, n});
    }
    void wholePage(Mutation& m) {
        const qint64 at = pageStart(m);
        if (at < 0) return;
        switch (pick(3)) {
            case 0:
                write(m, at, QByteArray(c_.pageSize, '\0'));
                break;
            case 1:
                write(m, at, QByteArray(c_.pageSize, char(rng_())));
                break;
            default:
                write(m, at, m.bytes.mid(std::max<qint64>(pageStart(m), 0), c_.pageSize));
                break;
        }
    }
    void cut(Mutation& m) {
        const qint64 size =
            pick(2) == 0 ? qint64(somePage(m)) * c_.pageSize : qint64(pick(quint32(m.bytes.size())));
        m.bytes.truncate(size);
        m.cut = m.cut < 0 ? size : std::min(m.cut, size);
    }

    const Catalogue& c_;
    std::mt19937 rng_;
};

// Whether a mutation left a table's pages as they were, and the file's header that says how pages
// are read (the format's name, page size, reserved bytes, text encoding).
bool leftAlone(const Mutation& m, const Table& t, int pageSize) {
    for (const auto& [at, length] : m.changed) {
        if (at < 60) return false;
        for (qint64 page = at / pageSize + 1; page <= (at + length - 1) / pageSize + 1; ++page)
            if (t.pages.contains(page)) return false;
    }
    if (m.cut >= 0) {
        for (qint64 page : t.pages)
            if (page * pageSize > m.cut) return false;
    }
    return true;
}

}  // namespace

TEST(PageSalvageMutations, NoBytesLeadTheReaderAstray) {
    struct Form {
        int pageSize;
        const char* encoding;
        bool secureDelete;
        quint32 seed;
    };
    constexpr int kMutations = 800;
    for (const Form& form :
         {Form{512, "UTF-8", true, 1}, Form{1024, "UTF-16le", false, 2}, Form{4096, "UTF-8", false, 3}}) {
        SCOPED_TRACE(form.pageSize);
        Catalogue c = makeCatalogue(form.pageSize, form.encoding, form.secureDelete);
        // The reader agrees with the engine on the whole file first.
        {
            const PageFile whole(reinterpret_cast<const uchar*>(c.bytes.constData()), c.bytes.size());
            for (Table& t : c.tables) {
                t.read = whole.tableRows(t.root, t.columns);
                ASSERT_EQ(asEngineShows(t.read, t), t.rows) << t.name.constData();
                ASSERT_GT(t.rows.size(), 20);
            }
            ASSERT_EQ(whole.lostLeaves(c.roots), std::vector<quint32>{});
        }
        Mutator mutate(c, form.seed);
        int compared = 0;
        for (int i = 0; i < kMutations; ++i) {
            const Mutation m = mutate.next();
            const PageFile file(reinterpret_cast<const uchar*>(m.bytes.constData()), m.bytes.size());
            for (const Table& t : c.tables) {
                const TablePageRows found = file.tableRows(t.root, t.columns);
                for (const PageRow& row : found.rows) {
                    ASSERT_TRUE(found.seen.contains(row.rowid)) << "mutation " << i;
                    ASSERT_LE(int(row.values.size()), t.columns) << "mutation " << i;
                }
                if (leftAlone(m, t, c.pageSize)) {
                    ++compared;
                    if (!sameRows(found, t.read)) {
                        ASSERT_EQ(asEngineShows(found, t), t.rows)
                            << "mutation " << i << " of " << t.name.constData();
                    }
                }
            }
            const std::vector<quint32> lost = file.lostLeaves(c.roots);
            for (const Table& t : c.tables) {
                std::vector<quint32> fitting;
                for (quint32 page : lost)
                    if (file.fit(page, t.kinds) != PageFit::None) fitting.push_back(page);
                const TablePageRows found = file.leafRows(fitting, t.columns);
                for (const PageRow& row : found.rows)
                    ASSERT_TRUE(found.seen.contains(row.rowid)) << "mutation " << i;
            }
        }
        // Enough mutations spared a table for the comparison to mean something.
        EXPECT_GT(compared, kMutations / 4);
    }
}
