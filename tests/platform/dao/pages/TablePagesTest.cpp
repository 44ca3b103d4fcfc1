// Rows read straight from a table's pages: every kind of value the file format holds, long values
// on overflow pages, trees of several levels, rows older than a column, pages whose cell pointers
// or header were damaged, bytes made to lead the reader astray, and leaves a damaged page cut off
// their tree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QtEndian>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "MadeFile.h"
#include "platform/dao/TablePages.h"

using namespace dao;

using pagestest::MadeFile;

// What the pages hold reads as the engine reads it, value for value.
TEST(TablePages, ReadEveryKindOfValueAsTheEngineDoes) {
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        MadeFile f(encoding);
        f.exec("create table t (id integer primary key, a, b)");
        f.exec(
            "insert into t values (1, null, 0), (2, 1, -1), (3, 127, -128), (4, 32767, -32768),"
            "(5, 8388607, -8388608), (6, 2147483647, -2147483648), (7, 140737488355327, -140737488355328),"
            "(8, 9223372036854775807, -9223372036854775808), (9, 1.5, -2.25e300), (10, '', x''),"
            "(11, 'Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac', x'00ff10'), (12, 'text', 3)");
        // Long values end on chains of overflow pages.
        f.exec("insert into t values (13, replace(hex(zeroblob(4500)), '00', 'xx'), randomblob(20000))");
        // Rows written before a column was added hold fewer values.
        f.exec("alter table t add column c default 'later'");
        f.exec("insert into t values (14, 'new', 'row', 'c')");
        // Many rows: a tree of interior pages above the leaves.
        f.exec(
            "with recursive n(v) as (select 1 union all select v + 1 from n where v < 2000) "
            "insert into t select 100 + v, 'row ' || v, v * 3, null from n");
        // The engine gives the older rows' missing value the column's default.
        QStringList expected = f.engineRows();
        for (int i = 0; i < 13; ++i) expected[i].replace("|text later", "|missing");
        EXPECT_EQ(f.pageRows(), expected);
    }
}

namespace {

using Damage = std::function<void(MadeFile&)>;

QByteArray bigEndian32(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// Overwrites bytes of the table's root page.
Damage atRoot(int offset, const QByteArray& bytes) {
    return [=](MadeFile& f) { f.damage(f.root(), offset, bytes); };
}

// Overwrites bytes of a row's cell on the table's root page (its only leaf), from offset in it.
Damage inCell(qint64 rowid, int offset, const QByteArray& bytes) {
    return [=](MadeFile& f) {
        const int at = f.cellOffset(f.root(), rowid);
        ASSERT_GT(at, 0);
        f.damage(f.root(), at + offset, bytes);
    };
}

// The value types of the small records here start after their payload, rowid and header size,
// one byte each.
constexpr int kFirstType = 3;

// The first overflow page of the table's long value.
int firstOverflowPage(MadeFile& f) {
    const QList<qint64> pages =
        f.ints("select pageno from dbstat where name = 't' and pagetype = 'overflow' order by path limit 1");
    return pages.isEmpty() ? 0 : int(pages.first());
}

Damage toOverflow(int offset, const QByteArray& bytes) {
    return [=](MadeFile& f) {
        const int first = firstOverflowPage(f);
        ASSERT_GT(first, 1);
        f.damage(first, offset, bytes.isEmpty() ? bigEndian32(quint32(first)) : bytes);
    };
}

// Rows, and the rowids of every cell found, as expected of the file once some are lost.
QStringList without(QStringList rows, const QList<qint64>& lost) {
    rows.removeIf([&](const QString& r) { return lost.contains(r.section(':', 0, 0).toLongLong()); });
    return rows;
}
QSet<qint64> idsOf(const QStringList& rows) {
    QSet<qint64> out;
    for (const QString& r : rows) out.insert(r.section(':', 0, 0).toLongLong());
    return out;
}

// Runs fn, failing the program when it has not ended within a minute: a walk that loops must not
// hang the suite.
void endsInTime(const std::function<void()>& fn) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread([&fn, &done] {
        fn();
        done.set_value();
    }).detach();
    if (ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return;
    std::fprintf(stderr, "The read of the pages did not end.\n");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

// A leaf page whose cell pointers or header were overwritten still gives every row; a record
// whose overflow chain is broken is seen but not read; a deleted row does not come back; bytes
// that are no row of the table give none: a type the format does not have, a row of nulls where
// the cells were searched for, bytes of the pointer array that read as a cell.
TEST(TablePages, FindTheCellsOfADamagedPage) {
    const QByteArray pointers(20, '\x07');
    // A long row's link to its first overflow page (row 3's or row 4's) made to name another page,
    // or none (row 3's, when named 0).
    const auto relink = [](int row, int to) -> Damage {
        return [=](MadeFile& f) {
            const QList<qint64> firsts = f.ints(
                "select pageno from dbstat where name = 't' and pagetype = 'overflow' and path like "
                "'%+000000' "
                "order by path");
            ASSERT_EQ(firsts.size(), 2);
            const int at = int(f.pageBytes(f.root()).indexOf(bigEndian32(quint32(firsts[row - 3]))));
            ASSERT_GT(at, 0);
            f.damage(f.root(), at, bigEndian32(to == 0 ? 0 : quint32(firsts[to - 3])));
        };
    };
    struct Case {
        const char* what;
        QList<Damage> damage;
        QList<qint64> unread;      // seen, not read
        QList<qint64> gone;        // neither
        bool secureDelete = true;  // off: a deleted row's bytes stay in the page's free space
    };
    for (const Case& c : {
             Case{"cell pointers", {atRoot(8, pointers)}, {}, {}},
             Case{"cell pointers zeroed", {atRoot(8, QByteArray(20, '\0'))}, {}, {}},
             Case{"the header", {atRoot(0, QByteArray("\x00\xff\xff\x00\x00\x00\x00", 7))}, {}, {}},
             Case{"the overflow chain", {toOverflow(0, QByteArray("\x7f\xff\xff\xff", 4))}, {3}, {}},
             Case{"an overflow chain that loops back to its page", {toOverflow(0, {})}, {3}, {}},
             Case{"an overflow link to another record's chain", {relink(4, 3)}, {4}, {}},
             Case{"an overflow link to no page", {relink(3, 0)}, {3}, {}},
             Case{"cell pointers, a deleted row's bytes left", {atRoot(8, pointers)}, {}, {}, false},
             Case{"the header, a deleted row's bytes left",
                  {atRoot(0, QByteArray("\x00\xff\xff\x00\x00\x00\x00", 7))},
                  {},
                  {},
                  false},
             // A null of column c1 given a type the format does not have.
             Case{"a value of type 10", {inCell(2, kFirstType + 3, QByteArray(1, '\x0a'))}, {}, {2}},
             Case{"a value of type 11", {inCell(4, kFirstType + 3, QByteArray(1, '\x0b'))}, {}, {4}},
             // Payload 3, rowid 99, a header of 2 bytes: the integer 42.
             Case{"cell pointers that read as a row",
                  {atRoot(8, QByteArray::fromHex("036302012a").repeated(4))},
                  {},
                  {}},
             // Payload 3, rowid 42, a header of 3 bytes: two nulls.
             Case{"a cell that reads as a row of nulls, the pointers damaged",
                  {inCell(5, 0, QByteArray::fromHex("032a030000")), atRoot(8, pointers)},
                  {},
                  {5}},
         }) {
        SCOPED_TRACE(c.what);
        MadeFile f("UTF-8", c.secureDelete);
        // Columns enough that a few zeros after the damage could read as a row of nulls.
        f.exec("create table t (id integer primary key, name, note, c1, c2, c3, c4, c5)");
        f.exec(
            "insert into t (id, name, note) values (6, 'gone', 'f'), (1, 'one', 'a'), (2, 'two', 'b'),"
            "(3, 'three', replace(hex(zeroblob(4500)), '00', 'nn')),"
            "(4, 'four', replace(hex(zeroblob(4400)), '00', 'dd')), (5, 'five', 'e'),"
            "(7, 'gone too', 'g'), (8, 'and this', 'h')");
        f.exec("delete from t where id in (6, 7, 8)");
        const QStringList whole = f.engineRows();
        for (const Damage& d : c.damage) d(f);
        TablePageRows found;
        EXPECT_EQ(f.pageRows("t", &found), without(whole, c.unread + c.gone));
        EXPECT_EQ(found.seen, idsOf(without(whole, c.gone)));
    }
}

// Sizes, offsets and counts that lead outside the page, the record or the file are caught before
// they are used: the leaf is the file's last page, so a read past it leaves the file's bytes.
TEST(TablePages, BytesThatLeadOutsideThePageAreCaught) {
    // Value sizes of 2^63 - 2^32 + 1,000,000 twice, and what makes the three wrap around to 0, the
    // body's length, in a record of 24 bytes.
    const quint64 huge = 0x7fffffff000f4240ULL;
    const quint64 third = 0 - 2 * huge;
    const QByteArray wrapping = MadeFile::varintBytes(24) + MadeFile::varintBytes(2) +
                                MadeFile::varintBytes(24) + MadeFile::varintBytes(2 * huge + 12) +
                                MadeFile::varintBytes(2 * huge + 12) + MadeFile::varintBytes(2 * third + 12);
    // After a first value of 8 bytes, two of 2^63 - 7 and one of 22 bytes: a sum that goes past
    // 2^63 comes back to the body's 16 bytes.
    const QByteArray pastSigned = MadeFile::varintBytes(37) + MadeFile::varintBytes(2) +
                                  MadeFile::varintBytes(21) + MadeFile::varintBytes(6) +
                                  MadeFile::varintBytes(~1ULL) + MadeFile::varintBytes(~1ULL) +
                                  MadeFile::varintBytes(2 * 22 + 12);
    // A record of a terabyte, one blob, whose first 39 bytes lie on the page (the least a page of
    // 512 bytes keeps of a long record) and the rest on overflow pages from page 2: more than the
    // file holds.
    const quint64 terabyte = 39 + 450 + 508 * ((1ULL << 40) / 508);
    const QByteArray blobType = MadeFile::varintBytes(2 * (terabyte - 7) + 12);
    const QByteArray tooLong = MadeFile::varintBytes(terabyte) + MadeFile::varintBytes(3) +
                               MadeFile::varintBytes(1 + quint64(blobType.size())) + blobType +
                               QByteArray(32, '\0') + bigEndian32(2);
    struct Case {
        const char* what;
        Damage damage;
        QList<qint64> gone;
    };
    for (const Case& c : {
             Case{"a free block far past the page", atRoot(1, QByteArray("\xff\xf0", 2)), {}},
             Case{"a free block in the page's last bytes", atRoot(1, QByteArray("\x01\xfe", 2)), {}},
             // Over the lowest cell: a size taken as it stands would hide every cell above it.
             Case{"a free block whose size runs past the page",
                  [](MadeFile& f) {
                      const int at = f.cellOffset(f.root(), 5);
                      f.damage(f.root(), 1, QByteArray(1, char(at >> 8)) + char(at & 0xff));
                      f.damage(f.root(), at, QByteArray("\x00\x00\xff\xff", 4));
                  },
                  {5}},
             Case{"three value sizes that wrap around to the record's length", inCell(2, 0, wrapping), {2}},
             Case{"value sizes whose sum passes 2^63 and comes back to the record's length",
                  inCell(2, 0, pastSigned),
                  {2}},
             Case{"a payload of 2^63 bytes", inCell(3, 0, MadeFile::varintBytes(1ULL << 63) + '\x03'), {3}},
             Case{"a payload of 2^64 - 1 bytes", inCell(3, 0, MadeFile::varintBytes(~0ULL) + '\x03'), {3}},
             Case{"a payload larger than the file", inCell(3, 0, tooLong), {3}},
             Case{"a header size of 2^64 - 1", inCell(4, 2, MadeFile::varintBytes(~0ULL)), {4}},
             // Row 1 lies at the page's end.
             Case{"a header running past the record", inCell(1, 2, QByteArray(1, '\x7f')), {1}},
             Case{"a cell pointer past the page", atRoot(8, QByteArray("\xff\xf0", 2)), {}},
             Case{"a cell pointer in the page's last byte", atRoot(8, QByteArray("\x01\xff", 2)), {}},
             Case{"more cells than the page can hold", atRoot(3, QByteArray("\xff\xff", 2)), {}},
             Case{"a cell area past the page", atRoot(5, QByteArray("\xff\xff", 2)), {}},
         }) {
        SCOPED_TRACE(c.what);
        MadeFile f("UTF-8", true, 512);
        f.exec("create table t (id integer primary key, name, note, extra)");
        f.exec(
            "with recursive s(value) as (select 1 union all select value + 1 from s where value < 5) "
            "insert into t (id, name, note) select value, 'the name of row ' || value || ' with room for a "
            "crafted cell', "
            "value * 7 from s");
        ASSERT_EQ(f.root(), 2);
        ASSERT_EQ(f.bytes().size(), 2 * 512);  // the leaf is the last page
        const QStringList whole = f.engineRows();
        c.damage(f);
        TablePageRows found;
        EXPECT_EQ(f.pageRows("t", &found), without(whole, c.gone));
        EXPECT_EQ(found.seen, idsOf(without(whole, c.gone)));
    }
    // A record of a wide table whose header goes on past the 39 bytes its page keeps of it, onto
    // an overflow page (this reader takes headers from the page only), in a file cut after that
    // page: not read, and not read past. Its link to page 12 reads as two more types of no size.
    MadeFile f("UTF-8", true, 512);
    QStringList columns;
    for (int i = 0; i < 100; ++i) columns << QString("c%1").arg(i);
    f.exec("create table w (" + columns.join(", ").toUtf8() + ")");
    f.exec("create table filler (b)");
    f.exec("insert into filler values (zeroblob(4000))");
    f.exec("insert into w (c0) values (replace(hex(zeroblob(387)), '00', 'x'))");
    ASSERT_EQ(f.root("w"), 2);
    ASSERT_EQ(f.pagesOf("w", "overflow"), QList<qint64>{12});
    const QByteArray file = f.bytes();
    const std::vector<uchar> cut(file.cbegin(), file.cbegin() + 2 * 512);
    const TablePageRows found = PageFile(cut.data(), qint64(cut.size())).tableRows(2, 100);
    EXPECT_TRUE(found.rows.isEmpty());
    EXPECT_TRUE(found.seen.isEmpty());
}

// An interior page that names itself, its parent or a page past the file is read once; the rows of
// its other children all come back.
TEST(TablePages, TheWalkOfTheTreeEnds) {
    struct Case {
        const char* what;
        bool lostChild;  // the child whose pointer was overwritten is no longer reached
        std::function<quint32(MadeFile&, int root, int interior)> target;
    };
    for (const Case& c : {
             Case{"the right-most child named as the page itself", true,
                  [](MadeFile&, int, int interior) { return quint32(interior); }},
             Case{"the right-most child named as the root", true,
                  [](MadeFile&, int root, int) { return quint32(root); }},
             Case{"the right-most child past the file", true,
                  [](MadeFile&f, int, int) { return quint32(f.bytes().size() / 512 + 5); }},
         }) {
        SCOPED_TRACE(c.what);
        MadeFile f("UTF-8", true, 512);
        f.exec("create table t (id integer primary key, name)");
        f.exec(
            "with recursive s(value) as (select 1 union all select value + 1 from s where value < 3000) "
            "insert into t select value, 'row ' || value from s");
        const QList<qint64> interior = f.pagesOf("t", "internal");
        const int root = f.root();
        // An interior page below the root: a tree of three levels at least.
        int below = 0;
        for (qint64 page : interior)
            if (page != root) below = int(page);
        ASSERT_GT(below, 0);
        const QByteArray before = f.pageBytes(below);
        const auto* b = reinterpret_cast<const uchar*>(before.constData());
        const int child = int(qFromBigEndian<quint32>(b + 8));
        const QByteArray childPage = f.pageBytes(child);
        const int lost = (uchar(childPage[3]) << 8) | uchar(childPage[4]);
        ASSERT_EQ(childPage[0], '\x0d');
        const QStringList whole = f.engineRows();
        f.damage(below, 8, bigEndian32(c.target(f, root, below)));
        QStringList rows;
        endsInTime([&] { rows = f.pageRows(); });
        EXPECT_EQ(rows.size(), whole.size() - lost);
        for (const QString& r : rows) EXPECT_TRUE(whole.contains(r)) << r.toStdString();
    }
}

// Bytes that are not a database file's, or a root beyond the file, give nothing.
TEST(TablePages, NothingFromWhatIsNoDatabaseFile) {
    const QByteArray text(8192, 'x');
    EXPECT_FALSE(PageFile(reinterpret_cast<const uchar*>(text.constData()), text.size()).valid());
    MadeFile f;
    f.exec("create table t (a)");
    f.exec("insert into t values (1)");
    EXPECT_EQ(f.pageRows().size(), 1);
    const QByteArray bytes = f.bytes();
    const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    EXPECT_TRUE(file.tableRows(3, 1).rows.isEmpty());
    EXPECT_TRUE(file.tableRows(0xffffffff, 1).rows.isEmpty());
    QByteArray header("SQLite format 3\0", 16);
    header += QByteArray(496, '\0');
    header[16] = 0x03;  // a page size that is no power of two
    EXPECT_FALSE(PageFile(reinterpret_cast<const uchar*>(header.constData()), header.size()).valid());
}

namespace {

// Which pages of a tree lie below a page, by the paths dbstat gives them.
QList<qint64> leavesBelow(MadeFile& f, int page) {
    return f.ints(QByteArray("select pageno from dbstat where name = 't' and pagetype = 'leaf' and path like "
                             "(select path from dbstat where name = 't' and pageno = ") +
                  QByteArray::number(page) + ") || '%' order by pageno");
}

std::vector<quint32> pageList(const QList<qint64>& pages) {
    std::vector<quint32> out;
    for (qint64 p : pages) out.push_back(quint32(p));
    return out;
}

}  // namespace

// A damaged root or interior page cuts the leaves below it off the tree: they are found among the
// file's pages, and with the rows still reached they give every row back, value for value.
TEST(TablePages, LeavesCutOffTheirTreeAreFoundAndRead) {
    struct Case {
        const char* what;
        bool root;         // the root is damaged, else an interior page below it
        QByteArray bytes;  // written over the page's start
    };
    for (const Case& c : {Case{"a zeroed root", true, QByteArray(512, '\0')},
                          Case{"a root of another kind", true, QByteArray(1, '\x0a')},
                          Case{"a zeroed interior page", false, QByteArray(512, '\0')},
                          Case{"an interior page of random bytes", false, QByteArray(512, '\x5a')}}) {
        SCOPED_TRACE(c.what);
        MadeFile f("UTF-8", true, 512);
        f.exec("create table t (id integer primary key, name, note)");
        f.exec("create table u (a, b)");
        f.exec("create index t_name on t (name)");
        f.exec(
            "with recursive s(value) as (select 1 union all select value + 1 from s where value < 1500) "
            "insert into t select value, 'row ' || value, case when value % 50 = 0 then "
            "replace(hex(zeroblob(700)), '00', 'ab') end from s");
        f.exec(
            "with recursive s(value) as (select 1 union all select value + 1 from s where value < 300) "
            "insert into u select 'u' || value, value from s");
        const int root = f.root();
        int damaged = root;
        if (!c.root) {
            for (qint64 page : f.pagesOf("t", "internal"))
                if (page != root) damaged = int(page);
            ASSERT_NE(damaged, root);
        }
        const QList<qint64> expectedLost = leavesBelow(f, damaged);
        ASSERT_GT(expectedLost.size(), 2);
        const std::vector<quint32> roots =
            pageList(f.ints("select rootpage from sqlite_master where rootpage > 0 order by rootpage"));
        const QStringList whole = f.engineRows();
        f.damage(damaged, 0, c.bytes);
        const QByteArray bytes = f.bytes();
        const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        const std::vector<quint32> lost = file.lostLeaves(roots);
        EXPECT_EQ(lost, pageList(expectedLost));
        QStringList rows = pagestest::rowTexts(file.tableRows(quint32(root), 3), 3) +
                           pagestest::rowTexts(file.leafRows(lost, 3), 3);
        rows.sort();
        QStringList expected = whole;
        expected.sort();
        EXPECT_EQ(rows, expected);
    }
}

// The pages of every tree and of the free list are no lost leaves, even when the free list holds
// a table's old leaves whole; without a table's root, its leaves are.
TEST(TablePages, PagesOfTreesAndOfTheFreeListAreNotLost) {
    MadeFile f("UTF-8", false, 512);
    f.exec("create table t (id integer primary key, name)");
    f.exec("create table u (a, b)");
    f.exec("create index u_a on u (a)");
    f.exec(
        "with recursive s(value) as (select 1 union all select value + 1 from s where value < 400) "
        "insert into t select value, 'row ' || value from s");
    f.exec(
        "with recursive s(value) as (select 1 union all select value + 1 from s where value < 400) "
        "insert into u select 'u' || value, value from s");
    f.exec("delete from t where id > 100");
    ASSERT_GT(f.intOf("pragma freelist_count"), 5);
    const std::vector<quint32> roots =
        pageList(f.ints("select rootpage from sqlite_master where rootpage > 0 order by rootpage"));
    const QByteArray bytes = f.bytes();
    const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    EXPECT_EQ(file.lostLeaves(roots), std::vector<quint32>{});
    std::vector<quint32> withoutU;
    for (quint32 r : roots)
        if (int(r) != f.root("u")) withoutU.push_back(r);
    EXPECT_EQ(file.lostLeaves(withoutU), pageList(f.pagesOf("u", "leaf")));
}

// A leaf fits the table its rows were written for: no more values than its columns, no number in
// a text column, nothing but null in the rowid's own column.
TEST(TablePages, ALeafFitsTheTableItsRowsWereWrittenFor) {
    MadeFile f;
    f.exec("create table t (id integer primary key, name text, n int)");
    f.exec("create table old (a text, b)");
    f.exec(
        "with recursive s(value) as (select 1 union all select value + 1 from s where value < 20) "
        "insert into t select value, 'row ' || value, value from s");
    f.exec("insert into old values ('x', 1)");
    f.exec("alter table old add column c");
    f.exec("insert into old values ('y', 2, 3)");
    const QByteArray bytes = f.bytes();
    const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    using K = ColumnKind;
    struct Case {
        const char* what;
        const char* table;
        std::vector<ColumnKind> columns;
        PageFit fit;
    };
    for (const Case& c : {
             Case{"its own columns", "t", {K::Rowid, K::Text, K::Any}, PageFit::Exact},
             Case{"columns of any kind", "t", {K::Any, K::Any, K::Any}, PageFit::Exact},
             Case{"a column more", "t", {K::Rowid, K::Text, K::Any, K::Any}, PageFit::Fewer},
             Case{"a column fewer", "t", {K::Rowid, K::Text}, PageFit::None},
             Case{"a number in a text column", "t", {K::Rowid, K::Text, K::Text}, PageFit::None},
             Case{"a text in the rowid's column", "t", {K::Rowid, K::Rowid, K::Any}, PageFit::None},
             Case{"rows older than a column", "old", {K::Text, K::Any, K::Any}, PageFit::Fewer},
             Case{"a row with more values than the columns", "old", {K::Text, K::Any}, PageFit::None},
             Case{"no columns", "t", {}, PageFit::None},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(file.fit(quint32(f.root(c.table)), c.columns), c.fit);
    }
    EXPECT_EQ(file.fit(quint32(bytes.size() / 4096 + 1), {K::Any}), PageFit::None);
}

// Only a table's leaf fits a table: a page of any other kind is no leaf, even when its bytes after
// its first read as the leaf's pointers and cells (an interior page of a table or of an index, an
// index's leaf, an overflow page or a trunk of the free list whose link happens to be zero).
TEST(TablePages, NoPageButATableLeafFitsATable) {
    MadeFile f;
    f.exec("create table t (id integer primary key, name text, n int)");
    f.exec(
        "with recursive s(value) as (select 1 union all select value + 1 from s where value < 20) "
        "insert into t select value, 'row ' || value, value from s");
    const int leaf = f.root();
    using K = ColumnKind;
    const std::vector<ColumnKind> columns{K::Rowid, K::Text, K::Any};
    struct Case {
        const char* what;
        QByteArray head;  // written over the leaf's first bytes
    };
    for (const Case& c : {
             Case{"an interior page of a table", QByteArray(1, '\x05')},
             Case{"an interior page of an index", QByteArray(1, '\x02')},
             Case{"a leaf of an index", QByteArray(1, '\x0a')},
             // The link to the next page, zero on the chain's last; the cell count's high byte.
             Case{"an overflow page", QByteArray(3, '\0')},
             // The link to the next trunk.
             Case{"a trunk of the free list", QByteArray("\0\0\0\x02", 4)},
         }) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = f.bytes();
        const PageFile sound(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        ASSERT_EQ(sound.fit(quint32(leaf), columns), PageFit::Exact);
        bytes.replace(qint64(leaf - 1) * f.pageSize(), c.head.size(), c.head);
        const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        EXPECT_EQ(file.fit(quint32(leaf), columns), PageFit::None);
    }
}
